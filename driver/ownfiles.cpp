// The files the engine holds open (books, learning files, the log and game record, command files
// being read): a file a command writes must not be one of them, or the engine's own data is lost.
#include <cstdio>

#include "driver.h"
#include "platform.h"

const char* EngineFileNamed(const char* path) {
  static const struct {
    FILE** handle;
    const char* what;
  } kFiles[] = {
      {&book_file, "the opening book"},        {&books_file, "a selection book"},
      {&bookc_file, "a selection book"},       {&active_books_file, "a selection book"},
      {&book_lrn_file, "a learning file"},     {&position_bin_file, "a learning file"},
      {&position_lrn_file, "a learning file"}, {&log_file, "the log"},
      {&game_file, "the game record"},
  };
  for (const auto& file : kFiles)
    if (*file.handle && OpenFileIsPath(*file.handle, path)) return file.what;
  if (InputFileBeingRead(path)) return "a command file being read";
  return nullptr;
}

int LogReadRefused(const char* path) {
  if (!log_file || !OpenFileIsPath(log_file, path)) return 0;
  printf("ERROR.  %s is the log, which grows as it is read.\n", path);
  fflush(stdout);
  return 1;
}

int OutputFileRefused(const char* path) {
  const char* what = EngineFileNamed(path);
  if (!what) return 0;
  printf("ERROR.  %s is %s, not written.\n", path, what);
  fflush(stdout);
  return 1;
}
