// The one way out of the program: flush and close the open files, then exit.
#include <cstdio>
#include <cstdlib>

#include "driver.h"
#include "search.h"

static void CloseFile(FILE*& file) {
  if (file && file != stdin && file != stdout) fclose(file);
  file = nullptr;
}

void EndProgram(int status) {
  // No search thread may print or log once the files begin to close.
  StopHelperThreads(1);
  fflush(stdout);
  // Book and learning files first, the game record and the log last, so the log sees the end.
  CloseBookFiles();
  CloseFile(book_lrn_file);
  CloseFile(position_bin_file);
  CloseFile(position_lrn_file);
  CloseFile(game_file);
  CloseFile(log_file);
  CloseFile(auto232_stream);
  std::exit(status);
}
