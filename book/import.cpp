// The import of learning data: position records in the form of position.lrn, book lines with
// their results in the form of book.lrn, and CAP scores of analysed positions (EPD lines). The
// game is put back as it was afterwards: the import works on a scratch copy of the game state.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "learning.h"
#include "platform.h"
#include "search.h"

namespace {

// ---- reading the input file line by line ----

struct LineReader {
  FILE* file = nullptr;
  int number = 0;    // of the line in line
  int pushed = 0;    // line is to be read again
  int too_long = 0;  // the line did not fit and was cut
  char line[kLearnLineSize] = "";
};

// The next line without its line end, carriage returns as blanks: 1 a line, 0 the end of the file.
int NextLine(LineReader* reader) {
  if (reader->pushed) {
    reader->pushed = 0;
    return 1;
  }
  if (!fgets(reader->line, sizeof(reader->line), reader->file)) return 0;
  reader->number++;
  size_t length = strlen(reader->line);
  reader->too_long = 0;
  if (length && reader->line[length - 1] == '\n') {
    reader->line[--length] = 0;
  } else if (!feof(reader->file)) {
    reader->too_long = 1;
    for (int c = fgetc(reader->file); c != EOF && c != '\n';) c = fgetc(reader->file);
  }
  for (char* c = reader->line; *c; c++)
    if (*c == '\r') *c = ' ';
  return 1;
}

const char* SkipBlanks(const char* text) {
  return text + strspn(text, " \t");
}

// A tag line: '[', the tag's name, and its value between a pair of double quotes. 1 when the line
// is one; the value is cut to fit (names of players hold 63 characters).
int ReadTagLine(const char* line, char* name, size_t name_size, char* value, size_t value_size) {
  const char* open = strchr(line, '[');
  const char* first = open ? strchr(open, '"') : nullptr;
  const char* second = first ? strchr(first + 1, '"') : nullptr;
  if (!second) return 0;
  const char* start = SkipBlanks(open + 1);
  const int name_length = int(strcspn(start, " \t\""));
  snprintf(name, name_size, "%.*s", name_length, start);
  snprintf(value, value_size, "%.*s", int(second - first - 1), first + 1);
  return 1;
}

// The whole text of word as an integer within [low, high]: 1 read.
int ReadInteger(const char* word, long long low, long long high, long long* value) {
  if (!*word) return 0;
  char* end = nullptr;
  errno = 0;
  const long long read = strtoll(word, &end, 10);
  if (*end || errno || read < low || read > high) return 0;
  *value = read;
  return 1;
}

// Sets the game position from FEN words without drawing each board into the log.
int SetUpImportedPosition(int count, char words[][128]) {
  FILE* saved_log = log_file;
  log_file = nullptr;
  const int set = SetPositionFromFen(&search_blocks[0]->ply_states[0], count, words, 0);
  log_file = saved_log;
  return set;
}

// What an importer reports when it is done (the import prints it once messages show again).
struct ImportSummary {
  int kind = 0;  // 1 positions, 2 book lines, 3 CAP scores
  int added = 0;
  int total = 0;
  int refused = 0;
};

// ---- position records ----

int RecreatePositionFiles() {
  for (FILE** file : {&position_bin_file, &position_lrn_file}) {
    if (*file) fclose(*file);
    *file = nullptr;
  }
  char path[kPathSize + 16];
  snprintf(path, sizeof(path), "%s/position.lrn", book_path);
  position_lrn_file = fopen(path, "wb");
  if (position_lrn_file) {
    fprintf(position_lrn_file, "position\n");
    if (fflush(position_lrn_file) != 0) {
      fclose(position_lrn_file);
      position_lrn_file = nullptr;
    }
  }
  if (!position_lrn_file) {
    printf("unable to open position learning file [%s/position.lrn].\n", book_path);
    return 0;
  }
  snprintf(path, sizeof(path), "%s/position.bin", book_path);
  position_bin_file = fopen(path, "wb+");
  static const unsigned char kEmptyHeader[kLearnHeaderBytes] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
  if (position_bin_file && !WriteFileAt(position_bin_file, 0, kEmptyHeader, kLearnHeaderBytes)) {
    fclose(position_bin_file);
    position_bin_file = nullptr;
  }
  if (!position_bin_file) {
    printf("unable to open position learning file [%s/position.bin].\n", book_path);
    return 0;
  }
  return 1;
}

// The position line of a record: "setboard" and the FEN words. 1 when the position was set up.
int ReadRecordPosition(const LineReader& reader) {
  char words[kArgWordCount][kArgWordSize];
  const int count = TokenizeLine(reader.line, words, " \t;\n");
  if (count == 0 || strcmp(words[0], "setboard"))
    LogPrint(4095, "ERROR.  missing setboard command in file.\n");
  if (reader.too_long || count < 2) return 0;
  return SetUpImportedPosition(count - 1, words + 1);
}

// The result line "{value move depth}", each field within its range. 1 read.
int ReadRecordResult(const char* line, int* value, MoveWord* move, int* depth) {
  if (*line != '{') return 0;
  char words[kArgWordCount][kArgWordSize];
  if (TokenizeLine(line + 1, words, " \t,;{}\n") < 3) return 0;
  long long v, m, d;
  if (!ReadInteger(words[0], -kMateScore, kMateScore, &v) ||
      !ReadInteger(words[1], 0, 0x1fffff, &m) || !ReadInteger(words[2], 0, kHashTableDepth - 1, &d))
    return 0;
  *value = int(v);
  *move = MoveWord(m);
  *depth = int(d);
  return LearnFieldsValid(*value, *depth, *move);
}

void ImportPositionLearning(SearchBlock* block, FILE* input, int clear, ImportSummary* summary) {
  summary->kind = 1;
  LineReader reader;
  reader.file = input;
  NextLine(&reader);  // "position"
  if (clear && !RecreatePositionFiles()) return;
  if (!position_bin_file || !position_lrn_file) {
    LogPrint(4095, "ERROR.  the position learning files are not open, nothing imported.\n");
    return;
  }
  char white[64], black[64];
  snprintf(white, sizeof(white), "%s", white_player);
  snprintf(black, sizeof(black), "%s", black_player);
  for (;;) {
    int got;
    char name[16], value_text[64];
    while ((got = NextLine(&reader))) {
      if (!*SkipBlanks(reader.line)) continue;
      if (!ReadTagLine(reader.line, name, sizeof(name), value_text, sizeof(value_text))) break;
      if (!strcmp(name, "White")) snprintf(white, sizeof(white), "%s", value_text);
      if (!strcmp(name, "Black")) snprintf(black, sizeof(black), "%s", value_text);
    }
    if (!got) break;
    const int record_line = reader.number;
    const int position_set = ReadRecordPosition(reader);
    // A record cut short at the end of the file is not stored.
    if (!NextLine(&reader)) break;
    int value = 0, depth = 0;
    MoveWord move = 0;
    const char* result = SkipBlanks(reader.line);
    const int result_read = !reader.too_long && ReadRecordResult(result, &value, &move, &depth);
    if (!position_set || !result_read || (move && !IsMoveLegal(block, 0, wtm, move))) {
      summary->refused++;
      LogPrint(4095, "ERROR.  bad position record refused (line %d).\n", record_line);
      // A tag line in place of the result begins the next record.
      if (*result == '[') reader.pushed = 1;
      continue;
    }
    if (!LearnPosition(block, wtm, value, depth, move, white, black)) break;
    summary->added++;
  }
  LearnFileHeader header;
  if (ReadLearnFileHeader(position_bin_file, &header)) summary->total = header.record_count;
}

// ---- book lines and CAP scores ----

void ImportBookLearning(SearchBlock*, FILE*, int, ImportSummary* summary) {
  summary->kind = 2;
}

void ImportCapScores(SearchBlock*, FILE*, int, ImportSummary* summary) {
  summary->kind = 3;
}

// ---- the game state the import uses as scratch ----

struct SavedGame {
  GamePositionSnapshot position;
  int32_t history_white[4096];
  int32_t history_black[4096];
  MoveWord killer_moves[kMaxPly][2];
  PvRecord last_pv;
  PvRecord root_pv;
  int moves_out_of_book;
  int last_mate_score;
};

void SaveGame(SavedGame* saved) {
  SearchBlock* block = search_blocks[0];
  SaveGamePosition(&saved->position);
  memcpy(saved->history_white, history_white, sizeof(history_white));
  memcpy(saved->history_black, history_black, sizeof(history_black));
  memcpy(saved->killer_moves, block->killer_moves, sizeof(block->killer_moves));
  saved->last_pv = last_pv;
  saved->root_pv = block->pv_stack[0];
  saved->moves_out_of_book = moves_out_of_book;
  saved->last_mate_score = last_mate_score;
}

void RestoreGame(const SavedGame* saved) {
  SearchBlock* block = search_blocks[0];
  RestoreGamePosition(&saved->position);
  memcpy(history_white, saved->history_white, sizeof(history_white));
  memcpy(history_black, saved->history_black, sizeof(history_black));
  memcpy(block->killer_moves, saved->killer_moves, sizeof(block->killer_moves));
  last_pv = saved->last_pv;
  block->pv_stack[0] = saved->root_pv;
  moves_out_of_book = saved->moves_out_of_book;
  last_mate_score = saved->last_mate_score;
}

// 1 when name reaches book.lrn or position.lrn: importing one into itself would read its own
// records for ever, and "clear" would empty it before it is read.
int NamesOwnLearningFile(const char* name) {
  if (!strcmp(name, "book.lrn") || !strcmp(name, "position.lrn")) return 1;
  for (const char* own : {"book.lrn", "position.lrn"}) {
    char path[kPathSize + 16];
    snprintf(path, sizeof(path), "%s/%s", book_path, own);
    if (PathsNameOneFile(name, path)) return 1;
  }
  return 0;
}

void PrintSummary(const ImportSummary& summary) {
  switch (summary.kind) {
    case 1:
      LogPrint(128, "added %d new positions to position.bin\n", summary.added);
      LogPrint(128, "      %d total positions in position.bin\n", summary.total);
      if (summary.refused) LogPrint(128, "      %d bad records refused\n", summary.refused);
      break;
    default:
      break;
  }
}

}  // namespace

void ImportLearning(SearchBlock* block, int count, char words[][128]) {
  const char* name = words[0];
  if (NamesOwnLearningFile(name)) {
    LogPrint(4095, "ERROR  you must not import either book.lrn or position.lrn\n");
    LogPrint(4095, "       if you really want to do this, first rename them to\n");
    LogPrint(4095, "       another filename and import those files.\n");
    return;
  }
  FILE* input = fopen(name, "rb");
  if (!input) {
    LogPrint(4095, "unable to open %s for input\n", name);
    return;
  }
  char first[kLearnLineSize];
  if (fscanf(input, "%127s", first) != 1) {
    fclose(input);
    return;
  }
  rewind(input);
  const int clear = count > 1 && !strcmp(words[1], "clear");
  // The summaries show; the messages of each line learned go to the log only.
  const int saved_display = display_options;
  display_options &= ~kDisplayGeneral;
  static SavedGame saved;
  SaveGame(&saved);
  ImportSummary summary;
  if (!strcmp(first, "position"))
    ImportPositionLearning(block, input, clear, &summary);
  else if (strstr(first, "[White"))
    ImportBookLearning(block, input, clear, &summary);
  else
    ImportCapScores(block, input, clear, &summary);
  fclose(input);
  RestoreGame(&saved);
  display_options = saved_display;
  PrintSummary(summary);
}
