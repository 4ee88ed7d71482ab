// The search's use of endgame-table values, with a stand-in for the table probe: root moves that
// spoil a table win or a drawn ending are dropped, the probe inside the tree and its conditions,
// and the end of the iterations once the root is in the tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"
#include "driver.h"
#include "root_search_fixture.h"
#include "search.h"

namespace {

// The table a test makes up: a value for the position on the board, or none.
struct StandIn {
  int (*value)(const BoardState& position, int wtm, int* score) = nullptr;
  int probes = 0;
};
StandIn stand_in;

int StandInProbe(SearchBlock* block, int, int wtm, int* score) {
  stand_in.probes++;
  return stand_in.value(block->pos, wtm, score);
}

class TableSearchTest : public EngineSearchTest {
 protected:
  void SetUp() override {
    EngineSearchTest::SetUp();
    saved_pieces = egtb_max_pieces;
    egtb_max_pieces = 5;
    egtb_search_probe = StandInProbe;
    stand_in = StandIn{};
    swindle_mode = 1;
    draw_score_setting = 0;
  }
  void TearDown() override {
    egtb_search_probe = EgtbLookupScore;
    egtb_max_pieces = saved_pieces;
    egtb_piece_limit = 0;
    EngineSearchTest::TearDown();
  }
  std::vector<std::string> RootMoves() {
    std::vector<std::string> moves;
    for (int i = 0; i < root_move_count; i++)
      moves.push_back(FormatSanMove(block, root_move_list[i].root_move, 1, wtm));
    return moves;
  }
  int saved_pieces = 0;
};

int Square(const char* name) {
  return MakeSquare(name[0] - 'a', name[1] - '1');
}

// White mates in five plies from the root; after the queen's move to b7 Black is mated in four
// plies more, after any other White move more slowly, after Qb6 it is stalemate.
int QueenEnding(const BoardState& p, int wtm, int* score) {
  if (wtm) {
    *score = kMateScore - 5;
    return 1;
  }
  if (p.w_queen & square_bit[Square("b7")]) {
    *score = -(kMateScore - 4);
  } else if (p.w_queen & square_bit[Square("b6")]) {
    *score = 0;
  } else {
    *score = -(kMateScore - 20);
  }
  return 1;
}

TEST_F(TableSearchTest, RootMovesThatDoNotKeepTheTableWinAreDropped) {
  SetUpFen("k7/8/2K5/8/8/8/8/1Q6 w - - 0 1");
  stand_in.value = QueenEnding;
  PrepareRootMoves(wtm);
  EXPECT_EQ(RootMoves(), std::vector<std::string>{"Qb7#"});
  EXPECT_EQ(root_is_table_draw, 0);
  // Castling rights keep the tables out: every legal move stays.
  SetUpFen("k7/8/8/8/8/8/8/1Q2K2R w K - 0 1");
  PrepareRootMoves(wtm);
  EXPECT_GT(root_move_count, 20);
}

// A table draw with White a rook ahead: the engine plays on for a swindle, but never a move after
// which the tables give another result (here a rook that leaves the back rank is lost).
int RookEnding(const BoardState& p, int, int* score) {
  *score = (p.w_rook & 0xff00000000000000ULL) ? 0 : 32000;
  return 1;
}

TEST_F(TableSearchTest, DrawnRootKeepsOnlyTheMovesThatKeepTheDraw) {
  SetUpFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  stand_in.value = RookEnding;
  PrepareRootMoves(wtm);
  EXPECT_EQ(root_is_table_draw, 1);
  for (int i = 0; i < root_move_count; i++) {
    const MoveWord move = root_move_list[i].root_move;
    EXPECT_TRUE(MovePiece(move) == kKing || RankOf(MoveTo(move)) == 0)
        << FormatSanMove(block, move, 1, wtm);
  }
  EXPECT_EQ(root_move_count, 5 + 3);  // the king's moves and the rook to b1, c1, d1
  // The search of such a root probes no further: it plays for the opponent's mistakes.
  search_depth_limit = 2;
  fixed_move_time = 90000;
  testing::internal::CaptureStdout();
  display_options = kDisplayGeneral;
  IterativeSearch(wtm, 1, 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Drawn at root, trying for swindle.\n"),
            std::string::npos);
  EXPECT_EQ(egtb_piece_limit, 0);
}

// A drawn ending in the tree scores the draw moved one point towards the side ahead; mate scores
// count from the root.
int DrawOrMate(const BoardState& p, int, int* score) {
  *score = p.w_queen ? kMateScore - 3 : 0;
  return 1;
}

TEST_F(TableSearchTest, ProbeInsideTheTree) {
  struct Case {
    const char* what;
    const char* fen;
    int ply;
    MoveWord into;  // the move that reached the node
    int piece_limit;
    int probed;
    int value;
  } cases[] = {
      {"draw, White ahead, White to move", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 2, 0, 5, 1, 1},
      {"draw, White ahead, Black to move", "4k3/8/8/8/8/8/8/R3K3 b - - 0 1", 2, 0, 5, 1, -1},
      {"mate, counted from the root", "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", 2, 0, 5, 1,
       kMateScore - 3 + 1 - 2},
      {"reached by a capture at ply 3", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 3,
       MakeMove(E7, E6, kKing, kPawn), 5, 1, 1},
      {"reached by a quiet move at ply 3", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 3,
       MakeMove(E7, E8, kKing), 5, 0, 0},
      {"more men than the tables", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 2, 0, 2, 0, 0},
      {"deeper than the iteration", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 5,
       MakeMove(E7, E6, kKing, kPawn), 5, 0, 0},
  };
  for (const Case& c : cases) {
    SetUpFen(c.fen);
    PrepareFreshSearch(4);
    stand_in.value = DrawOrMate;
    stand_in.probes = 0;
    iteration = 4;
    egtb_piece_limit = c.piece_limit;
    root_window_low = -kInfinity;
    root_window_high = kInfinity;
    time_check_countdown = time_check_interval = 1000000;
    draw_score[0] = draw_score[1] = 0;
    block->repetition_base = -1;
    block->searched_move[c.ply - 1] = c.into;
    for (int p = 1; p <= c.ply; p++) block->ply_states[p] = block->ply_states[0];
    block->list_end[c.ply - 1] = block->move_buffer;
    block->egtb_hit_count = 0;
    const int value = AlphaBetaSearch(block, -kInfinity, kInfinity, wtm, 120, c.ply, 0, 0);
    EXPECT_EQ(stand_in.probes > 0, c.probed == 1) << c.what;
    if (c.probed) {
      EXPECT_EQ(value, c.value) << c.what;
      EXPECT_EQ(block->egtb_hit_count, 1u) << c.what;
      EXPECT_EQ(block->pv_stack[c.ply - 1].pv_source, 2) << c.what;
    }
  }
}

// From the fifth iteration on, a root the tables know ends the search; not while an en-passant
// capture could still change its value.
int KnownRoot(const BoardState&, int, int* score) {
  *score = 0;
  return 1;
}

TEST_F(TableSearchTest, RootInTheTablesEndsTheIterations) {
  struct Case {
    const char* fen;
    int last_iteration;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 4},
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", 8},  // e2-e4 could be taken en passant
  };
  for (const Case& c : cases) {
    SetUpFen(c.fen);
    PrepareFreshSearch(8);
    fixed_move_time = 90000;
    swindle_mode = 0;
    stand_in.value = KnownRoot;
    IterativeSearch(wtm, 1, 0);
    EXPECT_EQ(iteration, c.last_iteration) << c.fen;
  }
}

}  // namespace
