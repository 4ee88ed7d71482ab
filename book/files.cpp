// The open book files: opening them again ("book on"), the version test, switching the selection
// book the probe reads, and closing them so that no variable is left naming a closed file.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "book.h"
#include "driver.h"

namespace {

void CloseBookHandle(FILE* file) {
  ForgetBookFileReport(file);
  fclose(file);
}

FILE* OpenInBookDirectory(const char* name, const char* mode) {
  char path[kPathSize + 32];
  int length = snprintf(path, sizeof(path), "%s/%s", book_path, name);
  if (length < 0 || size_t(length) >= sizeof(path)) return nullptr;
  return fopen(path, mode);
}

// A selection book of its own (a special opening book), not one of the start-up files.
int OwnSelectionBook(FILE* file) {
  return file && file != books_file && file != bookc_file && file != book_file;
}

}  // namespace

int SpecialOpeningBookActive() {
  return OwnSelectionBook(active_books_file);
}

void SetActiveBooksFile(FILE* file) {
  if (active_books_file != file && OwnSelectionBook(active_books_file))
    CloseBookHandle(active_books_file);
  active_books_file = file;
}

void CloseBookFiles() {
  SetActiveBooksFile(nullptr);
  for (FILE** file : {&book_file, &books_file, &bookc_file}) {
    if (*file) CloseBookHandle(*file);
    *file = nullptr;
  }
}

int32_t BookVersionWord() {
  int major = atoi(version_text);
  const char* dot = version_text;
  while (*dot && *dot != '.') dot++;
  int minor = *dot ? atoi(dot + 1) : 0;
  return int32_t(major * 65536 + minor);
}

int BookVersionAcceptable(FILE* file) {
  unsigned char bytes[4];
  if (fseek(file, -4, SEEK_END) != 0 || fread(bytes, 1, 4, file) != 4) return 0;
  // The major number is the signed upper half.
  return (int32_t(DecodeLittle32(bytes)) >> 16) >= 17;
}

int OpenBookDirectoryFiles() {
  if (!book_file) {
    book_file = OpenInBookDirectory("book.bin", "rb+");
    if (!book_file) book_file = OpenInBookDirectory("book.bin", "rb");
    if (!book_file) {
      LogPrint(4095, "unable to open book file [%s/book.bin].\n", book_path);
    } else if (!BookVersionAcceptable(book_file)) {
      LogPrint(4095, "\nERROR!  book.bin not made by version 17.0 or later\n");
      CloseBookHandle(book_file);
      book_file = nullptr;
    }
  }
  if (!books_file) {
    books_file = OpenInBookDirectory("books.bin", "rb");
    if (!books_file) LogPrint(4095, "unable to open book file [%s/books.bin].\n", book_path);
  }
  if (!bookc_file) bookc_file = OpenInBookDirectory("bookc.bin", "rb");
  if (!active_books_file) active_books_file = books_file;
  return book_file != nullptr;
}
