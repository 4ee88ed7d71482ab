// ApplyMove / UndoMove / ApplyGameMove: rights, ep squares, material, the refused king capture
// and the bounds of the repetition list and the fifty-move counter.
#include <gtest/gtest.h>

#include <cstring>

#include "board_test_support.h"

namespace {

// Makes a move at ply 1 and checks it against a rebuild; returns the state of ply 2.
PlyState MakeAndCheck(SearchBlock* block, MoveWord move, int side) {
  // Ply 1's state goes in and ply 2's comes out, so ply_states[1] must be set up before the call.
  ApplyMove(block, 1, move, side);
  BoardState made;
  memcpy(&made, &block->pos, sizeof(made));
  // DeriveBitboards rebuilds the position's derived fields from board[] and the rights and
  // en-passant square of ply 2. The byte comparison then covers the bitboards, the counts and the
  // keys that ApplyMove updated step by step.
  DeriveBitboards(&block->ply_states[2]);
  EXPECT_EQ(memcmp(&made, &block->pos, sizeof(made)), 0) << MoveText(move);
  // Puts the bytes from ApplyMove back, so that a later UndoMove or check works on its result and
  // not on the rebuilt one, even after a mismatch.
  memcpy(&block->pos, &made, sizeof(made));
  return block->ply_states[2];
}

TEST(MakeMove, DoubleStepLeavesAnEpSquareOnlyBesideAnEnemyPawn) {
  SearchBlock* block = MainBlock();
  SetTestFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  uint64_t before = block->pos.hash_key;
  PlyState s = MakeAndCheck(block, MakeMove(E2, E4, kPawn), 1);
  EXPECT_EQ(s.ep_square, 0);
  EXPECT_EQ(s.fifty_count, 0);
  // Only the pawn leaving e2 and arriving on e4 may change the key. An en-passant key mixed in for
  // a square nobody can capture on would show here.
  EXPECT_EQ(block->pos.hash_key, before ^ PieceSquareKey(kPawn, E2) ^ PieceSquareKey(kPawn, E4));
  SetTestFen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 5 1");
  // Starting from 5 separates a reset from a plain count: a pawn move must give 0, where a quiet
  // piece move would give 6.
  block->ply_states[1].fifty_count = 5;
  s = MakeAndCheck(block, MakeMove(E2, E4, kPawn), 1);
  // The black pawn on d4 stands beside e4 and can take on e3, so this time the square is kept.
  EXPECT_EQ(s.ep_square, E3);
  EXPECT_EQ(s.fifty_count, 0);
  // The next move clears the square and its key again.
  ApplyMove(block, 2, MakeMove(E8, D8, kKing), 0);
  EXPECT_EQ(block->ply_states[3].ep_square, 0);
  EXPECT_EQ(block->ply_states[3].fifty_count, 1);
  BoardState made;
  memcpy(&made, &block->pos, sizeof(made));
  // Rebuilt from ply 3, which has no en-passant square. If the king move had left the e3 key in
  // hash_key, the bytes would differ.
  DeriveBitboards(&block->ply_states[3]);
  EXPECT_EQ(memcmp(&made, &block->pos, sizeof(made)), 0);
}

TEST(MakeMove, CastlingMarksThePlyAndUndoRestoresEverything) {
  SearchBlock* block = MainBlock();
  SetTestFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  BoardState before;
  memcpy(&before, &block->pos, sizeof(before));
  PlyState s = MakeAndCheck(block, MakeMove(E1, G1, kKing), 1);
  // The mark -1 means that White castled inside this search, which differs from 0, where the
  // rights are merely gone.
  EXPECT_EQ(s.castle_rights[0], -1);
  EXPECT_EQ(s.castle_rights[1], 3);
  EXPECT_EQ(block->pos.board[F1], kRook);
  EXPECT_EQ(block->pos.board[H1], 0);
  EXPECT_EQ(block->pos.white_king, G1);
  // Four piece-square terms move the king and the rook, and both of White's castling keys drop
  // out, since castling short also ends the long right.
  EXPECT_EQ(block->pos.hash_key ^ before.hash_key,
            PieceSquareKey(kKing, E1) ^ PieceSquareKey(kKing, G1) ^ PieceSquareKey(kRook, H1) ^
                PieceSquareKey(kRook, F1) ^ castle_keys[0][0] ^ castle_keys[0][1]);
  UndoMove(block, 1, MakeMove(E1, G1, kKing), 1);
  EXPECT_EQ(memcmp(&before, &block->pos, sizeof(before)), 0);
  // Black castles long; a game move turns "castled" into no rights.
  SetTestFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  // A game move leaves its result at ply 0, so the rights are read from ply_states[0] here.
  ApplyGameMove(block, MakeMove(E8, C8, kKing), 0);
  EXPECT_EQ(block->ply_states[0].castle_rights[1], 0);
  EXPECT_EQ(block->ply_states[0].castle_rights[0], 3);
  EXPECT_EQ(block->pos.board[D8], -kRook);
  VerifyPosition(block, 0, MakeMove(E8, C8, kKing), "Main(2)");
}

// Rights are two bits, 1 for short and 2 for long. Rh1xh8 clears the short bit on both sides, for
// the rook that leaves h1 and the one taken on h8, so 3 and 3 become 2 and 2. Ra1xa8 clears the
// long bits and gives 1 and 1, and a king move clears both bits of its own side.
TEST(MakeMove, RightsFollowRookAndKingMovesAndCornerCaptures) {
  struct Case {
    const char* fen;
    MoveWord move;
    int white, black;  // rights at the next ply
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", MakeMove(H1, H8, kRook, kRook), 2, 2},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", MakeMove(A1, A8, kRook, kRook), 1, 1},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", MakeMove(A1, B1, kRook), 1, 3},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", MakeMove(E1, E2, kKing), 0, 3},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", MakeMove(H8, H1, kRook, kRook), 2, 2},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", MakeMove(E8, F7, kKing), 3, 0},
      // A right already gone stays gone (and its key is not toggled twice).
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", MakeMove(H1, H2, kRook), 2, 3},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kk - 0 1", MakeMove(H1, H8, kRook, kRook), 0, 0},
      {"r3k2r/1B6/8/8/8/8/8/4K3 w kq - 0 1", MakeMove(B7, A8, kBishop, kRook), 0, 1},
  };
  SearchBlock* block = MainBlock();
  for (const Case& c : cases) {
    // SetTestFen returns the side to move, which lets one table hold moves of both colours.
    int side = SetTestFen(c.fen);
    PlyState s = MakeAndCheck(block, c.move, side);
    EXPECT_EQ(s.castle_rights[0], c.white) << c.fen << " " << MoveText(c.move);
    EXPECT_EQ(s.castle_rights[1], c.black) << c.fen << " " << MoveText(c.move);
  }
  // Rh1xh8 also resets the counter and removes one man.
  SetTestFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  block->ply_states[1].fifty_count = 9;
  PlyState s = MakeAndCheck(block, MakeMove(H1, H8, kRook, kRook), 1);
  EXPECT_EQ(s.fifty_count, 0);
  // Two kings and four rooks make six men, less the rook taken on h8.
  EXPECT_EQ(block->pos.TotalPieces, 5);
}

// A negative value is a mark, not a set of bits, and must pass through unchanged. Clearing the
// long bit of -1 as if it were a right would turn it into -3.
TEST(MakeMove, NegativeRightsSurviveRookMovesAndCornerCaptures) {
  SearchBlock* block = MainBlock();
  SetTestFen("r3k2r/8/8/8/8/8/8/R4RK1 w kq - 0 1");
  block->ply_states[1].castle_rights[0] = -1;  // White castled at ply 1 of this search
  MakeAndCheck(block, MakeMove(A1, A2, kRook), 1);
  EXPECT_EQ(block->ply_states[2].castle_rights[0], -1);
  SetTestFen("r3k2r/8/8/8/8/8/8/R4RK1 b - - 0 1");
  block->ply_states[1].castle_rights[0] = -1;
  block->ply_states[1].castle_rights[1] = -3;
  // One move tests both paths: Black's rook leaves a8 and White's rook is taken on a1, with both
  // sides' values negative.
  PlyState s = MakeAndCheck(block, MakeMove(A8, A1, kRook, kRook), 0);
  EXPECT_EQ(s.castle_rights[0], -1);
  EXPECT_EQ(s.castle_rights[1], -3);
  // Made at ply 1 again without taking the capture back. The board keeps the rook on a1, while the
  // rights come from ply_states[1], where Black still has -3.
  s = MakeAndCheck(block, MakeMove(E8, E7, kKing), 0);
  EXPECT_EQ(s.castle_rights[1], -3);
}

TEST(MakeMove, PromotionCaptureOnTheCorner) {
  SearchBlock* block = MainBlock();
  SetTestFen("r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1");
  BoardState before;
  memcpy(&before, &block->pos, sizeof(before));
  MoveWord move = MakeMove(B7, A8, kPawn, kRook, kQueen);
  PlyState s = MakeAndCheck(block, move, 1);
  EXPECT_EQ(s.castle_rights[1], 0);
  // The pawn worth 100 becomes a queen worth 900, a gain of 800, and the captured rook adds 500.
  EXPECT_EQ(block->pos.material_evaluation, before.material_evaluation + 800 + 500);
  EXPECT_EQ(block->pos.w_queen, square_bit[A8]);
  // A queen counts as two majors and as nine points in white_pieces, while the promoted pawn
  // leaves the separate pawn count.
  EXPECT_EQ(block->pos.white_majors, before.white_majors + 2);
  EXPECT_EQ(block->pos.white_pieces, before.white_pieces + 9);
  EXPECT_EQ(block->pos.white_pawns, before.white_pawns - 1);
  // The promoted pawn was the last one on the board, so its key must cancel out completely.
  EXPECT_EQ(block->pos.pawn_hash_key, 0u);
  UndoMove(block, 1, move, 1);
  EXPECT_EQ(memcmp(&before, &block->pos, sizeof(before)), 0);
}

TEST(MakeMove, EnPassantAndUnderPromotionUndoBitForBit) {
  struct Case {
    const char* fen;
    MoveWord move;
  } cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", MakeMove(E5, D6, kPawn, kPawn)},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", MakeMove(E4, D3, kPawn, kPawn)},
      {"4k3/8/8/8/8/8/p7/1R2K3 b - - 0 1", MakeMove(A2, B1, kPawn, kRook, kKnight)},
      {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", MakeMove(A2, A1, kPawn, 0, kBishop)},
  };
  SearchBlock* block = MainBlock();
  for (const Case& c : cases) {
    int side = SetTestFen(c.fen);
    BoardState before;
    memcpy(&before, &block->pos, sizeof(before));
    MakeAndCheck(block, c.move, side);
    UndoMove(block, 1, c.move, side);
    EXPECT_EQ(memcmp(&before, &block->pos, sizeof(before)), 0) << c.fen;
  }
  SetTestFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  MakeAndCheck(block, MakeMove(E5, D6, kPawn, kPawn), 1);
  // The captured pawn stood on d5, not on the target square d6, so make has to empty a third
  // square.
  EXPECT_EQ(block->pos.board[D5], 0);
  EXPECT_EQ(block->pos.b_pawn, 0u);
  EXPECT_EQ(block->pos.TotalPieces, 3);
}

TEST(MakeMove, KingCaptureIsReportedAndChangesNothing) {
  SearchBlock* block = MainBlock();
  SetTestFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  // These values stand where an ordinary make at ply 1 would write, so even a partly made move
  // shows in the comparison of the whole block.
  block->ply_states[2] = {0, {0, 0}, 77};
  block->hash_key_stack[1] = 12345;
  std::vector<char> before(sizeof(SearchBlock));
  memcpy(before.data(), block, sizeof(SearchBlock));
  MoveWord move = MakeMove(H1, E8, kRook, kKing);  // not a legal move of any position
  testing::internal::CaptureStdout();
  ApplyMove(block, 1, move, 1);
  // The undo has to refuse as well. Nothing was saved for this move, so copying a position back
  // would bring in an older one.
  UndoMove(block, 1, move, 1);
  std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(memcmp(before.data(), block, sizeof(SearchBlock)), 0);
  // Squares count from a1 as 0, eight to a rank: h1 is 7 and e8 is 7 * 8 + 4 = 60. The rook's code
  // is 6 and the king's is 3.
  EXPECT_NE(output.find("captured a king\npiece=6,from=7,to=60,captured=3\nply=1\n"),
            std::string::npos)
      << output;
  // The game move must also add no repetition key and leave ply 0 alone.
  ApplyGameMove(block, move, 1);
  EXPECT_EQ(memcmp(before.data(), block, sizeof(SearchBlock)), 0);
}

// Taking a move back copies back the position saved when it was made, and the next move at that
// ply reuses the copy. What changes the position between two moves at one ply (the null move's
// key change, a new position) is what the second move must take back to, not the older copy.
TEST(MakeMove, UndoReturnsToThePositionTheMoveWasMadeIn) {
  SearchBlock* block = MainBlock();
  struct Case {
    const char* name;
    void (*change)(SearchBlock*);
  } cases[] = {
      {"key changed by hand", [](SearchBlock* b) { b->pos.hash_key ^= ep_square_keys[E3]; }},
      {"new position", [](SearchBlock*) { SetTestFen("4k3/8/8/8/8/8/3P4/4K2R w K - 0 1"); }},
  };
  const MoveWord move = MakeMove(H1, H2, kRook);
  for (const Case& c : cases) {
    SetTestFen("4k3/8/8/8/8/8/4P3/4K2R w K - 0 1");
    // This first make and undo leaves a saved copy at ply 1, which is out of date once the change
    // below has run.
    ApplyMove(block, 1, move, 1);
    UndoMove(block, 1, move, 1);
    c.change(block);
    BoardState before;
    memcpy(&before, &block->pos, sizeof(before));
    ApplyMove(block, 1, move, 1);
    // Both stacks hold the keys from before the move, indexed by the ply it is made at.
    EXPECT_EQ(block->hash_key_stack[1], before.hash_key) << c.name;
    EXPECT_EQ(block->pawn_key_stack[1], before.pawn_hash_key) << c.name;
    UndoMove(block, 1, move, 1);
    EXPECT_EQ(memcmp(&before, &block->pos, sizeof(before)), 0) << c.name;
  }
}

TEST(GameMove, RepetitionListRestartsAfterIrreversibleMoves) {
  SearchBlock* block = MainBlock();
  SetTestFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  // The list starts empty at -1, so the first game move stores its key at index 0.
  EXPECT_EQ(block->repetition_base, -1);
  ApplyGameMove(block, MakeMove(E2, E4, kPawn), 1);
  EXPECT_EQ(block->repetition_base, 0);
  EXPECT_EQ(block->repetition_keys[0], block->pos.hash_key);
  ApplyGameMove(block, MakeMove(G8, F6, kKnight), 0);
  EXPECT_EQ(block->repetition_base, 1);
  EXPECT_EQ(block->repetition_keys[1], block->pos.hash_key);
  EXPECT_EQ(block->ply_states[0].fifty_count, 1);
  ApplyGameMove(block, MakeMove(B1, C3, kKnight), 1);
  ApplyGameMove(block, MakeMove(F6, E4, kKnight, kPawn), 0);
  // The quiet Nc3 had brought the index to 2. The capture on e4 starts the list again, with the
  // new position as its only entry.
  EXPECT_EQ(block->repetition_base, 0);
  EXPECT_EQ(block->ply_states[0].fifty_count, 0);
}

// Knights shuffling for hundreds of plies: the list keeps the newest keys below its bound and
// the counter stops at 255 instead of wrapping to 0 (which would read as a capture).
TEST(GameMove, LongReversibleGamesStayInsideTheirBounds) {
  SearchBlock* block = MainBlock();
  SetTestFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  // Four moves bring both knights home, so every fourth position has the same key.
  const MoveWord cycle[4] = {MakeMove(G1, F3, kKnight), MakeMove(G8, F6, kKnight),
                             MakeMove(F3, G1, kKnight), MakeMove(F6, G8, kKnight)};
  for (int i = 0; i < 600; i++) {
    ApplyGameMove(block, cycle[i % 4], i % 2 == 0);
    ASSERT_LE(block->repetition_base, kRepetitionMaxBase);
    ASSERT_EQ(block->repetition_keys[block->repetition_base], block->pos.hash_key);
    ASSERT_EQ(block->ply_states[0].fifty_count, i < 255 ? i + 1 : 255);
  }
  EXPECT_EQ(block->repetition_base, kRepetitionMaxBase);
  // A search line adds keys above the game's last one, so the array needs room for kMaxPly more
  // beyond the highest base.
  EXPECT_LT(kRepetitionMaxBase + kMaxPly, kRepetitionSize);
  // The 600 moves end on a full cycle, so each fourth key back must match. A key lost or doubled
  // while the full list made room would break the pattern.
  for (int back = 4; back <= kRepetitionMaxBase; back += 4)
    ASSERT_EQ(block->repetition_keys[kRepetitionMaxBase - back], block->pos.hash_key) << back;
  // Two plies back the knights stood on f3 and f6. This rules out a list that passes the loop
  // above by holding one key throughout.
  EXPECT_NE(block->repetition_keys[kRepetitionMaxBase - 2], block->pos.hash_key);
  // Inside the search the counter saturates too.
  block->ply_states[1] = block->ply_states[0];
  ApplyMove(block, 1, cycle[0], 1);
  EXPECT_EQ(block->ply_states[2].fifty_count, 255);
  UndoMove(block, 1, cycle[0], 1);
}

}  // namespace
