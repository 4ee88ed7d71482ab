// Game-flow commands: "end" and "quit".
#include "driver.h"
#include "search.h"

int CommandEnd(SearchBlock* block) {
  stop_search = 1;
  threads_quit = 1;  // the helper thread leaves its wait loop
  int value = engine_side == 1 ? previous_value : -previous_value;  // from White's side
  if (moves_out_of_book) LearnBook(block, wtm, value, 0, 0, 1);
  EndProgram(0);
}
