// Endgame knowledge (not yet evaluated: the win flags stand and no mating drive
// is added).
#include "evaluate.h"

int LimitWinFlagsWhiteMaterial(SearchBlock*, int flags) {
  return flags;
}
int LimitWinFlagsBlackMaterial(SearchBlock*, int flags) {
  return flags;
}
int KingBoxedInWhite(SearchBlock*) {
  return 0;
}
int KingBoxedInBlack(SearchBlock*) {
  return 0;
}
int EvaluateMatingDrive(SearchBlock*) {
  return 0;
}
