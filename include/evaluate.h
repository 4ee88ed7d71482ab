// Static evaluation: the driver, material, and the terms it sums (all from White's view).
#pragma once

#include <cstdint>

#include "block.h"

// Percentage applied to the passed-pawn terms ("evaluation ppscale").
extern int passed_pawn_scale;
// Outside-passer bonus by the opponent's piece material in pawn units.
extern const int8_t outside_passer_values[128];

// Score of the block's position from the side to move's view; alpha and beta only serve the lazy
// exit.
int EvaluatePosition(SearchBlock* block, int ply, int wtm, int alpha, int beta);
// material_evaluation plus the imbalance adjustments, White's view.
int ScoreMaterial(SearchBlock* block);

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
