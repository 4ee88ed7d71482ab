// Board and moves: the position record, the start-up tables and the operations on positions.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "types.h"

struct SearchBlock;

// The position; the first part of every SearchBlock, copied as one unit. Make saves it and unmake
// copies it back, in 16-byte pieces that never straddle a cache line.
struct alignas(16) BoardState {
  // Pairs that a move changes together share one aligned 16-byte piece (the two keys, the first
  // two rotated boards, the queen's two sets), so the compiler's single 16-byte update never
  // reads across two of the take-back's stores (a stalled forward).
  uint64_t hash_key;
  uint64_t pawn_hash_key;
  Bitboard white_occupied;
  Bitboard black_occupied;
  Bitboard occupied_left90;  // rot90_index order
  Bitboard occupied_left45;  // a8h1_index order
  Bitboard rooks_queens;
  Bitboard bishops_queens;
  Bitboard occupied_right45;  // a1h8_index order
  Bitboard w_pawn, w_knight, w_bishop, w_rook, w_queen;
  Bitboard b_pawn, b_knight, b_bishop, b_rook, b_queen;
  int32_t material_evaluation;
  uint8_t white_king;
  uint8_t black_king;
  int8_t board[64];
  int8_t white_pieces, white_minors, white_majors, white_pawns;
  int8_t black_pieces, black_minors, black_majors, black_pawns;
  int8_t TotalPieces;
};
static_assert(offsetof(BoardState, hash_key) % 16 == 0 &&
                  offsetof(BoardState, pawn_hash_key) == offsetof(BoardState, hash_key) + 8 &&
                  offsetof(BoardState, occupied_left90) % 16 == 0 &&
                  offsetof(BoardState, occupied_left45) ==
                      offsetof(BoardState, occupied_left90) + 8 &&
                  offsetof(BoardState, rooks_queens) % 16 == 0 &&
                  offsetof(BoardState, bishops_queens) == offsetof(BoardState, rooks_queens) + 8,
              "pairs changed together are aligned 16-byte pieces");

// Per-ply state: en-passant square (0 none), castling rights ([0] White, [1] Black; bit 0 short,
// bit 1 long; -p = castled at ply p), half-moves since the last capture or pawn move.
struct PlyState {
  uint8_t ep_square;
  int8_t castle_rights[2];
  uint8_t fifty_count;
};
static_assert(sizeof(PlyState) == 4, "PlyState is four bytes");

// ---- bit orders and per-square masks (position.cpp / masks.cpp) ----
// Square n is bit 63 - n: a1 is the most significant bit.
extern const int32_t rot90_index[64], rot90_square[64];
extern const int32_t a8h1_index[64], a8h1_square[64];
extern const int32_t a1h8_index[64], a1h8_square[64];
extern const int32_t diagonal_length[64];

extern Bitboard square_bit[65], square_clear[65];
extern Bitboard square_bit_rot90[65], square_clear_rot90[65];
extern Bitboard square_bit_a8h1[65], square_clear_a8h1[65];
extern Bitboard square_bit_a1h8[65], square_clear_a1h8[65];
// A square's bits on the three rotated boards side by side, for make and unmake.
struct RotatedBits {
  Bitboard left90, left45, right45;
};
extern RotatedBits rotated_bits[65];

// The scans are the processor's count-leading/trailing-zero and population-count instructions.
inline Bitboard SquareBit(int sq) {
  return 0x8000000000000000ull >> sq;
}  // sq 0..63
// Lowest-numbered square; 64 for an empty set.
inline int FindLowestSquare(Bitboard b) {
  return std::countl_zero(b);
}
// Highest-numbered square; an empty set (which no caller passes) gives 64, never a wild index.
inline int FindHighestSquare(Bitboard b) {
  return b ? 63 - std::countr_zero(b) : 64;
}
inline int CountSetBits(Bitboard b) {
  return std::popcount(b);
}

// ---- start-up masks (masks.cpp) ----
extern uint8_t msb_from_top_8[256], lsb_from_top_8[256], bit_count_8[256];
extern uint8_t adjacent_pair_file[256], widest_gap_8[256];
extern uint8_t outside_pawn_files[256][256];
extern uint8_t outside_pawn_files_near[256][256];
extern Bitboard catch_white_pawn[64], catch_white_pawn_tempo[64];
extern Bitboard catch_black_pawn[64], catch_black_pawn_tempo[64];
extern Bitboard rank_squares[8], file_squares[8];
extern Bitboard adjacent_files[64];
extern Bitboard front_span_north[64], front_span_south[64];
extern Bitboard adjacent_files_north[64], adjacent_files_south[64];
extern Bitboard pawn_beside[64];
extern Bitboard pawn_connect_white[64], pawn_connect_black[64];
extern Bitboard ep_neighbours[64];
extern Bitboard king_box_trigger[64], king_box_cover[64];
extern Bitboard castle_path_white_short, castle_path_white_long;
extern Bitboard castle_path_black_short, castle_path_black_long;
extern Bitboard not_file_a, not_file_h;
extern Bitboard rank_1_mask, rank_3_mask, rank_6_mask, rank_8_mask;
extern Bitboard files_b_to_g, kingside_files, queenside_files, files_f_to_h, files_a_to_c;
extern Bitboard light_squares, dark_squares;
extern Bitboard trapped_bishop_white, trapped_bishop_black;
extern Bitboard trapped_rook_white_queenside[3], trapped_rook_white_kingside[3];
extern Bitboard trapped_rook_black_queenside[3], trapped_rook_black_kingside[3];
extern Bitboard corner_triangle_a1, corner_triangle_h1, corner_triangle_a8, corner_triangle_h8;
extern Bitboard rank_2_inner, rank_7_inner;
extern Bitboard squares_d4_f4, squares_d5_f5, squares_e2_e3, squares_e6_e7;
extern Bitboard squares_a3_b3, squares_b3_c3, squares_f3_g3, squares_g3_h3;
extern Bitboard squares_a6_b6, squares_b6_c6, squares_f6_g6, squares_g6_h6;
extern uint64_t book_key_mask;
extern uint64_t hash_score_bound_clear;

void InitializeZeroMasks();
void InitializeSquareMasks();
void InitializeDerivedMasks();
void InitializePieceMasks();
Bitboard BitMask(int n);
int InsideSquareOfPawn(int pawn_square, int king_square, int promotion_square, int flag);

// ---- attack tables (attacks.cpp) ----
extern Bitboard knight_targets[64], king_targets[64];
extern Bitboard pawn_attacks_white[64], pawn_attacks_black[64];
extern Bitboard ray_north[65], ray_northeast[65], ray_east[65], ray_southeast[65];
extern Bitboard ray_south[65], ray_southwest[65], ray_west[65], ray_northwest[65];
extern Bitboard squares_between[64][64];
// Every square on the diagonals / on the rank and file through a square (the square excluded).
extern Bitboard diagonal_lines[64], straight_lines[64];
extern int8_t line_direction[64][64];
extern Bitboard rank_attacks[64][256], file_attacks[64][256];
extern Bitboard a8h1_attacks[64][256], a1h8_attacks[64][256];
extern uint8_t a8h1_shift[64], a1h8_shift[64];
// Squares a bishop reaches along each diagonal: at most 7, so bytes, which keep the tables small
// in the cache.
extern uint8_t a8h1_attack_count[64][256], a1h8_attack_count[64][256];

void InitializeAttackTables();
int LineAttackMask(int position, int occupancy, int length);
// IsSquareAttacked and FindAttackersOfSquare: inline in block.h.
int IsPinnedToKing(const SearchBlock* block, int side, int square);
int LineAttackTest(const SearchBlock* block, int side, int square, int direction);

// Slider lookups on a position (inline: every hot path uses them).
inline Bitboard AttacksRank(const BoardState& p, int sq) {
  return rank_attacks[sq][((p.white_occupied | p.black_occupied) >> (56 - 8 * RankOf(sq))) & 255];
}
inline Bitboard AttacksFile(const BoardState& p, int sq) {
  return file_attacks[sq][(p.occupied_left90 >> (56 - 8 * FileOf(sq))) & 255];
}
inline Bitboard AttacksDiagA8H1(const BoardState& p, int sq) {
  return a8h1_attacks[sq][(p.occupied_left45 >> a8h1_shift[sq]) & 255];
}
inline Bitboard AttacksDiagA1H8(const BoardState& p, int sq) {
  return a1h8_attacks[sq][(p.occupied_right45 >> a1h8_shift[sq]) & 255];
}
inline Bitboard AttacksBishop(const BoardState& p, int sq) {
  return AttacksDiagA8H1(p, sq) | AttacksDiagA1H8(p, sq);
}
inline Bitboard AttacksRook(const BoardState& p, int sq) {
  return AttacksRank(p, sq) | AttacksFile(p, sq);
}
inline Bitboard AttacksQueen(const BoardState& p, int sq) {
  return AttacksBishop(p, sq) | AttacksRook(p, sq);
}
// IsSquareAttacked on a bare position, for the hot paths (generators, perft leaves).
// The sliding lookups are only made when an enemy slider stands somewhere on the lines.
inline int SquareAttackedBy(const BoardState& p, int sq, int side) {
  const Bitboard attackers = side ? p.white_occupied : p.black_occupied;
  if (side) {
    if ((pawn_attacks_black[sq] & p.w_pawn) || (knight_targets[sq] & p.w_knight)) return 1;
  } else {
    if ((pawn_attacks_white[sq] & p.b_pawn) || (knight_targets[sq] & p.b_knight)) return 1;
  }
  const Bitboard diagonal = p.bishops_queens & attackers;
  if ((diagonal_lines[sq] & diagonal) && (AttacksBishop(p, sq) & diagonal)) return 1;
  const Bitboard straight = p.rooks_queens & attackers;
  if ((straight_lines[sq] & straight) && (AttacksRook(p, sq) & straight)) return 1;
  return (king_targets[sq] & square_bit[side ? p.white_king : p.black_king]) != 0;
}

// ---- hash keys and the random generator (random.cpp) ----
// piece_square_keys[colour][type][sq]: colour 0 White, 1 Black; type 0 pawn, 1 knight, 2 bishop,
// 3 rook, 4 queen, 5 king.
extern uint64_t piece_square_keys[2][6][64];
extern uint64_t ep_square_keys[65];
extern uint64_t castle_keys[2][2];  // [side 0 White / 1 Black][wing 0 short / 1 long]
extern uint64_t book_side_keys[2];
uint32_t NextRandomNumber();
uint64_t NextRandomKey64();
void InitializeRandomKeys();
// The 55 seed words of the generator (the 55th on its own); see random.cpp.
extern const uint32_t random_seed_words[54];
extern const uint32_t random_seed_last;
// Key-table index of a piece code (pawn 0, knight 1, bishop 2, rook 3, queen 4, king 5).
constexpr int kKeyIndex[8] = {0, 0, 1, 5, 0, 2, 3, 4};
// Key of a signed board code on a square (code != 0).
inline uint64_t PieceSquareKey(int code, int square) {
  return code > 0 ? piece_square_keys[0][kKeyIndex[code]][square]
                  : piece_square_keys[1][kKeyIndex[-code]][square];
}

// ---- position (position.cpp) ----
void SetStartPosition(PlyState* ply_state);
// Rebuilds every derived field of block 0 from its board; for the game position (ply 0) the
// repetition list then holds that position alone, and move_list_room fits its material.
void DeriveBitboards(PlyState* ply_state);
// Room one ply's move list needs in a block's move buffer: 256 for the men a game can give each
// side (no such position has more pseudo-legal moves), more for set-ups with extra men.
extern int move_list_room;
int MoveListRoomFor(const BoardState& position);
void VerifyPosition(SearchBlock* block, int ply, MoveWord move, const char* caller);

// ---- move generation (movegen.cpp) ----
MoveWord* GenerateCaptureMoves(SearchBlock* block, int ply, int wtm, MoveWord* list);
// The same list with only the captures of the enemy men in targets kept, but for the pawns'
// captures onto the last rank and en passant (those stay whatever they take).
MoveWord* GenerateCapturesOf(SearchBlock* block, int ply, int wtm, Bitboard targets,
                             MoveWord* list);
MoveWord* GenerateQuietMoves(SearchBlock* block, int ply, int wtm, MoveWord* list);
// Captures and quiet moves of the men in `movable` together, in no order the search may rely on
// (perft's lists).
MoveWord* GenerateAllMoves(SearchBlock* block, int ply, int wtm, MoveWord* list,
                           Bitboard movable = ~0ull);
MoveWord* GenerateEvasions(SearchBlock* block, int ply, int wtm, MoveWord* list);

// ---- make and unmake (make.cpp) ----
void ApplyMove(SearchBlock* block, int ply, MoveWord move, int wtm);
void UndoMove(SearchBlock* block, int ply, MoveWord move, int wtm);
void ApplyGameMove(SearchBlock* block, MoveWord move, int wtm);
// Highest repetition_base ApplyGameMove lets stand: the search stores ply p's key at
// repetition_base + p - 1 (and pondering one further), so this leaves room for every ply.
// Older game keys are dropped when the list would pass it; a scan back over fifty_count keys
// must therefore stop at index 0.
constexpr int kRepetitionMaxBase = kRepetitionSize - kMaxPly - 1;

// ---- legality and static exchange (legality.cpp, exchange.cpp) ----
// Exchange values by signed board code -7..7 (the same for both colours).
constexpr int kPieceValueTable[15] = {900, 500, 300,   0, 40000, 300, 100, 0,
                                      100, 300, 40000, 0, 300,   500, 900};
constexpr const int* piece_values = kPieceValueTable + 7;
int MoveIsPlayable(SearchBlock* block, int ply, int wtm, MoveWord move);
int IsMoveLegal(SearchBlock* block, int ply, int wtm, MoveWord move);
int ComputeStaticExchange(SearchBlock* block, int from, int to, int side);
// Room for every pseudo-legal move of any board: no man has more than 27 moves.
constexpr int kMaxPseudoMoves = 64 * 27;

// ---- notation (notation.cpp) ----
extern int long_algebraic;  // "output long": SAN output in long form
const char* FormatSanMove(SearchBlock* block, MoveWord move, int ply, int wtm);
MoveWord ParseSanMove(SearchBlock* block, const char* text, int ply, int wtm, int silent,
                      int use_ponder_list);
int SanMovePiece(SearchBlock* block, const char* text, int ply, int wtm);
MoveWord ParseCoordinateMove(SearchBlock* block, const char* text, int ply, int wtm, int silent,
                             int use_ponder_list);
const char* FormatCoordinateMove(MoveWord move);

// ---- FEN set-up (fen.cpp) ----
extern char initial_fen[96];
// Returns 1 when the record's position was set up, 2 when the start position was set up instead
// (the record names a castling right without its rook or lets the side to move take the other
// king), 0 when it was refused (the position is then unchanged).
int SetPositionFromFen(PlyState* ply_state, int word_count, char words[][128], int replay);
// The side to move of the stored start: 0 when initial_fen names Black, else 1.
int StartFenSide();
// Most piece points (queen 9, rook 5, minor 3, pawns counted as the queens they may become) a side
// may have: its counters are bytes.
constexpr int kMostPiecePoints = 127;
