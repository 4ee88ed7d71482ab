// Clocks and time allocation: how long the engine thinks, and the time test of the search.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "driver.h"
#include "platform.h"
#include "search.h"

// Budgets the time for a move and tells the running search when to stop, counting in hundredths of
// a second. AllocateMoveTime turns the clocks and the time control into time_target, the time
// aimed at, and time_ceiling, the limit. TimeIsUp compares the time since search_start_time with
// both, so the allocation has to come before the search it governs. Between the two marks, the
// root score and the state of the root moves decide.
int clock_kind = 1;
int operator_time = 0;
int time_surplus = 0;
int fixed_move_time = 0;
int time_ceiling = 100;
int progress_refresh_time = 1500;

int64_t ReadTimer(int kind) {
  // Both branches yield hundredths of a second: one second is 1000 ms / 10 or 10,000,000 units /
  // 100000, 100 either way.
  if (kind) return WallClockMilliseconds() / 10;
  return ThreadUserTime100ns() / 100000;
}

namespace {

// A clock command may leave a count at 0 ("settc 0", "level 0 0 0"): never divide by it.
int AtLeastOne(int64_t n) {
  return n < 1 ? 1 : int(n);
}

struct BehindRow {
  int ratio_x10;  // the opponent's clock over the engine's, in tenths
  int divisor;
};
// Rows run from the largest ratio down because the first match wins: 50000 against 6000 passes 80
// tenths but not 160, so the target is divided by 24.
constexpr BehindRow kBehindOnTime[6] = {{320, 96}, {160, 48}, {80, 24}, {40, 12}, {20, 6}, {15, 3}};

}  // namespace

void AllocateMoveTime(int type) {
  const int64_t reserve = int64_t(operator_time) * moves_to_control;
  const int64_t left = engine_time_left;
  const int64_t avail = left - reserve;
  const int64_t inc = increment;
  int64_t target;
  int64_t surplus = 0;

  if (sudden_death == 1) {
    if (inc) {
      target = avail / 35 + inc;
      if (left < 3000) target = inc;
      // Must follow the test for 3000, which also holds here and would overwrite the halved
      // increment.
      if (left < 1500) target = inc / 2;
    } else {
      target = left / 40;
    }
  } else {
    int64_t per_move;
    if (move_number <= moves_per_control)
      per_move = (control_time - reserve) / AtLeastOne(moves_per_control);
    else
      per_move = (secondary_time - reserve) / AtLeastOne(secondary_moves);
    const int64_t to_go = AtLeastOne(moves_to_control);
    // With 1500 per move, 20 moves to go and 36000 available, the surplus is 6000 and the average
    // 1800; the target is 1800 if the surplus reaches time_surplus, else 1500.
    surplus = std::max<int64_t>(avail - moves_to_control * per_move, 0);
    const int64_t average = (avail + moves_to_control * inc) / to_go;
    if (surplus >= time_surplus)
      target = std::min(average, 2 * per_move);
    else
      target = std::min(per_move, average);
  }
  // With an increment the first moves out of book may take a little more.
  if (inc > 200 && moves_out_of_book < 2) target = target * 6 / 5;
  // The reserve can exceed the time left, which makes the target negative.
  if (target <= 0) target = 5;
  // Computed before the two adjustments below, so usage_level and ponder_enabled change the target
  // but not the ceiling.
  time_ceiling = int(std::min({7 * target, surplus / 2 + avail / 4 + target, left / 2}));
  if (usage_level) target = target * (100 + usage_level) / 100;
  if (!ponder_enabled) target = target * 3 / 4;

  time_target = int(target);
  if (!tournament_mode && !computer_opponent) {
    for (const BehindRow& row : kBehindOnTime) {
      if (int64_t(opponent_time_left) * 10 > int64_t(engine_time_left) * row.ratio_x10) {
        time_target = int(target / row.divisor);
        LogPrint(128, "malvox is behind %4.1f on time, reducing by 1/%d.\n", row.ratio_x10 / 10.0,
                 row.divisor);
        break;
      }
    }
    if (!increment && engine_time_left < opponent_time_left && engine_time_left < 3000) {
      if (engine_time_left < 1000)
        time_target = 1;
      else if (engine_time_left < 2000)
        time_target /= 4;
      else
        time_target /= 2;
    }
  }
  if (fixed_move_time) time_target = time_ceiling = fixed_move_time;
  // Comes after the fixed time so that it shortens that too: 500 becomes a target of 50 and a
  // ceiling of 150.
  if (type == 2 || book_move_search) {
    time_target /= 10;
    time_ceiling = 3 * time_target;
  }
  if (!sudden_death && !fixed_move_time)
    time_target =
        std::min<int64_t>(time_target, int64_t(3) * control_time / AtLeastOne(moves_per_control));
  if (type != 2) {
    if (!sudden_death)
      LogPrint(128, "              time surplus %s  ", FormatTime(unsigned(surplus)));
    else
      LogPrint(128, "              ");
    LogPrint(128, "time limit %s", FormatTimeShort(unsigned(std::max(time_target, 0))));
    LogPrint(128, " (%s)", FormatTimeShort(unsigned(std::max(time_ceiling, 0))));
    if (usage_level) LogPrint(128, "/(%d)", usage_level);
    if (easy_move) LogPrint(128, " [easy move]");
    LogPrint(128, "\n");
  }
  // The divisions above can reach 0. Clearing usage_level also keeps it from scaling later
  // allocations.
  if (time_target <= 1) {
    time_target = 1;
    usage_level = 0;
  }
}

namespace {

// What the time test reads of the root, taken at once under the root lock (the other thread may
// be recording a new best move at a root split).
struct RootSnapshot {
  int taken;
  int first_failed_low;
  int score;
  int easy;
};

RootSnapshot ReadRootSnapshot() {
  RootSnapshot root{};
  // One lock hold covers all the fields, so they describe the same moment.
  AcquireLock(lock_root);
  for (int i = 0; i < root_move_count; i++)
    if (root_move_list[i].root_status & 0x80) root.taken++;
  root.first_failed_low = root_move_count ? root_move_list[0].root_status & 0x01 : 0;
  root.score = root_score;
  root.easy = easy_move;
  ReleaseLock(lock_root);
  return root;
}

void PrintProgressLine(SearchBlock* block, int elapsed) {
  // The lock keeps the pieces of the line together; the closing \r lets the next output overwrite
  // it.
  AcquireLock(lock_io);
  printf("               %2i   %s%7s%c  ", iteration, FormatTime(unsigned(elapsed)),
         block->progress_text, pondering ? '?' : '*');
  if (display_options & kDisplayMoveNum) {
    printf("%d. ", move_number);
    if (root_to_move != kWhite) printf("... ");
  }
  printf("%s      \r", block->root_move_san);
  fflush(stdout);
  ReleaseLock(lock_io);
}

}  // namespace

// Runs on the main thread only (its clock is the one the search started with).
int TimeIsUp(SearchBlock* block, int at_root) {
  if (search_node_limit && block->node_count > search_node_limit) return 1;
  if (root_move_count == 1 && iteration > 4 && !book_move_search && !annotate_mode && !pondering)
    return 1;
  const RootSnapshot root = ReadRootSnapshot();
  if (root.taken == 1) at_root = 1;
  if (iteration <= 2) return 0;
  const int64_t elapsed = ReadTimer(clock_kind) - search_start_time;
  if (block->node_count > uint64_t(noise_level) && (display_options & kDisplayMoves) &&
      elapsed > progress_refresh_time) {
    PrintProgressLine(block, int(elapsed));
    // Moves on to the next multiple of 1500: at 3200 the next line is due after 4500.
    progress_refresh_time = int(elapsed / 1500 * 1500 + 1500);
  }
  if (pondering || analyze_mode) return 0;
  if (elapsed > time_ceiling) return 1;
  // An easy move needs only a third of the target: 100 of 300.
  if (root.easy && !fixed_move_time && time_target > 100 && elapsed >= time_target / 3) return 1;
  if (elapsed < time_target) return 0;
  if (fixed_move_time) return 1;
  const int first_failed_low = root.first_failed_low;
  if (root.score == root_window_low && !first_failed_low && root.taken == 1) return 1;
  const int s = root.score;
  const int q = previous_root_score;
  // The score has held up, so the search stops at the root, or anywhere once past twice the
  // target.
  if ((s >= q - 24 && !first_failed_low) || (s > 350 && s >= q - 50))
    return elapsed > 2 * int64_t(time_target) ? 1 : at_root;
  // The score has dropped: allow more time, keeping five seconds on the clock.
  if (2 * elapsed < 5 * int64_t(time_target) && elapsed + 500 < engine_time_left) return 0;
  if ((s >= q - 67 && !first_failed_low) || s > 550) return at_root;
  // After a serious drop the search may run to seven times the target, unless time_ceiling has
  // ended it earlier.
  return (elapsed >= 7 * int64_t(time_target) || elapsed + 500 >= engine_time_left) ? 1 : 0;
}
