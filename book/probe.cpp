// The opening-book probe (stub until the book lands: it finds no book move).
#include "search.h"

int Book(SearchBlock*, int, int) {
  return 0;
}
