// Thinking on the opponent's time, and the lines that arrive while any search runs.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <unistd.h>

#include "driver.h"
#include "platform.h"
#include "search.h"

int search_stopped_by_command = 0;
char stopping_command[kInputLineSize] = "";

// 1 while a ponder search runs on a move of Black: move_number then counts that move already,
// though the game has not reached it. It stays so after a predicted move, until the search ends.
static int ponder_move_counted = 0;

namespace {

void ReportIllegalPonderMove(int source, MoveWord move, int with_move) {
  LogPrint(4095, "ERROR.  ponder_move is illegal (%d).\n", source);
  LogPrint(4095, "ERROR.  PV pathl=%d\n", last_pv.pathl);
  if (with_move) LogPrint(4095, "ERROR.  move=%d  %x\n", int(move), unsigned(move));
}

void ClearKillerMoves(SearchBlock* block) {
  for (auto& pair : block->killer_moves) pair[0] = pair[1] = 0;
}

// The opponent's legal replies in the game position: while pondering, the board holds the
// position after the ponder move, so a typed move is matched against this list instead.
static_assert(kPonderReplyRoom >= kMaxPseudoMoves, "every reply has its place");

void SavePonderReplies(SearchBlock* block, int side) {
  MoveWord list[kMaxPseudoMoves];
  MoveWord* end = GenerateCaptureMoves(block, 0, side, list);
  end = GenerateQuietMoves(block, 0, side, end);
  int count = 0;
  for (MoveWord* m = list; m < end && count < int(std::size(ponder_replies)); m++) {
    ApplyMove(block, 0, *m, side);
    const int king = side ? block->pos.white_king : block->pos.black_king;
    const int legal = !IsSquareAttacked(block, king, !side);
    UndoMove(block, 0, *m, side);
    ponder_replies[count++] = legal ? *m : 0;
  }
  ponder_reply_count = count;
}

// Chooses the move to ponder on: the last variation's reply, the table's move, or a short search.
// 0 when there is none.
int ChoosePonderMove(SearchBlock* block, int side) {
  if (ponder_move && !IsMoveLegal(block, 0, side, ponder_move)) {
    ReportIllegalPonderMove(1, ponder_move, 1);
    ponder_move = 0;
  }
  if (!ponder_move) {
    int alpha = -999999, beta = 999999, threat = 0;
    ProbeHashEntry(block, 0, 0, side, &alpha, &beta, &threat);
    if (block->table_move[0]) {
      ponder_move = block->table_move[0];
      if (!IsMoveLegal(block, 0, side, ponder_move)) {
        ReportIllegalPonderMove(2, ponder_move, 1);
        ponder_move = 0;
      }
    }
  }
  if (ponder_move) return 1;

  AllocateMoveTime(2);
  if (time_target < 20) return 0;
  block->ply_states[1] = block->ply_states[0];
  puzzling = 1;
  LogPrint(128, "              puzzling over a move to ponder.\n");
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
  ClearKillerMoves(block);
  IterativeSearch(side, 2, 0);
  ClearKillerMoves(block);
  puzzling = 0;
  const PvRecord& pv = block->pv_stack[0];
  if (pv.pathl) {
    ponder_move = pv.pv_moves[1];
    // The rest of the line starts with the engine's answer to the ponder move.
    for (int i = 1; i < pv.pathl; i++) last_pv.pv_moves[i] = pv.pv_moves[i + 1];
    last_pv.pathl = uint8_t(pv.pathl - 1);
    last_pv.pv_depth = 0;
  }
  if (!ponder_move) return 0;
  if (!IsMoveLegal(block, 0, side, ponder_move)) {
    ReportIllegalPonderMove(3, ponder_move, 0);
    ponder_move = 0;
    return 0;
  }
  return 1;
}

// 1 when the two moves agree in every field (from, to, piece, capture, promotion).
int SameMove(MoveWord a, MoveWord b) {
  return (a & 0x1fffff) == (b & 0x1fffff);
}

// A line that is no command, typed while pondering: the opponent's move. 1 when the search goes on.
int TakeOpponentMove(SearchBlock* block) {
  arg_count = TokenizeLine(input_line, arg_words, " \t;");
  const int side = !root_to_move;
  const MoveWord move = ParseSanMove(block, arg_words[0], 0, side, 1, 1);
  if (!move) {
    LogPrint(4095, "Illegal move: %s\n", arg_words[0]);
    return 1;
  }
  if (auto232) RelayMoveToAuto232(move, side);
  if (SameMove(move, ponder_move)) {
    predicted++;
    interrupt_state = 1;
    pondering = 0;
    thinking = 1;
    input_time = ReadTimer(1);
    move_start_time = ReadTimer(clock_kind);
    LogPrint(128, "predicted move made.\n");
    return 1;
  }
  interrupt_state = 2;
  stop_search = 1;
  return 0;
}

// "mn" during a search; the game record has no slots past kMaxMoveNumber.
void SetMoveNumber(int number) {
  if (number < 1 || number > kMaxMoveNumber) {
    LogPrint(4095, "ERROR.  move number must be between 1 and %d.\n", kMaxMoveNumber);
    return;
  }
  SetGameMoveNumber(search_blocks[0], number);
}

void PrintSearchStatus(SearchBlock* block, int ply) {
  search_time_now = ReadTimer(clock_kind);
  const int elapsed = int(search_time_now - search_start_time);
  // A helper merges its copies' counts into the main block under lock_smp, and marks root moves
  // under lock_root.
  AcquireLock(lock_smp);
  const uint64_t nodes = block->node_count;
  ReleaseLock(lock_smp);
  if (xboard_mode) {
    int left = 0;
    AcquireLock(lock_root);
    for (int i = 0; i < root_move_count; i++)
      if (!(root_move_list[i].root_status & 0x80)) left++;
    ReleaseLock(lock_root);
    printf("stat01: %d %" PRIu64 " %d %d %d\n", elapsed, nodes, iteration, left, root_move_count);
    fflush(stdout);
    return;
  }
  printf("time:%s ", FormatTime(unsigned(elapsed < 0 ? 0 : elapsed)));
  printf("nodes:%" PRIu64 "\n", nodes);
  PrintSearchProgress(block, 1, 0, ply);
}

// Runs a line through the interpreter; 1 when the search goes on, 0 when it must stop.
int RunCommandDuringSearch(SearchBlock* block) {
  const int own_search = thinking && !pondering && !analyze_mode;
  const int saved_number = move_number;
  // Commands that print the move number count the game's, not the ponder move's.
  move_number -= ponder_move_counted;
  const int result = InterpretCommand(block);
  move_number = saved_number;
  switch (result) {
    case 1:
      return 1;
    case 2:
    case 3:
      if (own_search && result == 2) {
        LogPrint(128, "command not legal now.\n");
        return 1;
      }
      if (own_search) {
        // The line is carried out once the search has ended, and the search's move is not played.
        snprintf(stopping_command, sizeof(stopping_command), "%s", input_line);
        search_stopped_by_command = 1;
        if (interrupt_state != 1) interrupt_state = 2;
      } else {
        interrupt_state = 2;
      }
      stop_search = 1;
      return 0;
    default:
      break;
  }
  if (analyze_mode) {
    interrupt_state = 2;
    stop_search = 1;
    return 0;
  }
  if (result == -1) return 1;
  if (!pondering) {
    LogPrint(4095, "unrecognized/illegal command: %s\n", arg_words[0]);
    return 1;
  }
  return TakeOpponentMove(block);
}

}  // namespace

int ThinkOnOpponentTime(int side) {
  SearchBlock* block = search_blocks[0];
  if (!ponder_enabled || force_mode || game_over || IsInputPending()) return 0;
  // Input that the search cannot poll (a file or pipe at the console, batch mode) would never
  // reach a ponder search, which runs until it is interrupted.
  if (batch_mode || (!xboard_mode && !ics_mode && !IsTerminal(STDIN_FILENO))) return 0;
  snprintf(hint_text, sizeof(hint_text), "none");
  if (!ChoosePonderMove(block, side)) return 0;

  char san[32];
  snprintf(san, sizeof(san), "%s", FormatSanMove(block, ponder_move, 0, side));
  LogPrint(128, "%s(%d): %s [pondering]\n", side ? "White" : "Black", move_number, san);
  snprintf(hint_text, sizeof(hint_text), "%s", san);
  if (post_mode) {
    printf("Hint: %s\n", hint_text);
    fflush(stdout);
  }
  SavePonderReplies(block, side);

  ApplyMove(block, 0, ponder_move, side);
  const MoveWord saved_opponent_move = last_opponent_move;
  const int saved_number = move_number;
  last_opponent_move = ponder_move;
  block->repetition_base++;
  block->repetition_keys[block->repetition_base] = block->pos.hash_key;
  if (GameDrawByRule(block) == 1) LogPrint(128, "game is a draw by repetition\n");
  if (kibitz_mode) snprintf(kibitz_text, sizeof(kibitz_text), "n/a");
  thinking = 0;
  pondering = 1;
  if (!side) move_number++;
  ponder_move_counted = !side;
  search_stopped_by_command = 0;
  ponder_value = IterativeSearch(!side, 1, 0);
  ponder_move_counted = 0;

  block->repetition_base--;
  move_number = saved_number;
  last_opponent_move = saved_opponent_move;
  pondering = 0;
  thinking = 0;
  UndoMove(block, 0, ponder_move, side);
  if (interrupt_state == 1) return 1;
  return interrupt_state == 2 ? 3 : 2;
}

void ProcessInputDuringSearch(int ply) {
  // The short search for a move to ponder on gives way at once; the line is read after it.
  if (puzzling) {
    stop_search = 1;
    return;
  }
  SearchBlock* block = search_blocks[0];
  while (ReadInputLine(0, input_line) > 0) {
    arg_count = TokenizeLine(input_line, arg_words, " \t;");
    if (arg_count == 0) {
      LogPrint(128, "ok.\n");
      break;
    }
    if (strcmp(arg_words[0], "."))
      LogPrint(128, "%s(%d): %s\n", wtm ? "White" : "Black", move_number - ponder_move_counted,
               input_line);
    if (!strcmp(arg_words[0], ".")) {
      PrintSearchStatus(block, ply);
      if (xboard_mode) break;
      continue;
    }
    if (!strcmp(arg_words[0], "mn")) {
      // While pondering the move number counts the ponder move: the loop sets it afterwards.
      if (pondering && !analyze_mode && arg_count == 2) {
        interrupt_state = 2;
        stop_search = 1;
        break;
      }
      if (arg_count == 2) SetMoveNumber(WordNumber(arg_words[1]));
      continue;
    }
    if (!strcmp(arg_words[0], "?")) {
      if (thinking && !pondering) {
        time_stop_count = 1;
        stop_search = 1;
      }
      continue;
    }
    if (AnalyzeExitRequested(input_line)) {
      // Left to the analyze loop, which ends the mode.
      interrupt_state = 2;
      stop_search = 1;
      break;
    }
    if (!RunCommandDuringSearch(block)) break;
  }
  // A search that only input can end must not outlive the input: the loop then sees its end.
  if ((pondering || analyze_mode) && StandardInputEnded() && !strchr(pending_input, '\n'))
    stop_search = 1;
  if (log_file) fflush(log_file);
}
