// Resign and draw decisions after the engine's moves, and the answer to the opponent's draw offer.
#include <cstdio>

#include "driver.h"

namespace {

// While the opponent is short of time and the increment is small, nothing is counted: the
// opponent may still lose on time.
int ClockAllowsDecisions() {
  return increment > 200 || opponent_time_left >= 3000;
}

}  // namespace

// The checks run in rising priority, since a later one overwrites action: a material draw, then
// resignation, then a run of drawish scores. While the clock check fails, both counters keep their
// values instead of being reset.
void ConsiderResignAndDrawOffer(SearchBlock* block, int value) {
  enum { kNone, kResign, kOfferDraw } action = kNone;
  if (MaterialDraw(block, value) == 1) action = kOfferDraw;

  if (ClockAllowsDecisions() && resign_pawns) {
    // With resign_pawns at 9, a score of -901 counts as losing and -900 does not. At or below
    // -kMateThreshold, only scores under -32753 count.
    const int losing =
        value < -32753 || (value > -kMateThreshold && value < -100 * int(resign_pawns));
    if (losing) {
      if (losing_score_count < 127) losing_score_count++;
      if (losing_score_count >= resign_count) action = kResign;
    } else {
      losing_score_count = 0;
    }
  }

  if (ClockAllowsDecisions()) {
    const int magnitude = value < 0 ? -value : value;
    // Only magnitudes are compared, so a draw score of -20 makes 19 to 21 and -19 to -21 drawish.
    const int draw = draw_score[wtm] < 0 ? -draw_score[wtm] : draw_score[wtm];
    const int near_draw = magnitude - draw < 2 && draw - magnitude < 2;
    if (near_draw && moves_out_of_book > 3) {
      if (drawish_score_count < 127) drawish_score_count++;
      if (drawish_score_count >= draw_count) {
        // Starting from zero again spaces the offers: the next one needs another draw_count
        // drawish scores.
        drawish_score_count = 0;
        action = kOfferDraw;
      }
    } else {
      drawish_score_count = 0;
    }
  }

  if (action == kResign) {
    // The learned value is in White's view: -300 when White resigns, 300 when Black does.
    LearnBook(block, engine_side, engine_side ? -300 : 300, 0, 1, 2);
    if (xboard_mode) LogPrint(4095, "tellics resign\n");
    LogPrint(4095, engine_side ? "0-1 {White resigns}\n" : "1-0 {Black resigns}\n");
    snprintf(game_result, sizeof(game_result), "%s", engine_side ? "0-1" : "1-0");
  } else if (action == kOfferDraw && offer_draws) {
    if (xboard_mode)
      LogPrint(4095, "offer draw\n");
    else if (ics_mode)
      LogPrint(4095, "\n*draw\n");
    else
      LogPrint(128, "\nI offer a draw.\n\n");
  }
}

void AnswerDrawOffer(int value) {
  draw_offer_pending = 0;
  // Before move 40, or with accept_draws off, a score must be -300 or lower to take the draw.
  const int threshold = (move_number < 40 || !accept_draws) ? -300 : draw_score_setting;
  if (value <= threshold && (increment || opponent_time_left >= 1000)) {
    if (xboard_mode)
      LogPrint(4095, "tellics draw\n");
    else
      LogPrint(128, "Draw accepted.\n");
    LogPrint(4095, "1/2-1/2 {Draw agreed}\n");
    snprintf(game_result, sizeof(game_result), "1/2-1/2");
    return;
  }
  if (xboard_mode) {
    LogPrint(4095, "tellics decline\n");
    LogPrint(128, "Decline\n");
  } else {
    LogPrint(4095, "Draw declined.\n");
  }
}
