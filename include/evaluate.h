// Static evaluation: the driver, material, and the terms it sums (all from White's view).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "block.h"

// King steps between two squares (the larger of the file and rank distances), by table: the
// piece and passer terms ask it for every man.
struct SquareDistances {
  uint8_t steps[64][64];
};
constexpr SquareDistances MakeSquareDistances() {
  SquareDistances t{};
  for (int a = 0; a < 64; a++) {
    for (int b = 0; b < 64; b++) {
      const int fd = FileOf(a) > FileOf(b) ? FileOf(a) - FileOf(b) : FileOf(b) - FileOf(a);
      const int rd = RankOf(a) > RankOf(b) ? RankOf(a) - RankOf(b) : RankOf(b) - RankOf(a);
      t.steps[a][b] = uint8_t(fd > rd ? fd : rd);
    }
  }
  return t;
}
inline constexpr SquareDistances square_distances = MakeSquareDistances();
inline int KingSteps(int a, int b) {
  return square_distances.steps[a][b];
}

// Percentage applied to the passed-pawn terms ("evaluation ppscale").
extern int passed_pawn_scale;
// Outside-passer bonus by the opponent's piece material in pawn units.
extern const int8_t outside_passer_values[128];

// Score of the block's position from the side to move's view; alpha and beta only serve the lazy
// exit.
int EvaluatePosition(SearchBlock* block, int ply, int wtm, int alpha, int beta);
// material_evaluation plus the imbalance adjustments, White's view.
int ScoreMaterial(SearchBlock* block);
// Terms of the driver itself (search/eval/evaluate.cpp), White's view: -175 for a white bishop
// shut in on a7, b8, h7 or g8 by a pawn, +175 for Black's; the opposite-coloured bishops scaling
// of the score s; and the atomic maximum every search thread raises a lazy margin with.
int ScoreTrappedBishops(const BoardState& p);
int ScaleOppositeBishops(const BoardState& p, int s);
void RaiseLazyMargin(std::atomic<int>& margin, int value);

// ---- terms (search/eval/pawns.cpp, passed.cpp, king.cpp, endgame.cpp, pieces.cpp) ----
// Computes the pawn entry into pawn_score_cache and the given slot; returns the pawn score.
int16_t ScorePawnStructure(SearchBlock* block, PawnScoreEntry* slot);
int ScorePassedPawns(SearchBlock* block);
int ScorePassedPawnRace(SearchBlock* block, int wtm);
int ScoreKingSafety(SearchBlock* block, int ply);
int ScoreDevelopmentWhite(SearchBlock* block, int ply);
int ScoreDevelopmentBlack(SearchBlock* block, int ply);
// Can-win flags: bit 0 White can still win, bit 1 Black can.
int LimitWinFlagsWhiteMaterial(SearchBlock* block, int flags);
int LimitWinFlagsBlackMaterial(SearchBlock* block, int flags);
int KingBoxedInWhite(SearchBlock* block);
int KingBoxedInBlack(SearchBlock* block);
int EvaluateMatingDrive(SearchBlock* block);
// Piece placement, mobility and king tropism: the terms after the lazy exit.
int ScorePiecePlacement(SearchBlock* block);

// ---- endgame knowledge (search/eval/endgame.cpp) ----
// Mating drive toward the edge (a1 = 0), and toward the corners of a lone bishop's colour.
extern const int8_t mate_edge[64];
extern const std::array<int8_t, 64> kbn_dark_corners, kbn_light_corners;
// Two minor pieces against one, and two knights alone: the can-win rules that need no pawns.
int LimitWinFlagsMinorPieces(const BoardState& p, int flags);

// ---- king safety, development and the piece terms (search/eval/king.cpp, pieces.cpp) ----
// Terms that favour the side the engine plays (1 at load; analysis turns them off). Defined in
// king.cpp; the pawn terms read it too.
extern int root_bias_terms;
// King-square danger: the start of each king's index into the king-danger curves.
extern const int8_t king_square_danger[64];
extern int8_t king_square_danger_black[64];
// Square tables for White (a1 = 0); each _black copy is the same mirrored by rank (sq ^ 56),
// filled by InitializeBlackSquareTables at start-up.
extern const int8_t knight_square_values[64];
extern const int8_t bishop_square_values[64];
extern const int8_t rook_square_values[64];
extern const int8_t queen_square_values[64];
extern const int8_t king_square_values_both_wings[64];  // pawns on both wings
extern const int8_t king_square_values_kingside[64];    // pawns only on files e-h
extern const int8_t king_square_values_queenside[64];   // pawns only on files a-d
extern const int8_t outpost_values[64];                 // knight outposts (bishops: non-zero only)
extern int8_t knight_square_values_black[64];
extern int8_t bishop_square_values_black[64];
extern int8_t rook_square_values_black[64];
extern int8_t queen_square_values_black[64];
extern int8_t king_square_values_both_wings_black[64];
extern int8_t king_square_values_kingside_black[64];
extern int8_t king_square_values_queenside_black[64];
extern int8_t outpost_values_black[64];
// Tropism by king distance (file distance for the _file tables), the bishop pair by own pawns,
// and the tropism weight by king_safety_index.
extern const int8_t knight_tropism[8], bishop_tropism[8], rook_tropism[8], rook_file_tropism[8];
extern const int8_t queen_tropism[8], queen_file_tropism[8];
extern const int8_t bishop_pair_values[9];
extern const int8_t king_exposure_factor[64];
// Fills every _black copy above from its White table; run once at start-up.
void InitializeBlackSquareTables();

// ---- pawn structure, passed pawns and races (search/eval/pawns.cpp, passed.cpp) ----
// Percentage applied to the pawn-structure score ("evaluation pscale").
extern int pawn_scale;
// Pawn-structure values, White's view (Black reads rank 7 - r).
extern const int32_t passed_pawn_values[8];    // by rank
extern const int32_t hidden_passer_values[8];  // by rank
extern const int8_t doubled_pawn_values[8];    // by own pawns on the file
extern const int8_t isolated_pawn_values[9];   // by isolated pawns of a side
extern const int8_t isolated_open_values[9];   // by isolated pawns with no enemy pawn ahead
extern const int8_t shelter_open_values[4];    // by open files among the three of a wing
extern const int8_t shelter_half_open_values[4];
// Passed-pawn values by rank, White's view.
extern const int8_t passer_king_support[8], passer_blocked[8], connected_passers[8];
// The probing form of ScorePawnStructure for the "score" command: the table slot only (no
// pawn_score_cache, no probe counted); a hit fills pawn_score_cache and counts a hit.
int16_t ProbePawnStructure(SearchBlock* block);
// Pawn hash slots are shared by the search threads: read and write them only through these,
// which copy whole entries. The read gives 0 (a miss) when a writer was filling the slot, so no
// caller ever sees half of one entry under the key of another; a write another thread is making
// to the same slot at that moment wins, and this one is dropped.
int ReadPawnHashSlot(const PawnScoreEntry* slot, PawnScoreEntry* copy);
void WritePawnHashSlot(PawnScoreEntry* slot, const PawnScoreEntry& entry);
// The board mirrored by rank (square sq goes to sq ^ 56).
Bitboard MirrorRanks(Bitboard b);
// Opposition of king A against king B in king-and-pawn endings; flag: A's side is to move.
int KingOppositionTest(int flag, int king_a, int king_b);
