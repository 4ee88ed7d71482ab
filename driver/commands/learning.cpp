// The learning words: "learn" (which kinds of learning are on), "store" (a value for the current
// position, learned as the engine's own) and "import" (learning data from other installations).
#include <cstdio>
#include <cstring>

#include "driver.h"
#include "learning.h"

namespace {

// A number of pawns with up to two decimals as centipawns, further decimals cut off (as an
// integer part of the value times 100): exact, where a double would make 0.29 into 28. 0 when the
// text is no such number.
int ParsePawns(const char* text, int* centipawns) {
  const char* c = text;
  const int sign = *c == '-' ? -1 : 1;
  if (*c == '-' || *c == '+') c++;
  int64_t whole = 0;
  int digits = 0;
  for (; *c >= '0' && *c <= '9'; c++, digits++)
    if (whole < 100000000) whole = whole * 10 + (*c - '0');
  int64_t hundredths = 0;
  if (*c == '.') {
    int places = 0;
    for (c++; *c >= '0' && *c <= '9'; c++, digits++, places++)
      if (places < 2) hundredths += (*c - '0') * (places ? 1 : 10);
  }
  if (*c || digits == 0) return 0;
  *centipawns = int(sign * (whole * 100 + hundredths));
  return 1;
}

}  // namespace

int CommandLearn(SearchBlock*) {
  if (arg_count == 2) learning_flags = WordNumber(arg_words[1]);
  LogPrint(128, learning_flags & 1 ? "book learning enabled\n" : "book learning disabled\n");
  LogPrint(128, learning_flags & 4 ? "result learning enabled\n" : "result learning disabled\n");
  LogPrint(128,
           learning_flags & 2 ? "position learning enabled\n" : "position learning disabled\n");
  return 1;
}

int CommandStore(SearchBlock* block) {
  int value = 0;
  if (arg_count < 2 || !ParsePawns(arg_words[1], &value)) {
    printf("usage:  store <value>\n");
    return 1;
  }
  if (value < -3200 || value > 3200) {
    LogPrint(4095, "ERROR.  -32 <= score <= 32 is an acceptable value\n");
    return 1;
  }
  learning_flags |= 2;
  if (!position_bin_file || !position_lrn_file) {
    LogPrint(4095, "ERROR.  the position learning files are not open, nothing stored.\n");
    return 1;
  }
  // Recorded as if the engine had just searched the position 55 plies deep and found no move.
  PvRecord& pv = block->pv_stack[0];
  const int saved_depth = pv.pv_depth;
  const MoveWord saved_move = pv.pv_moves[1];
  const int saved_out_of_book = moves_out_of_book;
  pv.pv_depth = 55;
  pv.pv_moves[1] = 0;
  moves_out_of_book = 0;
  const int previous = value + 100 > 0 ? value + 100 : 0;
  RecordLearnedPosition(block, wtm, previous, value);
  pv.pv_depth = uint8_t(saved_depth);
  pv.pv_moves[1] = saved_move;
  moves_out_of_book = saved_out_of_book;
  return 1;
}

int CommandImport(SearchBlock* block) {
  // File names keep their '/' and '.'.
  arg_count = TokenizeLine(input_line, arg_words, " \t;=");
  if (arg_count < 2) {
    printf("usage:  import <filename> [clear]\n");
    return 1;
  }
  ImportLearning(block, arg_count - 1, arg_words + 1);
  return 1;
}
