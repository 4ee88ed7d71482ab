// Position commands: "setboard" and the bare FEN line, "savepos", "reset", "flip", "flop", "load",
// and the game-record slots with RecordPass.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "platform.h"
#include "search.h"

namespace {

constexpr int kSlotBytes = 10;  // "%9s\n": SAN right-aligned in nine characters and a newline

// The endgame-table line of a new position is shown here once the tables exist.
void ShowTableLine(SearchBlock*, int) {}

// Sets up the position from words first.. of arg_words; the rest of the game state changes only
// when the FEN reader sets a position up. A driving program reads none of the reader's messages:
// it is told in its own words that the position it sent does not stand.
int SetUpFromWords(SearchBlock* block, int first) {
  const int set =
      SetPositionFromFen(&block->ply_states[0], arg_count - first, arg_words + first, 0);
  if (set != 1 && xboard_mode) {
    printf("tellusererror Illegal position\n");
    fflush(stdout);
  }
  if (!set) return 1;
  StartRecordAtPosition(block, 1);
  game_over = 0;
  ShowTableLine(block, wtm);
  return 1;
}

// What a replay must put back when it fails half-way.
struct GameSnapshot {
  BoardState pos;
  PlyState state;
  int32_t repetition_base;
  uint64_t repetition_keys[kRepetitionSize];
  int side, number, phases[3], margins[2];

  void Take(const SearchBlock* block) {
    pos = block->pos;
    state = block->ply_states[0];
    repetition_base = block->repetition_base;
    memcpy(repetition_keys, block->repetition_keys, sizeof(repetition_keys));
    side = wtm;
    number = move_number;
    phases[0] = opening_phase;
    phases[1] = middle_game_phase;
    phases[2] = end_game_phase;
    margins[0] = lazy_eval_margin;
    margins[1] = lazy_eval_margin2;
  }
  void Restore(SearchBlock* block) const {
    block->pos = pos;
    block->ply_states[0] = state;
    block->repetition_base = repetition_base;
    memcpy(block->repetition_keys, repetition_keys, sizeof(repetition_keys));
    wtm = side;
    move_number = number;
    opening_phase = phases[0];
    middle_game_phase = phases[1];
    end_game_phase = phases[2];
    lazy_eval_margin = margins[0];
    lazy_eval_margin2 = margins[1];
    move_list_room = MoveListRoomFor(pos);
  }
};

int SlotIsPass(int slot) {
  char text[16];
  return slot >= 0 && ReadGameSlot(slot, text, sizeof(text)) && !strcmp(text, "pass");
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

int initial_move_number = 1;

int RecordFirstSlot() {
  const int black_starts = initial_fen[0] && !StartFenSide();
  return 2 * (initial_move_number - 1) + black_starts;
}

void TruncateGameRecord(int slots) {
  if (game_file) TruncateFile(game_file, int64_t(slots) * kSlotBytes);
}

void StartRecordAtPosition(SearchBlock* block, int number) {
  TruncateGameRecord(0);
  // A result belongs to the game it ended, not to the one that starts here.
  snprintf(game_result, sizeof(game_result), "*");
  initial_move_number = number;
  move_number = number;
  char fen[sizeof(initial_fen)];
  FormatPositionFen(block, fen, sizeof(fen));
  snprintf(initial_fen, sizeof(initial_fen), "%s", fen);
  for (int slot = 0; slot < RecordFirstSlot(); slot++) WriteGameSlot(slot, "pass");
  ponder_move = 0;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
}

void PassInGamePosition(SearchBlock* block) {
  PlyState& state = block->ply_states[0];
  if (state.ep_square) {
    block->pos.hash_key ^= ep_square_keys[state.ep_square];
    state.ep_square = 0;
  }
  block->repetition_base = 0;
  block->repetition_keys[0] = block->pos.hash_key;
}

int ReplayGameRecord(SearchBlock* block, int slots) {
  if (!game_file && slots > RecordFirstSlot()) {
    // Without the file (it could not be created) the moves are known nowhere else.
    printf("ERROR.  no game record file: the game cannot be replayed.\n");
    return 0;
  }
  static GameSnapshot before;  // large: kept off the stack
  before.Take(block);
  const int start_side = initial_fen[0] ? StartFenSide() : 1;
  wtm = start_side;
  SetStartPosition(&block->ply_states[0]);
  wtm = initial_fen[0] ? start_side : 1;  // a stored start that no longer sets up was dropped
  move_number = initial_move_number;
  for (int slot = RecordFirstSlot(); slot < slots; slot++) {
    char text[16];
    if (!ReadGameSlot(slot, text, sizeof(text))) break;
    if (!strcmp(text, "pass")) {
      if (slot + 1 < slots && SlotIsPass(slot + 1)) {
        // Two passes in a row stand for a move number skipped ("mn"): the position stays.
        slot++;
        move_number++;
        continue;
      }
      PassInGamePosition(block);
    } else {
      const MoveWord move = ParseSanMove(block, text, 0, wtm, 1, 0);
      if (!move) {
        printf("ERROR!  move %s is illegal\n", text);
        before.Restore(block);
        return 0;
      }
      ApplyGameMove(block, move, wtm);
      UpdateGamePhase();
    }
    wtm = !wtm;
    if (wtm) move_number++;
  }
  return 1;
}

int SlotsBack(int slots, int half_moves) {
  const int first = RecordFirstSlot();
  for (int n = 0; n < half_moves; n++) {
    // A pair of passes is a move number skipped, not two half-moves.
    while (slots - 2 >= first && SlotIsPass(slots - 1) && SlotIsPass(slots - 2)) slots -= 2;
    if (slots <= first) break;
    slots--;
  }
  return slots;
}

int SidePassAllowed(SearchBlock* block) {
  const int king = wtm ? block->pos.white_king : block->pos.black_king;
  if (!IsSquareAttacked(block, king, !wtm)) return 1;
  printf("ERROR.  %s is in check and cannot pass.\n", wtm ? "White" : "Black");
  return 0;
}

void RecordPass() {
  SearchBlock* block = search_blocks[0];
  const int slot = 2 * move_number - 1 - wtm;
  const int first = RecordFirstSlot();
  if (slot - 1 >= first && SlotIsPass(slot - 1) && !(slot - 2 >= first && SlotIsPass(slot - 2))) {
    // Two passes in a row cancel: the earlier one is taken back, and the replay gives back the
    // position before it (its en-passant square included) and the side that was to move there.
    ReplayGameRecord(block, slot - 1);
    return;
  }
  WriteGameSlot(slot, "pass");
  PassInGamePosition(block);
  if (!wtm) move_number++;
  wtm = !wtm;
}

int SetGameMoveNumber(SearchBlock* block, int number) {
  const int played = 2 * move_number - 1 - wtm;
  if (played <= RecordFirstSlot()) {
    // Nothing played since the start: the game starts from here at that number.
    StartRecordAtPosition(block, number);
  } else if (number < move_number) {
    printf("ERROR.  moves up to move %d are recorded: use \"reset\" to go back.\n", move_number);
    return 0;
  } else {
    // The numbers skipped are recorded as pairs of passes, which a replay steps over.
    TruncateGameRecord(played);
    const int target = 2 * number - 1 - wtm;
    for (int slot = played; slot < target; slot++) WriteGameSlot(slot, "pass");
    move_number = number;
  }
  LogPrint(128, "move number set to %d\n", number);
  return 1;
}

void FormatBoardPlacement(const int8_t board[64], char* text) {
  static constexpr char kWhiteLetters[] = " PNK BRQ";
  static constexpr char kBlackLetters[] = " pnk brq";
  size_t n = 0;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      int code = board[MakeSquare(file, rank)];
      if (code == 0 || code == 4 || code < -7 || code > 7) {
        empty++;
        continue;
      }
      if (empty) text[n++] = char('0' + empty);
      empty = 0;
      text[n++] = code > 0 ? kWhiteLetters[code] : kBlackLetters[-code];
    }
    if (empty) text[n++] = char('0' + empty);
    if (rank) text[n++] = '/';
  }
  text[n] = 0;
}

int FormatPositionFen(const SearchBlock* block, char* text, size_t size) {
  char fen[kPlacementSize];
  FormatBoardPlacement(block->pos.board, fen);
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

int GameFileNamed(const char* name) {
  if (!OpenFileIsPath(game_file, name) && !OpenFileIsPath(log_file, name)) return 0;
  printf("ERROR.  %s is the game record or log in use: not overwritten.\n", name);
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
    // The position becomes the stored start: the record then starts from it.
    StartRecordAtPosition(block, move_number);
    return 1;
  }
  if (arg_count < 2) {
    printf("setboard %s\n", fen);
    return 1;
  }
  char name[kPathSize];
  if (!CommandFileName(name, sizeof(name)) || GameFileNamed(name)) return 1;
  if (OutputFileRefused(name)) return 1;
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

namespace {

// Moves left to the next control at the move number reached; every control counts at least one
// move, so a zero or negative secondary count cannot stall the count.
int MovesToNextControl() {
  int to_go = moves_per_control - move_number + 1;
  if (to_go > 0) return to_go;
  int step = secondary_moves > 0 ? secondary_moves : moves_per_control > 0 ? moves_per_control : 1;
  return step - (-to_go) % step;
}

// Castling rights whose king or rook has left its square are dropped (a mirrored board).
void DropUnfitCastleRights(SearchBlock* block) {
  static const struct {
    int side, bit, king, rook, code;
  } kRights[4] = {{0, 1, E1, H1, 1}, {0, 2, E1, A1, 1}, {1, 1, E8, H8, -1}, {1, 2, E8, A8, -1}};
  const int8_t* board = block->pos.board;
  PlyState& state = block->ply_states[0];
  for (const auto& r : kRights) {
    int8_t& rights = state.castle_rights[r.side];
    if (rights <= 0 || !(rights & r.bit)) continue;
    if (board[r.king] != r.code * kKing || board[r.rook] != r.code * kRook)
      rights = int8_t(rights & ~r.bit);
  }
}

void MirrorTopToBottom(SearchBlock* block) {
  int8_t* board = block->pos.board;
  for (int rank = 0; rank < 4; rank++) {
    for (int file = 0; file < 8; file++) {
      int8_t low = board[MakeSquare(file, rank)];
      board[MakeSquare(file, rank)] = int8_t(-board[MakeSquare(file, 7 - rank)]);
      board[MakeSquare(file, 7 - rank)] = int8_t(-low);
    }
  }
}

void ForgetGameLine() {
  ponder_move = 0;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
}

}  // namespace

int CommandReset(SearchBlock* block) {
  if (arg_count < 2) {
    printf("usage:  reset <movenumber>\n");
    return 1;
  }
  const int target = WordNumber(arg_words[1]);
  if (target < 0 || target > kMaxMoveNumber) {
    printf("ERROR.  move number must be 0 to %d.\n", kMaxMoveNumber);
    return 1;
  }
  if (target == 0) {
    ForgetGameLine();
    last_mate_score = 0;
    game_over = 0;
    SetGameMoveNumber(block, 1);
    return 1;
  }
  // Up to the half-move at which the side now to move is to move at the target move.
  ResetGameToSlots(block, 2 * target - 1 - wtm);
  return 1;
}

void ResetGameToSlots(SearchBlock* block, int slots) {
  ForgetGameLine();
  last_mate_score = 0;
  game_over = 0;
  // Never back past the start of the game; the replayed position decides who is to move.
  if (slots < RecordFirstSlot()) slots = RecordFirstSlot();
  // Moves taken back reopen the game: the result of its end no longer holds.
  if (slots < 2 * move_number - 1 - wtm) snprintf(game_result, sizeof(game_result), "*");
  root_to_move = !wtm;
  ReplayGameRecord(block, slots);
  moves_out_of_book = 0;
  moves_to_control = MovesToNextControl();
  printf("NOTICE: %d moves to next time control\n", moves_to_control);
}

int CommandFlip(SearchBlock* block) {
  PlyState& state = block->ply_states[0];
  MirrorTopToBottom(block);
  DeriveBitboards(&state);
  // The side to move stays: it must not be left able to take the other king.
  int other_king = wtm ? block->pos.black_king : block->pos.white_king;
  if (IsSquareAttacked(block, other_king, wtm)) {
    MirrorTopToBottom(block);
    DeriveBitboards(&state);
    printf(
        "ERROR.  flip would leave the side not on move in check; board "
        "unchanged.\n");
    return 1;
  }
  state.ep_square = 0;  // the pawn that stepped has changed colour
  DropUnfitCastleRights(block);
  DeriveBitboards(&state);
  StartRecordAtPosition(block, move_number);
  return 1;
}

int CommandFlop(SearchBlock* block) {
  int8_t* board = block->pos.board;
  for (int rank = 0; rank < 8; rank++) {
    for (int file = 0; file < 4; file++) {
      int8_t left = board[MakeSquare(file, rank)];
      board[MakeSquare(file, rank)] = board[MakeSquare(7 - file, rank)];
      board[MakeSquare(7 - file, rank)] = left;
    }
  }
  PlyState& state = block->ply_states[0];
  if (state.ep_square) state.ep_square = uint8_t(state.ep_square ^ 7);  // the file mirrored
  DropUnfitCastleRights(block);
  DeriveBitboards(&state);
  StartRecordAtPosition(block, move_number);
  return 1;
}

int CommandLoad(SearchBlock* block) {
  arg_count = TokenizeLine(input_line, arg_words, " \t=");
  if (arg_count < 3) {
    printf("usage:  input <filename> title\n");
    return 1;
  }
  FILE* file = OpenInputFile(arg_words[1]);
  if (!file) {
    printf("file does not exist.\n");
    return 1;
  }
  char title[64];
  snprintf(title, sizeof(title), "%.63s", arg_words[2]);
  char line[kInputLineSize];
  char words[kArgWordCount][kArgWordSize];
  bool in_problem = false;
  while (fgets(line, sizeof(line), file)) {
    char* end = strchr(line, '\n');
    if (end) *end = 0;
    char* carriage_return = strchr(line, '\r');
    if (carriage_return) *carriage_return = ' ';
    int count = TokenizeLine(line, words, " \t;\n");
    if (count == 0) continue;
    if (!in_problem) {
      in_problem = !strcmp(words[0], "title") && strstr(line, title);
      continue;
    }
    if (!strcmp(words[0], "setboard")) {
      fclose(file);
      snprintf(input_line, kInputLineSize, "%s", line);
      InterpretCommand(block);
      return 1;
    }
  }
  fclose(file);
  return 1;
}
