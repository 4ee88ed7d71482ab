// Command files: "input" reads commands from a file, "exit" goes back to where they came from.
#include <cstdio>

#include <sys/stat.h>

#include "driver.h"

int CommandInput(SearchBlock*) {
  arg_count = TokenizeLine(input_line, arg_words, " \t=");
  if (arg_count < 2) {
    printf("usage:  input <filename>\n");
    return 1;
  }
  const char* name = arg_words[1];
  // A file that runs itself, directly or through others, would never end.
  if (InputFileBeingRead(name)) {
    printf("ERROR.  %s is being read already.\n", name);
    return 1;
  }
  FILE* file = fopen(name, "rb");
  struct stat info;
  if (!file || fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    if (file) fclose(file);
    printf("file does not exist.\n");
    return 1;
  }
  if (!PushInputStream(file)) {
    fclose(file);
    printf("ERROR.  command files are nested more than %d deep.\n", kMaxInputNesting);
  }
  return 1;
}

int CommandExit(SearchBlock*) {
  // The analyze loop ends itself on this result.
  if (analyze_mode) return 0;
  // Lines typed ahead at the console are dropped; a driving program's lines on a pipe are not.
  if (!LeaveInputStream() && LineFromInteractiveConsole()) ClearPendingInput();
  LogPrint(128, "\n");
  return 1;
}
