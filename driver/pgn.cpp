// The PGN reader: tag lines into the tag settings, movetext tokens one at a time with comments and
// variations skipped, and the turning of a token into a move.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "driver.h"

char pgn_event[32] = "?";
char pgn_site[32] = "?";
char pgn_round[32] = "?";
char pgn_date[32] = "????.??.??";
char pgn_white_elo[32] = "";
char pgn_black_elo[32] = "";
int pgn_play_value = 0;
int pgn_fen_setup = 1;

namespace {

constexpr int kGroupLineLimit = 100;  // a comment left open this long is closed by force
constexpr const char* kMoveNumberChars = "0123456789.";
constexpr size_t kWordLimit = 64;  // the word a group keeps

// The reader's line state, kept between calls: one file is read at a time. A line is read whole,
// however long (exporters write a game on one line); tokens are taken from pgn_cursor on.
char* pgn_line = nullptr;
size_t pgn_line_capacity = 0;
size_t pgn_cursor = 0;
int pgn_line_pending = 0;
int pgn_line_number = 0;

int GrowLine(size_t needed) {
  if (needed <= pgn_line_capacity) return 1;
  size_t capacity = pgn_line_capacity ? pgn_line_capacity : 1024;
  while (capacity < needed) capacity *= 2;
  char* grown = static_cast<char*>(realloc(pgn_line, capacity));
  if (!grown) return 0;
  pgn_line = grown;
  pgn_line_capacity = capacity;
  return 1;
}

// The next line of file into pgn_line without its line end; a carriage return inside it reads as
// a blank. 0 at the end of the file. Standard input is read through the program's own input
// buffer, which may already hold the lines that follow.
int ReadPgnLine(FILE* file) {
  if (!GrowLine(kInputLineSize)) return 0;
  pgn_cursor = 0;
  size_t length = 0;
  if (file == stdin) {
    char line[kInputLineSize];
    if (ReadInputLine(1, line) < 0) return 0;
    length = strlen(line);
    memcpy(pgn_line, line, length + 1);
  } else {
    pgn_line[0] = 0;
    for (;;) {
      if (!fgets(pgn_line + length, int(pgn_line_capacity - length), file)) {
        if (length == 0) return 0;
        break;  // a last line without a line feed
      }
      length += strlen(pgn_line + length);
      if (length && pgn_line[length - 1] == '\n') break;
      if (length + 1 >= pgn_line_capacity && !GrowLine(pgn_line_capacity * 2)) {
        LogPrint(4095, "ERROR.  no memory for a PGN line of %zu characters.\n", length);
        break;
      }
    }
    if (length && pgn_line[length - 1] == '\n') pgn_line[--length] = 0;
  }
  for (size_t i = 0; i < length; i++)
    if (pgn_line[i] == '\r') pgn_line[i] = ' ';
  pgn_line_number++;
  return 1;
}

int IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The next blank-separated word of the line from the cursor: its start and length; 0 when none is
// left. The cursor moves past it.
int TakeWord(char** word, size_t* length) {
  char* start = pgn_line + pgn_cursor;
  while (IsBlank(*start)) start++;
  if (!*start) {
    pgn_cursor = size_t(start - pgn_line);
    return 0;
  }
  size_t n = 0;
  while (start[n] && !IsBlank(start[n])) n++;
  *word = start;
  *length = n;
  pgn_cursor = size_t(start + n - pgn_line);
  return 1;
}

int IsCastlingWithZeros(const char* text) {
  return !strcmp(text, "0-0") || !strcmp(text, "0-0-0");
}

// The text after its leading move number, castling written with zeros kept whole.
const char* SkipMoveNumber(const char* text, const char* skip) {
  if (IsCastlingWithZeros(text)) return text;
  return text + strspn(text, skip);
}

// Copies text into a setting of size bytes, cut to fit.
void CopyCut(char* setting, size_t size, const char* text, size_t length) {
  if (length > size - 1) length = size - 1;
  memcpy(setting, text, length);
  setting[length] = 0;
}

// Stores a tag line's value in its setting; 1 when it was a FEN tag that the reader handles
// itself (it is then not reported).
int StoreTag(SearchBlock* block) {
  CopyCut(input_line, kInputLineSize, pgn_line, strlen(pgn_line));
  char name[32];
  const char* value;
  size_t length;
  if (!PgnTagParts(pgn_line, name, sizeof(name), &value, &length)) return 0;
  static const struct {
    const char* name;
    char* setting;
    size_t size;
  } kTags[] = {{"Event", pgn_event, sizeof(pgn_event)},
               {"Site", pgn_site, sizeof(pgn_site)},
               {"Round", pgn_round, sizeof(pgn_round)},
               {"Date", pgn_date, sizeof(pgn_date)},
               {"WhiteElo", pgn_white_elo, sizeof(pgn_white_elo)},
               {"White", white_player, sizeof(white_player)},
               {"BlackElo", pgn_black_elo, sizeof(pgn_black_elo)},
               {"Black", black_player, sizeof(black_player)},
               {"Result", game_result, sizeof(game_result)}};
  // Only the exact name: "WhiteFideId", "EventDate" and the like are other tags.
  for (const auto& tag : kTags) {
    if (strcmp(name, tag.name)) continue;
    CopyCut(tag.setting, tag.size, value, length);
    return 0;
  }
  if (strcmp(name, "FEN") || !pgn_fen_setup) return 0;
  int written = snprintf(input_line, kInputLineSize, "setboard %.*s", int(length), value);
  if (written < 0 || written >= kInputLineSize) {
    LogPrint(4095, "ERROR.  FEN tag too long (line %d), position not set up.\n", pgn_line_number);
    return 1;
  }
  // The set-up starts the record afresh; the game's own Result tag still stands.
  char result[sizeof(game_result)];
  memcpy(result, game_result, sizeof(result));
  InterpretCommand(block);
  memcpy(game_result, result, sizeof(result));
  return 1;
}

// A returned move token followed by a comment "{... play n ...}" gives that number.
void ReadPlayValue() {
  const char* rest = pgn_line + pgn_cursor;
  while (IsBlank(*rest)) rest++;
  if (*rest != '{' || !strchr(rest, '}')) return;
  const char* play = strstr(rest, "play");
  if (!play) return;
  pgn_play_value = WordNumber(play + 4);
}

// Counts the brackets of a word into the three depths, blanking them out.
void CountGroupBrackets(char* word, size_t length, int* variation, int* comment, int* bracket) {
  for (size_t i = 0; i < length; i++) {
    switch (word[i]) {
      case '{':
        ++*comment;
        break;
      case '}':
        if (*comment > 0) --*comment;
        break;
      case '(':
        if (!*comment) ++*variation;
        break;
      case ')':
        if (!*comment && *variation > 0) --*variation;
        break;
      case '[':
        if (!*comment) ++*bracket;
        break;
      case ']':
        if (!*comment && *bracket > 0) --*bracket;
        break;
      default:
        continue;
    }
    word[i] = ' ';
  }
}

// Keeps the first word of a group's text when it looks like a move or a word of text.
void KeepLetterWord(const char* text, size_t length, char* kept, size_t size) {
  size_t at = 0;
  while (at < length && IsBlank(text[at])) at++;
  if (at == length) return;
  char word[kWordLimit + 1];
  size_t n = 0;
  while (at + n < length && !IsBlank(text[at + n]) && n < kWordLimit) n++;
  memcpy(word, text + at, n);
  word[n] = 0;
  const char* rest = SkipMoveNumber(word, kMoveNumberChars);
  if (IsCastlingWithZeros(word) || isalpha(static_cast<unsigned char>(*rest)))
    snprintf(kept, size, "%s", word);
}

enum GroupEnd : int { kGroupEndOfFile, kGroupOver, kGroupWord };

// Reads on from the word that opened a comment or variation until all of them are closed.
int SkipGroup(FILE* file, int mode, char* word, size_t length) {
  int variation = 0, comment = 0, bracket = 0;
  char kept[kWordLimit + 1] = "";
  const int start_line = pgn_line_number;
  for (;;) {
    CountGroupBrackets(word, length, &variation, &comment, &bracket);
    if (!kept[0]) KeepLetterWord(word, length, kept, sizeof(kept));
    if (!variation && !comment && !bracket) break;
    bool forced_end = false;
    while (!TakeWord(&word, &length)) {
      pgn_line_pending = 0;
      if (!ReadPgnLine(file)) return kGroupEndOfFile;
      pgn_line_pending = 1;
      if (pgn_line_number - start_line >= kGroupLineLimit) {
        LogPrint(4095, "ERROR.  comment spans over 100 lines, starting at line %d\n", start_line);
        forced_end = true;
        break;
      }
    }
    if (forced_end) break;
  }
  if (mode == 1 && kept[0]) {
    snprintf(input_line, kInputLineSize, "%s", kept);
    return kGroupWord;
  }
  return kGroupOver;
}

}  // namespace

int PgnTagParts(const char* line, char* name, size_t name_size, const char** value,
                size_t* length) {
  const char* p = line;
  while (IsBlank(*p)) p++;
  if (*p != '[') return 0;
  p++;
  while (IsBlank(*p)) p++;
  size_t n = strcspn(p, " \t\"]");
  const char* first = strchr(line, '"');
  const char* second = first ? strchr(first + 1, '"') : nullptr;
  if (!second || p + n > first) return 0;
  CopyCut(name, name_size, p, n);
  *value = first + 1;
  *length = size_t(second - first - 1);
  return 1;
}

int ReadPgnToken(FILE* file, int mode) {
  pgn_play_value = 0;
  if (!file) {
    pgn_line_number = 0;
    pgn_line_pending = 0;
    return 0;
  }
  if (mode == -2) return pgn_line_number;
  if (mode == -1) pgn_line_pending = 0;
  SearchBlock* block = search_blocks[0];
  for (;;) {
    if (!pgn_line_pending) {
      if (!ReadPgnLine(file)) return -1;
      const char* first = pgn_line;
      while (IsBlank(*first)) first++;
      if (*first == '[') {
        if (StoreTag(block)) continue;  // a FEN tag sets up the position and is not reported
        return 1;
      }
      pgn_line_pending = 1;
    }
    char* word;
    size_t length;
    if (!TakeWord(&word, &length)) {
      pgn_line_pending = 0;
      continue;
    }
    if (memchr(word, '{', length) || memchr(word, '(', length)) {
      int end = SkipGroup(file, mode, word, length);
      if (end == kGroupEndOfFile) return -1;
      if (end == kGroupWord) return 2;
      continue;
    }
    // The word ends at a blank or the line's end: cut it there for the string tests.
    const char saved = word[length];
    word[length] = 0;
    const char* rest = SkipMoveNumber(word, kMoveNumberChars);
    const int is_token = isalpha(static_cast<unsigned char>(*rest)) || strchr(rest, '-');
    if (is_token) CopyCut(input_line, kInputLineSize, rest, strlen(rest));
    word[length] = saved;
    if (is_token) {
      ReadPlayValue();
      return 0;
    }
    // A lone move number, "*", a "$n" glyph and the like: nothing to hand out.
  }
}

int ParseMoveToken(SearchBlock* block, const char* text, int ply, int wtm) {
  const char* rest = SkipMoveNumber(text, "0123456789./-");
  if (!isalpha(static_cast<unsigned char>(*rest)) && !IsCastlingWithZeros(rest)) return 0;
  if (!strcmp(rest, "exit")) return -1;
  return int(ParseSanMove(block, rest, ply, wtm, 1, 0));
}

int ReadMoveToken(SearchBlock* block, FILE* file, int wtm) {
  char word[128];
  size_t length = 0;
  int c;
  do {
    c = fgetc(file);
  } while (c != EOF && isspace(c));
  if (c == EOF) return -1;
  // A word longer than the buffer is cut; its rest is dropped.
  for (; c != EOF && !isspace(c); c = fgetc(file))
    if (length < sizeof(word) - 1) word[length++] = char(c);
  word[length] = 0;
  const char* rest = SkipMoveNumber(word, kMoveNumberChars);
  if (!strcmp(rest, "exit")) return -1;
  if (!isalpha(static_cast<unsigned char>(*rest)) && !IsCastlingWithZeros(rest)) return 0;
  return int(ParseSanMove(block, rest, 0, wtm, 1, 0));
}
