// Move selection: the order of the phases (hash move, captures by key, killers,
// history picks, the rest), evasion selection, and the history and killer
// updates.
#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "search_fixture.h"

using namespace search_test;

namespace {

using Picks = std::vector<std::pair<int, MoveWord>>;

Picks DrainNormal(SearchBlock* block, int ply, int wtm) {
  Picks picks;
  block->next_status[ply].phase = 1;
  block->list_end[ply] = block->list_end[ply - 1];
  for (int phase; (phase = SelectNextMove(block, ply, wtm)) != 0;)
    picks.push_back({phase, block->searched_move[ply]});
  return picks;
}

Picks DrainEvasions(SearchBlock* block, int ply, int wtm) {
  Picks picks;
  block->next_status[ply].phase = 1;
  block->list_end[ply] = block->list_end[ply - 1];
  for (int phase; (phase = SelectNextEvasion(block, ply, wtm)) != 0;)
    picks.push_back({phase, block->searched_move[ply]});
  return picks;
}

// The quiet moves of the position in generation order (scratch space past the
// lists in use).
std::vector<MoveWord> QuietMoves(SearchBlock* block, int ply, int wtm) {
  MoveWord* start = block->move_buffer + 4000;
  MoveWord* end = GenerateQuietMoves(block, ply, wtm, start);
  return std::vector<MoveWord>(start, end);
}

std::vector<MoveWord> MovesOf(const Picks& picks) {
  std::vector<MoveWord> moves;
  for (auto& p : picks) moves.push_back(p.second);
  return moves;
}

// Black knight d5 defended by e6; White can take it with the pawn (+200 by
// value), the knight (exchange +100) or the queen (exchange -500).
constexpr const char* kCaptureFen = "6k1/8/4p3/3n4/2P5/2N5/8/3QK3 w - - 0 1";

class MovePickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPosition(kCaptureFen);
    PrepareSearch(4);
    block = search_blocks[0];
  }
  SearchBlock* block;
  const MoveWord pawn_takes = Move("c4", "d5", kPawn, kKnight);
  const MoveWord knight_takes = Move("c3", "d5", kKnight, kKnight);
  const MoveWord queen_takes = Move("d1", "d5", kQueen, kKnight);
  const MoveWord queen_d4 = Move("d1", "d4", kQueen);
  const MoveWord king_f2 = Move("e1", "f2", kKing);
};

TEST_F(MovePickTest, PhasesComeInOrderAndEveryMoveOnce) {
  block->table_move[1] = knight_takes;
  block->killer_moves[1][0] = queen_d4;
  block->killer_moves[1][1] = king_f2;
  // Five quiet moves with history; only four may be taken by it.
  const MoveWord by_history[] = {Move("d1", "a4", kQueen), Move("d1", "b3", kQueen),
                                 Move("c3", "b5", kKnight), Move("e1", "f1", kKing),
                                 Move("d1", "h5", kQueen)};
  int counter = 50;
  for (MoveWord m : by_history) {
    history_white[m & 4095] = counter;
    counter -= 10;
  }
  history_black[Move("d1", "h5", kQueen) & 4095] = 1000;  // the other side's table is not read

  Picks picks = DrainNormal(block, 1, 1);
  Picks head = {{1, knight_takes},  {3, pawn_takes},    {4, queen_d4},
                {5, king_f2},       {8, by_history[0]}, {9, by_history[1]},
                {9, by_history[2]}, {9, by_history[3]}, {10, queen_takes}};
  ASSERT_GE(picks.size(), head.size());
  EXPECT_EQ(Picks(picks.begin(), picks.begin() + head.size()), head);

  // The rest: the quiet moves not yet handed out, in generation order.
  std::vector<MoveWord> rest;
  for (MoveWord m : QuietMoves(block, 1, 1)) {
    if (m == queen_d4 || m == king_f2) continue;
    if (std::find(by_history, by_history + 4, m) != by_history + 4) continue;
    rest.push_back(m);
  }
  std::vector<MoveWord> tail;
  for (size_t i = head.size(); i < picks.size(); i++) {
    EXPECT_EQ(picks[i].first, 10);
    tail.push_back(picks[i].second);
  }
  EXPECT_EQ(tail, rest);
  EXPECT_NE(std::find(tail.begin(), tail.end(), by_history[4]), tail.end());
}

// Each history pick is the first entry with the highest positive counter among those left, read
// when the pick is made: the subtree of an earlier pick may have raised any counter (or none), and
// equal counters go in list order. Drawn counters with many ties, and updates between the picks as
// a deeper ply makes them, against that rule applied to the list itself.
TEST_F(MovePickTest, HistoryPicksFollowTheCountersAsTheyStandAtEachPick) {
  std::mt19937 random(20270104);
  const std::vector<MoveWord> quiet = QuietMoves(block, 1, 1);
  for (int round = 0; round < 300; round++) {
    block->table_move[1] = 0;
    block->killer_moves[1][0] = block->killer_moves[1][1] = 0;
    std::memset(history_white, 0, sizeof(history_white));
    for (MoveWord m : quiet) history_white[m & 4095] = int32_t(random() % 4) * 3600;
    block->next_status[1].phase = 1;
    block->list_end[1] = block->list_end[0];
    int history_picks = 0;
    for (;;) {
      MoveWord expected = 0;
      const bool history_phase = block->next_status[1].phase == 9;
      if (history_phase) {
        int32_t best = 0;
        for (MoveWord* m = block->list_end[0]; m < block->list_end[1]; m++)
          if (*m && history_white[*m & 4095] > best) best = history_white[*m & 4095], expected = *m;
      }
      const int phase = SelectNextMove(block, 1, 1);
      if (phase == 0) break;
      if (phase == 8 || phase == 9) history_picks++;
      if (history_phase) {
        EXPECT_EQ(phase, expected ? 9 : 10) << "round " << round;
        if (expected) {
          EXPECT_EQ(block->searched_move[1], expected) << "round " << round;
        }
      }
      // What the pick's subtree might have taught: nothing, or a cut by some quiet move.
      if (random() % 2) {
        const MoveWord m = quiet[random() % quiet.size()];
        UpdateHistoryAndKillers(block, 3, 60 * int(1 + random() % 4), 1, m);
      }
    }
    EXPECT_LE(history_picks, 4);
  }
}

// The search asks for the bucket of the move it expects next while the current one is searched;
// a guess that named some other move would only waste that load, so nothing else would show it.
TEST_F(MovePickTest, PeekNamesTheNextPickWheneverItNamesOne) {
  block->table_move[1] = 0;  // both winning captures come from the sorted list
  block->killer_moves[1][0] = queen_d4;
  block->killer_moves[1][1] = king_f2;
  history_white[Move("d1", "a4", kQueen) & 4095] = 50;
  block->next_status[1].phase = 1;
  block->list_end[1] = block->list_end[0];
  std::vector<int> named_in;  // phases of the picks a peek named
  MoveWord peeked = 0;
  for (int phase; (phase = SelectNextMove(block, 1, 1)) != 0;) {
    if (peeked) {
      EXPECT_EQ(block->searched_move[1], peeked) << "phase " << phase;
      named_in.push_back(phase);
    }
    peeked = PeekNextMove(block, 1);
  }
  EXPECT_EQ(peeked, 0u);
  // The second winning capture, the killers, and the rest after its first move.
  ASSERT_GE(named_in.size(), 5u);
  EXPECT_EQ(std::vector<int>(named_in.begin(), named_in.begin() + 4),
            (std::vector<int>{3, 4, 5, 10}));
}

TEST_F(MovePickTest, QuietHashMoveEqualToAKillerIsSearchedOnce) {
  block->table_move[1] = queen_d4;
  block->killer_moves[1][0] = queen_d4;
  block->killer_moves[1][1] = king_f2;
  Picks picks = DrainNormal(block, 1, 1);
  Picks head = {{1, queen_d4}, {3, pawn_takes}, {3, knight_takes}, {5, king_f2}};
  ASSERT_GE(picks.size(), head.size());
  EXPECT_EQ(Picks(picks.begin(), picks.begin() + head.size()), head);
  std::vector<MoveWord> moves = MovesOf(picks);
  EXPECT_EQ(std::count(moves.begin(), moves.end(), queen_d4), 1);
  EXPECT_EQ(std::count(moves.begin(), moves.end(), king_f2), 1);
  EXPECT_EQ(moves.size(), QuietMoves(block, 1, 1).size() + 3);
}

TEST_F(MovePickTest, UnplayableHashMoveAndKillersAreSkipped) {
  block->table_move[1] = Move("d1", "d6", kQueen);        // path blocked by the knight
  block->killer_moves[1][0] = Move("c3", "d5", kKnight);  // d5 is no longer empty
  block->killer_moves[1][1] = Move("a2", "a3", kPawn);    // no pawn there
  Picks picks = DrainNormal(block, 1, 1);
  ASSERT_GE(picks.size(), 3u);
  EXPECT_EQ(picks[0], std::make_pair(3, pawn_takes));
  EXPECT_EQ(picks[1], std::make_pair(3, knight_takes));
  EXPECT_EQ(picks[2], std::make_pair(10, queen_takes));
  for (auto& p : picks) EXPECT_TRUE(p.first == 3 || p.first == 10);
}

TEST_F(MovePickTest, EvasionsHandOutTheHashMoveFirstAndOnce) {
  // The rook on e4 checks; the knight can take it, the bishop can block on e3.
  SetPosition("4k3/8/8/6B1/4r3/8/3N4/4K3 w - - 0 1");
  ASSERT_EQ(block->ply_in_check[1], 1);
  const MoveWord block_move = Move("g5", "e3", kBishop);
  const MoveWord capture = Move("d2", "e4", kKnight, kRook);
  MoveWord* start = block->move_buffer + 4000;
  std::vector<MoveWord> all(start, GenerateEvasions(block, 1, 1, start));

  block->table_move[1] = block_move;
  Picks picks = DrainEvasions(block, 1, 1);
  ASSERT_EQ(picks.size(), all.size());
  EXPECT_EQ(picks[0], std::make_pair(1, block_move));
  EXPECT_EQ(picks[1], std::make_pair(10, capture));  // best key: wins the rook by value
  std::vector<MoveWord> moves = MovesOf(picks);
  std::sort(moves.begin(), moves.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(moves, all);

  // A hash move that is no evasion (a key collision) is not handed out.
  block->table_move[1] = Move("g5", "h6", kBishop);
  picks = DrainEvasions(block, 1, 1);
  EXPECT_EQ(picks.size(), all.size());
  for (auto& p : picks) EXPECT_EQ(p.first, 10);
}

TEST_F(MovePickTest, HistoryAndKillersLearnOnlyFromQuietMoves) {
  struct Case {
    MoveWord move;
    int depth;
    int32_t before, after;
    bool becomes_killer;
  } cases[] = {
      {Move("d1", "d4", kQueen), 180, 0, 32400, true},
      {Move("c4", "d5", kPawn, kKnight), 180, 7, 7, false},             // capture
      {Move("a7", "a8", kPawn, 0, kKnight), 180, 7, 7, false},          // promotion
      {Move("e1", "f1", kKing), 60, INT32_MAX - 100, INT32_MAX, true},  // saturates
  };
  for (const Case& c : cases) {
    block->killer_moves[3][0] = 0x111;
    block->killer_moves[3][1] = 0x222;
    history_white[c.move & 4095] = c.before;
    UpdateHistoryAndKillers(block, 3, c.depth, 1, c.move);
    EXPECT_EQ(history_white[c.move & 4095], c.after);
    EXPECT_EQ(block->killer_moves[3][0], c.becomes_killer ? c.move : 0x111u);
    EXPECT_EQ(block->killer_moves[3][1], c.becomes_killer ? 0x111u : 0x222u);
  }
  // The newest killer again: no shift.
  MoveWord m = Move("d1", "d4", kQueen);
  block->killer_moves[3][0] = m;
  block->killer_moves[3][1] = 0x222;
  UpdateHistoryAndKillers(block, 3, 60, 0, m);
  EXPECT_EQ(block->killer_moves[3][1], 0x222u);
  EXPECT_EQ(history_black[m & 4095], 3600);
}

}  // namespace
