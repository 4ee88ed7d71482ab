// The two-thread search: splits and their limits, merging and stopping copies, root splits, the
// thread commands, ending the helper, and the time test on processor-time clocks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "board.h"
#include "driver.h"
#include "engine_session.h"
#include "platform.h"
#include "root_search_fixture.h"
#include "search.h"

namespace {

constexpr const char* kMiddleGame =
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 1";

class SmpSearchTest : public EngineSearchTest {
 protected:
  void SetUp() override {
    EngineSearchTest::SetUp();
    fixed_move_time = 90000;
    clock_kind = 1;
    stop_search = 0;
    time_stop_count = 0;
    max_thread_group = 2;
    min_thread_depth = 180;
    split_at_root = 1;
    max_threads = 2;
  }
  void TearDown() override {
    StopHelperThreads(0);
    EngineSearchTest::TearDown();
    clock_kind = 1;
    max_thread_group = 2;
    min_thread_depth = 180;
    split_at_root = 1;
  }

  // A first two-thread search starts the helper; it then waits, idle, for work.
  void StartIdleHelper() {
    SetUpFen(kMiddleGame);
    ThinkToDepth(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (idle_thread_count.load() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(idle_thread_count.load(), 1);
  }
};

// ---- results and splits ----

TEST_F(SmpSearchTest, TwoThreadsFindTheSameMatesAsOne) {
  struct Case {
    const char* fen;
    int moves;  // stockfish: the side to move mates in this many moves
  } cases[] = {
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 2},
      {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 2},
      {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 3},
      {"1k5r/pP3ppp/3p2b1/1BN1n3/1Q2P3/P1B5/KP3P1P/7q w - - 1 1", 3},
      {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 3},
      {"3r1r1k/1p3p1p/p2p4/4n1NN/6bQ/1BPq4/P3p1PP/1R5K w - - 0 1", 3},
  };
  for (const Case& c : cases) {
    SetUpFen(c.fen);
    for (int threads : {1, 2}) {
      max_threads = threads;
      // The side mated at ply p scores p - 32768; the root is ply 1.
      EXPECT_EQ(ThinkToDepth(8), 32768 - 2 * c.moves) << c.fen << " with " << threads << " threads";
      const MoveWord move = block->pv_stack[0].pv_moves[1];
      EXPECT_TRUE(IsMoveLegal(block, 1, wtm, move)) << c.fen;
    }
  }
}

TEST_F(SmpSearchTest, SplitsOnlyWithTwoThreads) {
  SetUpFen(kMiddleGame);
  for (int threads : {0, 1, 2}) {
    max_threads = threads;
    ThinkToDepth(7);
    if (threads < 2)
      EXPECT_EQ(split_count, 0u) << threads;
    else
      EXPECT_GT(split_count, 0u);
    EXPECT_TRUE(IsMoveLegal(block, 1, wtm, block->pv_stack[0].pv_moves[1]));
  }
}

// A node below the root, searched directly: it splits after its first move when it has at least
// min_thread_depth left and the helper is idle.
TEST_F(SmpSearchTest, SplitsFromTheMinimumDepthOn) {
  ASSERT_NO_FATAL_FAILURE(StartIdleHelper());
  const MoveWord first = ParseSanMove(block, "a3", 1, wtm, 1, 0);
  ASSERT_NE(first, 0u);
  for (int depth : {179, 180}) {
    ClearHashTables();
    split_count = 0;
    stop_search = 0;
    time_check_countdown = INT32_MAX / 2;
    thread_slots[0] = block;
    block->ply_states[1] = block->ply_states[0];
    block->searched_move[1] = first;
    block->ply_in_check[1] = 0;
    ApplyMove(block, 1, first, wtm);
    iteration = 4;
    root_window_low = -kInfinity;
    root_window_high = kInfinity;
    const int value = AlphaBetaSearch(block, -kInfinity, kInfinity, !wtm, depth, 2, 1, 0);
    UndoMove(block, 1, first, wtm);
    EXPECT_GT(value, -1000) << depth;
    EXPECT_LT(value, 1000) << depth;
    EXPECT_EQ(split_count > 0, depth >= 180) << depth;
  }
}

TEST_F(SmpSearchTest, GroupOfOneSplitsWithoutTheHelper) {
  SetUpFen(kMiddleGame);
  for (int group : {1, 2}) {
    max_thread_group = group;
    for (int i = 1; i < kMaxBlocks; i++) search_blocks[i]->thread_number = -1;  // not used yet
    ThinkToDepth(7);
    ASSERT_GT(split_count, 0u) << group;
    int helper_copies = 0;
    for (int i = 1; i < kMaxBlocks; i++) helper_copies += search_blocks[i]->thread_number == 1;
    if (group == 1)
      EXPECT_EQ(helper_copies, 0);
    else
      EXPECT_GT(helper_copies, 0);
  }
}

// ---- merging and stopping copies ----

TEST_F(SmpSearchTest, MergeTakesOnlyABetterUnstoppedValue) {
  struct Case {
    int stopped, nodes, copy_best, parent_best, beta;
    int merged_best;
    bool takes_line, takes_cut_move;
  } cases[] = {
      {0, 100, 50, 10, 200, 50, true, false},    // better: value and variation
      {0, 100, 250, 10, 200, 250, true, true},   // a fail high names the cut move
      {0, 100, 10, 10, 200, 10, false, false},   // not better
      {1, 100, 250, 10, 200, 10, false, false},  // stopped: nodes only
      {0, 0, 50, 10, 200, 10, false, false},     // no node searched
  };
  SearchBlock* parent = search_blocks[0];
  for (const Case& c : cases) {
    parent->split_ply = 3;
    parent->split_best = c.parent_best;
    parent->split_beta = c.beta;
    parent->node_count = 1000;
    parent->hash_probes = 5;
    parent->pv_stack[3].pv_moves[3] = 111;
    parent->searched_move[3] = 222;
    AcquireLock(lock_smp);
    SearchBlock* copy = AllocSplitBlock(parent);
    ReleaseLock(lock_smp);
    ASSERT_NE(copy, nullptr);
    copy->node_count = uint64_t(c.nodes);
    copy->hash_probes = 7;
    copy->split_best = c.copy_best;
    copy->stop_flag = int8_t(c.stopped);
    copy->pv_stack[3].pv_moves[3] = 333;
    copy->searched_move[3] = 444;
    MergeSplitBlock(parent, copy);
    EXPECT_EQ(parent->split_best, c.merged_best);
    EXPECT_EQ(parent->pv_stack[3].pv_moves[3], c.takes_line ? 333u : 111u);
    EXPECT_EQ(parent->searched_move[3], c.takes_cut_move ? 444u : 222u);
    EXPECT_EQ(parent->node_count, 1000u + uint64_t(c.nodes));
    EXPECT_EQ(parent->hash_probes, 12u);
    EXPECT_EQ(copy->in_use, 0);
  }
  parent->split_ply = 1;
  parent->node_count = 0;
}

TEST_F(SmpSearchTest, CopiesStartFromTheSplitNode) {
  SetUpFen(kMiddleGame);
  SearchBlock* parent = search_blocks[0];
  parent->split_ply = 2;
  parent->split_alpha = -20;
  parent->split_beta = 35;
  parent->killer_moves[9][0] = 1234;
  parent->node_count = 99;
  AcquireLock(lock_smp);
  SearchBlock* copy = AllocSplitBlock(parent);
  ReleaseLock(lock_smp);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pos.hash_key, parent->pos.hash_key);
  EXPECT_EQ(copy->split_alpha, -20);
  EXPECT_EQ(copy->split_beta, 35);
  EXPECT_EQ(copy->killer_moves[9][0], 1234u);
  EXPECT_EQ(copy->list_end[2], copy->move_buffer);  // its deeper lists live in its own buffer
  EXPECT_EQ(copy->node_count, 0u);
  EXPECT_EQ(copy->stop_flag.load(), 0);
  EXPECT_EQ(copy->in_use, 1);
  copy->in_use = 0;
  parent->split_ply = 1;
  parent->node_count = 0;
}

TEST_F(SmpSearchTest, WithEveryBlockTakenNoSplitIsMade) {
  SetUpFen(kMiddleGame);
  for (int i = 1; i < kMaxBlocks; i++) search_blocks[i]->in_use = 1;
  block->split_ply = 2;
  block->split_value = -7;
  block->thread_number = 0;
  thread_slots[0] = block;
  thread_slots[1] = nullptr;  // the helper looks idle (no thread runs: nothing is handed out)
  display_options = 128;
  split_count = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(SplitSearch(block), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR.  no SMP block can be allocated\n"
            "ERROR.  no SMP block can be allocated\n");
  EXPECT_EQ(thread_slots[0].load(), block);  // the node goes on in its own thread
  EXPECT_EQ(thread_slots[1].load(), nullptr);
  EXPECT_EQ(block->helper_count.load(), 0);
  thread_slots[1] = ThreadLeaveMarker();
  for (int i = 1; i < kMaxBlocks; i++) search_blocks[i]->in_use = 0;
  block->split_ply = 1;
}

TEST_F(SmpSearchTest, StoppingABlockStopsAllItsCopies) {
  SearchBlock* top = search_blocks[1];
  SearchBlock* child = search_blocks[2];
  SearchBlock* grandchild = search_blocks[3];
  for (SearchBlock* b : {top, child, grandchild}) {
    b->stop_flag = 0;
    for (SearchBlock*& c : b->children) c = nullptr;
  }
  top->children[1] = child;
  child->children[0] = grandchild;
  StopSplitBlock(child);
  EXPECT_EQ(top->stop_flag.load(), 0);  // the parent goes on
  EXPECT_EQ(child->stop_flag.load(), 1);
  EXPECT_EQ(grandchild->stop_flag.load(), 1);
  StopSplitBlock(top);
  EXPECT_EQ(top->stop_flag.load(), 1);
  for (SearchBlock* b : {top, child, grandchild}) {
    b->stop_flag = 0;
    for (SearchBlock*& c : b->children) c = nullptr;
  }
}

// ---- root splits ----

// A copy abandoned at the root gives its root move back, so that the iteration searches it again.
TEST_F(SmpSearchTest, StoppedRootCopyGivesItsMoveBack) {
  SetUpFen(kMiddleGame);
  PrepareRootEvaluation(block, wtm);
  PrepareRootMoves(wtm);
  ASSERT_GT(root_move_count, 3);
  for (int i = 0; i < root_move_count; i++) root_move_list[i].root_status = 0;
  root_move_list[0].root_status = 0x80;  // the first move has been searched
  root_score = 0;
  root_window_low = -kInfinity;
  root_window_high = kInfinity;
  iteration = 2;
  block->split_ply = 1;
  block->split_alpha = 0;
  block->split_beta = kInfinity;
  block->split_wtm = wtm;
  block->split_depth = 180;
  block->thread_number = 0;
  block->ply_in_check[1] = 0;
  time_check_countdown = INT32_MAX / 2;
  AcquireLock(lock_smp);
  SearchBlock* copy = AllocSplitBlock(block);
  ReleaseLock(lock_smp);
  ASSERT_NE(copy, nullptr);
  copy->parent_block = block;
  copy->thread_number = 0;
  copy->stop_flag = 1;  // a sibling failed high
  SearchSplitPoint(copy, 0, kInfinity, 0, wtm, 180, 1, 0, 0);
  EXPECT_EQ(copy->searched_move[1], root_move_list[1].root_move);
  EXPECT_EQ(root_move_list[1].root_status & 0x80, 0);
  EXPECT_EQ(root_move_list[0].root_status & 0x80, 0x80);
  copy->in_use = 0;
  copy->stop_flag = 0;
}

// The helper records a new best root move at once; its line is printed by the main thread, whose
// clock and game state it shows.
TEST_F(SmpSearchTest, HelpersBestMoveIsPrintedByTheMainThread) {
  SetUpFen(kMiddleGame);
  root_to_move = wtm;  // as the search sets it: the printer plays the line from that side
  PrepareRootEvaluation(block, wtm);
  PrepareRootMoves(wtm);
  ASSERT_GT(root_move_count, 3);
  const MoveWord move = root_move_list[3].root_move;
  const std::string san = FormatSanMove(block, move, 1, wtm);
  block->split_ply = 1;
  AcquireLock(lock_smp);
  SearchBlock* copy = AllocSplitBlock(block);
  ReleaseLock(lock_smp);
  ASSERT_NE(copy, nullptr);
  copy->thread_number = 1;
  copy->searched_move[1] = move;
  ApplyMove(copy, 1, move, wtm);
  copy->pv_stack[1].pv_moves[1] = move;
  copy->pv_stack[1].pathl = 1;
  output_started = 1;
  display_options = kDisplayChanges;
  iteration = 5;

  testing::internal::CaptureStdout();
  AcquireLock(lock_root);
  RecordRootBestMove(copy, 25, kInfinity);
  ReleaseLock(lock_root);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(root_move_list[0].root_move, move);
  EXPECT_EQ(block->pv_stack[0].pv_moves[1], move);

  testing::internal::CaptureStdout();
  PrintPendingVariation(block);
  const std::string line = testing::internal::GetCapturedStdout();
  EXPECT_NE(line.find(" 5   "), std::string::npos) << line;
  EXPECT_NE(line.find(san), std::string::npos) << line;
  testing::internal::CaptureStdout();
  PrintPendingVariation(block);  // printed once
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  copy->in_use = 0;
}

// Both threads take root moves while new best moves move to the front of the list: every move is
// taken once and its nodes land in its own entry.
TEST_F(SmpSearchTest, RootSplitSearchesEveryRootMoveOnce) {
  ASSERT_NO_FATAL_FAILURE(StartIdleHelper());
  min_thread_depth = 60 * 60;  // only the root splits
  const char* fens[] = {kMiddleGame,
                        "r3kb1r/pp1n1ppp/2p1pn2/q7/2BP4/2N1BP2/PPPQ2PP/R3K2R w KQkq - 0 1",
                        "2rq1rk1/pb1nbppp/1p2pn2/2pp4/3P4/1P1BPN2/PBPN1PPP/2RQ1RK1 w - - 0 1"};
  int splits = 0;
  for (int round = 0; round < 3; round++) {
    for (const char* fen : fens) {
      SetUpFen(fen);
      ClearHashTables();
      PrepareRootEvaluation(block, wtm);
      PrepareRootMoves(wtm);
      MoveWord moves[256];
      const int count = root_move_count;
      for (int i = 0; i < count; i++) moves[i] = root_move_list[i].root_move;
      // Worst moves first, so that new best moves keep moving to the front.
      for (int i = 0; i < count / 2; i++)
        std::swap(root_move_list[i], root_move_list[count - 1 - i]);
      split_count = 0;
      stop_search = 0;
      time_stop_count = 0;
      time_check_countdown = INT32_MAX / 2;
      iteration = 2;
      root_window_low = -kInfinity;
      root_window_high = kInfinity;
      root_score = -kInfinity;
      previous_root_score = -kInfinity;
      thread_slots[0] = block;
      RootSearch(block, -kInfinity, kInfinity, wtm, 60 * (3 + round));
      splits += int(split_count);
      ASSERT_EQ(root_move_count, count);
      for (int i = 0; i < count; i++) {
        int seen = 0;
        for (int j = 0; j < count; j++) seen += root_move_list[j].root_move == moves[i];
        EXPECT_EQ(seen, 1) << fen;
        EXPECT_EQ(root_move_list[i].root_status & 0x80, 0x80) << fen << " entry " << i;
        EXPECT_GT(root_move_list[i].root_nodes, 0u) << fen << " entry " << i;
      }
      EXPECT_EQ(block->pv_stack[0].pv_moves[1], root_move_list[0].root_move) << fen;
    }
  }
  EXPECT_GT(splits, 0);
}

// ---- ending the helper ----

// "end" and "quit" may arrive below a running search: the helper is stopped and waited for.
TEST_F(SmpSearchTest, StoppingTheHelperEndsARunningSearchAndJoinsIt) {
  SetUpFen(kMiddleGame);
  std::thread main_thread([this] { ThinkToDepth(40); });
  // Both threads are at work once the helper has been handed a split point.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    SearchBlock* work = thread_slots[1].load();
    if (work && work != ThreadLeaveMarker()) break;
    std::this_thread::yield();
  }
  EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "the helper was never given work";
  StopHelperThreads(1);
  EXPECT_EQ(JoinThread(1), 0);  // already waited for
  EXPECT_EQ(threads_started, 0);
  main_thread.join();
  EXPECT_EQ(stop_search.load(), 1);
  // The next two-thread search starts a working helper again.
  ThinkToDepth(7);
  EXPECT_EQ(threads_started, 1);
  EXPECT_GT(split_count, 0u);
}

// Only the main thread tests the clock: with processor-time clocks the helper's own clock (here
// ahead of a fresh main thread's) never ends the search early.
TEST_F(SmpSearchTest, ProcessorTimeSearchRunsItsTimeOnTheMainThreadsClock) {
  SetUpFen(kMiddleGame);
  fixed_move_time = 100;  // the helper works a second
  std::thread first([this] { ThinkToDepth(40); });
  first.join();
  clock_kind = 0;
  fixed_move_time = 50;
  int elapsed = 0;
  std::thread second([&] {
    ThinkToDepth(40);
    elapsed = search_time_now - search_start_time;
  });
  second.join();
  EXPECT_GE(elapsed, 45);
}

// ---- the thread commands ----

class ThreadCommandTest : public SmpSearchTest {
 protected:
  std::string Run(const char* line, int* result) {
    snprintf(input_line, kInputLineSize, "%s", line);
    testing::internal::CaptureStdout();
    *result = InterpretCommand(block);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(ThreadCommandTest, SettingsAndTheirMessages) {
  display_options = 128;
  struct Case {
    const char* line;
    const char* output;
    int max_threads, group, min_depth, at_root;
  } cases[] = {
      {"mt 4",
       "ERROR - Malvox was compiled with CPUS=2.  mt can not exceed this value.\n"
       "max threads set to 2\n",
       2, 2, 180, 1},
      {"mt 0", "parallel threads disabled.\n", 0, 2, 180, 1},
      {"smpmt=1", "max threads set to 1\n", 1, 2, 180, 1},
      {"mt", "usage:  smpmt=<threads>\n", 1, 2, 180, 1},
      {"mt -2", "usage:  smpmt=<threads>\n", 1, 2, 180, 1},
      {"smpgroup 1", "maximum thread group size set to 1\n", 1, 1, 180, 1},
      {"smpgroup x", "usage:  smpgroup <threads>\n", 1, 1, 180, 1},
      {"smpmin 4", "minimum thread depth set to 240\n", 1, 1, 240, 1},
      {"smpmin", "usage:  smpmin <plies>\n", 1, 1, 240, 1},
      {"smproot 0", "SMP search split at ply > 1\n", 1, 1, 240, 0},
      {"smproot 1", "SMP search split at ply >= 1\n", 1, 1, 240, 1},
      {"smproot", "usage:  smproot 0|1\n", 1, 1, 240, 1},
  };
  for (const Case& c : cases) {
    int result = 0;
    EXPECT_EQ(Run(c.line, &result), c.output) << c.line;
    EXPECT_EQ(result, 1) << c.line;
    EXPECT_EQ(max_threads, c.max_threads) << c.line;
    EXPECT_EQ(max_thread_group.load(), c.group) << c.line;
    EXPECT_EQ(min_thread_depth.load(), c.min_depth) << c.line;
    EXPECT_EQ(split_at_root.load(), c.at_root) << c.line;
  }
}

TEST_F(ThreadCommandTest, ThreadCountEndsARunningSearchFirst) {
  for (int flag = 0; flag < 2; flag++) {
    thinking = flag == 0;
    pondering = flag == 1;
    int result = 0;
    EXPECT_EQ(Run("mt 1", &result), "");
    EXPECT_EQ(result, 3);
    EXPECT_EQ(max_threads, 2);
  }
  thinking = pondering = 0;
}

TEST_F(ThreadCommandTest, OneThreadEndsTheHelperAndTwoStartANewOne) {
  SetUpFen(kMiddleGame);
  ThinkToDepth(5);
  ASSERT_EQ(threads_started, 1);
  int result = 0;
  Run("mt 1", &result);
  EXPECT_EQ(threads_started, 0);
  EXPECT_EQ(JoinThread(1), 0);  // it has returned already
  ThinkToDepth(7);
  EXPECT_EQ(split_count, 0u);
  Run("mt 2", &result);
  ThinkToDepth(7);
  EXPECT_EQ(threads_started, 1);
  EXPECT_GT(split_count, 0u);
}

// ---- the program ----

// "quit" while both threads search: the program ends at once, cleanly.
TEST(SmpProgram, QuitDuringATwoThreadSearchEndsCleanly) {
  EngineSession engine;
  ASSERT_TRUE(engine.Started());
  engine.SendText("xboard\nprotover 2\nmt 2\nnew\nst 60\npost\ngo\n");
  // Wait for the search to be well under way: its first thinking line comes after 100000 nodes.
  engine.ReadThrough("\n\t");
  engine.Send("quit");
  EXPECT_TRUE(engine.WaitForExit()) << "the program did not end";
  EXPECT_EQ(engine.ExitStatus(), 0);
}

// "." typed at the console while both threads search a split root: the main block's line, then
// the helper's line "[p 1] ..." with its own counts (the helper counts its lists itself).
TEST(SmpProgram, StatusAtTheConsoleShowsTheHelpersLine) {
  // Input during a search is read only from a terminal at the console: the program gets a
  // pseudo-terminal.
  EngineSessionOptions on_terminal;
  on_terminal.terminal = true;
  EngineSession engine({}, on_terminal);
  ASSERT_TRUE(engine.Started());
  const std::string& out = engine.Output();
  engine.SendText(
      "mt 2\nsd 60\nsetboard r2q1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2Q1RK1 w\ngo\n");
  engine.Drain(1.5);
  // A status taken while the helper is between split points shows its line empty: ask again
  // until one shows the helper inside a split point, with its root counts "ply:left/length".
  size_t helper_line = std::string::npos;
  int ply = 0, left = -1, length = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    engine.Send(".");
    engine.Drain(0.25);
    for (size_t at = out.find("[p 1] "); at != std::string::npos; at = out.find("[p 1] ", at + 1)) {
      const size_t end = out.find('\n', at);
      if (end == std::string::npos) break;  // the line may be read before its end is printed
      const size_t counts = out.find_first_not_of(' ', at + 6);
      if (counts < end && sscanf(out.c_str() + counts, "%d:%d/%d", &ply, &left, &length) == 3) {
        helper_line = at;
        break;
      }
    }
    if (helper_line != std::string::npos) break;
  }
  ASSERT_NE(helper_line, std::string::npos) << out;
  // The helper's line follows the main block's, which begins with the root counts "1:n/m".
  const size_t main_line = out.rfind("1:", helper_line);
  EXPECT_NE(main_line, std::string::npos);
  EXPECT_NE(out.find("nodes:"), std::string::npos);
  EXPECT_GE(ply, 2);
  EXPECT_LE(left, length);
  engine.Send("quit");
  EXPECT_TRUE(engine.WaitForExit()) << "the program did not end";
  EXPECT_EQ(engine.ExitStatus(), 0) << out;
  EXPECT_EQ(out.find("ThreadSanitizer"), std::string::npos) << out;
}

}  // namespace
