// Byte-exact reads and writes of open files at a given offset, appends that leave a file whole when
// they fail, and whether two names reach one file (the learning files are written through these).
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

int64_t ReadFileAt(FILE* file, int64_t offset, void* bytes, int64_t size) {
  if (!file || offset < 0 || size <= 0 || fflush(file) != 0) return 0;
  int64_t done = 0;
  while (done < size) {
    ssize_t got = pread(fileno(file), static_cast<char*>(bytes) + done, size_t(size - done),
                        off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  return done;
}

int WriteFileAt(FILE* file, int64_t offset, const void* bytes, int64_t size) {
  if (!file || offset < 0 || fflush(file) != 0) return 0;
  int64_t done = 0;
  while (done < size) {
    ssize_t put = pwrite(fileno(file), static_cast<const char*>(bytes) + done, size_t(size - done),
                         off_t(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return 0;
    done += put;
  }
  return 1;
}

int64_t OpenFileLength(FILE* file) {
  struct stat status;
  if (!file || fflush(file) != 0 || fstat(fileno(file), &status) != 0) return -1;
  return int64_t(status.st_size);
}

int AppendWholeOrNothing(FILE* file, const void* bytes, int64_t size) {
  const int64_t length = OpenFileLength(file);
  if (length < 0) return 0;
  if (WriteFileAt(file, length, bytes, size)) return 1;
  // A part of the text at the end would join the next record that is appended.
  if (ftruncate(fileno(file), off_t(length)) != 0) return 0;
  return 0;
}

int PathsNameOneFile(const char* a, const char* b) {
  struct stat first, second;
  if (stat(a, &first) != 0 || stat(b, &second) != 0) return 0;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
