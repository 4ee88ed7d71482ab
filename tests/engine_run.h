// Runs the program on a pipe in an empty directory, for the tests of whole command sequences.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct EngineRun {
  std::string output;  // both streams
  int status = -1;     // exit status; -1 when it did not exit normally
};

// The command-line words and the input lines given. A huge allocation fails instead of aborting
// under the address sanitizer, as it does in a plain build.
inline EngineRun RunEngine(const std::string& words, const std::string& lines) {
  EngineRun run;
  char pattern[] = "/tmp/malvox-engine-XXXXXX";
  if (!mkdtemp(pattern)) return run;
  std::string dir = pattern;
  FILE* input = fopen((dir + "/in.txt").c_str(), "wb");
  if (!input) return run;
  fputs(lines.c_str(), input);
  fclose(input);
  std::string command =
      "cd '" + dir + "' && cat in.txt | env -u MALVOX_XBOARD MALVOX_LOG_PATH=. " +
      "MALVOX_BOOK_PATH=. MALVOX_RC_PATH=. " +
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1\" " +
      MALVOX_BINARY + " " + words + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  std::string remove = "rm -rf '" + dir + "'";
  if (system(remove.c_str()) != 0) run.status = -2;
  return run;
}

inline size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}
