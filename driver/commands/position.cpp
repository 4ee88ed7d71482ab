// Position commands: "setboard" and the bare FEN line, "savepos", and the game-record slots with
// RecordPass.
#include <cstdio>
#include <cstring>

#include "driver.h"

namespace {

constexpr int kSlotBytes = 10;  // "%9s\n": SAN right-aligned in nine characters and a newline

// The endgame-table line of a new position is shown here once the tables exist.
void ShowTableLine(SearchBlock*, int) {}

// Sets up the position from words first.. of arg_words; the rest of the game state changes only
// when the FEN reader accepts the position.
int SetUpFromWords(SearchBlock* block, int first) {
  if (!SetPositionFromFen(&block->ply_states[0], arg_count - first, arg_words + first, 0)) return 1;
  move_number = 1;
  if (wtm == 0) {
    // The record starts with a White pass so that Black's first move lands in its slot.
    wtm = 1;
    RecordPass();
  }
  ponder_move = 0;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
  game_over = 0;
  snprintf(input_line, kInputLineSize, "savepos *");
  InterpretCommand(block);
  ShowTableLine(block, wtm);
  return 1;
}

}  // namespace

int ReadGameSlot(int slot, char* text, size_t size) {
  if (size == 0) return 0;
  text[0] = 0;
  if (!game_file || slot < 0) return 0;
  char raw[kSlotBytes + 1] = {};
  if (fseek(game_file, long(slot) * kSlotBytes, SEEK_SET) != 0) return 0;
  size_t got = fread(raw, 1, kSlotBytes, game_file);
  if (got == 0) return 0;
  raw[got] = 0;
  const char* start = raw + strspn(raw, " ");
  int length = int(strcspn(start, " \n"));
  snprintf(text, size, "%.*s", length, start);
  return length > 0;
}

void WriteGameSlot(int slot, const char* text) {
  if (!game_file || slot < 0) return;
  if (fseek(game_file, long(slot) * kSlotBytes, SEEK_SET) != 0) return;
  fprintf(game_file, "%9.9s\n", text);  // a longer text would overrun the next slot
  fflush(game_file);
}

void RecordPass() {
  int slot = 2 * move_number - 1 - wtm;
  char previous[16];
  if (slot > 0 && ReadGameSlot(slot - 1, previous, sizeof(previous)) && !strcmp(previous, "pass")) {
    // Two passes in a row cancel: take the earlier one back instead.
    if (wtm) move_number--;
    wtm = !wtm;
    return;
  }
  WriteGameSlot(slot, "pass");
  if (!wtm) move_number++;
  wtm = !wtm;
}

int FormatPositionFen(const SearchBlock* block, char* text, size_t size) {
  static constexpr char kWhiteLetters[] = " PNK BRQ";
  static constexpr char kBlackLetters[] = " pnk brq";
  char fen[128];
  size_t n = 0;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      int code = block->pos.board[MakeSquare(file, rank)];
      if (code == 0 || code == 4 || code < -7 || code > 7) {
        empty++;
        continue;
      }
      if (empty) fen[n++] = char('0' + empty);
      empty = 0;
      fen[n++] = code > 0 ? kWhiteLetters[code] : kBlackLetters[-code];
    }
    if (empty) fen[n++] = char('0' + empty);
    if (rank) fen[n++] = '/';
  }
  fen[n] = 0;
  const PlyState& state = block->ply_states[0];
  int white = state.castle_rights[0] > 0 ? state.castle_rights[0] : 0;
  int black = state.castle_rights[1] > 0 ? state.castle_rights[1] : 0;
  char castling[8];
  snprintf(castling, sizeof(castling), "%s%s%s%s", white & 1 ? "K" : "", white & 2 ? "Q" : "",
           black & 1 ? "k" : "", black & 2 ? "q" : "");
  char en_passant[8] = "";
  if (state.ep_square) {
    // With no castling right a "-" keeps the square in the field the FEN reader takes it from.
    if (!castling[0]) snprintf(castling, sizeof(castling), "-");
    snprintf(en_passant, sizeof(en_passant), " %c%c", 'a' + FileOf(state.ep_square),
             '1' + RankOf(state.ep_square));
  }
  int written = snprintf(text, size, "%s %c %s%s", fen, wtm ? 'w' : 'b', castling, en_passant);
  return written >= 0 && size_t(written) < size;
}

int CommandFileName(char* name, size_t size) {
  const char* p = input_line + strspn(input_line, " \t");
  p += strcspn(p, " \t;=");
  p += strspn(p, " \t;=");
  size_t length = strlen(p);
  while (length && (p[length - 1] == ' ' || p[length - 1] == '\t')) length--;
  if (length >= size) {
    printf("file name too long (at most %d characters).\n", int(size) - 1);
    name[0] = 0;
    return 0;
  }
  memcpy(name, p, length);
  name[length] = 0;
  return 1;
}

int CommandSetboard(SearchBlock* block) {
  arg_count = TokenizeLine(input_line, arg_words, " \t;=");
  if (arg_count < 2) {
    printf("usage:  setboard <fen>\n");
    return 1;
  }
  return SetUpFromWords(block, 1);
}

int CommandImplicitSetup(SearchBlock* block) {
  arg_count = TokenizeLine(input_line, arg_words, " \t;=");
  return SetUpFromWords(block, 0);
}

int CommandSavepos(SearchBlock* block) {
  char fen[sizeof(initial_fen)];
  FormatPositionFen(block, fen, sizeof(fen));
  if (!strcmp(arg_words[1], "*")) {
    snprintf(initial_fen, sizeof(initial_fen), "%s", fen);
    return 1;
  }
  if (arg_count < 2) {
    printf("setboard %s\n", fen);
    return 1;
  }
  char name[kPathSize];
  if (!CommandFileName(name, sizeof(name))) return 1;
  FILE* file = fopen(name, "wb");
  if (!file) {
    printf("unable to open %s for write.\n", name);
    return 1;
  }
  fprintf(file, "setboard %s\nexit\n", fen);
  int failed = ferror(file);
  if (fclose(file) != 0) failed = 1;
  if (failed) {
    printf("unable to write %s.\n", name);
    return 1;
  }
  printf("FEN save complete.\n");
  return 1;
}
