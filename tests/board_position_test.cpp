// The start position, DeriveBitboards' keys and counts, and VerifyPosition's verdicts.
#include <gtest/gtest.h>
#include <unistd.h>

#include "board_test_support.h"

namespace {

// Checks that a position set up on the shared block 0 has matching occupancy sets, counts and hash
// keys, and that VerifyPosition returns on a consistent position and exits with code 1 on a broken
// one. The tests reuse one SearchBlock, and the death tests leave it corrupted in the parent
// process, so each test sets its own position before reading anything. KeyWith rewrites a ply
// state and derives the keys again, which lets the key tests isolate single rights by XOR.
TEST(Position, StartPositionFromTheInitialArray) {
  SearchBlock* block = MainBlock();
  // An empty text, the wrong side to move and a base of 7 go in first, so the later checks on wtm
  // and repetition_base pass only if the call itself writes them.
  initial_fen[0] = 0;
  wtm = 0;
  block->repetition_base = 7;
  SetStartPosition(&block->ply_states[0]);
  const BoardState& p = block->pos;
  EXPECT_EQ(p.white_occupied, 0xFFFF000000000000ull);
  EXPECT_EQ(p.black_occupied, 0x000000000000FFFFull);
  Bitboard left90 = 0;  // positions 0, 1, 6, 7 of every file's group
  for (int f = 0; f < 8; f++)
    for (int k : {0, 1, 6, 7}) left90 |= 1ull << (63 - (8 * f + k));
  EXPECT_EQ(p.occupied_left90, left90);
  EXPECT_EQ(p.white_king, E1);
  EXPECT_EQ(p.black_king, E8);
  EXPECT_EQ(p.material_evaluation, 0);
  EXPECT_EQ(p.white_pieces, 31);
  EXPECT_EQ(p.white_minors, 4);
  EXPECT_EQ(p.white_majors, 4);
  EXPECT_EQ(p.white_pawns, 8);
  EXPECT_EQ(p.black_pieces, 31);
  EXPECT_EQ(p.black_minors, 4);
  EXPECT_EQ(p.black_majors, 4);
  EXPECT_EQ(p.black_pawns, 8);
  EXPECT_EQ(p.TotalPieces, 32);
  EXPECT_EQ(p.board[D1], kQueen);
  EXPECT_EQ(p.board[G8], -kKnight);
  EXPECT_EQ(p.rooks_queens, square_bit[A1] | square_bit[D1] | square_bit[H1] | square_bit[A8] |
                                square_bit[D8] | square_bit[H8]);
  // The start position is the first entry of the game's repetition list.
  EXPECT_EQ(block->repetition_base, 0);
  EXPECT_EQ(block->repetition_keys[0], p.hash_key);
  EXPECT_EQ(wtm, 1);
  const PlyState& s = block->ply_states[0];
  EXPECT_EQ(s.ep_square, 0);
  EXPECT_EQ(s.castle_rights[0], 3);
  EXPECT_EQ(s.castle_rights[1], 3);
  EXPECT_EQ(s.fifty_count, 0);
  SetTestFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(block->pos.hash_key, p.hash_key);
}

// The rights and ep square come from the arguments, not from the FEN text: the text supplies the
// placement, then DeriveBitboards rebuilds the key from the replaced ply state.
uint64_t KeyWith(const char* fen, int white_rights, int black_rights, int ep = 0) {
  SearchBlock* block = MainBlock();
  SetTestFen(fen);
  PlyState& s = block->ply_states[1];  // not ply 0: repetition_base stays as it is
  s = {uint8_t(ep), {int8_t(white_rights), int8_t(black_rights)}, 0};
  DeriveBitboards(&s);
  return block->pos.hash_key;
}

TEST(Position, KeysHoldTheCastleKeysOfRightsNotHeld) {
  const char* fen = "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1";
  uint64_t all = KeyWith(fen, 3, 3);
  EXPECT_EQ(KeyWith(fen, 0, 0) ^ all,
            castle_keys[0][0] ^ castle_keys[0][1] ^ castle_keys[1][0] ^ castle_keys[1][1]);
  // A key is mixed in for a missing right, so full rights add nothing. Rights 1 keep the short
  // side (bit 1) and lack the long one, which toggles index 1; rights 2 lack the short one, which
  // toggles index 0.
  EXPECT_EQ(KeyWith(fen, 1, 3) ^ all, castle_keys[0][1]);
  EXPECT_EQ(KeyWith(fen, 3, 2) ^ all, castle_keys[1][0]);
  // Castled in the search (negative) holds no right, whatever its bits as a byte.
  EXPECT_EQ(KeyWith(fen, -1, -2), KeyWith(fen, 0, 0));
  // As a byte, -3 is 0xFD with bit 1 set, so masking without a sign test would see a right that is
  // gone.
  EXPECT_EQ(KeyWith(fen, -3, 3), KeyWith(fen, 0, 3));
  EXPECT_EQ(KeyWith(fen, 3, 3, E3) ^ all, ep_square_keys[E3]);
}

TEST(Position, PawnKeyHoldsOnlyThePawns) {
  SearchBlock* block = MainBlock();
  SetTestFen("4k3/3p4/8/8/8/8/4P3/4K2R w K - 0 1");
  EXPECT_EQ(block->pos.pawn_hash_key, PieceSquareKey(kPawn, E2) ^ PieceSquareKey(-kPawn, D7));
  // White holds the short right alone, so three castle keys are present: White's long one and both
  // of Black's.
  EXPECT_EQ(block->pos.hash_key, PieceSquareKey(kPawn, E2) ^ PieceSquareKey(-kPawn, D7) ^
                                     PieceSquareKey(kKing, E1) ^ PieceSquareKey(-kKing, E8) ^
                                     PieceSquareKey(kRook, H1) ^ castle_keys[0][1] ^
                                     castle_keys[1][0] ^ castle_keys[1][1]);
}

TEST(Position, VerifyAcceptsAConsistentPosition) {
  SearchBlock* block = MainBlock();
  SetTestFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  // A disagreement would end the process, so merely returning from this call is the check.
  VerifyPosition(block, 0, 0, "Main(1)");
  block->ply_states[0].castle_rights[0] = -1;  // castled in the search: no right held
  block->ply_states[0].castle_rights[1] = -2;
  // The stored key was made for full rights; it must be derived again to match the changed ones.
  DeriveBitboards(&block->ply_states[0]);
  VerifyPosition(block, 0, 0, "Main(2)");
  SUCCEED();
}

void VerifyWithOutputOnStderr(SearchBlock* block) {
  dup2(2, 1);  // the death test reads stderr; the messages go to stdout
  VerifyPosition(block, 0, MakeMove(E2, E4, kPawn), "Main(1)");
}

// D4 is square 3 * 8 + 3 = 27 and a knight has code 2, hence the numbers in the pattern. The
// pattern also fixes the order of the messages.
TEST(PositionDeathTest, VerifyEndsTheProgramOnAStrayPiece) {
  SearchBlock* block = MainBlock();
  SetTestFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  block->pos.board[D4] = kKnight;  // written without DeriveBitboards
  EXPECT_EXIT(VerifyWithOutputOnStderr(block), testing::ExitedWithCode(1),
              "ERROR!  w_knight/board\\[27\\] don't agree!.*"
              "ERROR!  board\\[27\\]=2, should be 0.*called from Main\\(1\\), ply=0");
}

TEST(PositionDeathTest, VerifyReportsBadBitboardsAndKeys) {
  SearchBlock* block = MainBlock();
  SetTestFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  // The extra pawn bit makes the bitboards worth 200 while the stored evaluation stays 100. E3 is
  // square 20, where board[] still holds 0. The exit comes after all the expected messages, not at
  // the first.
  block->pos.w_pawn |= square_bit[E3];
  block->pos.hash_key ^= 1;
  EXPECT_EXIT(VerifyWithOutputOnStderr(block), testing::ExitedWithCode(1),
              "ERROR white occupied squares is bad!.*ERROR  material_evaluation is wrong, "
              "good=200, bad=100.*ERROR!  board\\[20\\]=0, should be 1.*"
              "ERROR!  hash_key is bad\\..*processor id: cpu-0");
}

}  // namespace
