// Test suites and the evaluation test: positions with known answers searched and scored, in the
// line-command format or as EPD lines, and the static evaluation of a list of positions.
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "evaluate.h"
#include "search.h"

namespace {

constexpr int kSuiteLineSize = 512;  // longer lines are cut; the rest of such a line is dropped
constexpr int kSolutionRoom = int(sizeof(solution_moves) / sizeof(solution_moves[0]));
constexpr const char* kBannerRule =
    "======================================================================";
static_assert(sizeof("======================================================================") ==
                  71,
              "banners are 70 columns wide");

// The next line of a suite file, without its line feed; carriage returns and zero bytes become
// blanks. 0 at the end of the file.
int ReadSuiteLine(FILE* file, char* line) {
  int length = 0, c = 0, any = 0;
  while ((c = fgetc(file)) != EOF) {
    any = 1;
    if (c == '\n') break;
    if (length < kSuiteLineSize - 1) line[length++] = (c == '\r' || c == 0) ? ' ' : char(c);
  }
  line[length] = 0;
  return any;
}

struct SuiteTotals {
  int right = 0;
  int wrong = 0;
  uint64_t nodes = 0;
  int64_t time = 0;  // centiseconds
  float depth_sum = 0;
};

int ClampToInt(uint64_t value) {
  return value > uint64_t(INT_MAX) ? INT_MAX : int(value);
}

// Starts a run: the mode the evaluation reads, and no book (it would answer the positions).
void StartSuite() {
  test_mode = 1;
  CloseBookFiles();
}

void EndSuite(const SuiteTotals& totals) {
  const int n = totals.right + totals.wrong;
  if (n > 0) {
    LogPrint(kDisplayAll, "\n\n\n");
    LogPrint(kDisplayAll, "test results summary:\n\n");
    LogPrint(kDisplayAll, "total positions searched..........%12d\n", n);
    LogPrint(kDisplayAll, "number right......................%12d\n", totals.right);
    LogPrint(kDisplayAll, "number wrong......................%12d\n", totals.wrong);
    LogPrint(kDisplayAll, "percentage right..................%12d\n", totals.right * 100 / n);
    LogPrint(kDisplayAll, "percentage wrong..................%12d\n", totals.wrong * 100 / n);
    LogPrint(kDisplayAll, "total nodes searched..............%12" PRIu64 "\n", totals.nodes);
    LogPrint(kDisplayAll, "average search depth..............%12.1f\n", totals.depth_sum / n);
    // Under one centisecond in all, the rate is taken over one centisecond.
    const uint64_t time = totals.time > 0 ? uint64_t(totals.time) : 1;
    LogPrint(kDisplayAll, "nodes per second..................%12d\n",
             ClampToInt(totals.nodes * 100 / time));
  }
  test_exit_count = 99;
  test_mode = 0;
}

// Reads the solution words words[first..count) as moves of the game position into
// solution_moves, printing the solution line. marks: a trailing '?' makes the moves ones to avoid,
// a trailing '!' best moves (the last marked word decides).
void ReadSolutionWords(SearchBlock* block, char words[][kArgWordSize], int first, int count,
                       int marks) {
  solution_count = 0;
  LogPrint(kDisplayAll, "solution ");
  int dropped = 0;
  for (int i = first; i < count; i++) {
    char text[kArgWordSize];
    snprintf(text, sizeof(text), "%s", words[i]);
    const size_t length = strlen(text);
    if (marks && length > 0 && text[length - 1] == '?') {
      solution_avoid = 1;
      text[length - 1] = 0;
    } else if (marks && length > 0 && text[length - 1] == '!') {
      solution_avoid = 0;
      text[length - 1] = 0;
    }
    const MoveWord move = ParseSanMove(block, text, 0, wtm, 0, 0);
    if (!move) {
      PrintBoardDiagram(stdout, block->pos);
      continue;
    }
    if (solution_count >= kSolutionRoom) {
      dropped++;
      continue;
    }
    solution_moves[solution_count++] = move;
    LogPrint(kDisplayAll, "%d. %s", solution_count, FormatSanMove(block, move, 0, wtm));
    LogPrint(kDisplayAll, "%s", solution_avoid ? "? " : "  ");
  }
  LogPrint(kDisplayAll, "\n");
  if (dropped)
    LogPrint(kDisplayAll, "ERROR.  at most %d solution moves are kept, %d more ignored.\n",
             kSolutionRoom, dropped);
}

// Searches the game position and scores the move chosen against the solution.
void SearchAndScore(SearchBlock* block, SuiteTotals* totals) {
  ClearHashTables();
  last_pv.pv_depth = 0;
  last_pv.pathl = 0;
  block->ply_states[1] = block->ply_states[0];
  lazy_eval_margin = 200;
  lazy_eval_margin2 = 300;
  thinking = 1;
  IterativeSearch(wtm, 1, 0);
  thinking = 0;
  totals->depth_sum += float(iteration);
  totals->nodes += block->node_count;
  totals->time += search_time_now - search_start_time;

  // The move the engine would play.
  const PvRecord& pv = block->pv_stack[0];
  const MoveWord chosen = pv.pathl >= 1 ? pv.pv_moves[1] : 0;
  int listed = 0;
  for (int i = 0; i < solution_count; i++)
    if (solution_moves[i] == chosen) listed = 1;
  const int correct = solution_count ? listed != solution_avoid : solution_avoid;
  if (correct)
    totals->right++;
  else
    totals->wrong++;
  LogPrint(kDisplayAll, "----------------------> solution %s (%d/%d).\n",
           correct ? "correct" : "incorrect", totals->right, totals->right + totals->wrong);
}

// Sets up the game position from a line that "setboard" (setboard 1) or a bare FEN record would
// set up. 0 when the FEN reader refused it (it says why; the position is the one before).
int SetUpSuitePosition(SearchBlock* block, const char* text, int setboard) {
  char stored[sizeof(initial_fen)];
  memcpy(stored, initial_fen, sizeof(stored));
  initial_fen[0] = 0;  // a position that is set up is stored here again
  snprintf(input_line, kInputLineSize, "%s", text);
  if (setboard)
    CommandSetboard(block);
  else
    CommandImplicitSetup(block);
  if (initial_fen[0]) return 1;
  memcpy(initial_fen, stored, sizeof(stored));
  return 0;
}

// The interpreter's entry that a suite line selects, among those a suite may use: the position
// (1 "setboard", 2 a bare FEN record) and the search limits (3). 0 for every other command.
int SuiteLineKind(const char* line) {
  const char* word = nullptr;
  if (SelectCommandEntry(line, &word) <= 0 || !word) return 0;
  if (!strcmp(word, "setboard")) return 1;
  if (!strcmp(word, "(position)")) return 2;
  for (const char* limit : {"sd", "depth", "st", "sn"})
    if (!strcmp(word, limit)) return 3;
  return 0;
}

// "title": the words after it in a banner whose closing '!' stands in column 70.
void PrintTitleBanner(char words[][kArgWordSize], int count) {
  LogPrint(kDisplayAll, "%s\n", kBannerRule);
  LogPrint(kDisplayAll, "! ");
  int width = 0;
  for (int i = 1; i < count; i++) {
    LogPrint(kDisplayAll, "%s ", words[i]);
    width += int(strlen(words[i])) + 1;
    if (width > 65) break;
  }
  for (; width < 67; width++) printf(" ");
  LogPrint(kDisplayAll, "!\n");
  LogPrint(kDisplayAll, "%s\n", kBannerRule);
}

void PrintIdentifierBanner(const char* identifier) {
  LogPrint(kDisplayAll, "%s\n", kBannerRule);
  LogPrint(kDisplayAll, "! ");
  LogPrint(kDisplayAll, "%s ", identifier);
  for (int pad = 66 - int(strlen(identifier)); pad > 0; pad--) printf(" ");
  LogPrint(kDisplayAll, "!\n");
  LogPrint(kDisplayAll, "%s\n", kBannerRule);
}

// The "id" operation of an EPD line: the word "id" standing alone; nullptr when there is none.
const char* FindIdOperation(const char* line) {
  for (const char* at = strstr(line, "id"); at; at = strstr(at + 1, "id")) {
    const int starts = at == line || at[-1] == ' ' || at[-1] == ';' || at[-1] == '\t';
    const int ends = at[2] == ' ' || at[2] == '"' || at[2] == '\t';
    if (starts && ends) return at;
  }
  return nullptr;
}

// One EPD test line; 0 when it is not scored.
int RunEpdLine(SearchBlock* block, char* line, SuiteTotals* totals) {
  char* operation = strstr(line, " bm ");
  if (!operation) operation = strstr(line, " am ");
  if (!operation) {
    LogPrint(kDisplayAll, "Error am/bm field missing, input string follows\n%s\n", line);
    return 0;
  }
  operation++;
  char* id = const_cast<char*>(FindIdOperation(line));
  if (id) {
    const char* quote = id + 2;
    while (*quote == ' ' || *quote == '\t') quote++;
    if (*quote == '"') {
      char identifier[kSuiteLineSize];
      const size_t length = strcspn(quote + 1, "\"");
      snprintf(identifier, sizeof(identifier), "%.*s", int(length), quote + 1);
      PrintIdentifierBanner(identifier);
    }
    *id = 0;  // ends the position part or the operation, whichever it stands in
  }
  operation[-1] = 0;
  // The operation ends at its semicolon: what follows are other operations, not moves.
  char* end = strchr(operation, ';');
  if (end) *end = 0;

  char position[kArgWordCount][kArgWordSize];
  if (TokenizeLine(line, position, " \t;=") == 0 || CountSlashes(position[0]) <= 3) {
    LogPrint(kDisplayAll, "Error position field missing, input string follows\n%s\n", line);
    return 0;
  }
  if (!SetUpSuitePosition(block, line, 0)) return 0;
  char words[kArgWordCount][kArgWordSize];
  const int count = TokenizeLine(operation, words, " \t;");
  solution_avoid = !strcmp(words[0], "am");
  ReadSolutionWords(block, words, 1, count, 0);
  SearchAndScore(block, totals);
  return 1;
}

// The line-command format after its first line.
void RunLineSuite(SearchBlock* block, FILE* file) {
  SuiteTotals totals;
  int position_ready = 1;  // a refused set-up leaves no position to test
  char line[kSuiteLineSize];
  while (ReadSuiteLine(file, line)) {
    char words[kArgWordCount][kArgWordSize];
    const int count = TokenizeLine(line, words, " \t;");
    if (count == 0) continue;
    if (!strcmp(words[0], "end")) break;
    if (!strcmp(words[0], "title")) {
      PrintTitleBanner(words, count);
    } else if (!strcmp(words[0], "solution")) {
      if (!position_ready) {
        LogPrint(kDisplayAll, "ERROR.  no position was set up, solution skipped.\n");
        continue;
      }
      solution_avoid = 0;
      ReadSolutionWords(block, words, 1, count, 1);
      SearchAndScore(block, &totals);
    } else if (words[0][0] == '#') {
      continue;
    } else {
      const int kind = SuiteLineKind(line);
      if (kind == 1 || kind == 2) {
        position_ready = SetUpSuitePosition(block, line, kind == 1);
      } else if (kind == 3) {
        snprintf(input_line, kInputLineSize, "%s", line);
        InterpretCommand(block);
      } else {
        LogPrint(kDisplayAll,
                 "ERROR.  \"%s\" is not run from a test file (only positions, sd, st, sn).\n",
                 words[0]);
      }
    }
  }
  EndSuite(totals);
}

FILE* OpenSuiteFile(const char* filename) {
  const int refused = LogReadRefused(filename);
  FILE* file = refused ? nullptr : OpenInputFile(filename);
  if (!file) {
    if (!refused) printf("file %s does not exist.\n", filename);
    fflush(stdout);
    test_exit_count = 99;  // as every run leaves it
  }
  return file;
}

}  // namespace

void RunTestSuite(const char* filename) {
  FILE* file = OpenSuiteFile(filename);
  if (!file) return;
  LogPrint(kDisplayAll, "\n");
  char line[kSuiteLineSize];
  if (!ReadSuiteLine(file, line) || !strstr(line, "title")) {
    fclose(file);
    RunEpdTestSuite(filename);
    return;
  }
  StartSuite();
  RunLineSuite(search_blocks[0], file);
  fclose(file);
}

void RunEpdTestSuite(const char* filename) {
  FILE* file = OpenSuiteFile(filename);
  if (!file) return;
  StartSuite();
  SuiteTotals totals;
  char line[kSuiteLineSize];
  while (ReadSuiteLine(file, line)) RunEpdLine(search_blocks[0], line, &totals);
  fclose(file);
  EndSuite(totals);
}

void RunEvalTest(const char* filename) {
  FILE* file = OpenSuiteFile(filename);
  if (!file) return;
  SearchBlock* block = search_blocks[0];
  test_mode = 1;
  char line[kSuiteLineSize];
  while (ReadSuiteLine(file, line)) {
    char words[kArgWordCount][kArgWordSize];
    const int count = TokenizeLine(line, words, " \t;");
    if (count == 0) continue;
    if (!strcmp(words[0], "end")) break;
    // A refused record is reported by the FEN reader; the position before it is not scored again.
    if (!SetPositionFromFen(&block->ply_states[0], count, words, 0)) continue;
    root_to_move = wtm;
    // Scored as if neither side may castle; the position is left with the rights it was read
    // with, which its hash key holds (a game goes on from it).
    const int rights[2] = {block->ply_states[0].castle_rights[0],
                           block->ply_states[0].castle_rights[1]};
    block->ply_states[0].castle_rights[0] = 0;
    block->ply_states[0].castle_rights[1] = 0;
    // The evaluation reads the root's state at ply 1: this position's, not a search's left over.
    block->ply_states[1] = block->ply_states[0];
    PrepareRootEvaluation(block, wtm);
    InvalidatePawnScoreCaches();  // the pawn structure is scored afresh
    PrintBoardDiagram(stdout, block->pos);
    LogPrint(kDisplayAll, "score=%d\n", EvaluatePosition(block, 0, wtm, -999999, 999999));
    block->ply_states[0].castle_rights[0] = rights[0];
    block->ply_states[0].castle_rights[1] = rights[1];
  }
  fclose(file);
  test_mode = 0;
}

int CommandWordText(int index, const char* separators, char* text, size_t size) {
  // The line's words as the command splits them, measured whole: a word buffer keeps only 127
  // characters, and a file name cut there would name another file.
  const char* p = input_line;
  for (int i = 0;; i++) {
    p += strspn(p, separators);
    if (!*p) return 0;
    const size_t length = strcspn(p, separators);
    if (i == index) {
      if (length >= size) {
        printf("file name too long (at most %d characters).\n", int(size) - 1);
        fflush(stdout);
        return 0;
      }
      snprintf(text, size, "%.*s", int(length), p);
      return 1;
    }
    p += length;
  }
}

int CommandTest(SearchBlock*) {
  arg_count = TokenizeLine(input_line, arg_words, " \t;=");
  if (arg_count < 2) {
    printf("usage:  test <filename> [exitcnt]\n");
    return 1;
  }
  char name[kPathSize];
  if (!CommandWordText(1, " \t;=", name, sizeof(name))) return 1;
  if (arg_count > 2) test_exit_count = WordNumber(arg_words[2]);
  RunTestSuite(name);
  ponder_move = 0;
  last_pv.pv_depth = 0;
  last_pv.pathl = 0;
  return 1;
}

int CommandEvtest(SearchBlock*) {
  arg_count = TokenizeLine(input_line, arg_words, " \t;=");
  if (arg_count < 2) {
    printf("usage:  evtest <filename> [exitcnt]\n");
    return 1;
  }
  char name[kPathSize];
  if (!CommandWordText(1, " \t;=", name, sizeof(name))) return 1;
  RunEvalTest(name);
  ponder_move = 0;
  last_pv.pv_depth = 0;
  last_pv.pathl = 0;
  return 1;
}
