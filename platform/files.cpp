// File-system services: opening a file to read, and for writing files safely private temporary
// files and directories, a replacement that puts a finished file in place, the identity of an open
// file, and cutting an open file short.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

FILE* OpenInputFile(const char* path) {
  FILE* file = fopen(path, "rb");
  struct stat info;
  if (file && (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
    fclose(file);
    errno = EISDIR;
    return nullptr;
  }
  return file;
}

FILE* CreateTemporaryFile(char* path_template) {
  const int fd = mkstemp(path_template);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "wb+");
  if (!file) {
    close(fd);
    unlink(path_template);
  }
  return file;
}

int CreateTemporaryDirectory(char* path_template) {
  return mkdtemp(path_template) != nullptr;
}

int RemoveDirectoryAndFiles(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return 0;
  char name[4096];
  int ok = 1;
  while (dirent* entry = readdir(dir)) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    int length = snprintf(name, sizeof(name), "%s/%s", path, entry->d_name);
    if (length < 0 || size_t(length) >= sizeof(name) || unlink(name) != 0) ok = 0;
  }
  closedir(dir);
  return rmdir(path) == 0 && ok;
}

int FinishReplacementFile(FILE* file, const char* target) {
  // The new file keeps the permissions of the one it replaces, or gets the usual ones.
  struct stat old_file;
  mode_t mode;
  if (stat(target, &old_file) == 0) {
    mode = old_file.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  int ok = fflush(file) == 0 && !ferror(file);
  ok = ok && fchmod(fileno(file), mode) == 0 && fsync(fileno(file)) == 0;
  if (fclose(file) != 0) ok = 0;
  return ok;
}

int ReplaceFile(const char* from, const char* to) {
  return rename(from, to) == 0;
}

int OpenFileIsPath(FILE* file, const char* path) {
  struct stat open_file, named;
  if (!file || fstat(fileno(file), &open_file) != 0 || stat(path, &named) != 0) return 0;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

int TruncateFile(FILE* file, int64_t length) {
  if (!file || length < 0) return 0;
  if (fflush(file) != 0) return 0;
  return ftruncate(fileno(file), off_t(length)) == 0;
}
