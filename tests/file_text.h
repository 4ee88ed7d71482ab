// Whole files as text for the tests; "<missing>" stands for a file that cannot be opened, so that
// a missing file and an empty one differ in a comparison.
#pragma once

#include <cstdio>
#include <string>

// Everything in the stream from its start.
inline std::string StreamText(FILE* file) {
  std::string text;
  fflush(file);
  rewind(file);
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
  return text;
}

inline std::string ReadFileText(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "<missing>";
  std::string text = StreamText(file);
  fclose(file);
  return text;
}

// False when the file could not be written whole.
inline bool WriteFileText(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool whole = fwrite(text.data(), 1, text.size(), file) == text.size();
  return fclose(file) == 0 && whole;
}
