// Piece placement, mobility and king tropism (not yet evaluated: they score 0).
#include "evaluate.h"

int ScorePiecePlacement(SearchBlock*) {
  return 0;
}
