// The endgame-table probe (stub until the tables land: no table, no value).
#include "search.h"

int egtb_max_pieces = 0;

int EgtbLookupScore(SearchBlock*, int, int, int*) {
  return 0;
}
