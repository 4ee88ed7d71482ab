// Pondering and input during a search (stubs until the game turn lands).
#include "driver.h"
#include "search.h"

int ThinkOnOpponentTime(int) {
  return 0;
}

void ProcessInputDuringSearch(int) {}
