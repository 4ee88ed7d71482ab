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

namespace {

constexpr int kPgnLineSize = 512;
constexpr int kGroupLineLimit = 100;  // a comment left open this long is closed by force
constexpr const char* kMoveNumberChars = "0123456789.";

// The reader's line state, kept between calls: one file is read at a time.
char pgn_line[kPgnLineSize];
int pgn_line_pending = 0;
int pgn_line_number = 0;

// The next line of file into pgn_line; 0 at its end. Standard input is read through the program's
// own input buffer, which may already hold the lines that follow.
int ReadPgnLine(FILE* file) {
  if (file == stdin) {
    char line[kInputLineSize];
    if (ReadInputLine(1, line) < 0) return 0;
    snprintf(pgn_line, sizeof(pgn_line), "%s", line);
  } else {
    if (!fgets(pgn_line, sizeof(pgn_line), file)) return 0;
    char* end = strchr(pgn_line, '\n');
    if (end) *end = 0;
    char* carriage_return = strchr(pgn_line, '\r');
    if (carriage_return) *carriage_return = ' ';
  }
  pgn_line_number++;
  return 1;
}

int IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Cuts the first blank-separated word off the front of pgn_line into word; 0 when none is left.
int TakeWord(char* word, size_t size) {
  const char* start = pgn_line;
  while (IsBlank(*start)) start++;
  if (!*start) {
    pgn_line[0] = 0;
    return 0;
  }
  size_t length = 0;
  while (start[length] && !IsBlank(start[length])) length++;
  snprintf(word, size, "%.*s", int(length), start);
  memmove(pgn_line, start + length, strlen(start + length) + 1);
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
void CopyCut(char* setting, size_t size, const char* text) {
  size_t length = strnlen(text, size - 1);
  memcpy(setting, text, length);
  setting[length] = 0;
}

// Stores a tag line's value in its setting; 1 when it was a FEN tag (the position is then set up).
int StoreTag(SearchBlock* block) {
  snprintf(input_line, kInputLineSize, "%s", pgn_line);
  const char* first = strchr(pgn_line, '"');
  const char* second = first ? strchr(first + 1, '"') : nullptr;
  if (!second) return 0;
  char name_part[kPgnLineSize];
  snprintf(name_part, sizeof(name_part), "%.*s", int(first - pgn_line), pgn_line);
  char value[128];  // longer values are cut
  snprintf(value, sizeof(value), "%.*s", int(second - first - 1), first + 1);
  // The first name found anywhere before the value wins: "WhiteElo" before "White".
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
               {"Result", game_result, sizeof(game_result)},
               {"FEN", nullptr, 0}};
  for (const auto& tag : kTags) {
    if (!strstr(name_part, tag.name)) continue;
    if (tag.setting) {
      CopyCut(tag.setting, tag.size, value);
      return 0;
    }
    snprintf(input_line, kInputLineSize, "setboard %s", value);
    InterpretCommand(block);
    return 1;
  }
  return 0;
}

// A returned move token followed by a comment "{... play n ...}" gives that number.
void ReadPlayValue() {
  const char* rest = pgn_line;
  while (IsBlank(*rest)) rest++;
  if (*rest != '{' || !strchr(rest, '}')) return;
  const char* play = strstr(rest, "play");
  if (!play) return;
  pgn_play_value = atoi(play + 4);
}

// Counts the brackets of token into the three depths, blanking them out.
void CountGroupBrackets(char* token, int* variation, int* comment, int* bracket) {
  for (char* c = token; *c; c++) {
    switch (*c) {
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
    *c = ' ';
  }
}

// Keeps the first word of token when it looks like a move or a word of text.
void KeepLetterWord(const char* token, char* kept, size_t size) {
  const char* start = token;
  while (IsBlank(*start)) start++;
  if (!*start) return;
  char word[65];
  size_t length = 0;
  while (start[length] && !IsBlank(start[length]) && length < sizeof(word) - 1) length++;
  snprintf(word, sizeof(word), "%.*s", int(length), start);
  const char* rest = SkipMoveNumber(word, kMoveNumberChars);
  if (IsCastlingWithZeros(word) || isalpha(static_cast<unsigned char>(*rest)))
    snprintf(kept, size, "%s", word);
}

enum GroupEnd : int { kGroupEndOfFile, kGroupOver, kGroupWord };

// Reads on from the token that opened a comment or variation until all of them are closed.
int SkipGroup(FILE* file, int mode, char* token, size_t token_size) {
  int variation = 0, comment = 0, bracket = 0;
  char kept[65] = "";
  const int start_line = pgn_line_number;
  for (;;) {
    CountGroupBrackets(token, &variation, &comment, &bracket);
    if (!kept[0]) KeepLetterWord(token, kept, sizeof(kept));
    if (!variation && !comment && !bracket) break;
    bool forced_end = false;
    while (!TakeWord(token, token_size)) {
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
    char token[kPgnLineSize];
    if (!TakeWord(token, sizeof(token))) {
      pgn_line_pending = 0;
      continue;
    }
    if (strpbrk(token, "{(")) {
      int end = SkipGroup(file, mode, token, sizeof(token));
      if (end == kGroupEndOfFile) return -1;
      if (end == kGroupWord) return 2;
      continue;
    }
    const char* rest = SkipMoveNumber(token, kMoveNumberChars);
    if (isalpha(static_cast<unsigned char>(*rest)) || strchr(rest, '-')) {
      snprintf(input_line, kInputLineSize, "%s", rest);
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
