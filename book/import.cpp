// The import of learning data: position records in the form of position.lrn, book lines with
// their results in the form of book.lrn, and CAP scores of analysed positions (EPD lines). The
// game is put back as it was afterwards: the import works on a scratch copy of the game state.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "book.h"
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
  ForgetLearnFileReport();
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

// ---- book lines ----

// Book lines are replayed from the normal start position into a game record of their own.
struct BookLineState {
  char white[64];
  char black[64];
  int slots = 0;  // half-moves written into the scratch record
  int side = 1;
};

int ClearLearnedValue(BookCluster* cluster, void*) {
  for (int i = 0; i < cluster->count; i++) cluster->entries[i].learned_value = 0.0f;
  return 1;
}

int ClearCapValue(BookCluster* cluster, void*) {
  for (int i = 0; i < cluster->count; i++) cluster->entries[i].cap_value = kNoCapValue;
  return 1;
}

void RecreateBookLearnFile() {
  if (book_lrn_file) fclose(book_lrn_file);
  char path[kPathSize + 16];
  snprintf(path, sizeof(path), "%s/book.lrn", book_path);
  book_lrn_file = fopen(path, "wb");
  if (!book_lrn_file) printf("unable to open book learning file [%s/book.lrn].\n", book_path);
}

// "M D R}": the learning result, the depth and the rating difference closing a book line.
int ReadLineResult(const char* text, int* result, int* depth, int* rating) {
  char words[kArgWordCount][kArgWordSize];
  const char* close = strchr(text, '}');
  if (!close || *SkipBlanks(close + 1)) return 0;
  char fields[kLearnLineSize];
  snprintf(fields, sizeof(fields), "%.*s", int(close - text), text);
  if (TokenizeLine(fields, words, " \t") != 3) return 0;
  long long m, d, r;
  // A result beyond any score, a depth beyond any search or a rating difference beyond any rating
  // is no line that learning wrote.
  if (!ReadInteger(words[0], -32767, 32767, &m) || !ReadInteger(words[1], 0, 1000, &d) ||
      !ReadInteger(words[2], -10000, 10000, &r))
    return 0;
  *result = int(m);
  *depth = int(d);
  *rating = int(r);
  return 1;
}

// Learns one line whose moves are made: the learning result taken as given, as book learning
// would have learned it at the eleventh move out of book.
void LearnImportedLine(SearchBlock* block, const BookLineState& line, int result, int depth,
                       int rating) {
  snprintf(white_player, sizeof(white_player), "%s", line.white);
  snprintf(black_player, sizeof(black_player), "%s", line.black);
  for (int i = 1; i <= 10; i++) {
    learn_values[i] = result;
    learn_depths[i] = 0;  // the depth written is the line's own
  }
  moves_out_of_book = 11;
  own_rating = rating;
  opponent_rating = 0;
  learning_flags |= 1;
  move_number = line.slots / 2 + 1;
  wtm = line.slots % 2 == 0;
  LearnBook(block, line.side, result, depth, 1, 1);
}

void ImportBookLearning(SearchBlock* block, FILE* input, int clear, ImportSummary* summary) {
  summary->kind = 2;
  if (!book_file) {
    LogPrint(4095, "ERROR.  no book.bin is open, no book lines imported.\n");
    return;
  }
  if (clear) {
    RecreateBookLearnFile();
    if (ForEachBookCluster(book_file, ClearLearnedValue, nullptr) < 0)
      LogPrint(4095, "ERROR.  unable to clear the learned values of book.bin.\n");
  }
  // The lines are replayed into a game record of their own, from the normal start position.
  FILE* scratch = tmpfile();
  if (!scratch) {
    LogPrint(4095, "ERROR.  no scratch game record can be made, no book lines imported.\n");
    return;
  }
  FILE* const game_record = game_file;
  game_file = scratch;
  initial_fen[0] = 0;
  LineReader reader;
  reader.file = input;
  BookLineState line;
  snprintf(line.white, sizeof(line.white), "%s", white_player);
  snprintf(line.black, sizeof(line.black), "%s", black_player);
  int games = 0;
  for (int done = 0; !done;) {
    if (games % 10 == 0) {
      printf(".");
      fflush(stdout);
    }
    if ((games + 1) % 600 == 0) printf(" (%d)\n", games + 1);
    int got;
    char name[16], value[64];
    while ((got = NextLine(&reader))) {
      if (!*SkipBlanks(reader.line)) continue;
      if (!ReadTagLine(reader.line, name, sizeof(name), value, sizeof(value))) break;
      if (!strcmp(name, "White")) snprintf(line.white, sizeof(line.white), "%s", value);
      if (!strcmp(name, "Black")) snprintf(line.black, sizeof(line.black), "%s", value);
    }
    if (!got) break;
    const int first_line = reader.number;
    SetStartPosition(&block->ply_states[0]);
    line.slots = 0;
    line.side = 1;
    int refused = reader.too_long;
    // The moves, up to the '{' that opens the closing numbers; a record cut short is not learned.
    for (;;) {
      char words[kArgWordCount][kArgWordSize];
      const char* brace = strchr(reader.line, '{');
      char moves[kLearnLineSize];
      snprintf(moves, sizeof(moves), "%.*s",
               int(brace ? brace - reader.line : int(strlen(reader.line))), reader.line);
      const int count = TokenizeLine(moves, words, " \t");
      for (int w = 0; w < count && !refused; w++) {
        const int move = ParseMoveToken(block, words[w], 0, line.side);
        if (move <= 0 || line.slots >= kLearnSlots) {
          refused = 1;
          break;
        }
        WriteGameSlot(line.slots++, FormatSanMove(block, MoveWord(move), 0, line.side));
        ApplyGameMove(block, MoveWord(move), line.side);
        line.side = !line.side;
      }
      if (brace) {
        int result = 0, depth = 0, rating = 0;
        if (refused || !ReadLineResult(brace + 1, &result, &depth, &rating)) {
          summary->refused++;
          LogPrint(4095, "ERROR.  bad book line refused (line %d).\n", first_line);
        } else {
          LearnImportedLine(block, line, result, depth, rating);
          games++;
        }
        break;
      }
      if (!NextLine(&reader)) {
        done = 1;
        break;
      }
      if (reader.too_long) refused = 1;
      // A tag line before the closing numbers begins the next line: this one is refused.
      if (*SkipBlanks(reader.line) == '[') {
        reader.pushed = 1;
        summary->refused++;
        LogPrint(4095, "ERROR.  bad book line refused (line %d).\n", first_line);
        break;
      }
    }
  }
  summary->added = games;
  game_file = game_record;
  fclose(scratch);
}

// ---- CAP scores ----

// The operations of an EPD line after its four position fields: each an opcode and operands,
// closed by ';' (a ';' inside double quotes belongs to a string).
struct EpdOperation {
  char opcode[16];
  char operands[kLearnLineSize];
  int closed;
};

int SplitEpdLine(const char* line, char position[][kArgWordSize], EpdOperation* ops, int max_ops) {
  const char* c = line;
  for (int field = 0; field < 4; field++) {
    c = SkipBlanks(c);
    const size_t length = strcspn(c, " \t");
    if (!length) return -1;
    snprintf(position[field], kArgWordSize, "%.*s", int(length), c);
    c += length;
  }
  int count = 0;
  while (*(c = SkipBlanks(c)) && count < max_ops) {
    EpdOperation& op = ops[count++];
    const size_t length = strcspn(c, " \t;");
    snprintf(op.opcode, sizeof(op.opcode), "%.*s", int(length), c);
    c = SkipBlanks(c + length);
    size_t used = 0;
    int quoted = 0;
    for (; *c && (quoted || *c != ';'); c++) {
      if (*c == '"') quoted = !quoted;
      if (used + 1 < sizeof(op.operands)) op.operands[used++] = *c;
    }
    op.operands[used] = 0;
    op.closed = *c == ';';
    if (*c) c++;
  }
  return count;
}

const EpdOperation* FindOperation(const EpdOperation* ops, int count, const char* opcode) {
  for (int i = 0; i < count; i++)
    if (!strcmp(ops[i].opcode, opcode)) return &ops[i];
  return nullptr;
}

void CapLineError(const char* message, int number) {
  LogPrint(4095, "%s", message);
  LogPrint(4095, "line number %d\n", number);
}

// The first word of text, cut to fit.
void FirstWord(const char* text, char* word, size_t size) {
  const char* start = SkipBlanks(text);
  snprintf(word, size, "%.*s", int(strcspn(start, " \t")), start);
}

// One line of CAP data: 1 when a book entry took its score, -1 when book.bin cannot be written.
int ImportCapLine(SearchBlock* block, const LineReader& reader) {
  static BookCluster cluster;
  static EpdOperation ops[64];
  const int number = reader.number;
  char position[4][kArgWordSize];
  const int count = reader.too_long ? -1 : SplitEpdLine(reader.line, position, ops, 64);
  const EpdOperation* ce = count < 0 ? nullptr : FindOperation(ops, count, "ce");
  char word[kArgWordSize];
  long long score = 0;
  if (ce) FirstWord(ce->operands, word, sizeof(word));
  if (!ce || !ReadInteger(word, -32767, 32767, &score)) {
    CapLineError("\nERROR  CAP input line with no ce field\n", number);
    return 0;
  }
  const EpdOperation* pm = FindOperation(ops, count, "pm");
  const EpdOperation* pv = pm ? nullptr : FindOperation(ops, count, "pv");
  if (!pm && !pv) {
    CapLineError("\nERROR  CAP input line with neither pm nor pv field\n", number);
    return 0;
  }
  if (!(pm ? pm : pv)->closed) {
    CapLineError(pm ? "\nERROR  CAP input line with partial pm field\n"
                    : "\nERROR  CAP input line with partial pv field\n",
                 number);
    return 0;
  }
  char move_text[kArgWordSize];
  FirstWord((pm ? pm : pv)->operands, move_text, sizeof(move_text));
  if (!move_text[0]) return 0;
  if (!FindOperation(ops, count, "acd")) {
    CapLineError("\nERROR  CAP input line with no acd field\n", number);
    return 0;
  }
  if (!SetUpImportedPosition(4, position)) {
    CapLineError("\nERROR  bad position in CAP input file\n", number);
    return 0;
  }
  const MoveWord move = ParseSanMove(block, move_text, 0, wtm, 1, 0);
  if (!move) {
    LogPrint(4095, "\nERROR  bad move in CAP input file\n");
    LogPrint(4095, "line number %d  pm=/%s/  wtm=%d\n", number, move_text, wtm);
    PrintBoardDiagram(stdout, block->pos);
    return 0;
  }
  if (ReadBookCluster(book_file, block->pos.hash_key, &cluster) <= 0 || cluster.count == 0)
    return 0;
  const int at = FindBookEntry(cluster, BookMoveKey(block, 0, move, wtm));
  if (at < 0) return 0;
  cluster.entries[at].cap_value = int32_t(score);
  return WriteBookCluster(book_file, cluster) ? 1 : -1;
}

void ImportCapScores(SearchBlock* block, FILE* input, int clear, ImportSummary* summary) {
  summary->kind = 3;
  if (!book_file) {
    LogPrint(4095, "ERROR.  no book.bin is open, no CAP scores imported.\n");
    return;
  }
  if (clear && ForEachBookCluster(book_file, ClearCapValue, nullptr) < 0)
    LogPrint(4095, "ERROR.  unable to clear the CAP scores of book.bin.\n");
  LineReader reader;
  reader.file = input;
  for (int k = 1;; k++) {
    if (k % 1000 == 0) {
      printf(".");
      fflush(stdout);
    }
    if (k % 60000 == 0) printf(" (%d)\n", k);
    if (!NextLine(&reader)) break;
    summary->total++;
    const int updated = *SkipBlanks(reader.line) ? ImportCapLine(block, reader) : 0;
    if (updated < 0) {
      LogPrint(4095, "ERROR.  unable to write book.bin, import stopped.\n");
      break;
    }
    summary->added += updated;
  }
}

// ---- the game state the import uses as scratch ----

struct SavedGame {
  GamePositionSnapshot position;
  char initial_fen[sizeof(::initial_fen)];
  char white_player[sizeof(::white_player)];
  char black_player[sizeof(::black_player)];
  int own_rating, opponent_rating, learning_flags;
  int learn_values[11], learn_depths[11];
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
  memcpy(saved->initial_fen, initial_fen, sizeof(initial_fen));
  memcpy(saved->white_player, white_player, sizeof(white_player));
  memcpy(saved->black_player, black_player, sizeof(black_player));
  saved->own_rating = own_rating;
  saved->opponent_rating = opponent_rating;
  saved->learning_flags = learning_flags;
  memcpy(saved->learn_values, learn_values, sizeof(learn_values));
  memcpy(saved->learn_depths, learn_depths, sizeof(learn_depths));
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
  memcpy(initial_fen, saved->initial_fen, sizeof(initial_fen));
  memcpy(white_player, saved->white_player, sizeof(white_player));
  memcpy(black_player, saved->black_player, sizeof(black_player));
  own_rating = saved->own_rating;
  opponent_rating = saved->opponent_rating;
  learning_flags = saved->learning_flags;
  memcpy(learn_values, saved->learn_values, sizeof(learn_values));
  memcpy(learn_depths, saved->learn_depths, sizeof(learn_depths));
}

// 1 when name reaches book.lrn or position.lrn: importing one into itself would read its own
// records for ever, and "clear" would empty it before it is read.
int NamesOwnLearningFile(const char* name) {
  if (!strcmp(name, "book.lrn") || !strcmp(name, "position.lrn")) return 1;
  // The open files (opened before a later "bookpath"), then the files of the book directory.
  if (OpenFileIsPath(book_lrn_file, name) || OpenFileIsPath(position_lrn_file, name)) return 1;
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
    case 2:
      LogPrint(4095, "\nadded %d learned book lines to book.bin\n", summary.added);
      if (summary.refused) LogPrint(4095, "      %d bad book lines refused\n", summary.refused);
      break;
    case 3:
      LogPrint(128, "updated   %d book CAP scores.\n", summary.added);
      LogPrint(128, "processed %d book CAP scores.\n", summary.total);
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
  FILE* input = OpenInputFile(name);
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
