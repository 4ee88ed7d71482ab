// The directory commands "bookpath", "logpath" and "tbpath"; "tbpath" sets the tables up again.
#include <cstring>

#include "driver.h"
#include "egtb.h"

int CommandPath(SearchBlock*) {
  const char* typed = arg_words[0];
  if (log_file && !CommandMatches("tbpath", typed)) {
    LogPrint(4095, "ERROR -- this must be used on command line only\n");
  }
  // The value keeps its ';', ',' and '/': only blanks, tabs and '=' separate the words here.
  char words[kArgWordCount][kArgWordSize];
  const int count = TokenizeLine(input_line, words, " \t=");
  if (count < 2) {
    printf("usage:  bookpath|logpath|tbpath <path>\n");
    return 1;
  }
  char value[kArgWordSize];
  snprintf(value, sizeof(value), "%s", words[1]);
  if (const char* open = strchr(value, '(')) {
    const char* close = strchr(open, ')');
    if (!close) {
      LogPrint(4095, "ERROR multiple paths must be enclosed in ( and )\n");
      return 1;
    }
    char inner[kArgWordSize];
    snprintf(inner, sizeof(inner), "%.*s", int(close - open - 1), open + 1);
    snprintf(value, sizeof(value), "%s", inner);
  }
  // The full word names the directory set; a shorter leading part sets nothing.
  char* target = strstr(typed, "bookpath")  ? book_path
                 : strstr(typed, "logpath") ? log_path
                 : strstr(typed, "tbpath")  ? tb_path
                                            : nullptr;
  if (!target) return 1;
  snprintf(target, kPathSize, "%s", value);
  if (target == tb_path) SetUpEndgameTables(4095);
  return 1;
}
