// Node and quiescence search on small positions with the material-only
// evaluation: short mates, mated and stalemated sides, winning captures, the
// capture filter, and repeatable node counts.
#include <utility>

#include "search_fixture.h"

using namespace search_test;

namespace {

class NodeSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { UseHashTables(12); }
  // Searches the position as a node at ply 1 with the full window.
  int Search(const char* fen, int plies) {
    int side = SetPosition(fen);
    PrepareSearch(plies);
    return AlphaBetaSearch(search_blocks[0], -kInfinity, kInfinity, side, 60 * plies, 1, 1, 0);
  }
  MoveWord BestMove() const { return search_blocks[0]->pv_stack[0].pv_moves[1]; }
};

TEST_F(NodeSearchTest, FindsShortMates) {
  // Mates are scored 32768 - plies to the mated position.
  struct Case {
    const char* fen;
    int plies;
    int value;
    MoveWord move;  // 0: any mating move
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, 32766, Move("a1", "a8", kRook)},
      {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1", 2, 32766,
       Move("f3", "f7", kQueen, kPawn)},
      {"r1b3k1/ppp2ppp/8/8/8/8/1Q3PPP/3R2K1 w - - 0 1", 3, 32766, Move("d1", "d8", kRook)},
      {"k7/8/2K5/8/8/8/8/1R6 w - - 0 1", 4, 32764, Move("c6", "c7", kKing)},
      {"1k6/8/2K5/8/8/8/8/7R w - - 0 1", 4, 32764, 0},
      {"r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 3, 32766, Move("a8", "a1", kRook)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Search(c.fen, c.plies), c.value) << c.fen;
    if (c.move) {
      EXPECT_EQ(BestMove(), c.move) << c.fen;
    }
    EXPECT_GE(search_blocks[0]->pv_stack[0].pathl, 1) << c.fen;
  }
}

TEST_F(NodeSearchTest, MatedAndStalematedSidesScoreAtOnce) {
  draw_score[0] = -3;
  // Black to move is mated / has no move (the settings survive PrepareSearch
  // only for draws).
  EXPECT_EQ(Search("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 2), 1 - kMateScore);
  int side = SetPosition("k7/8/1Q6/8/8/8/8/7K b - - 0 1");
  PrepareSearch(2);
  draw_score[0] = -3;
  SearchBlock* block = search_blocks[0];
  EXPECT_EQ(AlphaBetaSearch(block, -kInfinity, kInfinity, side, 120, 1, 1, 0), -3);
  EXPECT_EQ(block->pv_stack[0].pathl, 0);
  EXPECT_EQ(block->pv_stack[0].pv_source, 0);
}

TEST_F(NodeSearchTest, WinsHangingMaterialAndAvoidsLosingIt) {
  // The pawn takes the queen; the queen must not take the defended pawn. (Exact values depend on
  // the positional terms: only the material outcome is pinned.)
  EXPECT_GT(Search("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", 2), 50);
  EXPECT_EQ(BestMove(), Move("e4", "d5", kPawn, kQueen));
  EXPECT_LT(Search("4k3/4p3/3p4/8/8/8/8/3QK3 w - - 0 1", 3), 900);
  EXPECT_NE(BestMove(), Move("d1", "d6", kQueen, kPawn));
}

TEST_F(NodeSearchTest, SameSearchGivesTheSameNodeCount) {
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  int first = Search(fen, 4);
  uint64_t nodes = search_blocks[0]->node_count;
  MoveWord move = BestMove();
  int second = Search(fen, 4);
  EXPECT_GT(nodes, 1000u);
  EXPECT_EQ(search_blocks[0]->node_count, nodes);
  EXPECT_EQ(second, first);
  EXPECT_EQ(BestMove(), move);
}

TEST_F(NodeSearchTest, VariationIsALegalLine) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 1",
  };
  for (const char* fen : fens) {
    int side = SetPosition(fen);
    Search(fen, 5);
    SearchBlock* block = search_blocks[0];
    const PvRecord pv = block->pv_stack[0];
    EXPECT_GE(pv.pathl, 5) << fen;
    int w = side;
    for (int p = 1; p <= pv.pathl; p++) {
      ASSERT_TRUE(IsMoveLegal(block, p, w, pv.pv_moves[p])) << fen << " ply " << p;
      ApplyMove(block, p, pv.pv_moves[p], w);
      w = !w;
    }
    for (int p = pv.pathl; p >= 1; p--) {
      w = !w;
      UndoMove(block, p, pv.pv_moves[p], w);
    }
  }
}

TEST_F(NodeSearchTest, StopFlagUnwindsWithZero) {
  int side = SetPosition("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  PrepareSearch(4);
  stop_search = 1;
  EXPECT_EQ(AlphaBetaSearch(search_blocks[0], -kInfinity, kInfinity, side, 240, 1, 1, 0), 0);
  stop_search = 0;
}

// The null move at the node searched, with White far ahead so that it cuts off whenever it is
// tried. With a reduction beyond the depth the null search is a quiescence search in which the
// lone black king stands pat: the node then counts exactly two nodes.
TEST_F(NodeSearchTest, NullMoveNeedsPiecesDepthAndNoCheck) {
  enum Null { kNotTried, kQuiescence, kSearched };
  struct Case {
    const char* what;
    const char* fen;
    int depth;
    int reduction_min, reduction_max;
    int do_null;
    Null null;
  } cases[] = {
      {"king and pawns only", "7k/8/8/8/8/8/PPP5/K7 w - - 0 1", 240, 1000, 1000, 1, kNotTried},
      {"a knight, below depth 420", "7k/8/8/8/8/8/PP6/KN6 w - - 0 1", 419, 1000, 1000, 1,
       kQuiescence},
      {"a knight, depth 420", "7k/8/8/8/8/8/PP6/KN6 w - - 0 1", 420, 1000, 1000, 1, kNotTried},
      {"rook and bishop (8), depth 420", "7k/8/8/8/8/8/PP6/KRB5 w - - 0 1", 420, 1000, 1000, 1,
       kQuiescence},
      {"in check", "7k/8/8/8/8/8/PPR5/K6r w - - 0 1", 240, 1000, 1000, 1, kNotTried},
      {"the node forbids it", "7k/8/8/8/8/8/PP6/KRB5 w - - 0 1", 240, 1000, 1000, 0, kNotTried},
      {"reduction 0", "7k/8/8/8/8/8/PP6/KRB5 w - - 0 1", 240, 0, 0, 1, kNotTried},
      // The larger reduction only beyond depth 360 and with more than 8 piece points.
      {"queen, depth 361", "7k/8/8/8/8/8/PP6/KQ6 w - - 0 1", 361, 180, 1000, 1, kQuiescence},
      {"queen, depth 360", "7k/8/8/8/8/8/PP6/KQ6 w - - 0 1", 360, 180, 1000, 1, kSearched},
      {"8 points, depth 361", "7k/8/8/8/8/8/PP6/KRB5 w - - 0 1", 361, 180, 1000, 1, kSearched},
  };
  const int saved_min = null_depth_min, saved_max = null_depth_max;
  for (const Case& c : cases) {
    const int side = SetPosition(c.fen);
    PrepareSearch(c.depth / 60);
    null_depth_min = c.reduction_min;
    null_depth_max = c.reduction_max;
    SearchBlock* block = search_blocks[0];
    const int value = AlphaBetaSearch(block, 99, 100, side, c.depth, 1, c.do_null, 0);
    // A cut by the null move leaves no move at the node; moves searched leave the last one.
    EXPECT_EQ(block->searched_move[1] == 0, c.null != kNotTried) << c.what;
    if (c.null != kNotTried) {
      EXPECT_GE(value, 100) << c.what;
      EXPECT_EQ(block->node_count == 2, c.null == kQuiescence)
          << c.what << ": " << block->node_count;
      continue;
    }
    // Not tried: the same search as with the null move forbidden at the node.
    const uint64_t nodes = block->node_count;
    SetPosition(c.fen);
    PrepareSearch(c.depth / 60);
    AlphaBetaSearch(block, 99, 100, side, c.depth, 1, 0, 0);
    EXPECT_EQ(block->node_count, nodes) << c.what;
  }
  null_depth_min = saved_min;
  null_depth_max = saved_max;
}

// Extensions of a move already made at the ply: summed, capped at one ply, faded out far beyond
// the iteration's depth, and the recapture extension only alone and never twice in a row.
TEST_F(NodeSearchTest, ExtensionsAreCappedAndFadeOutDeepInTheTree) {
  struct Case {
    const char* what;
    const char* fen;
    MoveWord before;  // the move into the node (searched_move[ply - 1])
    MoveWord move;
    int ply, mate_threat, recapture, one_reply;
    int extension, child_recapture;
  } cases[] = {
      {"check", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, Move("a1", "a8", kRook), 2, 0, 0, 0, 60, 0},
      {"pawn to the seventh", "k7/8/3P4/8/8/8/8/4K3 w - - 0 1", 0, Move("d6", "d7", kPawn), 2, 0, 0,
       0, 45, 0},
      {"check and pawn push: one ply", "8/8/k2P4/8/8/8/8/4K3 w - - 0 1", 0, Move("d6", "d7", kPawn),
       2, 1, 0, 0, 60, 0},
      {"mate threat and one reply: one ply", "k7/8/8/8/8/8/8/R3K3 w - - 0 1", 0,
       Move("a1", "a2", kRook), 2, 1, 0, 1, 60, 0},
      {"recapture", "4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1", Move("d8", "d5", kRook, kRook),
       Move("d1", "d5", kRook, kRook), 2, 0, 0, 0, 45, 1},
      {"recapture after a recapture", "4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1",
       Move("d8", "d5", kRook, kRook), Move("d1", "d5", kRook, kRook), 2, 0, 1, 0, 0, 0},
      {"recapture with a mate threat", "4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1",
       Move("d8", "d5", kRook, kRook), Move("d1", "d5", kRook, kRook), 2, 1, 0, 0, 45, 0},
      {"check at ply 7 of iteration 3", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0,
       Move("a1", "a8", kRook), 7, 0, 0, 0, 50, 0},
      {"check at ply 12 of iteration 3", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0,
       Move("a1", "a8", kRook), 12, 0, 0, 0, 0, 0},
      {"check at ply 13 of iteration 3", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0,
       Move("a1", "a8", kRook), 13, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const int side = SetPosition(c.fen);
    PrepareSearch(3);
    SearchBlock* block = search_blocks[0];
    block->ply_states[c.ply] = block->ply_states[0];
    block->searched_move[c.ply - 1] = c.before;
    ApplyMove(block, c.ply, c.move, side);
    int child_recapture = -1;
    EXPECT_EQ(MoveExtension(block, c.ply, side, c.move, c.mate_threat, c.recapture, c.one_reply,
                            &child_recapture),
              c.extension)
        << c.what;
    EXPECT_EQ(child_recapture, c.child_recapture) << c.what;
    UndoMove(block, c.ply, c.move, side);
  }
}

// Internal iterative deepening finds a first move for a node of the root window that the table
// gives none for.
TEST_F(NodeSearchTest, IterativeDeepeningInsideANodeOnlyOnTheRootWindow) {
  struct Case {
    const char* what;
    int ply, depth, do_null;
    bool root_window;
    bool deepened;
  } cases[] = {
      {"root window at ply 1", 1, 180, 1, true, true},
      {"negated root window at ply 2", 2, 180, 1, true, true},
      {"depth below three plies", 1, 179, 1, true, false},
      {"another window", 1, 180, 1, false, false},
      {"null move forbidden", 1, 180, 0, true, false},
  };
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  for (const Case& c : cases) {
    const int side = SetPosition(fen);
    PrepareSearch(3);
    root_window_low = -30;
    root_window_high = 30;
    SearchBlock* block = search_blocks[0];
    block->ply_states[c.ply] = block->ply_states[1];
    block->list_end[c.ply - 1] = block->move_buffer;
    int alpha = c.root_window ? -30 : -29, beta = 30;
    if (c.ply == 2) std::swap(alpha, beta), alpha = -alpha, beta = -beta;
    AlphaBetaSearch(block, alpha, beta, side, c.depth, c.ply, c.do_null, 0);
    EXPECT_EQ(block->table_move[c.ply] != 0, c.deepened) << c.what;
    if (c.deepened) {
      EXPECT_TRUE(IsMoveLegal(block, c.ply, side, block->table_move[c.ply])) << c.what;
    }
  }
}

class QuiescenceTest : public ::testing::Test {
 protected:
  int Quiesce(const char* fen, int alpha, int beta) {
    int side = SetPosition(fen);
    PrepareSearch(1);
    return QuiescenceSearch(search_blocks[0], alpha, beta, side, 1);
  }
  uint64_t Nodes() const { return search_blocks[0]->node_count; }
};

TEST_F(QuiescenceTest, StandPatAtOrAboveBetaGeneratesNothing) {
  EXPECT_GE(Quiesce("4k3/8/8/3q4/4P3/8/8/Q3K3 w - - 0 1", -50, 50), 50);
  EXPECT_EQ(Nodes(), 1u);
  EXPECT_EQ(search_blocks[0]->list_end[1], search_blocks[0]->list_end[0]);
}

TEST_F(QuiescenceTest, TakesTheQueenAndEndsTheVariationThere) {
  EXPECT_GT(Quiesce("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", -kInfinity, kInfinity), 50);
  const PvRecord& pv = search_blocks[0]->pv_stack[0];
  EXPECT_EQ(pv.pathl, 1);
  EXPECT_EQ(pv.pv_moves[1], Move("e4", "d5", kPawn, kQueen));
}

TEST_F(QuiescenceTest, CapturingTheKingRefutesTheMoveBefore) {
  EXPECT_EQ(Quiesce("4k3/8/8/8/8/8/8/4RK2 w - - 0 1", -kInfinity, kInfinity), kInfinity);
}

TEST_F(QuiescenceTest, CaptureFilter) {
  struct Case {
    const char* what;
    const char* fen;
    int alpha, beta;
    uint64_t nodes;
  } cases[] = {
      // The queen would lose itself for the defended pawn: never searched.
      {"losing exchange", "4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", -kInfinity, kInfinity, 1},
      // Far below alpha: the rook (leaving only a pawn) is still taken, the
      // pawn is not.
      {"futile but decisive", "6k1/3r4/1p6/8/3Q4/8/8/6K1 w - - 0 1", 2000, 2001, 2},
      {"both inside the window", "6k1/3r4/1p6/8/3Q4/8/8/6K1 w - - 0 1", -kInfinity, kInfinity, 3},
      // The pawn on e4 guards d3 and f3, not d5: the queen wins a pawn.
      {"no pawn retakes", "4k3/8/8/3p4/4p3/8/8/3QK3 w - - 0 1", -kInfinity, kInfinity, 2},
      // Bxd5 Nxd5 Rxd5 wins a pawn; Rxd5 first would lose the rook for a pawn and a knight.
      {"a knight retakes, then the rook", "4k3/8/5n2/3p4/8/1B6/8/3RK3 w - - 0 1", -kInfinity,
       kInfinity, 4},
  };
  for (const Case& c : cases) {
    Quiesce(c.fen, c.alpha, c.beta);
    EXPECT_EQ(Nodes(), c.nodes) << c.what;
  }
}

}  // namespace
