// Game-record commands: "savegame" (PGN), "tags", "pgn", "read"/"reada", "history" and "mn".
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board.h"
#include "driver.h"
#include "platform.h"
#include "search.h"

namespace {

constexpr int kSlotTextSize = 16;
constexpr size_t kPgnLineBreak = 60;  // a move line is written once it holds this much
constexpr const char* kBlackStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1";

// Half-moves played so far: the slots before the one of the side to move.
int PlayedSlots() {
  return 2 * move_number - 1 - wtm;
}

// The record of a game set up from the normal start with Black to move begins with a White pass.
int StartsWithWhitePass() {
  char first[kSlotTextSize];
  return PlayedSlots() > 0 && ReadGameSlot(0, first, sizeof(first)) && !strcmp(first, "pass");
}

void WriteTagLines(FILE* out) {
  time_t now = time(nullptr);
  struct tm today = {};
  localtime_r(&now, &today);
  fprintf(out, "[Event \"%s\"]\n", pgn_event);
  fprintf(out, "[Site \"%s\"]\n", pgn_site);
  fprintf(out, "[Date \"%4d.%02d.%02d\"]\n", today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
  fprintf(out, "[Round \"%s\"]\n", pgn_round);
  fprintf(out, "[White \"%s\"]\n", white_player);
  fprintf(out, "[WhiteElo \"%s\"]\n", pgn_white_elo);
  fprintf(out, "[Black \"%s\"]\n", black_player);
  fprintf(out, "[BlackElo \"%s\"]\n", pgn_black_elo);
  fprintf(out, "[Result \"%s\"]\n", game_result);
}

// The stored start position as a full six-field FEN record, which other programs read back: "-" for
// no castling right and no en-passant square, and the move number the game starts at.
void StandardFen(const char* stored, char* fen, size_t size) {
  char words[kArgWordCount][kArgWordSize];
  int count = TokenizeLine(stored, words, " ");
  snprintf(fen, size, "%.95s %.1s %.4s %.2s 0 %d", words[0], count > 1 ? words[1] : "w",
           count > 2 ? words[2] : "-", count > 3 ? words[3] : "-", initial_move_number);
}

// The moves from slot first on; a first slot of Black's is numbered "n... ".
void WriteMoveText(FILE* out, int first) {
  char line[128] = "";
  size_t used = 0;
  const int slots = PlayedSlots();
  for (int slot = first; slot < slots; slot++) {
    char text[kSlotTextSize];
    ReadGameSlot(slot, text, sizeof(text));
    int room = int(sizeof(line) - used);
    if (slot == first && slot % 2 == 1) {
      used += size_t(snprintf(line + used, size_t(room), "%d... ", slot / 2 + 1));
      room = int(sizeof(line) - used);
    }
    if (slot % 2 == 0) {
      used += size_t(snprintf(line + used, size_t(room), "%d. ", slot / 2 + 1));
      room = int(sizeof(line) - used);
    }
    used += size_t(snprintf(line + used, size_t(room), "%s ", text));
    if (used >= kPgnLineBreak) {
      fprintf(out, "%s\n", line);
      line[0] = 0;
      used = 0;
    }
  }
  fprintf(out, "%s%s\n", line, game_result);
}

// Copies text into a setting of size bytes, cut to fit.
void CopyCut(char* setting, size_t size, const char* text) {
  size_t length = strnlen(text, size - 1);
  memcpy(setting, text, length);
  setting[length] = 0;
}

// Sets a tag to the words from the third on, each followed by one blank, cut to fit.
void JoinTagWords(char* setting, size_t size) {
  size_t used = 0;
  setting[0] = 0;
  for (int i = 2; i < arg_count && used + 1 < size; i++) {
    int written = snprintf(setting + used, size - used, "%s ", arg_words[i]);
    if (written < 0) break;
    used += size_t(written);
  }
  if (used >= size) used = size - 1;
  setting[used] = 0;
}

}  // namespace

int CommandSavegame(SearchBlock*) {
  char name[kPathSize];
  if (!CommandFileName(name, sizeof(name)) || GameFileNamed(name)) return 1;
  FILE* out = stdout;
  if (name[0]) {
    if (OutputFileRefused(name)) return 1;
    out = fopen(name, "wb");
    if (!out) {
      printf("unable to open %s for write.\n", name);
      return 1;
    }
  }
  WriteTagLines(out);
  const int white_pass = StartsWithWhitePass();
  if (initial_fen[0]) {
    char fen[160];
    StandardFen(initial_fen, fen, sizeof(fen));
    fprintf(out, "[FEN \"%s\"]\n[SetUp \"1\"]\n", fen);
  } else if (white_pass) {
    fprintf(out, "[FEN \"%s\"]\n[SetUp \"1\"]\n", kBlackStartFen);
  }
  fprintf(out, "\n");
  WriteMoveText(out, initial_fen[0] ? RecordFirstSlot() : white_pass);
  if (out != stdout) {
    int failed = ferror(out);
    if (fclose(out) != 0) failed = 1;
    if (failed) {
      printf("unable to write %s.\n", name);
      return 1;
    }
  }
  printf("PGN save complete.\n");
  return 1;
}

int CommandTags(SearchBlock*) {
  WriteTagLines(stdout);
  return 1;
}

int CommandPgn(SearchBlock*) {
  if (arg_count < 3) {
    printf("usage:  pgn <tag> <value>\n");
    return 1;
  }
  const char* tag = arg_words[1];
  if (!strcmp(tag, "Event")) {
    JoinTagWords(pgn_event, sizeof(pgn_event));
  } else if (!strcmp(tag, "Site")) {
    JoinTagWords(pgn_site, sizeof(pgn_site));
  } else if (!strcmp(tag, "White")) {
    JoinTagWords(white_player, sizeof(white_player));
  } else if (!strcmp(tag, "Black")) {
    JoinTagWords(black_player, sizeof(black_player));
  } else if (!strcmp(tag, "Round")) {
    CopyCut(pgn_round, sizeof(pgn_round), arg_words[2]);
  } else if (!strcmp(tag, "WhiteElo")) {
    CopyCut(pgn_white_elo, sizeof(pgn_white_elo), arg_words[2]);
  } else if (!strcmp(tag, "BlackElo")) {
    CopyCut(pgn_black_elo, sizeof(pgn_black_elo), arg_words[2]);
  }
  return 1;
}

int CommandRead(SearchBlock* block) {
  const int append = !strcmp(arg_words[0], "reada");
  arg_count = TokenizeLine(input_line, arg_words, " \t=");
  char name[kPathSize];
  if (!CommandFileName(name, sizeof(name))) return 1;
  FILE* source = stdin;
  if (name[0]) {
    source = OpenInputFile(name);
    if (!source) {
      printf("file %s does not exist.\n", name);
      return 1;
    }
  }
  ponder_move = 0;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
  if (source == stdin) printf("type \"exit\" to terminate.\n");
  if (!append) {
    // A game read from its first move starts from the normal start, not an earlier set-up, on an
    // empty record (unless it is the record itself being read back, as "c" does).
    initial_fen[0] = 0;
    initial_move_number = 1;
    SetStartPosition(&block->ply_states[0]);
    wtm = 1;
    move_number = 1;
    if (!name[0] || !OpenFileIsPath(game_file, name)) TruncateGameRecord(0);
  }
  ReadPgnToken(nullptr, 0);
  for (;;) {
    if (source == stdin) {
      printf("read.%s(%d): ", wtm ? "White" : "Black", move_number);
      fflush(stdout);
    }
    int kind = ReadPgnToken(source, 0);
    if (kind < 0) break;
    if (kind == 1) continue;  // a tag line: its value is stored
    int move = ParseMoveToken(block, input_line, 0, wtm);
    if (move < 0) break;  // "exit"
    if (move == 0) continue;
    if (move_number >= kMaxMoveNumber) break;  // the record holds no further moves
    const char* san = FormatSanMove(block, MoveWord(move), 0, wtm);
    if (source != stdin) {
      printf("%s ", san);
      if (!wtm && move_number % 8 == 0) printf("\n");
    }
    WriteGameSlot(PlayedSlots(), san);
    game_in_progress = 1;
    ApplyGameMove(block, MoveWord(move), wtm);
    wtm = !wtm;
    if (wtm) move_number++;
    UpdateGamePhase();
  }
  moves_out_of_book = 0;
  root_to_move = !wtm;
  if (source != stdin) {
    printf("\n");
    fclose(source);
  }
  return 1;
}

int CommandHistory(SearchBlock*) {
  printf("    white       black\n");
  const int slots = PlayedSlots();
  // From the start's move on (a start at a later move has only passes before it).
  for (int slot = 2 * (initial_move_number - 1); slot < slots; slot++) {
    char text[kSlotTextSize];
    ReadGameSlot(slot, text, sizeof(text));
    if (slot % 2 == 0) printf("%3d", slot / 2 + 1);
    printf("  %-10s", text);
    if (slot % 2 == 1) printf("\n");
  }
  if (!wtm) printf("  ...\n");
  return 1;
}

int CommandMoveNumber(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  mn <move_number>\n");
    return 1;
  }
  int number = WordNumber(arg_words[1]);
  if (number < 1 || number > kMaxMoveNumber) {
    printf("ERROR.  move number must be 1 to %d.\n", kMaxMoveNumber);
    return 1;
  }
  SetGameMoveNumber(search_blocks[0], number);
  return 1;
}
