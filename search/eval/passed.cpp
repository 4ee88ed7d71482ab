// Passed pawns and pawn races (terms not yet evaluated: they score 0).
#include "evaluate.h"

int ScorePassedPawns(SearchBlock*) {
  return 0;
}
int ScorePassedPawnRace(SearchBlock*, int) {
  return 0;
}
