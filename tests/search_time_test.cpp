// Time allocation and the search's time test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver.h"
#include "search.h"

namespace {

// The rows fill this by position and no member has a default, so reordering the members silently
// shifts every row. Times are in centiseconds: 90 minutes is 540000.
struct Clocks {
  int moves_per_control, control_time, secondary_moves, secondary_time, moves_to_control;
  int engine, opponent, increment, sudden_death, move_number, out_of_book;
};

// Rows name just the settings they change. Designated initializers must follow the declaration
// order, so .usage has to come before .ponder. Pondering defaults to on because switching it off
// shortens the target.
struct Settings {
  int operator_time = 0, time_surplus = 0, usage = 0, ponder = 1, tournament = 0, computer = 0;
  int fixed = 0, book_search = 0;
};

// Overwrites all the globals listed here, so nothing set by an earlier row leaks into the next. It
// also clears easy_move, so a test that wants an easy move must set it after this call.
void SetClocks(const Clocks& c, const Settings& s) {
  moves_per_control = c.moves_per_control;
  control_time = c.control_time;
  secondary_moves = c.secondary_moves;
  secondary_time = c.secondary_time;
  moves_to_control = c.moves_to_control;
  engine_time_left = c.engine;
  opponent_time_left = c.opponent;
  increment = c.increment;
  sudden_death = c.sudden_death;
  move_number = c.move_number;
  moves_out_of_book = c.out_of_book;
  operator_time = s.operator_time;
  time_surplus = s.time_surplus;
  usage_level = s.usage;
  ponder_enabled = s.ponder;
  tournament_mode = s.tournament;
  computer_opponent = s.computer;
  fixed_move_time = s.fixed;
  book_move_search = s.book_search;
  easy_move = 0;
}

class TimeAllocation : public ::testing::Test {
 protected:
  void SetUp() override { saved_display = display_options; }
  void TearDown() override {
    display_options = saved_display;
    // The clock settings are globals that outlive the test, so an ordinary control goes back in:
    // 60 moves in 30 minutes, then 30 in 15.
    SetClocks({60, 180000, 30, 90000, 60, 180000, 180000, 0, 0, 1, 0}, Settings{});
  }
  int saved_display = 0;
};

TEST_F(TimeAllocation, WorkedExamplesGiveTheirTargetsAndCeilings) {
  struct Case {
    const char* what;
    Clocks clocks;
    Settings settings;
    // Argument for AllocateMoveTime: 1 for the engine's own move, 2 for the ponder-move search.
    int type;
    // In the first row 540000 / 40 gives a target of 13500, and the ceiling is seven times that,
    // 94500. Several adjustments move the target alone: with pondering off 1500 becomes 1125 while
    // the ceiling stays at 10500. The operator reserve lowers both: 13500 - 100 = 13400, and 7 *
    // 13400 = 93800. The tenth for ponder-move and book searches comes with a ceiling of three
    // times the target, 4050 for 1350.
    int target, ceiling;
  } cases[] = {
      {"40 moves in 90 minutes, move 1",
       {40, 540000, 40, 540000, 40, 540000, 540000, 0, 0, 1, 0},
       {},
       1,
       13500,
       94500},
      {"sudden death, 10 minutes each",
       {1000, 60000, 0, 0, 1000, 60000, 60000, 0, 1, 1, 0},
       {},
       1,
       1500,
       10500},
      {"12 s increment, 25 s each",
       {1000, 60000, 0, 0, 1000, 2500, 2500, 1200, 1, 30, 5},
       {},
       1,
       1200,
       1250},
      {"increment bonus before two moves out of book",
       {1000, 60000, 0, 0, 1000, 60000, 60000, 300, 1, 1, 1},
       {},
       1,
       2416,
       16912},
      {"pondering off takes a quarter off",
       {1000, 60000, 0, 0, 1000, 60000, 60000, 0, 1, 1, 0},
       {.ponder = 0},
       1,
       1125,
       10500},
      {"usage level adds its percentage",
       {1000, 60000, 0, 0, 1000, 60000, 60000, 0, 1, 1, 0},
       {.usage = 20},
       1,
       1800,
       10500},
      {"fixed time per move",
       {40, 540000, 40, 540000, 40, 540000, 540000, 0, 0, 1, 0},
       {.fixed = 500},
       1,
       500,
       500},
      {"ponder-move search takes a tenth",
       {40, 540000, 40, 540000, 40, 540000, 540000, 0, 0, 1, 0},
       {},
       2,
       1350,
       4050},
      {"book search takes a tenth",
       {40, 540000, 40, 540000, 40, 540000, 540000, 0, 0, 1, 0},
       {.book_search = 1},
       1,
       1350,
       4050},
      {"a surplus lets the target reach the average",
       {40, 540000, 40, 540000, 20, 540000, 540000, 0, 0, 21, 0},
       {},
       1,
       27000,
       189000},
      {"no surplus above the setting keeps the per-move time",
       {40, 540000, 40, 540000, 20, 540000, 540000, 0, 0, 21, 0},
       {.time_surplus = 600000},
       1,
       13500,
       94500},
      {"secondary control after the primary one",
       {40, 540000, 20, 120000, 20, 120000, 120000, 0, 0, 41, 0},
       {},
       1,
       6000,
       36000},
      {"operator reserve comes off every move",
       {40, 540000, 40, 540000, 40, 540000, 540000, 0, 0, 1, 0},
       {.operator_time = 100},
       1,
       13400,
       93800},
      {"a target of 0 becomes 5",
       {1000, 60000, 0, 0, 1000, 30, 30, 0, 1, 1, 0},
       {.tournament = 1},
       1,
       5,
       12},
      {"behind on time by more than 32",
       {1000, 60000, 0, 0, 1000, 60000, 2000000, 0, 1, 1, 0},
       {},
       1,
       15,
       10500},
      {"behind by more than 1.5",
       {1000, 60000, 0, 0, 1000, 60000, 90001, 0, 1, 1, 0},
       {},
       1,
       500,
       10500},
      {"not behind at exactly 1.5",
       {1000, 60000, 0, 0, 1000, 60000, 90000, 0, 1, 1, 0},
       {},
       1,
       1500,
       10500},
      {"tournament mode ignores the opponent's clock",
       {1000, 60000, 0, 0, 1000, 60000, 2000000, 0, 1, 1, 0},
       {.tournament = 1},
       1,
       1500,
       10500},
      {"short of time and behind: halved",
       {1000, 60000, 0, 0, 1000, 2800, 2900, 0, 1, 1, 0},
       {},
       1,
       35,
       490},
      {"under 20 seconds and behind: quartered",
       {1000, 60000, 0, 0, 1000, 1900, 2000, 0, 1, 1, 0},
       {},
       1,
       11,
       329},
      {"under 10 seconds and behind: 1",
       {1000, 60000, 0, 0, 1000, 900, 1000, 0, 1, 1, 0},
       {},
       1,
       1,
       154},
      {"target capped at three times the average control",
       {40, 54000, 10, 540000, 10, 2000000, 2000000, 0, 0, 41, 0},
       {},
       1,
       4050,
       756000},
  };
  display_options = 0;
  for (const Case& c : cases) {
    SetClocks(c.clocks, c.settings);
    AllocateMoveTime(c.type);
    EXPECT_EQ(time_target, c.target) << c.what;
    EXPECT_EQ(time_ceiling, c.ceiling) << c.what;
  }
}

// "settc 0", "time 0 30", "level 0 0 0" and "0 5" leave counts at 0: no
// division may fault.
TEST_F(TimeAllocation, ZeroCountsFromClockCommandsNeverDivideByZero) {
  // The rows put the zero in different places: the primary count, the secondary count at move 61
  // when the first control is over, the moves left to the control with and without an increment,
  // and the times themselves. Sudden death is off in all of them.
  const Clocks cases[] = {
      {0, 0, 0, 0, 0, 180000, 180000, 0, 0, 1, 0},
      {0, 180000, 30, 90000, 60, 180000, 180000, 0, 0, 5, 0},
      {60, 180000, 0, 90000, 0, 180000, 180000, 0, 0, 61, 0},
      {60, 180000, 30, 90000, 0, 180000, 180000, 500, 0, 1, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
      {5, 0, 0, 0, 5, 0, 0, 0, 0, 1, 0},
  };
  display_options = 0;
  for (const Clocks& c : cases) {
    SetClocks(c, Settings{});
    AllocateMoveTime(1);
    // The exact target does not matter here. Getting this far shows that no division faulted, and
    // 1 is the least the search may be given.
    EXPECT_GE(time_target, 1);
  }
}

// With 30 centiseconds left, a usage level of -50 and pondering off both shorten the target, which
// ends at 1. AllocateMoveTime then writes usage_level back to 0, so the call changes a setting
// that later calls read.
TEST_F(TimeAllocation, FinalTargetOfOneResetsTheUsageLevel) {
  display_options = 0;
  SetClocks({1000, 60000, 0, 0, 1000, 30, 30, 0, 1, 1, 0}, {.usage = -50, .ponder = 0});
  AllocateMoveTime(1);
  EXPECT_EQ(time_target, 1);
  EXPECT_EQ(usage_level, 0);
}

TEST_F(TimeAllocation, PrintsTheLimitLineAndTheBehindMessage) {
  display_options = 4095;
  SetClocks({40, 540000, 40, 540000, 40, 540000, 540000, 0, 0, 1, 0}, {});
  testing::internal::CaptureStdout();
  AllocateMoveTime(1);
  // The line shows minutes and seconds: 13500 centiseconds are 2:15 and the ceiling of 94500 is
  // 15:45.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "              time surplus   0.00  time limit 2:15 (15:45)\n");

  SetClocks({1000, 60000, 0, 0, 1000, 60000, 2000000, 0, 1, 1, 0}, {.usage = 10});
  // Has to follow SetClocks, which clears the flag.
  easy_move = 1;
  testing::internal::CaptureStdout();
  AllocateMoveTime(1);
  // The clocks stand at 2000000 to 60000, a ratio of 33.3, reported as the 32.0 step. The usage
  // percentage goes in before the reduction: 1500 plus 10% is 1650, and 1650 / 96 gives 17,
  // printed as 0.17. The other order would give 15 and then 16.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "malvox is behind 32.0 on time, reducing by 1/96.\n"
            "              time limit 0.17 (1:45)/(10) [easy move]\n");

  // No new SetClocks here: the clocks, the usage level and easy_move from the call above still
  // apply, so the behind message appears again.
  testing::internal::CaptureStdout();
  AllocateMoveTime(2);  // the ponder-move search prints nothing of its own
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "malvox is behind 32.0 on time, reducing by 1/96.\n");
}

// ---- TimeIsUp ----

class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block = AllocateSearchBlock();
    saved_display = display_options;
    display_options = 0;
    // Kind 1 is the wall clock. Elapsed reads the same kind when it backdates the start of the
    // search.
    clock_kind = 1;
    // Zero switches the node limit off.
    search_node_limit = 0;
    fixed_move_time = 0;
    easy_move = 0;
    pondering = 0;
    analyze_mode = 0;
    annotate_mode = 0;
    book_move_search = 0;
    // Ample time on the clock keeps the five-second reserve from deciding the other tests.
    engine_time_left = 1000000;
    // More than one root move is needed, because a single one ends the search by a rule of its own
    // from iteration 5.
    root_move_count = 3;
    for (int i = 0; i < 3; i++) root_move_list[i] = RootMoveEntry{0, MoveWord(i + 1), 0};
  }
  void TearDown() override {
    display_options = saved_display;
    root_move_count = 0;
    pondering = 0;
    analyze_mode = 0;
    annotate_mode = 0;
    book_move_search = 0;
    easy_move = 0;
    fixed_move_time = 0;
    search_node_limit = 0;
    engine_time_left = 180000;
    // The block is released with free, so AllocateSearchBlock has to return memory from the malloc
    // family.
    std::free(block);
  }
  // Pretends the search began `elapsed` centiseconds ago.
  void Elapsed(int elapsed) { search_start_time = ReadTimer(clock_kind) - elapsed; }
  // Marks the first n root moves as taken with 0x80 and sets the status of the others to 0. It
  // assigns the whole status, so bits left by an earlier row disappear.
  void TakeMoves(int n) {
    for (int i = 0; i < root_move_count; i++)
      root_move_list[i].root_status = uint8_t(i < n ? 0x80 : 0);
  }
  SearchBlock* block = nullptr;
  int saved_display = 0;
};

TEST_F(TimeTest, NodeLimitAndSingleMoveStopAtAnyIteration) {
  iteration = 1;
  Elapsed(0);
  // A huge target with no time elapsed rules out the clock as the reason for a stop.
  time_target = time_ceiling = 100000;
  search_node_limit = 1000;
  block->node_count = 1000;
  // The limit itself is still allowed: 1000 nodes go on, 1001 stop.
  EXPECT_EQ(TimeIsUp(block, 0), 0);
  block->node_count = 1001;
  EXPECT_EQ(TimeIsUp(block, 0), 1);
  // The node count stays at 1001, so with the limit left on, the checks below would stop for the
  // wrong reason.
  search_node_limit = 0;

  root_move_count = 1;
  iteration = 4;
  EXPECT_EQ(TimeIsUp(block, 0), 0);
  iteration = 5;
  EXPECT_EQ(TimeIsUp(block, 0), 1);
  // Pondering, annotating and a book search each suspend the single-move rule. Each flag is
  // cleared before the next is set, so each check depends on one flag.
  pondering = 1;
  EXPECT_EQ(TimeIsUp(block, 0), 0);
  pondering = 0;
  annotate_mode = 1;
  EXPECT_EQ(TimeIsUp(block, 0), 0);
  annotate_mode = 0;
  book_move_search = 1;
  EXPECT_EQ(TimeIsUp(block, 0), 0);
}

TEST_F(TimeTest, ClockRulesFollowTheTargetCeilingAndScoreTrend) {
  struct Case {
    const char* what;
    // The at_root value is passed to TimeIsUp: 1 between root moves, 0 inside the tree.
    int iteration, elapsed, target, ceiling, taken, at_root;
    // What counts is how far the score fell from previous. With a target of 1000, a fall of 10
    // stops at the target between root moves, but inside the tree only past 2000. A fall of 50
    // waits for 2500, unless the score is already won, as in 450 to 400. A fall of 100 waits for
    // 7000.
    int score, previous, first_status, easy, fixed, ponder, analyze;
    int expected;
  } cases[] = {
      {"iteration 2 never stops on time", 2, 50000, 100, 200, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {"past the ceiling", 3, 2100, 1000, 2000, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1},
      {"pondering ignores the clock", 3, 50000, 100, 200, 2, 1, 0, 0, 0, 0, 0, 1, 0, 0},
      {"analysis ignores the clock", 3, 50000, 100, 200, 2, 1, 0, 0, 0, 0, 0, 0, 1, 0},
      {"easy move at a third", 3, 400, 1200, 9000, 2, 0, 0, 0, 0, 1, 0, 0, 0, 1},
      {"easy move before a third", 3, 300, 1200, 9000, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0},
      {"below the target", 3, 900, 1000, 9000, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {"fixed time at the target", 3, 1100, 1000, 9000, 2, 0, 0, 0, 0, 0, 1000, 0, 0, 1},
      {"first move without a score yet", 3, 1100, 1000, 9000, 1, 0, -32769, 0, 0, 0, 0, 0, 0, 1},
      {"going well, between root moves", 3, 1100, 1000, 9000, 2, 1, 10, 20, 0, 0, 0, 0, 0, 1},
      {"going well, inside the tree", 3, 1100, 1000, 9000, 2, 0, 10, 20, 0, 0, 0, 0, 0, 0},
      {"going well, past twice the target", 3, 2100, 1000, 9000, 2, 0, 10, 20, 0, 0, 0, 0, 0, 1},
      {"a won score may drop 50", 3, 1100, 1000, 9000, 2, 1, 400, 450, 0, 0, 0, 0, 0, 1},
      {"dropped, before 2.5 times", 3, 2400, 1000, 9000, 2, 1, -50, 0, 0, 0, 0, 0, 0, 0},
      {"small drop after 2.5 times", 3, 2600, 1000, 9000, 2, 1, -50, 0, 0, 0, 0, 0, 0, 1},
      {"small drop, inside the tree", 3, 2600, 1000, 9000, 2, 0, -50, 0, 0, 0, 0, 0, 0, 0},
      {"first move failed low", 3, 2600, 1000, 9000, 2, 0, 0, 0, 0x01, 0, 0, 0, 0, 0},
      {"big drop before 7 times", 3, 6900, 1000, 9000, 2, 1, -100, 0, 0, 0, 0, 0, 0, 0},
      {"big drop at 7 times", 3, 7000, 1000, 9000, 2, 0, -100, 0, 0, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    iteration = c.iteration;
    time_target = c.target;
    time_ceiling = c.ceiling;
    TakeMoves(c.taken);
    // Must come after TakeMoves, which would wipe the bit. 0x01 marks the first move as failed
    // low.
    root_move_list[0].root_status |= uint8_t(c.first_status);
    // A root_score equal to this lower bound means that no move has a score yet, as in the row
    // with -32769.
    root_window_low = -32769;
    root_score = c.score;
    previous_root_score = c.previous;
    easy_move = c.easy;
    fixed_move_time = c.fixed;
    pondering = int8_t(c.ponder);
    analyze_mode = c.analyze;
    // Set last, because real time runs on until TimeIsUp reads the clock. Rows that must go on
    // just before a threshold sit 100 centiseconds under it, such as 2400 against 2500.
    Elapsed(c.elapsed);
    EXPECT_EQ(TimeIsUp(block, c.at_root), c.expected) << c.what;
  }
}

// A falling score keeps five seconds on the engine's clock.
TEST_F(TimeTest, DroppedScoreKeepsFiveSecondsOnTheClock) {
  iteration = 3;
  time_target = 1000;
  time_ceiling = 100000;
  TakeMoves(2);
  root_window_low = -32769;
  root_score = -100;
  previous_root_score = 0;
  // With plenty of time a fall of 100 would wait for seven times the target, 7000. Here 2400 used
  // leaves 600 of the 3000 and the search goes on, while 2600 leaves 400, under the 500 to be
  // kept, and it stops.
  engine_time_left = 3000;
  Elapsed(2400);
  EXPECT_EQ(TimeIsUp(block, 0), 0);
  Elapsed(2600);
  EXPECT_EQ(TimeIsUp(block, 0), 1);
}

TEST(ReadTimer, WallClockCountsCentisecondsAndThreadTimeAdvancesWithWork) {
  const int64_t wall = ReadTimer(1);
  const int64_t cpu = ReadTimer(0);
  // Volatile keeps the compiler from removing the busy loop, which has to use processor time until
  // the wall clock has moved 3 centiseconds.
  volatile uint64_t x = 0;
  const int64_t start = ReadTimer(1);
  while (ReadTimer(1) - start < 3) x = x + 1;
  EXPECT_GE(ReadTimer(1) - wall, 3);
  // Allows for a slow machine, up to one second in all.
  EXPECT_LT(ReadTimer(1) - wall, 100);
  // Not a strict comparison, since the thread clock may not have ticked visibly in so short a
  // loop.
  EXPECT_GE(ReadTimer(0), cpu);
}

}  // namespace
