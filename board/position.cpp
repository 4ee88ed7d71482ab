// The position's bit orders, its set-up from the initial array, the rebuild of every derived
// field from board[], and the self-check that ends the program on a corrupt position.
#include <cinttypes>
#include <cstring>

#include "block.h"
#include "board.h"
#include "driver.h"
#include "search.h"

// Square -> position maps of the three rotated boards and their inverses.
const int32_t rot90_index[64] = {
    7,  15, 23, 31, 39, 47, 55, 63, 6,  14, 22, 30, 38, 46, 54, 62, 5,  13, 21, 29, 37, 45,
    53, 61, 4,  12, 20, 28, 36, 44, 52, 60, 3,  11, 19, 27, 35, 43, 51, 59, 2,  10, 18, 26,
    34, 42, 50, 58, 1,  9,  17, 25, 33, 41, 49, 57, 0,  8,  16, 24, 32, 40, 48, 56,
};
// Inverse of rot90_index, which is 8 * file + 7 - rank: each file becomes eight neighbouring bits,
// rank 8 lowest. Square 0 goes to position 7, and rot90_square[7] gives back 0. A change to one
// table needs the matching change to the other.
const int32_t rot90_square[64] = {
    56, 48, 40, 32, 24, 16, 8,  0,  57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36, 28, 20, 12, 4,  61, 53, 45, 37,
    29, 21, 13, 5,  62, 54, 46, 38, 30, 22, 14, 6,  63, 55, 47, 39, 31, 23, 15, 7,
};
// Lays the diagonals that run parallel to a8-h1 end to end, so each one is a run of adjacent bits.
// Squares 16, 9 and 2 form one such diagonal and take positions 3, 4 and 5.
const int32_t a8h1_index[64] = {
    0,  2,  5,  9,  14, 20, 27, 35, 1,  4,  8,  13, 19, 26, 34, 42, 3,  7,  12, 18, 25, 33,
    41, 48, 6,  11, 17, 24, 32, 40, 47, 53, 10, 16, 23, 31, 39, 46, 52, 57, 15, 22, 30, 38,
    45, 51, 56, 60, 21, 29, 37, 44, 50, 55, 59, 62, 28, 36, 43, 49, 54, 58, 61, 63,
};
const int32_t a8h1_square[64] = {
    0,  8,  1,  16, 9,  2,  24, 17, 10, 3,  32, 25, 18, 11, 4,  40, 33, 26, 19, 12, 5,  48,
    41, 34, 27, 20, 13, 6,  56, 49, 42, 35, 28, 21, 14, 7,  57, 50, 43, 36, 29, 22, 15, 58,
    51, 44, 37, 30, 23, 59, 52, 45, 38, 31, 60, 53, 46, 39, 61, 54, 47, 62, 55, 63,
};
// The same packing for the diagonals parallel to a1-h8, starting from the h1 corner. The long
// diagonal 0, 9, 18 ... 63 takes positions 28 to 35, so a1h8_index[0] is 28 and a1h8_index[9] is
// 29.
const int32_t a1h8_index[64] = {
    28, 21, 15, 10, 6,  3,  1,  0,  36, 29, 22, 16, 11, 7,  4,  2,  43, 37, 30, 23, 17, 12,
    8,  5,  49, 44, 38, 31, 24, 18, 13, 9,  54, 50, 45, 39, 32, 25, 19, 14, 58, 55, 51, 46,
    40, 33, 26, 20, 61, 59, 56, 52, 47, 41, 34, 27, 63, 62, 60, 57, 53, 48, 42, 35,
};
const int32_t a1h8_square[64] = {
    7,  6,  15, 5,  14, 23, 4,  13, 22, 31, 3,  12, 21, 30, 39, 2,  11, 20, 29, 38, 47, 1,
    10, 19, 28, 37, 46, 55, 0,  9,  18, 27, 36, 45, 54, 63, 8,  17, 26, 35, 44, 53, 62, 16,
    25, 34, 43, 52, 61, 24, 33, 42, 51, 60, 32, 41, 50, 59, 40, 49, 58, 48, 57, 56,
};
// Indexed by position in a diagonal order, not by square. One table serves both diagonal boards
// because both place runs of 1, 2, 3 ... 8 ... 3, 2, 1 squares in the same sequence; the run of 8
// starts at 1+2+3+4+5+6+7 = 28.
const int32_t diagonal_length[64] = {
    1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8,
    8, 8, 8, 8, 7, 7, 7, 7, 7, 7, 7, 6, 6, 6, 6, 6, 6, 5, 5, 5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 2, 2, 1,
};

namespace {

// Indexed by piece type without its sign: 1 pawn, 2 knight, 3 king, 5 bishop, 6 rook, 7 queen.
// Type 4 is no piece, and the king carries no material.
constexpr int kPieceMaterial[8] = {0, 100, 300, 0, 0, 300, 500, 900};
// Weights for white_pieces and black_pieces. Pawns weigh 0 because they have their own counter, so
// a full starting side scores 4*3 + 2*5 + 9 = 31.
constexpr int kPiecePoints[8] = {0, 0, 3, 0, 0, 3, 5, 9};

// Castling rights as a set: a negative value (castled in the search) holds none, and must not
// be read as the bits of its two's complement.
int HeldRights(int rights) {
  return rights > 0 ? rights : 0;
}

// Builds both keys from nothing by XOR, so the order of squares does not matter. The pawn key
// covers pawns alone; the full key adds en passant and castling. The side to move enters neither
// key, so code that needs it must mix it in separately.
void ComputeKeys(const int8_t* board, const PlyState* state, uint64_t* key, uint64_t* pawn_key) {
  uint64_t k = 0, pk = 0;
  for (int sq = 0; sq < 64; sq++) {
    int code = board[sq];
    if (code == 0) continue;
    k ^= PieceSquareKey(code, sq);
    if (code == kPawn || code == -kPawn) pk ^= PieceSquareKey(code, sq);
  }
  if (state->ep_square && state->ep_square <= 64) k ^= ep_square_keys[state->ep_square];
  for (int side = 0; side < 2; side++) {
    int held = HeldRights(state->castle_rights[side]);
    // A castling key goes in when the right is missing, not when it is held. With rights 3 nothing
    // is added; with rights 1 only the key at [side][1] is.
    if (!(held & 1)) k ^= castle_keys[side][0];
    if (!(held & 2)) k ^= castle_keys[side][1];
  }
  *key = k;
  *pawn_key = pk;
}

// Works from board[] instead of the piece sets, so the kings are included without special
// handling. The set-up and the self-check share it and therefore agree on the three bit orders.
void RotatedBoards(const int8_t* board, Bitboard* left90, Bitboard* left45, Bitboard* right45) {
  *left90 = *left45 = *right45 = 0;
  for (int sq = 0; sq < 64; sq++) {
    if (!board[sq]) continue;
    *left90 |= square_bit_rot90[sq];
    *left45 |= square_bit_a8h1[sq];
    *right45 |= square_bit_a1h8[sq];
  }
}

}  // namespace

// Writes into search_blocks[0], whichever block that is at the time; the book builder swaps in its
// own block before calling this. A stored FEN start takes precedence, and the standard array is
// used only if there is none or it is refused.
void SetStartPosition(PlyState* ply_state) {
  if (initial_fen[0]) {
    char words[32][128];
    int count = TokenizeLine(initial_fen, words, " ;");
    if (SetPositionFromFen(ply_state, count, words, 1)) return;
    // A stored start that no longer sets up must not leave the game without a position.
    initial_fen[0] = 0;
  }
  // Piece types from the a-file to the h-file: rook, knight, bishop, queen, king, bishop, knight,
  // rook. White uses them as they are and Black negated, since the sign of a board code is its
  // colour.
  static const int8_t kBackRank[8] = {6, 2, 5, 7, 3, 5, 2, 6};
  BoardState& p = search_blocks[0]->pos;
  memset(p.board, 0, sizeof(p.board));
  for (int f = 0; f < 8; f++) {
    p.board[f] = kBackRank[f];
    p.board[8 + f] = kPawn;
    p.board[48 + f] = -kPawn;
    p.board[56 + f] = int8_t(-kBackRank[f]);
  }
  lazy_eval_margin = 200;
  lazy_eval_margin2 = 300;
  opening_phase = 1;
  middle_game_phase = 0;
  end_game_phase = 0;
  wtm = 1;
  ply_state->ep_square = 0;
  ply_state->castle_rights[0] = ply_state->castle_rights[1] = 3;
  ply_state->fifty_count = 0;
  // Has to come last: the hash key is computed from the board, the en passant square and the
  // castling rights set above.
  DeriveBitboards(ply_state);
}

// Treats board[] and the en passant and castling fields of ply_state as the source and rebuilds
// everything else. Both kings must be on the board, because white_king and black_king are
// overwritten only when a king is found, and their squares then go into the occupied sets.
void DeriveBitboards(PlyState* ply_state) {
  SearchBlock* block = search_blocks[0];
  BoardState& p = block->pos;
  block->restored_ply = -1;  // a new position: the next move saves it
  // Indexed by piece type. The null entries stand for empty, king and the unused type 4, which
  // have no set of their own; both tables have them at the same indexes, so one test covers both
  // colours.
  Bitboard* white_sets[8] = {nullptr, &p.w_pawn,   &p.w_knight, nullptr,
                             nullptr, &p.w_bishop, &p.w_rook,   &p.w_queen};
  Bitboard* black_sets[8] = {nullptr, &p.b_pawn,   &p.b_knight, nullptr,
                             nullptr, &p.b_bishop, &p.b_rook,   &p.b_queen};
  for (int code = 1; code < 8; code++) {
    if (white_sets[code]) *white_sets[code] = *black_sets[code] = 0;
  }
  p.material_evaluation = 0;
  p.white_pieces = p.white_minors = p.white_majors = p.white_pawns = 0;
  p.black_pieces = p.black_minors = p.black_majors = p.black_pawns = 0;
  for (int sq = 0; sq < 64; sq++) {
    int code = p.board[sq];
    int type = code < 0 ? -code : code;
    if (type == kKing) {
      if (code > 0)
        p.white_king = uint8_t(sq);
      else
        p.black_king = uint8_t(sq);
      // A king is recorded as a square only. It adds nothing to material or the counters and joins
      // the occupied sets further down.
      continue;
    }
    // The range test comes before the table lookup, so a code beyond the queen cannot index past
    // the eight entries.
    if (type == 0 || type > kQueen || !white_sets[type]) continue;
    bool white = code > 0;
    *(white ? white_sets[type] : black_sets[type]) |= square_bit[sq];
    int sign = white ? 1 : -1;
    p.material_evaluation += sign * kPieceMaterial[type];
    int8_t& pieces = white ? p.white_pieces : p.black_pieces;
    int8_t& minors = white ? p.white_minors : p.black_minors;
    int8_t& majors = white ? p.white_majors : p.black_majors;
    int8_t& pawns = white ? p.white_pawns : p.black_pawns;
    // Fits in int8_t even after eight promotions to queen: 9*9 + 2*5 + 4*3 = 103.
    pieces = int8_t(pieces + kPiecePoints[type]);
    if (type == kPawn) pawns++;
    if (type == kKnight || type == kBishop) minors++;
    if (type == kRook) majors++;
    // A queen counts as two majors, so the starting side has 2 + 2 = 4. VerifyPosition uses the
    // same weight, and the two must change together.
    if (type == kQueen) majors = int8_t(majors + 2);
  }
  ComputeKeys(p.board, ply_state, &p.hash_key, &p.pawn_hash_key);
  p.bishops_queens = p.w_bishop | p.w_queen | p.b_bishop | p.b_queen;
  p.rooks_queens = p.w_rook | p.w_queen | p.b_rook | p.b_queen;
  p.white_occupied =
      p.w_pawn | p.w_knight | p.w_bishop | p.w_rook | p.w_queen | square_bit[p.white_king];
  p.black_occupied =
      p.b_pawn | p.b_knight | p.b_bishop | p.b_rook | p.b_queen | square_bit[p.black_king];
  RotatedBoards(p.board, &p.occupied_left90, &p.occupied_left45, &p.occupied_right45);
  // Counts every man, kings and pawns included: 32 in the starting array.
  p.TotalPieces = int8_t(CountSetBits(p.white_occupied | p.black_occupied));
  move_list_room = MoveListRoomFor(p);
  // The game position is the first entry of its repetition list: a return to it counts.
  if (ply_state == &block->ply_states[0]) {
    // Done only when the caller passes entry 0 of this block; a set-up on another ply entry leaves
    // the repetition list untouched.
    block->repetition_base = 0;
    block->repetition_keys[0] = p.hash_key;
  }
}

// Refreshed by each DeriveBitboards call. Moves played afterwards cannot outgrow it: captures only
// remove men, and a pawn is already counted as a queen.
int move_list_room = 256;

// Returns an upper bound on the moves of either side, never below 256. Only an army that could not
// arise from the starting array by promotion can raise it.
int MoveListRoomFor(const BoardState& p) {
  int room = 256;
  for (int side = 0; side < 2; side++) {
    // Here side 1 is White, while the counts in VerifyPosition put White at index 0.
    const Bitboard mine = side ? p.white_occupied : p.black_occupied;
    const int pawns = CountSetBits(side ? p.w_pawn : p.b_pawn);
    const int knights = CountSetBits(side ? p.w_knight : p.b_knight);
    const int bishops = CountSetBits(side ? p.w_bishop : p.b_bishop);
    const int rooks = CountSetBits(side ? p.w_rook : p.b_rook);
    const int queens = CountSetBits(side ? p.w_queen : p.b_queen);
    // Counts the men beyond the original set, each of which must have cost a pawn. Three queens
    // give 2, so they can stand beside six pawns at most.
    const int promoted = (knights > 2 ? knights - 2 : 0) + (bishops > 2 ? bishops - 2 : 0) +
                         (rooks > 2 ? rooks - 2 : 0) + (queens > 1 ? queens - 1 : 0);
    // An army that passes keeps passing during play, since a promotion removes one pawn and adds
    // at most one promoted man.
    if (CountSetBits(mine) <= 16 && pawns + promoted <= 8) continue;
    // Every man at its widest reach, a pawn as the queen it may become, the king with castling.
    const int most = 27 * (queens + pawns) + 14 * rooks + 13 * bishops + 8 * knights + 10;
    // Takes the larger need of the two sides. Three queens with seven pawns and a king fail the
    // test above, as 2 + 7 = 9, and need 27 * 10 + 10 = 280 entries.
    if (most > room) room = most;
  }
  return room;
}

namespace {

// One check of VerifyPosition: prints the message (and the two sets) when they differ.
bool BitboardDiffers(Bitboard good, Bitboard stored, const char* message) {
  // The recomputed set comes first and the stored one second, here and in the printed pair.
  if (good == stored) return false;
  LogPrint(128, "%s\n", message);
  PrintBitboardPair(good, stored);
  return true;
}

// Counterpart of BitboardDiffers for the scalar fields; it too returns true on a mismatch, so the
// results can be collected with |=.
bool CountDiffers(int good, int stored, const char* name) {
  if (good == stored) return false;
  LogPrint(128, "ERROR  %s is wrong, good=%d, bad=%d\n", name, good, stored);
  return true;
}

}  // namespace

// Recomputes the derived fields without changing the block, logs each mismatch it finds and
// returns silently if there is none. The arguments ply, move and caller serve the final report
// only and do not affect the checks.
void VerifyPosition(SearchBlock* block, int ply, MoveWord move, const char* caller) {
  const BoardState& p = block->pos;
  bool bad = false;
  // A corrupt king square must not index past the 65-entry tables.
  int white_king = p.white_king <= 64 ? p.white_king : 64;
  int black_king = p.black_king <= 64 ? p.black_king : 64;
  Bitboard white_king_bit = square_bit[white_king], black_king_bit = square_bit[black_king];

  // The |= operator on bool does not short-circuit, so every check runs and prints even after an
  // earlier one has failed. Rewriting these as || would hide the later messages.
  bad |= BitboardDiffers(p.w_pawn | p.w_knight | p.w_bishop | p.w_rook | p.w_queen | white_king_bit,
                         p.white_occupied, "ERROR white occupied squares is bad!");
  bad |= BitboardDiffers(p.b_pawn | p.b_knight | p.b_bishop | p.b_rook | p.b_queen | black_king_bit,
                         p.black_occupied, "ERROR black occupied squares is bad!");
  Bitboard left90, left45, right45;
  RotatedBoards(p.board, &left90, &left45, &right45);
  bad |= BitboardDiffers(left90, p.occupied_left90,
                         "ERROR occupied squares (rotated left 90) is bad!");
  bad |= BitboardDiffers(left45, p.occupied_left45,
                         "ERROR occupied squares (rotated left 45) is bad!");
  bad |= BitboardDiffers(right45, p.occupied_right45,
                         "ERROR occupied squares (rotated right 45) is bad!");
  bad |= BitboardDiffers(p.w_bishop | p.w_queen | p.b_bishop | p.b_queen, p.bishops_queens,
                         "ERROR bishops_queens is bad!");
  bad |= BitboardDiffers(p.w_rook | p.w_queen | p.b_rook | p.b_queen, p.rooks_queens,
                         "ERROR rooks_queens is bad!");

  const Bitboard sets[10] = {p.w_pawn,   p.b_pawn, p.w_knight, p.b_knight, p.w_bishop,
                             p.b_bishop, p.w_rook, p.b_rook,   p.w_queen,  p.b_queen};
  static const int kSetCodes[10] = {1, -1, 2, -2, 5, -5, 6, -6, 7, -7};
  // XOR and OR over all sets agree as long as no square is in two of them. A square shared by two
  // sets gives 0 in the XOR and 1 in the OR.
  Bitboard all_xor = white_king_bit ^ black_king_bit, all_or = white_king_bit | black_king_bit;
  for (Bitboard s : sets) {
    all_xor ^= s;
    all_or |= s;
  }
  if (all_xor != all_or) {
    LogPrint(128, "ERROR two pieces on same square\n");
    bad = true;
  }

  int material = 0, counts[2][4] = {};  // [White, Black][pieces, minors, majors, pawns]
  for (int i = 0; i < 10; i++) {
    // Index 0 is White and 1 is Black, taken from the sign of the set's code.
    int code = kSetCodes[i], type = code < 0 ? -code : code, side = code < 0;
    int n = CountSetBits(sets[i]);
    material += (code < 0 ? -n : n) * kPieceMaterial[type];
    counts[side][0] += n * kPiecePoints[type];
    if (type == kKnight || type == kBishop) counts[side][1] += n;
    if (type == kRook) counts[side][2] += n;
    if (type == kQueen) counts[side][2] += 2 * n;
    if (type == kPawn) counts[side][3] += n;
  }
  // The counts come from the piece sets rather than board[], so a set that has drifted from the
  // board can show up here as well as in the square checks below.
  bad |= CountDiffers(material, p.material_evaluation, "material_evaluation");
  bad |= CountDiffers(counts[0][0], p.white_pieces, "white_pieces");
  bad |= CountDiffers(counts[0][1], p.white_minors, "white_minors");
  bad |= CountDiffers(counts[0][2], p.white_majors, "white_majors");
  bad |= CountDiffers(counts[0][3], p.white_pawns, "white_pawns");
  bad |= CountDiffers(counts[1][0], p.black_pieces, "black_pieces");
  bad |= CountDiffers(counts[1][1], p.black_minors, "black_minors");
  bad |= CountDiffers(counts[1][2], p.black_majors, "black_majors");
  bad |= CountDiffers(counts[1][3], p.black_pawns, "black_pawns");

  for (int i = 0; i < 10; i++) {
    for (Bitboard s = sets[i]; s;) {
      int sq = FindLowestSquare(s);
      // Removing the square just handled is what ends the loop, so it must stay ahead of any early
      // exit from the body.
      s &= square_clear[sq];
      if (p.board[sq] != kSetCodes[i]) {
        LogPrint(128, "ERROR!  board[%d]=%d, should be %d\n", sq, p.board[sq], kSetCodes[i]);
        bad = true;
      }
    }
  }
  const char* const kKingNames[2] = {"white_king", "black_king"};
  // Keeps the stored squares without the limit of 64 applied above, so the message shows the value
  // actually found in the position.
  const int kings[2] = {p.white_king, p.black_king};
  const Bitboard king_bits[2] = {white_king_bit, black_king_bit};
  for (int side = 0; side < 2; side++) {
    int sq = FindLowestSquare(king_bits[side]);
    int code = side ? -kKing : kKing;
    if (sq < 64 && p.board[sq] != code) {
      LogPrint(128, "ERROR!  board[%d]=%d, should be %d\n", sq, p.board[sq], code);
      bad = true;
    }
    if (sq != kings[side]) {
      LogPrint(128, "ERROR!  %s is %d, should be %d\n", kKingNames[side], kings[side], sq);
      bad = true;
    }
  }

  static const char* const kWhiteNames[8] = {"", "w_pawn",   "w_knight", "w_king",
                                             "", "w_bishop", "w_rook",   "w_queen"};
  static const char* const kBlackNames[8] = {"", "b_pawn",   "b_knight", "b_king",
                                             "", "b_bishop", "b_rook",   "b_queen"};
  // The reverse direction of the set loop above. That loop finds a set bit the board lacks, such
  // as a w_rook bit on square 0 with board[0] equal to 0; this one finds board[0] equal to 6 with
  // no w_rook bit.
  for (int sq = 0; sq < 64; sq++) {
    int code = p.board[sq];
    if (code == 0) continue;
    int type = code < 0 ? -code : code;
    bool white = code > 0;
    bool agrees;
    switch (type) {
      case kPawn:
        // The masked bitboard converts to bool as a test for non-zero, so high squares work too.
        // Storing it in an int first would lose the bits of squares 32 to 63.
        agrees = (white ? p.w_pawn : p.b_pawn) & square_bit[sq];
        break;
      case kKnight:
        agrees = (white ? p.w_knight : p.b_knight) & square_bit[sq];
        break;
      case kBishop:
        agrees = (white ? p.w_bishop : p.b_bishop) & square_bit[sq];
        break;
      case kRook:
        agrees = (white ? p.w_rook : p.b_rook) & square_bit[sq];
        break;
      case kQueen:
        agrees = (white ? p.w_queen : p.b_queen) & square_bit[sq];
        break;
      case kKing:
        agrees = sq == (white ? p.white_king : p.black_king);
        break;
      default:
        agrees = false;
        break;
    }
    if (!agrees) {
      // Restricts the name lookup to types that have one: the tables hold eight entries and type 4
      // is blank. Any other code is reported as a square that should be empty.
      if (type <= kQueen && type != 4)
        LogPrint(128, "ERROR!  %s/board[%d] don't agree!\n",
                 white ? kWhiteNames[type] : kBlackNames[type], sq);
      else
        LogPrint(128, "ERROR!  board[%d]=%d, should be 0\n", sq, code);
      bad = true;
    }
  }
  for (int sq = 0; sq < 64; sq++) {
    if (!(all_or & square_bit[sq]) && p.board[sq] != 0) {
      LogPrint(128, "ERROR!  board[%d]=%d, should be 0\n", sq, p.board[sq]);
      bad = true;
    }
  }

  // Uses the stored occupied sets, which were themselves compared with the piece sets at the
  // start.
  int total = CountSetBits(p.white_occupied | p.black_occupied);
  if (total != p.TotalPieces) {
    LogPrint(128, "ERROR!  TotalPieces is wrong, correct=%d  bad=%d\n", total, p.TotalPieces);
    bad = true;
  }

  uint64_t key, pawn_key;
  ComputeKeys(p.board, &block->ply_states[0], &key, &pawn_key);
  if (key != p.hash_key) {
    LogPrint(128, "ERROR!  hash_key is bad.\n");
    bad = true;
  }
  if (pawn_key != p.pawn_hash_key) {
    LogPrint(128, "ERROR!  pawn_hash_key is bad.\n");
    bad = true;
  }
  if (!bad) return;

  LogPrint(4095, "processor id: cpu-%d\n", block->thread_number);
  LogPrint(4095, "current move:\n");
  LogMoveFields("move=", move);
  BoardState copy = p;
  PrintBoardDiagram(stdout, copy);
  LogPrint(4095, "called from %s, ply=%d\n", caller, ply);
  LogPrint(4095, "node=%" PRIu64 "\n", block->node_count);
  LogPrint(4095, "active path:\n");
  EndProgram(1);
}
