// The "book" command: building ("create"), switching the book files off and on, and the probe's
// masks and choice settings.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "book.h"
#include "driver.h"

int AnnotationFlags(const char* text) {
  int flags = 0;
  if (strstr(text, "??"))
    flags |= kBookBlunder;
  else if (strchr(text, '?'))
    flags |= kBookMistake;
  if (strchr(text, '=')) flags |= kBookEqual;
  if (strstr(text, "!!"))
    flags |= kBookBrilliant;
  else if (strchr(text, '!'))
    flags |= kBookGood;
  return flags;
}

namespace {

// "off": book.bin and the selection book in use are closed, and no variable names them after.
void CloseBookAndSelection() {
  // Both handles are copied first because the loop below clears the variables that fclose still
  // needs.
  FILE* closed[2] = {book_file, active_books_file};
  // The selection may be the same FILE as books_file or bookc_file, so every variable is compared;
  // a start-up file not in use as the selection stays open.
  for (FILE** handle : {&book_file, &books_file, &bookc_file, &active_books_file})
    if (*handle && (*handle == closed[0] || *handle == closed[1])) *handle = nullptr;
  for (int i = 0; i < 2; i++) {
    // One FILE held in both slots must be closed only once.
    if (!closed[i] || (i == 1 && closed[1] == closed[0])) continue;
    ForgetBookFileReport(closed[i]);
    fclose(closed[i]);
  }
}

void SetMask(int count, char words[][128]) {
  if (count < 4) {
    LogPrint(4095, "usage:  book mask accept|reject value\n");
    return;
  }
  const int flags = AnnotationFlags(words[3]);
  if (!strcmp(words[2], "accept")) {
    // The new flags replace the old mask, and text without marks empties it. Dropping them from
    // the other mask keeps the two disjoint: after "reject ?", "accept !?" takes kBookMistake out
    // of the reject mask.
    book_accept_mask = flags;
    book_reject_mask &= ~flags;
  } else if (!strcmp(words[2], "reject")) {
    book_reject_mask = flags;
    book_accept_mask &= ~flags;
  } else {
    LogPrint(4095, "usage:  book mask accept|reject value\n");
  }
}

}  // namespace

int RunBookCommand(SearchBlock*, int count, char words[][128]) {
  const char* option = count > 1 ? words[1] : "";
  if (!strcmp(option, "create")) {
    if (count < 4) {
      LogPrint(4095, "usage:  <binfile> create <pgn-filename> ");
      LogPrint(4095, "maxply [minplay] [win/lose %%]\n");
    } else {
      CreateBook(count, words);
    }
  } else if (!strcmp(option, "off")) {
    CloseBookAndSelection();
    LogPrint(4095, "book file disabled.\n");
  } else if (!strcmp(option, "on")) {
    // With book.bin already open, nothing is done or printed. After "off", only handles that are
    // null are opened again, and the selection falls back to books_file.
    if (!book_file) {
      if (OpenBookDirectoryFiles())
        LogPrint(4095, "book file enabled.\n");
      else
        LogPrint(4095, "book file not enabled.\n");
    }
  } else if (!strcmp(option, "mask")) {
    SetMask(count, words);
  } else if (!strcmp(option, "random")) {
    if (count < 3) {
      LogPrint(4095, "usage:  book random <n>\n");
      return 1;
    }
    book_random = WordNumber(words[2]);
    if (book_random == 0)
      LogPrint(4095, "play best book line after search.\n");
    else if (book_random == 1)
      LogPrint(4095, "choose from book moves randomly (using weights.)\n");
    else
      LogPrint(4095, "valid options are 0-1.\n");
  } else if (!strcmp(option, "trigger")) {
    if (count < 3) {
      LogPrint(4095, "usage:  book trigger <n>\n");
      return 1;
    }
    book_trigger = WordNumber(words[2]);
    LogPrint(4095, "search book moves if the most popular was not played\n");
    LogPrint(4095, "at least %d times.\n", book_trigger);
  } else if (!strcmp(option, "width")) {
    if (count < 3) {
      LogPrint(4095, "usage:  book width <n>\n");
      return 1;
    }
    book_width = WordNumber(words[2]);
    LogPrint(4095, "choose from %d best moves.\n", book_width);
  } else {
    LogPrint(4095, "usage:  book [option] [filename] [maxply] [minplay]\n");
  }
  return 1;
}
