// File operations beyond the standard library: cutting an open file short, and telling whether a
// path names a file that is already open.
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

int TruncateFile(FILE* file, int64_t length) {
  if (!file || length < 0) return 0;
  if (fflush(file) != 0) return 0;
  return ftruncate(fileno(file), off_t(length)) == 0;
}

int PathIsOpenFile(const char* path, FILE* file) {
  if (!file || !path || !path[0]) return 0;
  struct stat named, open;
  if (stat(path, &named) != 0 || fstat(fileno(file), &open) != 0) return 0;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}
