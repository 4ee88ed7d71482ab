// The root move list, the iteration driver, the root evaluation set-up and the
// search output.
#include <gtest/gtest.h>

#include <regex.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "driver.h"
#include "platform.h"
#include "root_search_fixture.h"
#include "search.h"

namespace {

// 1 when a part of the text matches the POSIX extended pattern.
bool ContainsMatch(const std::string& text, const char* pattern) {
  regex_t re;
  if (regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB) != 0) return false;
  const bool match = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
  regfree(&re);
  return match;
}

class SearchFixture : public EngineSearchTest {
 protected:
  // A search to a fixed depth from a fresh state, as the benchmark runs it.
  int SearchToDepth(int depth) {
    PrepareFreshSearch(depth);
    fixed_move_time = 90000;
    return IterativeSearch(wtm, 1, 0);
  }

  MoveWord Parse(const char* san) { return ParseSanMove(block, san, 1, wtm, 1, 0); }
};

// ---- the root move list ----

using RootList = SearchFixture;

TEST_F(RootList, HoldsExactlyTheLegalMoves) {
  struct Case {
    const char* fen;
    int legal;  // stockfish "go perft 1"
  } cases[] = {
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", 4},  // the bishop is pinned
      {"4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", 1},    // in check: only Kxe2
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 20},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 48},
  };
  for (const Case& c : cases) {
    SetUpFen(c.fen);
    PrepareRootMoves(wtm);
    EXPECT_EQ(root_move_count, c.legal) << c.fen;
    for (int i = 0; i < root_move_count; i++) {
      EXPECT_EQ(IsMoveLegal(block, 1, wtm, root_move_list[i].root_move), 1) << c.fen;
      EXPECT_EQ(root_move_list[i].root_status, 0);
      EXPECT_EQ(root_move_list[i].root_nodes, 0u);
    }
  }
}

TEST_F(RootList, LastSearchsMoveComesFirstWhateverItsScore) {
  SetUpFen("4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1");
  const MoveWord blunder = Parse("Qd4");  // hangs nothing but wins nothing either
  PrepareRootMoves(wtm);
  EXPECT_EQ(root_move_list[0].root_move, Parse("Qxd5"));
  last_pv.pv_moves[1] = blunder;
  last_pv.pathl = 1;
  PrepareRootMoves(wtm);
  EXPECT_EQ(root_move_list[0].root_move, blunder);
  // A cleared variation prefers nothing.
  last_pv.pathl = 0;
  PrepareRootMoves(wtm);
  EXPECT_EQ(root_move_list[0].root_move, Parse("Qxd5"));
}

// Scores as the "ply1" listing shows them, by move text.
std::vector<std::pair<std::string, int>> ParsePly1Listing(const std::string& text) {
  std::vector<std::pair<std::string, int>> rows;
  size_t at = text.find("        move   score\n");
  if (at == std::string::npos) return rows;
  at += strlen("        move   score\n");
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    char san[32];
    int score;
    if (sscanf(line.c_str(), "%31s %d", san, &score) != 2) break;
    rows.emplace_back(san, score);
    at = end + 1;
  }
  return rows;
}

TEST_F(RootList, UnderPromotionsScoreFiftyBelowTheirQuiescenceValueAndTheBonusIsGivenBack) {
  SetUpFen("8/P6k/8/8/8/8/8/K7 w - - 0 1");
  const MoveWord knight = Parse("a8=N");
  const MoveWord queen = Parse("a8=Q");
  auto quiescence = [&](MoveWord move) {
    ApplyMove(block, 1, move, wtm);
    const int v = -QuiescenceSearch(block, -32768, 32768, !wtm, 2);
    UndoMove(block, 1, move, wtm);
    return v;
  };
  const int knight_value = quiescence(knight);
  const int queen_value = quiescence(queen);
  last_pv.pv_moves[1] = queen;
  last_pv.pathl = 1;
  display_options = kDisplayPly1;
  testing::internal::CaptureStdout();
  PrepareRootMoves(wtm);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("7 moves at root\n", 0), 0u) << out;
  const auto rows = ParsePly1Listing(out);
  ASSERT_EQ(rows.size(), 7u) << out;
  EXPECT_EQ(rows[0].first, "a8=Q");
  EXPECT_EQ(rows[0].second, queen_value);  // listed without the 2,000,000 bonus
  int seen = 0;
  for (const auto& [san, score] : rows) {
    if (san == "a8=N") {
      EXPECT_EQ(score, knight_value - 50);
      seen++;
    }
    if (san == "a8=R" || san == "a8=B") seen++;
  }
  EXPECT_EQ(seen, 3);
}

TEST_F(RootList, EasyMoveWhenOneMoveIsClearlyBest) {
  // Recapturing the piece that just took: easy.
  SetUpFen("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
  last_opponent_move = MakeMove(D8, D5, kQueen, 0);
  PrepareRootMoves(wtm);
  EXPECT_EQ(root_move_list[0].root_move, Parse("Rxd5"));
  EXPECT_EQ(easy_move, 1);
  // The same capture of a piece that did not just move, and a big score: not
  // easy.
  last_opponent_move = MakeMove(E7, E8, kKing, 0);
  PrepareRootMoves(wtm);
  EXPECT_EQ(easy_move, 0);
}

TEST_F(RootList, ForcedRootMoveIncludesOrExcludesOneMove) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  PrepareRootMoves(wtm);
  const MoveWord e4 = Parse("e4");
  iteration = 1;
  root_window_low = root_score = -32769;
  time_stop_count = 0;
  stop_search = 0;
  auto handed_out = [&] {
    for (int i = 0; i < root_move_count; i++) root_move_list[i].root_status = 0;
    std::vector<MoveWord> moves;
    while (SelectNextRootMove(block, block, wtm) == 11) {
      moves.push_back(block->searched_move[1]);
      root_score = 0;  // as if the move had a score: no first-move fail low
    }
    return moves;
  };
  forced_root_move = int(e4);
  EXPECT_EQ(handed_out(), std::vector<MoveWord>{e4});
  forced_root_move = -int(e4);
  const auto rest = handed_out();
  EXPECT_EQ(rest.size(), 19u);
  for (MoveWord m : rest) EXPECT_NE(m, e4);
  forced_root_move = 0;
  EXPECT_EQ(handed_out().size(), 20u);
}

TEST_F(RootList, FirstMoveFailingLowEndsTheIterationAfterIt) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  PrepareRootMoves(wtm);
  iteration = 1;
  time_stop_count = 0;
  stop_search = 0;
  root_window_low = root_score = -40;
  EXPECT_EQ(SelectNextRootMove(block, block, wtm), 11);
  EXPECT_EQ(SelectNextRootMove(block, block, wtm),
            0);                           // no score above the window yet
  root_move_list[0].root_status |= 0x02;  // ... unless it failed high before
  EXPECT_EQ(SelectNextRootMove(block, block, wtm), 11);
}

// ---- the iteration driver ----

using Iterate = SearchFixture;

TEST_F(Iterate, FindsShortMatesWithADepthLimit) {
  struct Case {
    const char* fen;
    int depth;
    int score;
    const char* first_move;
  } cases[] = {
      {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 5, 32768 - 4, "Rg1+"},
      {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 7, 32768 - 6, "Ra6+"},
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, 32768 - 2, "Rd8#"},
  };
  for (const Case& c : cases) {
    SetUpFen(c.fen);
    const int side = wtm;
    EXPECT_EQ(SearchToDepth(c.depth), c.score) << c.fen;
    EXPECT_STREQ(FormatSanMove(block, block->pv_stack[0].pv_moves[1], 1, side), c.first_move);
    EXPECT_EQ(root_move_list[0].root_move, block->pv_stack[0].pv_moves[1]);
    EXPECT_EQ(forced_root_move, 0);
  }
}

TEST_F(Iterate, OneThreadGivesTheSameNodeCountEveryRun) {
  SetUpFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  const int first_value = SearchToDepth(4);
  const uint64_t first_nodes = block->node_count;
  const MoveWord first_move = block->pv_stack[0].pv_moves[1];
  EXPECT_GT(first_nodes, 1000u);
  for (int run = 0; run < 2; run++) {
    EXPECT_EQ(SearchToDepth(4), first_value);
    EXPECT_EQ(block->node_count, first_nodes);
    EXPECT_EQ(block->pv_stack[0].pv_moves[1], first_move);
  }
}

TEST_F(Iterate, NoLegalMoveEndsAtOnce) {
  struct Case {
    const char* fen;
    int value;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3r2K1 w - - 0 1", -32767},  // mated
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},              // stalemate
  };
  display_options = kDisplayVariation;
  for (const Case& c : cases) {
    SetUpFen(c.fen);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SearchToDepth(5), c.value) << c.fen;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "              depth   time  score   variation\n"
              "                                    (no moves)\n");
    EXPECT_EQ(block->pv_stack[0].pathl, 0);
    EXPECT_EQ(block->pv_stack[0].pv_depth, 10);
    EXPECT_EQ(block->node_count, 1u);
  }
}

TEST_F(Iterate, SingleLegalMoveStopsAfterIterationFour) {
  SetUpFen("4k3/8/8/8/8/8/4q3/4K3 w - - 0 1");
  SearchToDepth(8);
  EXPECT_EQ(iteration, 5);  // stopped when it asked for a move in iteration 5
  EXPECT_EQ(root_move_count, 1);
}

TEST_F(Iterate, FirstIterationContinuesAKnownVariation) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  display_options = kDisplayVariation;
  last_pv.pathl = 1;
  last_pv.pv_moves[1] = Parse("e4");
  last_pv.pv_depth = 3;
  search_depth_limit = 5;
  fixed_move_time = 90000;
  block->ply_states[1] = block->ply_states[0];
  testing::internal::CaptureStdout();
  IterativeSearch(wtm, 1, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("              depth   time  score   variation (4)\n"), std::string::npos)
      << out;
  EXPECT_EQ(iteration, 5);
}

// A window far from the true value fails high first and then widens only its
// upper bound.
TEST_F(Iterate, AspirationFailHighPrintsItsLineAndWidens) {
  SetUpFen("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
  display_options = kDisplayChanges | kDisplayVariation | kDisplayGeneral | kDisplayNodes;
  noise_level = 0;
  last_pv.pathl = 1;
  last_pv.pv_moves[1] = Parse("Rxd5");
  last_pv.pv_depth = 2;
  last_value = -500;
  search_depth_limit = 3;
  fixed_move_time = 90000;
  block->ply_states[1] = block->ply_states[0];
  testing::internal::CaptureStdout();
  const int value = IterativeSearch(wtm, 1, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(value, 300);
  EXPECT_NE(out.find("                3   "), std::string::npos) << out;
  EXPECT_NE(out.find("     ++   Rxd5!!\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" 3-> "), std::string::npos) << out;
  // The node display marks the move that failed high in the iteration.
  EXPECT_NE(out.find("       move       nodes      hi/low\n"), std::string::npos) << out;
  EXPECT_TRUE(ContainsMatch(out, "\n       Rxd5  +[0-9]+       1   0\n")) << out;
}

// A window far above the true value fails low: the fail-low line names the first root move, the
// lower bound opens to -32769 and the iteration then ends with the true value.
TEST_F(Iterate, AspirationFailLowPrintsItsLineAndOpensTheLowerBound) {
  SetUpFen("4k3/8/8/3q4/8/8/8/3RK3 b - - 0 1");
  display_options = kDisplayVariation;
  noise_level = 0;
  last_pv.pathl = 1;
  last_pv.pv_moves[1] = Parse("Kf7");
  last_pv.pv_depth = 2;
  last_value = 900;
  search_depth_limit = 3;
  fixed_move_time = 90000;
  block->ply_states[1] = block->ply_states[0];
  testing::internal::CaptureStdout();
  const int value = IterativeSearch(wtm, 1, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_LT(value, 860);
  EXPECT_GT(value, 300);  // the queen against the rook
  EXPECT_TRUE(ContainsMatch(out, "\n                3   [ 0-9.:]+     --   Kf7\n")) << out;
  EXPECT_EQ(out.find("     --   "), out.rfind("     --   ")) << "one fail low\n" << out;
  EXPECT_EQ(root_window_low, value - 40);
}

// A mate found within the iteration's depth ends the search, unless it is no better than the mate
// the game already knows; a node limit ends it after the iteration that passed it.
TEST_F(Iterate, MateAndNodeLimitEndTheSearch) {
  struct Case {
    const char* what;
    const char* fen;
    int known_mate;
    uint64_t node_limit;
    bool before_depth_limit;
  } cases[] = {
      {"mate in 3", "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 0, 0, true},
      {"the same mate known", "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 32762, 0, false},
      {"node limit", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 0,
       3000, true},
  };
  for (const Case& c : cases) {
    SetUpFen(c.fen);
    PrepareFreshSearch(9);
    fixed_move_time = 90000;
    last_mate_score = c.known_mate;
    search_node_limit = c.node_limit;
    // No time test within the first 300000 nodes: the limit is seen between root moves and at the
    // end of an iteration.
    nodes_per_second = time_check_interval = 300000;
    const int value = IterativeSearch(wtm, 1, 0);
    EXPECT_EQ(iteration < 9, c.before_depth_limit) << c.what << ": iteration " << iteration;
    if (c.node_limit) {
      EXPECT_GT(block->node_count, c.node_limit) << c.what;
      EXPECT_LT(block->node_count, 300000u) << c.what;
    } else {
      EXPECT_EQ(value, 32762) << c.what;
    }
  }
  search_node_limit = 0;
  last_mate_score = 0;
}

// Set-ups with more men than a game gives a side: the move lists get the room such material
// needs, and the evaluation's pawn counts stay inside their tables.
TEST_F(Iterate, UnusualMaterialSearchesWithinTheMoveLists) {
  const char* fens[] = {
      "7k/6pp/8/8/8/8/QQQQQQQ1/QQQQQQQK b - - 0 1",                    // fourteen queens
      "rnbqkbnr/pppppppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",  // nine black pawns
      "4k3/p1p1p1p1/p1p1p1p1/p1p1p3/8/8/PPPPPPPP/4K3 w - - 0 1",       // eleven isolated pawns
  };
  for (const char* fen : fens) {
    SetUpFen(fen);
    EXPECT_GE(move_list_room, 256) << fen;
    PrepareFreshSearch(3);
    fixed_move_time = 90000;
    IterativeSearch(wtm, 1, 0);
    EXPECT_TRUE(IsMoveLegal(block, 0, wtm, block->pv_stack[0].pv_moves[1])) << fen;
    VerifyPosition(block, 0, 0, "test");
  }
  EXPECT_EQ(move_list_room, 27 * 11 + 10);  // the last: eleven black pawns that may all queen
  // Move counts as stockfish's "go perft 3" gives them.
  struct Count {
    const char* fen;
    uint64_t leaves;
  } counts[] = {
      {"7k/6pp/8/8/8/8/QQQQQQQ1/QQQQQQQK w - - 0 1", 17615},
      {"rnbqkbnr/pppppppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 14464},
  };
  for (const Count& c : counts) {
    SetUpFen(c.fen);
    perft_leaves = 0;
    block->list_end[0] = block->move_buffer;
    PerftCount(block, 1, 3, wtm);
    EXPECT_EQ(perft_leaves, c.leaves) << c.fen;
  }
  EXPECT_EQ(move_list_room, 27 * (9 + 1) + 14 * 2 + 13 * 2 + 8 * 2 + 10);  // nine pawns, a queen
}

// A move to search alone that is no root move (the other side's) restricts nothing.
TEST_F(Iterate, ForcedMoveThatIsNoRootMoveIsIgnored) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  forced_root_move = int(MakeMove(E7, E5, kPawn));
  display_options = kDisplayAll;
  testing::internal::CaptureStdout();
  SearchToDepth(3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(
      out.find("ERROR.  the move to search is not a legal root move: every move is searched.\n"),
      std::string::npos)
      << out;
  EXPECT_TRUE(IsMoveLegal(block, 0, 1, block->pv_stack[0].pv_moves[1]));
  EXPECT_GE(block->pv_stack[0].pathl, 3);
  EXPECT_EQ(forced_root_move, 0);
}

// A machine that has run for months has a clock past the largest int (in centiseconds): a search
// whose clock passes it still stops at its time.
TEST_F(Iterate, ClockPastTheLargestIntStillTimesTheSearch) {
  SetUpFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  PrepareFreshSearch(0);
  const int saved_kind = clock_kind;
  clock_kind = 1;
  // 0.2 seconds before the clock passes 2^31 - 1 centiseconds.
  wall_clock_shift_ms =
      (int64_t(INT32_MAX) - 20) * 10 - (WallClockMilliseconds() - wall_clock_shift_ms);
  fixed_move_time = 60;
  search_node_limit = 50000000;  // a backstop for a clock that never runs out
  thinking = 1;
  IterativeSearch(wtm, 1, 0);
  thinking = 0;
  const int64_t used = move_end_time - move_start_time;
  wall_clock_shift_ms = 0;
  clock_kind = saved_kind;
  EXPECT_GE(used, 60);
  EXPECT_LT(used, 1000);
  EXPECT_LT(block->node_count, 50000000u);
}

// ---- the root evaluation set-up ----

using RootSetup = SearchFixture;

TEST_F(RootSetup, BuildsTheTablesFromTheSettings) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  PrepareRootEvaluation(block, 1);
  const int8_t rank7[8] = {25, 28, 31, 34, 34, 31, 28, 25};
  const int8_t rank2[8] = {0, 3, 6, -7, -7, 6, 3, 0};
  const int8_t rank4[8] = {6, 9, 12, 15, 15, 12, 9, 6};
  for (int f = 0; f < 8; f++) {
    EXPECT_EQ(pawn_square_values[MakeSquare(f, 6)], rank7[f]);
    EXPECT_EQ(pawn_square_values[MakeSquare(f, 1)], rank2[f]);
    EXPECT_EQ(pawn_square_values[MakeSquare(f, 3)], rank4[f]);
    EXPECT_EQ(pawn_square_values[MakeSquare(f, 0)], 0);
    EXPECT_EQ(pawn_square_values[MakeSquare(f, 7)], 0);
  }
  for (int sq = 0; sq < 64; sq++)
    EXPECT_EQ(pawn_square_values_black[sq], pawn_square_values[sq ^ 56]);
  EXPECT_EQ(pawn_square_values_black[D7], -7);

  // The opponent's king counts 60 per cent with the load values.
  EXPECT_EQ(king_danger_white[10], 99);
  EXPECT_EQ(king_danger_black[10], 60);  // 99 - 39
  EXPECT_EQ(king_danger_white[63], 180);
  EXPECT_EQ(tropism_curve[0], -25);
  EXPECT_EQ(tropism_curve[34], 170);
  EXPECT_EQ(tropism_curve[35], 180);
  EXPECT_EQ(tropism_curve[127], 180);
  const int8_t rams[9] = {0, 0, 6, 24, 40, 64, 80, 94, 96};
  for (int n = 0; n < 9; n++) EXPECT_EQ(pawn_ram_values[n], rams[n]);

  // Playing Black swaps the curves; the scales apply to both.
  king_safety_scale = 50;
  tropism_scale = 200;
  blocked_pawn_scale = 50;
  eval_asymmetry = 0;
  PrepareRootEvaluation(block, 0);
  EXPECT_EQ(king_danger_black[10], 49);
  EXPECT_EQ(king_danger_white[10], 49);
  EXPECT_EQ(tropism_curve[0], -50);
  EXPECT_EQ(pawn_ram_values[8], 48);
  eval_asymmetry = -40;
  PrepareRootEvaluation(block, 0);
  EXPECT_EQ(king_danger_black[10], 49);
  EXPECT_EQ(king_danger_white[10], 30);  // (99 - 39) * 50 / 100
  king_safety_scale = 100;
  tropism_scale = 100;
  blocked_pawn_scale = 100;
}

TEST_F(RootSetup, TrojanPatternAndHashClearingMessages) {
  test_mode = 0;
  display_options = kDisplayGeneral;
  SetUpFen("r4rk1/5ppp/8/7p/6n1/7P/q4PP1/3R1RK1 w - - 0 1");
  testing::internal::CaptureStdout();
  PrepareRootEvaluation(block, 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(trojan_check, 1);
  EXPECT_NE(out.find("              trojan check enabled\n              "
                     "clearing hash tables\n"),
            std::string::npos)
      << out;
  // Same side, same phase, same pattern: nothing to clear.
  testing::internal::CaptureStdout();
  PrepareRootEvaluation(block, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // While a test suite runs a side change clears nothing.
  test_mode = 1;
  testing::internal::CaptureStdout();
  PrepareRootEvaluation(block, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(RootSetup, FiftyMoveFixClearsAtEverySearchWhileItHolds) {
  test_mode = 1;
  display_options = kDisplayGeneral;
  SetUpFen("4k3/8/8/8/8/8/R7/4K3 w - - 0 1");
  opening_phase = middle_game_phase = 0;
  end_game_phase = 1;
  block->ply_states[0].fifty_count = 60;
  move_number = 40;
  last_clear_move = 25;
  for (int search = 0; search < 2; search++) {
    testing::internal::CaptureStdout();
    PrepareRootEvaluation(block, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "              clearing hash tables (50 moves fix)\n");
  }
  last_clear_move = 35;  // cleared five moves ago and the counter at 60: no fix yet
  testing::internal::CaptureStdout();
  PrepareRootEvaluation(block, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  block->ply_states[0].fifty_count = 0;
}

TEST_F(RootSetup, GamePhaseMovesOnAndSaysSo) {
  display_options = kDisplayGeneral;
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  opening_phase = 1;
  middle_game_phase = end_game_phase = 0;
  move_number = 26;
  testing::internal::CaptureStdout();
  UpdateGamePhase();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "middle-game phase\n");
  EXPECT_EQ(middle_game_phase, 1);
  SetUpFen("4k3/8/8/8/8/8/R7/4K3 w - - 0 1");
  testing::internal::CaptureStdout();
  UpdateGamePhase();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "end-game phase\n");
  EXPECT_EQ(end_game_phase, 1);
  EXPECT_EQ(opening_phase, 0);
}

// ---- search output ----

using SearchOutput = SearchFixture;

PvRecord Line(SearchBlock* block, int wtm, std::vector<const char*> moves) {
  PvRecord pv{};
  int side = wtm;
  int ply = 1;
  for (const char* san : moves) {
    pv.pv_moves[ply] = ParseSanMove(block, san, ply, side, 1, 0);
    ApplyMove(block, ply, pv.pv_moves[ply], side);
    ply++;
    side = !side;
  }
  for (int p = ply - 1; p >= 1; p--) {
    side = !side;
    UndoMove(block, p, pv.pv_moves[p], side);
  }
  pv.pathl = uint8_t(moves.size());
  return pv;
}

TEST_F(SearchOutput, VariationLineFormatsAndWraps) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  iteration = 5;
  output_started = 1;
  display_options = kDisplayChanges | kDisplayVariation;
  const PvRecord pv = Line(block, wtm, {"e4", "e5", "Nf3"});
  const BoardState before = block->pos;
  struct Case {
    int type, movenum;
    const char* line;
  } cases[] = {
      {6, 0, "                5     1.23   0.35   e4 e5 Nf3\n"},
      {5, 0, "                5->   1.23   0.35   e4 e5 Nf3\n"},
      {5, 1, "                5->   1.23   0.35   1. e4 e5 2. Nf3\n"},
  };
  for (const Case& c : cases) {
    display_options = kDisplayChanges | kDisplayVariation | (c.movenum ? kDisplayMoveNum : 0);
    testing::internal::CaptureStdout();
    PrintVariation(block, c.type, wtm, 123, 35, pv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
  }
  EXPECT_STREQ(kibitz_text, " 1. e4 e5 2. Nf3");
  EXPECT_EQ(memcmp(&before, &block->pos, sizeof before),
            0);  // every move taken back

  // Long lines are cut at the first blank from the 35th character on.
  display_options = kDisplayVariation;
  const PvRecord knights =
      Line(block, wtm, {"Nf3", "Nf6", "Ng1", "Ng8", "Nc3", "Nc6", "Nb1", "Nb8", "Nf3", "Nf6"});
  testing::internal::CaptureStdout();
  PrintVariation(block, 5, wtm, 6000, -20, knights);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "                5->   1:00  -0.20   Nf3 Nf6 Ng1 Ng8 Nc3 Nc6 Nb1 "
            "Nb8 Nf3\n" +
                std::string(36, ' ') + "Nf6\n");
}

TEST_F(SearchOutput, NothingIsPrintedBeforeOutputStarts) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  display_options = kDisplayAll;
  output_started = 0;
  block->node_count = 10;
  const PvRecord pv = Line(block, wtm, {"d4"});
  testing::internal::CaptureStdout();
  PrintVariation(block, 5, wtm, 0, 10, pv);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_STREQ(kibitz_text, " 1. d4");
  // A mate score starts the output at once.
  testing::internal::CaptureStdout();
  PrintVariation(block, 5, wtm, 0, 32767, pv);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Mat"), std::string::npos);
  EXPECT_EQ(output_started, 1);
}

TEST_F(SearchOutput, BlackToMoveVariationAndTableEnds) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  move_number = 1;
  display_options = kDisplayMoveNum;
  PvRecord pv = Line(block, wtm, {"e5", "Nf3"});
  EXPECT_STREQ(FormatVariation(block, wtm, pv), " 1. ... e5 2. Nf3");
  display_options = kDisplayVariation;
  output_started = 1;
  iteration = 2;
  pv.pv_source = 2;
  testing::internal::CaptureStdout();
  PrintVariation(block, 5, wtm, 0, 0, pv);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "                2->   0.00   0.00   e5 Nf3 <EGTB>\n");
}

TEST_F(SearchOutput, HashTableContinuationStopsAtARepeatedMove) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  ClearHashTables();
  hash_age = 1;
  // Nf3 Nf6 Ng1 Ng8 in the table after the position reached by the line: the
  // continuation follows it until it would repeat Nf3.
  PvRecord pv = Line(block, wtm, {"e4", "e5"});
  const PvRecord more = Line(block, wtm, {"e4", "e5", "Nf3", "Nf6", "Ng1", "Ng8", "Nf3"});
  int side = wtm;
  for (int p = 1; p <= 6; p++) {
    block->pv_stack[p] = more;
    if (p >= 3) StorePvMoveInHash(block, p, side);
    ApplyMove(block, p, more.pv_moves[p], side);
    side = !side;
  }
  block->pv_stack[7] = more;
  StorePvMoveInHash(block, 7, side);  // Nf3 again, after Ng1 Ng8
  for (int p = 6; p >= 1; p--) {
    side = !side;
    UndoMove(block, p, more.pv_moves[p], side);
  }
  pv.pv_source = 1;
  output_started = 1;
  iteration = 3;
  display_options = kDisplayVariation;
  testing::internal::CaptureStdout();
  PrintVariation(block, 5, wtm, 0, 0, pv);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "                3->   0.00   0.00   e4 e5 Nf3 Nf6 Ng1 Ng8 <HT>\n");
}

TEST_F(SearchOutput, StatusDisplayCountsTheMovesLeftAtEachPly) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  PrepareRootMoves(wtm);
  root_move_list[0].root_status = 0x80;
  // Ply 2 holds three moves, one of them already handed out (cleared to 0).
  MoveWord* list = block->move_buffer;
  block->list_end[1] = list;
  list[0] = Parse("e4");
  list[1] = 0;
  list[2] = Parse("d4");
  block->list_end[2] = list + 3;
  testing::internal::CaptureStdout();
  PrintSearchProgress(block, 1, 0, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1:19/20  2:2/3  \n");
  block->list_end[2] = list;
}

TEST_F(SearchOutput, ThinkingLineAndChessServerReports) {
  struct Case {
    int type, kibitz, post, wtm, value;
    uint64_t nodes;
    const char* text;
    const char* expected;
  } cases[] = {
      {5, 0, 1, 1, 35, 1000, " e4 e5", "\t 7     35     250   1000  e4 e5\n"},
      // The thinking line keeps the searching side's view, also for Black.
      {5, 0, 1, 0, 35, 1000, " e5", "\t 7     35     250   1000  e5\n"},
      {4, 0, 1, 1, 0, 0, "book moves {e4 50%}", "\t 7      0     250      0  {e4 50%}\n"},
      {1, 0, 1, 1, 3, 0, "", "kibitz mate in 3 moves.\n\n"},
      {1, 0, 0, 1, -2, 0, "", "kibitz mated in 2 moves.\n\n"},
      {5, 0, 0, 1, 35, 100000, " e4", ""},
      {5, 5, 0, 1, 35, 100000, " e4", "kibitz d7-> 40Kn/s 2.50 +0.35  e4\n"},
      {5, 5 | 16, 0, 1, 35, 100000, " e4", "whisper d7-> 40Kn/s 2.50 +0.35  e4\n"},
      {6, 6, 0, 1, 35, 100000, " e4", "kibitz d7+ 40Kn/s 2.50 +0.35  e4\n"},
      {3, 3, 0, 1, 35, 4000, " e4", ""},
  };
  for (const Case& c : cases) {
    kibitz_mode = c.kibitz;
    post_mode = c.post;
    testing::internal::CaptureStdout();
    SendKibitzReport(c.type, c.wtm, 7, 250, c.value, c.nodes, 0, 0, c.text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.type << " " << c.text;
  }
  kibitz_mode = 0;
  post_mode = 0;
  puzzling = 1;
  testing::internal::CaptureStdout();
  SendKibitzReport(1, 1, 7, 250, 3, 0, 0, 0, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  puzzling = 0;
}

}  // namespace
