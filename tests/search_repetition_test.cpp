// Draw detection inside the search: the fifty-move rule and repetitions (a
// single earlier occurrence deep in the tree, a real threefold next to the
// root).
#include <vector>

#include "search_fixture.h"

using namespace search_test;

namespace {

TEST(SearchRepetition, FiftyMoveRuleAndRepeatedKeys) {
  constexpr uint64_t kKey = 0x1234567890abcdefULL;
  struct Case {
    const char* what;
    int base, ply, fifty;
    std::vector<int> equal_at;  // indexes holding the same key before the test
    int expected;
  } cases[] = {
      {"fifty-move counter 100", 3, 5, 100, {}, 1},
      {"counter 99, nothing repeated", 3, 5, 99, {}, 0},
      {"repeated two plies back", 3, 5, 20, {5}, 1},
      {"odd distance: other side to move", 3, 5, 20, {6}, 0},
      {"repeated beyond the fifty-move window", 3, 6, 3, {4}, 0},
      {"repeated at the edge of the window", 3, 6, 4, {4}, 1},
      {"ply 3: one earlier occurrence is not enough", 4, 3, 30, {4}, 0},
      {"ply 3: two earlier occurrences", 4, 3, 30, {4, 2}, 1},
      {"ply 2: two occurrences, game part of the list", 10, 2, 30, {9, 3}, 1},
      {"ply 2: odd distances do not count", 10, 2, 30, {8, 6}, 0},
      {"first search ply after set-up", -1, 2, 0, {}, 0},
  };
  SetPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  SearchBlock* block = search_blocks[0];
  for (const Case& c : cases) {
    for (uint64_t& key : block->repetition_keys) key = 0;
    for (int i : c.equal_at) block->repetition_keys[i] = kKey;
    block->repetition_base = c.base;
    block->ply_states[c.ply].fifty_count = uint8_t(c.fifty);
    block->pos.hash_key = kKey;
    EXPECT_EQ(DetectSearchRepetition(block, c.ply), c.expected) << c.what;
    if (c.fifty <= 99) {
      EXPECT_EQ(block->repetition_keys[c.base + c.ply - 1], kKey) << c.what;
    }
  }
}

TEST(SearchRepetition, PathsPastTheKeyListAreNotRecorded) {
  SetPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  SearchBlock* block = search_blocks[0];
  block->repetition_base = 250;
  block->ply_states[10].fifty_count = 40;
  EXPECT_EQ(DetectSearchRepetition(block, 10), 0);
  EXPECT_EQ(block->repetition_base, 250);
}

TEST(SearchRepetition, NodeSearchScoresDrawsBeforeProbingTheTable) {
  // Mate in one is on the board, but the fifty-move counter has run out.
  SetPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 100 80");
  PrepareSearch(2);
  SearchBlock* block = search_blocks[0];
  draw_score[1] = 7;
  block->hash_probes = 0;
  EXPECT_EQ(AlphaBetaSearch(block, -kInfinity, kInfinity, 1, 120, 1, 1, 0), 7);
  EXPECT_EQ(block->hash_probes, 0u);
  EXPECT_EQ(block->pv_stack[0].pathl, 0);
  EXPECT_EQ(block->pv_stack[0].pv_source, 0);
}

}  // namespace
