// A private scratch directory for the tests of the analysis commands, with the files they read.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_text.h"

class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/malvox-analysis-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~ScratchDirectory() {
    if (path_.empty()) return;
    const std::string command = "rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << path_;
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  // Writes a file (bytes as given) and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = File(name);
    if (!WriteFileText(path, bytes)) ADD_FAILURE() << "cannot write " << path;
    return path;
  }

  std::string Read(const std::string& name) const { return ReadFileText(File(name)); }

  bool Exists(const std::string& name) const {
    FILE* file = fopen(File(name).c_str(), "rb");
    if (file) fclose(file);
    return file != nullptr;
  }

 private:
  std::string path_;
};

// True when a program of that name can be run (the checkers are Debian packages).
inline bool ProgramInstalled(const std::string& name) {
  const std::string command = "command -v " + name + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}
