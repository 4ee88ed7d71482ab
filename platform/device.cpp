// Output devices (the auto232 relay): opened for writing, never created.
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

FILE* OpenOutputDevice(const char* path) {
  // Without O_NONBLOCK a serial line could hold the open until its carrier comes up.
  int fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* stream = fdopen(fd, "ab");
  if (!stream) close(fd);
  return stream;
}
