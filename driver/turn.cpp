// The game turn: the opponent's move is recorded, made and charged; then the engine thinks (or
// takes the answer its ponder search found), announces, records and makes its move.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "search.h"

namespace {

int GameSlot(int number, int white) {
  return 2 * number - 2 + (white ? 0 : 1);
}

int SameMove(MoveWord a, MoveWord b) {
  return (a & 0x1fffff) == (b & 0x1fffff);
}

// The draw announcements after a move of side wtm; a draw by rule makes the draw score the
// turn's value and the game's result.
int AnnounceDrawsByRule(SearchBlock* block, int value) {
  const int rule = GameDrawByRule(block);
  if (rule == 1) {
    LogPrint(128, "%sgame is a draw by repetition.%s\n", ConsoleHighlightOn(),
             ConsoleHighlightOff());
    value = draw_score[wtm];
    if (xboard_mode) LogPrint(4095, "1/2-1/2 {Drawn by 3-fold repetition}\n");
    snprintf(game_result, sizeof(game_result), "1/2-1/2");
  }
  if (rule == 2) {
    LogPrint(128, "%sgame is a draw by the 50 move rule.%s\n", ConsoleHighlightOn(),
             ConsoleHighlightOff());
    value = draw_score[wtm];
    if (xboard_mode) LogPrint(4095, "1/2-1/2 {Drawn by 50-move rule}\n");
    snprintf(game_result, sizeof(game_result), "1/2-1/2");
  }
  if (MaterialDraw(block, previous_value) == 2) {
    LogPrint(128, "%sgame is a draw due to insufficient material.%s\n", ConsoleHighlightOn(),
             ConsoleHighlightOff());
    // A driving program takes the result line as a claim: it is sent only when no mate is
    // possible at all (two knights, or a minor piece each, can still mate).
    if (NoMatePossible(block)) {
      if (xboard_mode) LogPrint(4095, "1/2-1/2 {Insufficient material}\n");
      snprintf(game_result, sizeof(game_result), "1/2-1/2");
    }
  }
  return value;
}

int MakeOpponentMove(SearchBlock* block, MoveWord move, int value) {
  WriteGameSlot(GameSlot(move_number, wtm), FormatSanMove(block, move, 0, wtm));
  ApplyGameMove(block, move, wtm);
  last_opponent_move = move;
  game_in_progress = 1;
  value = AnnounceDrawsByRule(block, value);
  wtm = !wtm;
  if (wtm) move_number++;
  opponent_time_used = int(input_time - turn_start_time);
  if (!force_mode)
    LogPrint(1, "              time used: %s\n",
             FormatTime(unsigned(std::max(0, opponent_time_used))));
  UpdateClocksAfterMove(opponent_time_used, 1);
  return value;
}

// A search stopped before its first iteration ended leaves no variation, though the position has
// moves: the best-ordered root move is played rather than a stalemate claimed.
void FallBackToRootMove(SearchBlock* block) {
  if (last_pv.pathl || root_move_count <= 0) return;
  const MoveWord move = root_move_list[0].root_move;
  if (!IsMoveLegal(block, 0, wtm, move)) return;
  last_pv.pv_moves[1] = move;
  last_pv.pathl = 1;
  last_pv.pv_depth = 0;
}

// The side to move has no move: checkmate or stalemate. The board and the record stay as they
// are, and so does the side to move.
void AnnounceNoMove(int value) {
  game_over = 1;
  if (value == -32767) {
    LogPrint(4095, engine_side ? "0-1 {Black mates}\n" : "1-0 {White mates}\n");
    snprintf(game_result, sizeof(game_result), "%s", engine_side ? "0-1" : "1-0");
    return;
  }
  snprintf(game_result, sizeof(game_result), "1/2-1/2");
  if (xboard_mode) {
    LogPrint(4095, "1/2-1/2 {stalemate}\n");
    return;
  }
  printf("%s", ConsoleHighlightOn());
  LogPrint(128, "stalemate\n");
  printf("%s", ConsoleHighlightOff());
}

void AnnounceMateDistance(SearchBlock* block, int value) {
  if (value > kMateThreshold && value < 32766) {
    const int n = (32768 - value) / 2;
    LogPrint(128, "\nmate in %d moves.\n\n", n);
    SendKibitzReport(1, wtm, 0, 0, n, block->node_count, 0, 0, kibitz_text);
  } else if (-value > kMateThreshold && -value < 32767) {
    const int n = (32768 + value) / 2;
    LogPrint(128, "\nmated in %d moves.\n\n", n);
    SendKibitzReport(1, wtm, 0, 0, -n, block->node_count, 0, 0, kibitz_text);
  }
}

void PrintEngineMove(MoveWord move, const char* san) {
  const char* side = wtm ? "White" : "Black";
  if (xboard_mode || (ics_mode && !wtm)) {
    if (log_file) {
      fprintf(log_file, "%s(%d): %s\n", side, move_number, san);
      fflush(log_file);
    }
    printf("move %s\n", san);
    fflush(stdout);
    return;
  }
  if (ics_mode) {
    LogPrint(128, "*%s\n", san);
    return;
  }
  LogPrint(128, "\n");
  printf("%s", ConsoleHighlightOn());
  if (alarm_char) printf("%c", alarm_char);
  LogPrint(128, "%s(%d): %s ", side, move_number, san);
  printf("%s", ConsoleHighlightOff());
  LogPrint(128, "\n");
  if (auto232) RelayMoveToAuto232(move, wtm);
}

// 1 when the move leaves the other side checkmated, so that a result line claims only a mate.
int MoveMates(SearchBlock* block, MoveWord move, int side) {
  block->ply_states[kScratchPly - 1] = block->ply_states[0];
  ApplyMove(block, kScratchPly - 1, move, side);
  const int king = side ? block->pos.black_king : block->pos.white_king;
  int mated = IsSquareAttacked(block, king, side);
  if (mated) {
    MoveWord list[kMaxPseudoMoves];
    MoveWord* end = GenerateCaptureMoves(block, kScratchPly, !side, list);
    end = GenerateQuietMoves(block, kScratchPly, !side, end);
    for (MoveWord* m = list; m < end && mated; m++) {
      ApplyMove(block, kScratchPly, *m, !side);
      const int own = side ? block->pos.black_king : block->pos.white_king;
      if (!IsSquareAttacked(block, own, side)) mated = 0;
      UndoMove(block, kScratchPly, *m, !side);
    }
  }
  UndoMove(block, kScratchPly - 1, move, side);
  return mated;
}

// The opponent's reply in the variation becomes the move to ponder on when it is legal.
void TakePredictedReply(SearchBlock* block) {
  const MoveWord reply = last_pv.pathl >= 2 ? last_pv.pv_moves[2] : 0;
  if (!reply || !IsMoveLegal(block, 0, !wtm, reply)) {
    last_pv.pathl = 0;
    last_pv.pv_depth = 0;
    ponder_move = 0;
    return;
  }
  ponder_move = reply;
  for (int i = 1; i + 2 <= last_pv.pathl && i + 2 < kMaxPly; i++)
    last_pv.pv_moves[i] = last_pv.pv_moves[i + 2];
  const int pathl = last_pv.pathl - 2;
  last_pv.pathl = uint8_t(pathl);
  const int depth = last_pv.pv_depth < 2 ? pathl : last_pv.pv_depth - 2;
  last_pv.pv_depth = uint8_t(pathl == 0 ? 0 : (depth < pathl ? depth : pathl));
}

// Bookkeeping after the engine's move, or after it found it had none (moved 0: the turn stays).
void EndTurn(SearchBlock* block, int value, MoveWord engine_move, int moved) {
  if (moved) wtm = !wtm;
  if (book_move) {
    moves_out_of_book = 0;
    predicted++;
    if (ponder_move)
      snprintf(book_hint_text, sizeof(book_hint_text), "%s",
               FormatSanMove(block, ponder_move, 0, wtm));
  } else {
    moves_out_of_book++;
  }
  if (moved && wtm) move_number++;
  VerifyPosition(block, 0, engine_move, "Main(2)");
  if (kibitz_mode) {
    if (best_move_iteration)
      SendKibitzReport(2, engine_side, best_move_iteration,
                       int(search_time_now - search_start_time), value, block->node_count,
                       cpu_percent, int(block->egtb_hit_count), kibitz_text);
    else if (book_move)
      SendKibitzReport(4, engine_side, 0, 0, 0, 0, 0, 0, kibitz_text);
  }
  // After mate or stalemate there is nothing left to resign or to offer.
  if (moved) ConsiderResignAndDrawOffer(block, value);
  if (moves_out_of_book) LearnBook(block, wtm, last_value, last_pv.pv_depth + 2, 0, 0);
  if (value < -32757) LearnBook(block, wtm, engine_side ? -300 : 300, 0, 1, 2);
  for (int32_t& counter : history_white) counter >>= 8;
  for (int32_t& counter : history_black) counter >>= 8;
  if (tournament_mode == 1) {
    snprintf(input_line, kInputLineSize, "clock");
    InterpretCommand(block);
    LogPrint(128, "if clocks are wrong, use 'clock' command to adjust them\n");
  }
}

// Runs the line that ended the engine's search; 1 when the engine must search again.
int CarryOutStoppingCommand(SearchBlock* block) {
  search_stopped_by_command = 0;
  thinking = 0;
  snprintf(input_line, kInputLineSize, "%s", stopping_command);
  const int result = InterpretCommand(block);
  if (result == 3 || force_mode || new_game_pending) return 0;
  // Anything else (the console form of "force" replaced the opponent's move): think again.
  VerifyPosition(block, 0, 0, "Main(1)");
  engine_side = wtm;
  thinking = 1;
  return 1;
}

}  // namespace

void RelayMoveToAuto232(MoveWord move, int white) {
  if (!auto232_stream) return;
  DelayMilliseconds(auto232_delay);
  const char* text = FormatCoordinateMove(move);
  const size_t length = strlen(text);
  if (length < 4) return;
  fprintf(auto232_stream, white ? " %c%c-%c%c" : "\t %c%c-%c%c", text[0], text[1], text[2],
          text[3]);
  if (length > 4 && text[4] != ' ') fprintf(auto232_stream, "/%c", text[4]);
  fprintf(auto232_stream, "\n");
  fflush(auto232_stream);
}

void PlayGameTurn(SearchBlock* block, MoveWord move, int ponder_result, int value) {
  if (move) value = MakeOpponentMove(block, move, value);
  VerifyPosition(block, 0, move, "Main(1)");
  if (force_mode) {
    // The predicted line belonged to the position before this move.
    ponder_move = 0;
    last_pv.pathl = 0;
    last_pv.pv_depth = 0;
    return;
  }
  engine_side = wtm;
  // The engine may take a side without "go": the opponent moved first in a set-up, or the engine
  // was told to play the other side.
  PutOwnNameOnSide(wtm);

  // The predicted move after the ponder search had ended: that search's answer stands, and only
  // the time since the opponent's move is the engine's.
  int answer_ready = ponder_result == 1;
  if (ponder_result == 2 && move && SameMove(move, ponder_move)) {
    answer_ready = 1;
    if (!book_move) predicted++;
    move_start_time = move_end_time = ReadTimer(clock_kind);
  }
  ponder_move = 0;
  thinking = 1;
  for (;;) {
    if (!answer_ready) {
      search_stopped_by_command = 0;
      snprintf(kibitz_text, sizeof(kibitz_text), "n/a");
      last_pv.pathl = 0;
      last_pv.pv_depth = 0;
      saved_position = block->pos;
      value = IterativeSearch(wtm, 1, 0);
    }
    // "new", "force" and the like ended the search: its move is not played.
    if (!search_stopped_by_command) break;
    if (!CarryOutStoppingCommand(block)) return;
    answer_ready = 0;
  }
  const int hit_after_search = ponder_result == 2 && answer_ready;
  if (draw_offer_pending) AnswerDrawOffer(value);
  last_pv = block->pv_stack[0];
  last_value = value;
  if (std::abs(value) > kMateThreshold) last_mate_score = value;
  thinking = 0;

  FallBackToRootMove(block);
  if (last_pv.pathl == 0) {
    AnnounceNoMove(value);
    EndTurn(block, value, 0, 0);
    return;
  }
  const MoveWord engine_move = last_pv.pv_moves[1];
  AnnounceMateDistance(block, value);
  char san[32];
  snprintf(san, sizeof(san), "%s", FormatSanMove(block, engine_move, 0, wtm));
  PrintEngineMove(engine_move, san);
  if (value == 32766 && MoveMates(block, engine_move, wtm)) {
    LogPrint(4095, wtm ? "1-0 {White mates}\n" : "0-1 {Black mates}\n");
    snprintf(game_result, sizeof(game_result), "%s", wtm ? "1-0" : "0-1");
  }

  move_time_used =
      int(hit_after_search ? ReadTimer(1) - input_time : move_end_time - move_start_time);
  if (move_time_used < 0) move_time_used = 0;
  LogPrint(1, "              time used: %s\n", FormatTime(unsigned(move_time_used)));
  UpdateClocksAfterMove(move_time_used, 0);

  WriteGameSlot(GameSlot(move_number, wtm), san);
  RecordLearnedPosition(block, wtm, previous_value, value);
  previous_value = value;
  ApplyGameMove(block, engine_move, wtm);
  game_in_progress = 1;
  value = AnnounceDrawsByRule(block, value);
  if (log_file && time_target > 300) PrintBoardDiagram(log_file, block->pos);
  TakePredictedReply(block);
  EndTurn(block, value, engine_move, 1);
}
