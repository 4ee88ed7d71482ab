// Game-flow and xboard protocol commands: the protocol set-up, new games, force mode and thinking
// now, the side to move, taking moves back, ping, hints, results, draws, pondering, and the end.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "platform.h"
#include "search.h"

namespace {

int SearchOrPonderRuns() {
  return thinking || pondering;
}

void ForgetPredictedLine() {
  ponder_move = 0;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
}

int RunReset(SearchBlock* block, int number) {
  snprintf(input_line, kInputLineSize, "reset %d", number);
  return InterpretCommand(block);
}

// The game position and its stored start lose every castling right.
void TakeCastlingRights(SearchBlock* block) {
  PlyState& state = block->ply_states[0];
  state.castle_rights[0] = state.castle_rights[1] = 0;
  DeriveBitboards(&state);
  if (2 * move_number - 1 - wtm <= RecordFirstSlot()) {
    StartRecordAtPosition(block, move_number);
    return;
  }
  // Moves are recorded: the stored start itself loses its rights, the record stays.
  char words[kArgWordCount][kArgWordSize];
  const char* start =
      initial_fen[0] ? initial_fen : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w";
  const int count = TokenizeLine(start, words, " ");
  char fen[sizeof(initial_fen)];
  snprintf(fen, sizeof(fen), "%.71s %.1s -%s%.2s", words[0], count > 1 ? words[1] : "w",
           count > 3 ? " " : "", count > 3 ? words[3] : "");
  snprintf(initial_fen, sizeof(initial_fen), "%s", fen);
}

int Threads() {
  return max_threads > 0 ? max_threads : 1;
}

// The console form of "force": the last half-move played is replaced by the given move.
int ReplaceLastMove(SearchBlock* block) {
  if (arg_count < 2) {
    printf("usage:  force <move>\n");
    return 1;
  }
  const int side = wtm, number = move_number;
  char text[16];
  snprintf(text, sizeof(text), "%.15s", arg_words[1]);
  ForgetPredictedLine();
  if (2 * number - 1 - side <= RecordFirstSlot()) {
    // No half-move has been played yet.
    if (input_stream == stdin) printf("illegal move.\n");
    return 1;
  }
  wtm = !side;
  RunReset(block, side ? number - 1 : number);
  const MoveWord move = ParseSanMove(block, text, 0, wtm, 0, 0);
  if (move) {
    char san[32];
    snprintf(san, sizeof(san), "%s", FormatSanMove(block, move, 0, wtm));
    if (input_stream != stdin) printf("%s\n", san);
    WriteGameSlot(2 * move_number - 1 - wtm, san);
    ApplyGameMove(block, move, wtm);
    game_in_progress = 1;
    last_pv.pathl = 0;
    last_pv.pv_depth = 0;
  }
  move_number = number;
  wtm = side;
  if (!move) {
    if (input_stream == stdin) printf("illegal move.\n");
    // The game record still holds the half-move: replay it, so the position stays the game's.
    RunReset(block, number);
  }
  return 1;
}

}  // namespace

// ---- protocol set-up ----

int CommandXboard(SearchBlock*) {
  if (xboard_mode) return 1;
  IgnoreInterruptSignal();
  xboard_mode = 1;
  display_options &= 0xf40;
  console_colors = 0;
  printf("\n");
  printf("tellicsnoalias set 1 Malvox v%s (%d cpus)\n", version_text, Threads());
  printf("tellicsnoalias kibitz Hello from Malvox v%s! (%d cpus)\n", version_text, Threads());
  fflush(stdout);
  return 1;
}

int CommandProtover(SearchBlock*) {
  const int version = WordNumber(arg_words[1]);
  if (version < 1 || version > 3) {
    LogPrint(4095, "ERROR, bogus xboard protocol version received.\n");
    return 1;
  }
  if (version == 1) return 1;
  LogPrint(4095, "feature ping=1 setboard=1 san=1 time=1 draw=1\n");
  LogPrint(4095, "feature sigint=0 sigterm=0 reuse=1 analyze=1\n");
  LogPrint(4095, "feature myname=\"Malvox-%s\" name=1\n", version_text);
  LogPrint(4095, "feature playother=1 colors=0\n");
  LogPrint(4095, "feature variants=\"normal,nocastle\"\n");
  LogPrint(4095, "feature done=1\n");
  xboard_done = 1;
  return 1;
}

int CommandAccepted(SearchBlock*) {
  return 1;
}

int CommandRejected(SearchBlock*) {
  if (arg_count >= 2) LogPrint(4095, "ERROR.  feature %s rejected by xboard\n", arg_words[1]);
  return 1;
}

// ---- new game, force mode, thinking now ----

int CommandNew(SearchBlock*) {
  new_game_pending = 1;
  if (SearchOrPonderRuns()) return 3;  // ends the search; the loop then starts the new game
  ResetForNewGame(0);
  return 3;
}

int CommandForce(SearchBlock* block) {
  if (SearchOrPonderRuns()) return 3;  // ends the search; the line is carried out afterwards
  if (xboard_mode) {
    force_mode = 1;
    return 3;
  }
  return ReplaceLastMove(block);
}

void PutOwnNameOnSide(int side) {
  const char* own = side ? white_player : black_player;
  if (strncmp(own, "Malvox", 6) != 0) {
    char swap[sizeof(white_player)];
    memcpy(swap, white_player, sizeof(swap));
    memcpy(white_player, black_player, sizeof(swap));
    memcpy(black_player, swap, sizeof(swap));
  }
}

int CommandGo(SearchBlock*) {
  // The engine plays the side to move from now on.
  PutOwnNameOnSide(wtm);
  force_mode = 0;
  return -1;
}

int CommandSP(SearchBlock*) {
  return -1;
}

// A driving program sends "variant" after "new" and before "go" or the first move; the engine
// waits for those. "nocastle" takes both sides' castling rights from the game and its stored
// start; the next "new" is normal chess again.
int CommandVariant(SearchBlock* block) {
  printf("command=[%s]\n", input_line);
  if (arg_count >= 2 && !strcmp(arg_words[1], "nocastle")) {
    ForgetPredictedLine();
    TakeCastlingRights(block);
  }
  return 1;
}

// ---- side to move ----

int CommandWhite(SearchBlock* block) {
  if (!wtm && !SidePassAllowed(block)) return 1;
  ForgetPredictedLine();
  if (!wtm) RecordPass();
  force_mode = 0;
  return 1;
}

int CommandBlack(SearchBlock* block) {
  if (wtm && !SidePassAllowed(block)) return 1;
  ForgetPredictedLine();
  if (wtm) RecordPass();
  force_mode = 0;
  return 1;
}

int CommandPlayother(SearchBlock*) {
  force_mode = 0;
  return 1;
}

// ---- taking moves back ----

// Takes half_moves half-moves back by a "reset" to the slot reached; nothing when no half-move was
// played since the start of the game.
void TakeBack(SearchBlock* block, int half_moves) {
  const int played = 2 * move_number - 1 - wtm;
  if (played <= RecordFirstSlot()) return;
  ResetGameToSlots(block, SlotsBack(played, half_moves));
}

int CommandUndo(SearchBlock* block) {
  TakeBack(block, 1);
  return 1;
}

int CommandRemove(SearchBlock* block) {
  TakeBack(block, 2);
  return 1;
}

// ---- ping, hints, book information ----

int CommandPing(SearchBlock*) {
  if (pondering) {
    LogPrint(4095, "pong %s\n", arg_words[1]);
    return 1;
  }
  // The answer echoes the word as sent: a number beyond int is not cut to another one.
  ping_value = WordNumber(arg_words[1]);
  snprintf(ping_word, sizeof(ping_word), "%s", arg_words[1]);
  return 1;
}

int CommandHint(SearchBlock*) {
  if (hint_text[0]) {
    printf("Hint: %s\n", hint_text);
    fflush(stdout);
  }
  return 1;
}

int CommandBk(SearchBlock*) {
  printf("\t%s\n\n", book_hint_text);
  fflush(stdout);
  return xboard_mode;
}

// ---- results, resignation, draws ----

int CommandResult(SearchBlock* block) {
  // "1/2-1/2" is one word here: the first split cut it at the slashes.
  char words[kArgWordCount][kArgWordSize];
  const int count = TokenizeLine(input_line, words, " \t;");
  if (count < 2) return 1;
  const char* result = words[1];
  if (!strcmp(result, "1-0")) {
    snprintf(game_result, sizeof(game_result), "1-0");
    if (engine_side == 0) LearnBook(block, wtm, 300, 0, 1, 2);
  } else if (!strcmp(result, "0-1")) {
    snprintf(game_result, sizeof(game_result), "0-1");
    if (engine_side == 1) LearnBook(block, wtm, -300, 0, 1, 2);
  } else if (!strcmp(result, "1/2-1/2")) {
    snprintf(game_result, sizeof(game_result), "1/2-1/2");
  }
  return 1;
}

int CommandResign(SearchBlock*) {
  if (arg_count < 2) {
    // The opponent resigns.
    LogPrint(4095, engine_side ? "result 1-0\n" : "result 0-1\n");
    snprintf(game_result, sizeof(game_result), "%s", engine_side ? "1-0" : "0-1");
    return 1;
  }
  resign_pawns = int8_t(WordNumber(arg_words[1]) & 0xff);
  if (resign_pawns)
    LogPrint(128, "threshold set to %d pawns.\n", resign_pawns);
  else
    LogPrint(128, "disabled resignations.\n");
  return 1;
}

int CommandDraw(SearchBlock*) {
  if (arg_count < 2) {
    draw_offer_pending = 1;  // decided after the engine's next search
    return 1;
  }
  const char* word = arg_words[1];
  if (!strcmp(word, "accept")) {
    accept_draws = 1;
    LogPrint(128, "accept draw offers\n");
  } else if (!strcmp(word, "decline")) {
    accept_draws = 0;
    LogPrint(128, "decline draw offers\n");
  } else if (!strcmp(word, "offer")) {
    offer_draws = 1;
    LogPrint(128, "offer draws\n");
  } else if (!strcmp(word, "nooffer")) {
    offer_draws = 0;
    LogPrint(128, "do not offer draws\n");
  } else {
    LogPrint(128, "usage: draw accept|decline|offer|nooffer\n");
  }
  return 1;
}

// ---- thinking output and pondering ----

int CommandPost(SearchBlock*) {
  post_mode = 1;
  return 1;
}

int CommandNopost(SearchBlock*) {
  post_mode = 0;
  return 1;
}

int CommandEasy(SearchBlock*) {
  ponder_enabled = 0;
  LogPrint(128, "pondering disabled.\n");
  return 1;
}

int CommandHard(SearchBlock*) {
  ponder_enabled = 1;
  LogPrint(128, "pondering enabled.\n");
  return 1;
}

int CommandPonder(SearchBlock* block) {
  if (arg_count < 2) {
    printf("usage:  ponder off|on|<move>\n");
    return 1;
  }
  if (!strcmp(arg_words[1], "on")) {
    ponder_enabled = 1;
    LogPrint(128, "pondering enabled.\n");
  } else if (!strcmp(arg_words[1], "off")) {
    ponder_enabled = 0;
    LogPrint(128, "pondering disabled.\n");
  } else {
    ponder_move = ParseSanMove(block, arg_words[1], 0, wtm, 0, 0);
    last_pv.pathl = 0;
    last_pv.pv_depth = 0;
  }
  return 1;
}

// ---- words handled during a search, and words accepted and ignored ----

int CommandMoveNow(SearchBlock*) {
  return 1;  // during a search the input handler makes the engine move at once
}

int CommandStatus(SearchBlock*) {
  if (!xboard_mode) return 0;
  printf("stat01: 0 0 0 0 0\n");
  fflush(stdout);
  return 1;
}

int CommandIgnored(SearchBlock*) {
  return 1;
}

int CommandEnd(SearchBlock* block) {
  // The helper stops and is waited for before book learning reads the main block and the files
  // close: a search may be running below this command.
  StopHelperThreads(1);
  int value = engine_side == 1 ? previous_value : -previous_value;  // from White's side
  if (moves_out_of_book) LearnBook(block, wtm, value, 0, 0, 1);
  EndProgram(0);
}
