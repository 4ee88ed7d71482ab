// King safety and development (terms not yet evaluated: they score 0).
#include "evaluate.h"

int ScoreKingSafety(SearchBlock*, int) {
  return 0;
}
int ScoreDevelopmentWhite(SearchBlock*, int) {
  return 0;
}
int ScoreDevelopmentBlack(SearchBlock*, int) {
  return 0;
}
