// Splitting a line into command words.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "driver.h"

int TokenizeLine(const char* line, char words[][128], const char* separators) {
  char copy[512];
  size_t length = strnlen(line, sizeof(copy) - 1);
  memcpy(copy, line, length);
  copy[length] = 0;
  for (int i = 0; i < 16; i++) words[i][0] = 0;
  int count = 0;
  size_t i = 0;
  while (i < length && count < 32) {
    while (i < length && strchr(separators, copy[i])) i++;
    if (i >= length) break;
    size_t start = i;
    while (i < length && !strchr(separators, copy[i])) i++;
    size_t n = i - start;
    if (n > 127) n = 127;  // a word holds at most 127 characters
    memcpy(words[count], copy + start, n);
    words[count][n] = 0;
    count++;
  }
  return count;
}

int WordNumber(const char* word) {
  // Like atoi, but a number out of range is clamped instead of undefined.
  long long value = strtoll(word, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}
