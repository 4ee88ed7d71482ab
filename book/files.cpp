// The open book files: closing them so that no variable is left naming a closed file, and
// switching the selection book the probe reads.
#include <cstdio>
#include <initializer_list>

#include "driver.h"

// A selection book of its own (a special opening book), not one of the start-up files.
static int OwnSelectionBook(FILE* file) {
  return file && file != books_file && file != bookc_file && file != book_file;
}

int SpecialOpeningBookActive() {
  return OwnSelectionBook(active_books_file);
}

void SetActiveBooksFile(FILE* file) {
  if (active_books_file != file && OwnSelectionBook(active_books_file)) fclose(active_books_file);
  active_books_file = file;
}

void CloseBookFiles() {
  SetActiveBooksFile(nullptr);
  for (FILE** file : {&book_file, &books_file, &bookc_file}) {
    if (*file) fclose(*file);
    *file = nullptr;
  }
}
