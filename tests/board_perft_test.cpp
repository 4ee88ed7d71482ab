// Perft totals against published counts and stockfish, and make/unmake checked at every node.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <unistd.h>

#include "board_test_support.h"

namespace {

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// This FEN and the next stop after the en passant field, so SetTestFen also has to take them
// without the two move counters.
constexpr const char* kKiwipete =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
constexpr const char* kPosition3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -";
constexpr const char* kPosition4 =
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
constexpr const char* kPosition5 = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";

// The count comes back through the global perft_leaves, which PerftCount adds to, so it is cleared
// before each run. The root is ply 1, and the side to move comes from the FEN.
uint64_t Perft(const char* fen, int depth) {
  SearchBlock* block = MainBlock();
  int side = SetTestFen(fen);
  perft_leaves = 0;
  PerftCount(block, 1, depth, side);
  return perft_leaves;
}

TEST(Perft, MatchesPublishedTotals) {
  struct Case {
    const char* fen;
    std::vector<uint64_t> totals;  // depth 1, 2, ...
  } cases[] = {
      {kStart, {20, 400, 8902, 197281, 4865609}},   {kKiwipete, {48, 2039, 97862, 4085603}},
      {kPosition3, {14, 191, 2812, 43238, 674624}}, {kPosition4, {6, 264, 9467, 422333}},
      {kPosition5, {44, 1486, 62379, 2103487}},
  };
  for (const Case& c : cases) {
    // Depth d is checked against totals[d - 1]: from the initial position, depth 3 must give
    // totals[2], which is 8902. Perft sets the position up again for each depth.
    for (size_t depth = 1; depth <= c.totals.size(); depth++)
      EXPECT_EQ(Perft(c.fen, int(depth)), c.totals[depth - 1]) << c.fen << " depth " << depth;
  }
}

TEST(Perft, LeavesThePositionUnchanged) {
  SearchBlock* block = MainBlock();
  for (const char* fen : {kStart, kKiwipete, kPosition4}) {
    int side = SetTestFen(fen);
    BoardState before;
    // Copied as raw bytes because memcmp below compares raw bytes, padding included.
    memcpy(&before, &block->pos, sizeof(before));
    PlyState state = block->ply_states[1];
    perft_leaves = 0;
    PerftCount(block, 1, 3, side);
    EXPECT_EQ(memcmp(&before, &block->pos, sizeof(before)), 0) << fen;
    EXPECT_EQ(memcmp(&state, &block->ply_states[1], sizeof(state)), 0) << fen;
  }
}

TEST(Perft, InCheckCountsOnlyEvasions) {
  // The rook on e8 checks the king on e1: Kd1, Kd2, Kf2 and the block Be2.
  EXPECT_EQ(Perft("4r2k/8/8/8/8/8/8/4KB2 w - - 0 1", 1), 4u);
}

TEST(Perft, RefusesDepthsPastTheMoveBufferOrPly63) {
  SearchBlock* block = MainBlock();
  int side = SetTestFen(kStart);
  EXPECT_EQ(PerftDepthLimit(block, 1), 12);  // 5120 entries hold 12 lists of the largest size
  // Depth 13 is one past the limit of 12, so PerftCount must return without counting a leaf and
  // the counter stays at zero.
  perft_leaves = 0;
  PerftCount(block, 1, 13, side);
  EXPECT_EQ(perft_leaves, 0u);
  // The list of ply p starts at list_end[p - 1]. Pointing entry 61 at the start of the buffer
  // leaves ply 62 plenty of room, so the bound tested here is the ply number.
  block->list_end[61] = block->move_buffer;
  EXPECT_EQ(PerftDepthLimit(block, 62), 2);  // plies 62 and 63
  // With no start for its list, ply 63 gets a limit of 0 although the ply itself is still in
  // range.
  block->list_end[62] = nullptr;
  EXPECT_EQ(PerftDepthLimit(block, 63), 0);
  // Only 120 of the 5120 entries remain, too few for one list of the largest size, so not even
  // depth 1 is allowed.
  block->list_end[0] = block->move_buffer + 5000;
  EXPECT_EQ(PerftDepthLimit(block, 1), 0);
  EXPECT_EQ(PerftDepthLimit(block, 64), 0);
  EXPECT_EQ(PerftDepthLimit(block, 0), 0);
  // Ply 1 gets its full buffer back; with the start left at entry 5000 its limit would stay 0.
  block->list_end[0] = block->move_buffer;
}

// Walks the tree and checks at every node that the incremental position equals a fresh
// rebuild, and after every UndoMove that the position is bit for bit the one before.
void CheckTree(SearchBlock* block, int ply, int depth, int side, int* nodes) {
  BoardState before, rebuilt;
  memcpy(&before, &block->pos, sizeof(before));
  // DeriveBitboards rebuilds block->pos in place, so the result is copied out and the incremental
  // position put back before the comparison. The walk thus goes on from the incrementally updated
  // state, even when the two differ.
  DeriveBitboards(&block->ply_states[ply]);
  memcpy(&rebuilt, &block->pos, sizeof(rebuilt));
  memcpy(&block->pos, &before, sizeof(before));
  ASSERT_EQ(memcmp(&before, &rebuilt, sizeof(before)), 0) << TestFen(block, ply, side);
  ++*nodes;
  // Comes after the rebuild check, so the leaves are compared too.
  if (depth == 0) return;
  for (MoveWord m : PseudoLegalMoves(block, ply, side)) {
    if (MoveCaptured(m) == kKing) return;
    ApplyMove(block, ply, m, side);
    int king = side ? block->pos.white_king : block->pos.black_king;
    // The moves are pseudo-legal: one that leaves the mover's own king attacked is not searched
    // further, but it is still undone and compared below.
    if (!IsSquareAttacked(block, king, !side)) CheckTree(block, ply + 1, depth - 1, !side, nodes);
    UndoMove(block, ply, m, side);
    ASSERT_EQ(memcmp(&before, &block->pos, sizeof(before)), 0)
        << TestFen(block, ply, side) << " " << MoveText(m);
    // A failed ASSERT in the recursive call returns from that call only, so each level has to stop
    // its own loop.
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(Perft, MakeAndUndoAgreeWithARebuildAtEveryNode) {
  struct Case {
    const char* fen;
    int depth;
  } cases[] = {{kStart, 3}, {kKiwipete, 3}, {kPosition3, 4}, {kPosition4, 3}, {kPosition5, 3}};
  SearchBlock* block = MainBlock();
  for (const Case& c : cases) {
    int side = SetTestFen(c.fen);
    int nodes = 0;
    CheckTree(block, 1, c.depth, side, &nodes);
    if (HasFatalFailure()) return;
    // Guards against a walk that ends early: the initial position at depth 3 should visit 1 + 20 +
    // 400 + 8902 = 9323 nodes.
    EXPECT_GT(nodes, 1000) << c.fen;
  }
}

// stockfish's "go perft" divide lines for each position, read from one run.
std::vector<std::map<std::string, uint64_t>> StockfishDivides(const std::vector<std::string>& fens,
                                                              int depth) {
  // A writable array, since mkstemp replaces the six X characters in place.
  char path[] = "/tmp/malvox_perft_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  FILE* commands = fdopen(fd, "w");
  for (const std::string& fen : fens)
    fprintf(commands, "position fen %s\ngo perft %d\n", fen.c_str(), depth);
  fprintf(commands, "quit\n");
  // Closing flushes the commands to the file before the shell opens it as input.
  fclose(commands);
  std::string command = std::string("/usr/games/stockfish < ") + path + " 2>/dev/null";
  FILE* output = popen(command.c_str(), "r");
  // The last map is the one being filled. Each "Nodes searched" line completes it and opens
  // another, so n answers leave n + 1 maps and the empty one is dropped at the end. If popen
  // fails, the result is empty.
  std::vector<std::map<std::string, uint64_t>> divides(1);
  char line[256];
  while (output && fgets(line, sizeof(line), output)) {
    char move[16];
    unsigned long long count;
    if (sscanf(line, "Nodes searched: %llu", &count) == 1) {
      divides.back()["total"] = count;
      divides.emplace_back();
    } else if (sscanf(line, "%15[a-h1-8qrbn]: %llu", move, &count) == 2) {
      divides.back()[move] = count;
    }
  }
  if (output) pclose(output);
  unlink(path);
  divides.pop_back();
  return divides;
}

// Our divide (each legal move's leaf count at depth - 1, and the total) for every position
// against stockfish's.
void ExpectStockfishDivides(SearchBlock* block, const std::vector<std::string>& fens, int depth) {
  std::vector<std::map<std::string, uint64_t>> expected = StockfishDivides(fens, depth);
  // An engine that did not start or stopped early shows up here as a wrong number of divides.
  ASSERT_EQ(expected.size(), fens.size());
  for (size_t i = 0; i < fens.size(); i++) {
    int side = SetTestFen(fens[i].c_str());
    std::map<std::string, uint64_t> ours;
    uint64_t total = 0;
    for (MoveWord m : LegalMoves(block, 1, side)) {
      ApplyMove(block, 1, m, side);
      perft_leaves = 0;
      // PerftCount at ply 2 starts its list at list_end[1]. The root moves are already held in a
      // vector, so the buffer can be used from its beginning.
      block->list_end[1] = block->move_buffer;
      PerftCount(block, 2, depth - 1, !side);
      ours[MoveText(m)] = perft_leaves;
      total += perft_leaves;
      UndoMove(block, 1, m, side);
    }
    ours["total"] = total;
    // Comparing whole maps catches a missing move, an extra move and a wrong count alike.
    EXPECT_EQ(ours, expected[i]) << fens[i];
  }
}

TEST(Perft, AgreesWithStockfishOnRandomPositions) {
  if (access("/usr/games/stockfish", X_OK) != 0) GTEST_SKIP() << "stockfish is not installed";
  SearchBlock* block = MainBlock();
  std::mt19937 random(20240611);
  std::vector<std::string> fens;
  for (int i = 0; i < 20; i++) {
    int side = SetTestFen(i % 2 ? kKiwipete : kStart);
    // Between 4 and 43 plies, fewer if the game ends first.
    int plies = 4 + int(random() % 40);
    for (int ply = 0; ply < plies; ply++) {
      std::vector<MoveWord> moves = LegalMoves(block, 0, side);
      if (moves.empty()) break;
      ApplyGameMove(block, moves[random() % moves.size()], side);
      side = !side;
    }
    // Finished games are left out, which is why 18 of the 20 positions are enough below.
    if (!LegalMoves(block, 0, side).empty()) fens.push_back(TestFen(block, 0, side));
  }
  ASSERT_GE(fens.size(), 18u);
  ExpectStockfishDivides(block, fens, 3);
}

// Positions whose legal moves hang on one rule each: en passant out of a pin along the rank or a
// diagonal and en passant that gives or answers check, castling through, out of and into check,
// promotions (under-promotions and captures) that give or leave check, discovered and double
// checks.
TEST(Perft, AgreesWithStockfishOnEdgePositions) {
  if (access("/usr/games/stockfish", X_OK) != 0) GTEST_SKIP() << "stockfish is not installed";
  const std::vector<std::string> fens = {
      "8/8/8/KPp4r/8/8/8/7k w - c6 0 1",
      "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
      "8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1",
      "8/8/1k6/8/2pP4/8/8/4K2B b - d3 0 1",
      "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1",
      "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1",
      "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1",
      "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1",
      "r3k2r/p6p/8/B7/1pp1p3/3b4/P6P/R3K2R w KQkq - 0 1",
      "5k2/8/8/8/8/8/8/4K2R w K - 0 1",
      "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1",
      "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1",
      "8/P1k5/K7/8/8/8/8/8 w - - 0 1",
      "K1k5/8/P7/8/8/8/8/8 w - - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "4k3/1P6/8/8/8/8/K7/8 w - - 0 1",
      "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
  };
  ExpectStockfishDivides(MainBlock(), fens, 4);
}

}  // namespace
