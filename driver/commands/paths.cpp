// "bookpath", "logpath" and "tbpath": the directories of the book and learning files, the logs and
// the endgame tables.
#include <cstring>

#include "driver.h"

int CommandPath(SearchBlock*) {
  const char* typed = arg_words[0];
  if ((CommandMatches("logpath", typed) || CommandMatches("bookpath", typed)) && log_file)
    LogPrint(4095, "ERROR -- this must be used on command line only\n");
  char typed_word[kArgWordSize];
  snprintf(typed_word, sizeof(typed_word), "%s", typed);
  char words[kArgWordCount][kArgWordSize];
  if (TokenizeLine(input_line, words, " \t=") < 2) {
    printf("usage:  bookpath|logpath|tbpath <path>\n");
    return 1;
  }
  char value[kArgWordSize];
  snprintf(value, sizeof(value), "%s", words[1]);
  if (const char* open = strchr(words[1], '(')) {
    const char* close = strchr(open, ')');
    if (!close) {
      LogPrint(4095, "ERROR multiple paths must be enclosed in ( and )\n");
      return 1;
    }
    snprintf(value, sizeof(value), "%.*s", int(close - open - 1), open + 1);
  }
  // Only the whole word names the directory: a leading part that reached here sets nothing.
  if (strstr(typed_word, "bookpath"))
    SetPathSetting(book_path, value, "bookpath");
  else if (strstr(typed_word, "logpath"))
    SetPathSetting(log_path, value, "logpath");
  else if (strstr(typed_word, "tbpath"))
    SetPathSetting(tb_path, value, "tbpath");
  return 1;
}
