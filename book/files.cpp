// The open book files: closing them so that no variable is left naming a closed file.
#include <cstdio>
#include <initializer_list>

#include "driver.h"

void CloseBookFiles() {
  // active_books_file names one of the others (or a special opening book of its own).
  if (active_books_file && active_books_file != books_file && active_books_file != bookc_file &&
      active_books_file != book_file)
    fclose(active_books_file);
  active_books_file = nullptr;
  for (FILE** file : {&book_file, &books_file, &bookc_file}) {
    if (*file) fclose(*file);
    *file = nullptr;
  }
}
