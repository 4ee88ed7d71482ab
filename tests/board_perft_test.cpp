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
constexpr const char* kKiwipete =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
constexpr const char* kPosition3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -";
constexpr const char* kPosition4 =
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
constexpr const char* kPosition5 = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";

// PerftCount adds to the global perft_leaves, so it is zeroed before each run. The walk starts at
// ply 1, where SetTestFen left the position ready.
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
    // Depths count from 1 and the vector from 0. Perft sets the position again for each depth, so
    // one run does not depend on the one before.
    for (size_t depth = 1; depth <= c.totals.size(); depth++)
      EXPECT_EQ(Perft(c.fen, int(depth)), c.totals[depth - 1]) << c.fen << " depth " << depth;
  }
}

TEST(Perft, LeavesThePositionUnchanged) {
  SearchBlock* block = MainBlock();
  for (const char* fen : {kStart, kKiwipete, kPosition4}) {
    int side = SetTestFen(fen);
    // The raw bytes are copied so that memcmp below can compare the position bit for bit, together
    // with the state of ply 1, the root of the walk.
    BoardState before;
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
  perft_leaves = 0;
  // Depth 13 is one past the limit, so the call must return without counting anything.
  PerftCount(block, 1, 13, side);
  EXPECT_EQ(perft_leaves, 0u);
  // The list of a ply starts where the list of the ply before ended, so list_end[61] is the start
  // for ply 62. A null entry, as set next for ply 63, gives a limit of 0.
  block->list_end[61] = block->move_buffer;
  EXPECT_EQ(PerftDepthLimit(block, 62), 2);  // plies 62 and 63
  block->list_end[62] = nullptr;
  EXPECT_EQ(PerftDepthLimit(block, 63), 0);
  // Of 5120 entries 120 remain, too few for one list of the largest size. Plies 0 and 64 lie
  // outside the range and give 0 as well.
  block->list_end[0] = block->move_buffer + 5000;
  EXPECT_EQ(PerftDepthLimit(block, 1), 0);
  EXPECT_EQ(PerftDepthLimit(block, 64), 0);
  EXPECT_EQ(PerftDepthLimit(block, 0), 0);
  // Later tests generate from list_end[0], so it has to point to the start of the buffer again.
  block->list_end[0] = block->move_buffer;
}

// Walks the tree and checks at every node that the incremental position equals a fresh
// rebuild, and after every UndoMove that the position is bit for bit the one before.
void CheckTree(SearchBlock* block, int ply, int depth, int side, int* nodes) {
  BoardState before, rebuilt;
  memcpy(&before, &block->pos, sizeof(before));
  // The rebuild writes into block->pos itself, so its result is copied out and the incremental
  // position put back before the comparison and the moves that follow.
  DeriveBitboards(&block->ply_states[ply]);
  memcpy(&rebuilt, &block->pos, sizeof(rebuilt));
  memcpy(&block->pos, &before, sizeof(before));
  ASSERT_EQ(memcmp(&before, &rebuilt, sizeof(before)), 0) << TestFen(block, ply, side);
  ++*nodes;
  if (depth == 0) return;
  for (MoveWord m : PseudoLegalMoves(block, ply, side)) {
    // A move that takes the king is not made; the node ends here with the board untouched.
    if (MoveCaptured(m) == kKing) return;
    ApplyMove(block, ply, m, side);
    int king = side ? block->pos.white_king : block->pos.black_king;
    // Moves that leave the own king attacked are not followed, but they are still undone and
    // compared below.
    if (!IsSquareAttacked(block, king, !side)) CheckTree(block, ply + 1, depth - 1, !side, nodes);
    UndoMove(block, ply, m, side);
    ASSERT_EQ(memcmp(&before, &block->pos, sizeof(before)), 0)
        << TestFen(block, ply, side) << " " << MoveText(m);
    // A fatal failure in a deeper call returns from that call alone, so each level asks for it and
    // stops the walk.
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
    // The count includes the root and the leaves: the initial position at depth 3 gives 1 + 20 +
    // 400 + 8902 = 9323. A walk that stopped early would fall short.
    EXPECT_GT(nodes, 1000) << c.fen;
  }
}

// stockfish's "go perft" divide lines for each position, read from one run.
std::vector<std::map<std::string, uint64_t>> StockfishDivides(const std::vector<std::string>& fens,
                                                              int depth) {
  char path[] = "/tmp/malvox_perft_XXXXXX";
  int fd = mkstemp(path);
  // An empty result makes the caller's size check fail instead of passing unnoticed.
  if (fd < 0) return {};
  FILE* commands = fdopen(fd, "w");
  for (const std::string& fen : fens)
    fprintf(commands, "position fen %s\ngo perft %d\n", fen.c_str(), depth);
  fprintf(commands, "quit\n");
  // Closing flushes the commands and also closes fd, and must happen before the shell reads the
  // file.
  fclose(commands);
  std::string command = std::string("/usr/games/stockfish < ") + path + " 2>/dev/null";
  FILE* output = popen(command.c_str(), "r");
  // One map is open at all times. A "Nodes searched" line stores its total and opens the next, so
  // the last one stays empty and is dropped at the end.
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

TEST(Perft, AgreesWithStockfishOnRandomPositions) {
  if (access("/usr/games/stockfish", X_OK) != 0) GTEST_SKIP() << "stockfish is not installed";
  SearchBlock* block = MainBlock();
  std::mt19937 random(20240611);
  std::vector<std::string> fens;
  for (int i = 0; i < 20; i++) {
    int side = SetTestFen(i % 2 ? kKiwipete : kStart);
    // Between 4 and 43 random plies are played.
    int plies = 4 + int(random() % 40);
    for (int ply = 0; ply < plies; ply++) {
      std::vector<MoveWord> moves = LegalMoves(block, 0, side);
      if (moves.empty()) break;
      ApplyGameMove(block, moves[random() % moves.size()], side);
      side = !side;
    }
    // Finished games have no moves to compare and are left out, so fewer than 20 positions may
    // remain.
    if (!LegalMoves(block, 0, side).empty()) fens.push_back(TestFen(block, 0, side));
  }
  ASSERT_GE(fens.size(), 18u);
  std::vector<std::map<std::string, uint64_t>> expected = StockfishDivides(fens, 3);
  // This guards the indexing of expected below as well as the parsing of the output.
  ASSERT_EQ(expected.size(), fens.size());
  for (size_t i = 0; i < fens.size(); i++) {
    int side = SetTestFen(fens[i].c_str());
    std::map<std::string, uint64_t> ours;
    uint64_t total = 0;
    for (MoveWord m : LegalMoves(block, 1, side)) {
      ApplyMove(block, 1, m, side);
      perft_leaves = 0;
      // PerftCount at ply 2 starts its list at list_end[1]. The moves of ply 1 are held in a
      // vector, so the buffer can be used from its start.
      block->list_end[1] = block->move_buffer;
      // One move made here plus two plies make up the depth of 3 that stockfish was asked for.
      PerftCount(block, 2, 2, !side);
      ours[MoveText(m)] = perft_leaves;
      total += perft_leaves;
      UndoMove(block, 1, m, side);
    }
    ours["total"] = total;
    EXPECT_EQ(ours, expected[i]) << fens[i];
  }
}

}  // namespace
