// Move generation: the fixed generation orders, castling, en passant and check evasions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "board_test_support.h"

namespace {

using Texts = std::vector<std::string>;

// Plays `games` random games of up to `plies` moves, from the starts in turn, and calls
// visit(side, legal) on every position before its move is drawn; stops at a fatal failure.
template <typename Visit>
void WalkRandomGames(SearchBlock* block, std::mt19937& random,
                     const std::vector<const char*>& starts, int games, int plies, Visit visit) {
  for (int game = 0; game < games; game++) {
    int side = SetTestFen(starts[game % starts.size()]);
    for (int ply = 0; ply < plies; ply++) {
      const std::vector<MoveWord> legal = LegalMoves(block, 0, side);
      if (legal.empty()) break;
      visit(side, legal);
      if (::testing::Test::HasFatalFailure()) return;
      ApplyGameMove(block, legal[random() % legal.size()], side);
      side = !side;
    }
  }
}

// SetTestFen puts the position on the board and returns the side to move, 1 for White and 0 for
// Black. The list is generated for ply 1 at the start of the block's move buffer, and the returned
// pointer lies one past the last move, so an empty list ends where it starts. The texts stay in
// generation order, which the tests compare.
Texts Captures(const char* fen) {
  SearchBlock* block = MainBlock();
  int side = SetTestFen(fen);
  MoveWord* end = GenerateCaptureMoves(block, 1, side, block->move_buffer);
  return MoveTexts(block->move_buffer, end);
}
Texts Quiets(const char* fen) {
  SearchBlock* block = MainBlock();
  int side = SetTestFen(fen);
  MoveWord* end = GenerateQuietMoves(block, 1, side, block->move_buffer);
  return MoveTexts(block->move_buffer, end);
}
// Call this with the side to move in check, as the cases and the random games below do. Its list
// may still hold moves that leave the king attacked, as long as another piece makes them.
Texts Evasions(const char* fen) {
  SearchBlock* block = MainBlock();
  int side = SetTestFen(fen);
  MoveWord* end = GenerateEvasions(block, 1, side, block->move_buffer);
  return MoveTexts(block->move_buffer, end);
}
bool Has(const Texts& texts, const std::string& move) {
  return std::find(texts.begin(), texts.end(), move) != texts.end();
}

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(MoveGeneration, InitialPositionOrders) {
  EXPECT_TRUE(Captures(kStart).empty());
  // White's knights come first, the one on g1 before the one on b1, each with its higher target
  // first. Then come all the double pushes from the h-file to the a-file, and the single pushes
  // after them. A change of this order fails here even if the set of moves stays the same.
  EXPECT_EQ(Quiets(kStart), (Texts{"g1h3", "g1f3", "b1c3", "b1a3", "h2h4", "g2g4", "f2f4",
                                   "e2e4", "d2d4", "c2c4", "b2b4", "a2a4", "h2h3", "g2g3",
                                   "f2f3", "e2e3", "d2d3", "c2c3", "b2b3", "a2a3"}));
  // Black runs the other way: b8 before g8, lower targets first, pawns from the a-file to the
  // h-file.
  EXPECT_EQ(
      Quiets("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"),
      (Texts{"b8a6", "b8c6", "g8f6", "g8h6", "a7a5", "b7b5", "c7c5", "d7d5", "e7e5", "f7f5",
             "g7g5", "h7h5", "a7a6", "b7b6", "c7c6", "d7d6", "e7e6", "f7f6", "g7g6", "h7h6"}));
}

TEST(MoveGeneration, MoveWordsOfCastlingAndCapturedField) {
  SearchBlock* block = MainBlock();
  SetTestFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  MoveWord* end = GenerateQuietMoves(block, 1, 1, block->move_buffer);
  // Entries past the end of the list are leftovers in the buffer, so the length is checked before
  // two of them are read.
  ASSERT_GE(end - block->move_buffer, 2);
  // Counting squares from a1 as 0, the low six bits of 0x3184 are 4 (e1) and the next six are 6
  // (g1), with the king's code 3 above them. In 0x3084 the target is 2 (c1). Castling is thus
  // stored as a plain king move of two squares, the short side first.
  EXPECT_EQ(block->move_buffer[0], 0x3184u);
  EXPECT_EQ(block->move_buffer[1], 0x3084u);
  SetTestFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  end = GenerateQuietMoves(block, 1, 0, block->move_buffer);
  // For Black the same fields give 60 (e8) to 62 (g8), then 60 to 58 (c8).
  EXPECT_EQ(block->move_buffer[0], 0x3FBCu);
  EXPECT_EQ(block->move_buffer[1], 0x3EBCu);
  SetTestFen("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
  end = GenerateCaptureMoves(block, 1, 1, block->move_buffer);
  ASSERT_EQ(end - block->move_buffer, 0) << "the king's targets include a1 only when next to it";
  // With the rook next to the king the capture appears, and the fourth argument of MakeMove
  // records what was taken.
  SetTestFen("4k3/8/8/8/8/8/8/3rK3 w - - 0 1");
  end = GenerateCaptureMoves(block, 1, 1, block->move_buffer);
  ASSERT_EQ(end - block->move_buffer, 1);
  EXPECT_EQ(block->move_buffer[0], MakeMove(E1, D1, kKing, kRook));
}

// Castling is filtered by the quiet generator itself. The king may not start on, cross or land on
// an attacked square, and the squares between king and rook must be empty. On the long side b1 or
// b8 has to be empty but may be attacked, which is why the knight on a3 does not forbid e1c1.
TEST(MoveGeneration, CastlingThroughAttackedSquares) {
  struct Case {
    const char* fen;
    bool short_castle, long_castle;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
      {"r3k2r/8/8/8/8/n7/8/R3K2R w KQkq - 0 1", true, true},  // only b1 attacked
      {"r2rk2r/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},   // d1 attacked
      {"r3kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},    // f1 attacked
      {"r1r1k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},  // c1 attacked
      {"r3k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},   // g1 attacked
      {"4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", false, false},   // in check
      {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", false, true},
      {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false},  // paths blocked
      {"4k3/8/8/8/8/8/8/R2QK2R w KQ - 0 1", true, false},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", true, true},
      {"r3k2r/8/8/8/8/N7/8/4K3 b kq - 0 1", true, true},  // b8 attacked only
      {"r3k2r/8/8/8/8/8/8/4KR2 b kq - 0 1", false, true},
  };
  for (const Case& c : cases) {
    Texts quiet = Quiets(c.fen);
    bool white = strstr(c.fen, " w ") != nullptr;
    EXPECT_EQ(Has(quiet, white ? "e1g1" : "e8g8"), c.short_castle) << c.fen;
    EXPECT_EQ(Has(quiet, white ? "e1c1" : "e8c8"), c.long_castle) << c.fen;
    // When short castling exists it heads the quiet list. Without it the first entry is some other
    // move, so the front is tested under this condition.
    if (c.short_castle) {
      EXPECT_EQ(quiet[0], white ? "e1g1" : "e8g8") << c.fen;
    }
  }
}

// Queen promotions are generated with the captures even when they take nothing, and the rook,
// bishop and knight promotions with the quiet moves even when they take a piece. A caller that
// runs one generator alone therefore sees part of the promotions.
TEST(MoveGeneration, PromotionsSplitBetweenCapturesAndQuietMoves) {
  const char* fen = "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
  EXPECT_EQ(Captures(fen), (Texts{"b7b8q", "b7a8q"}));
  Texts quiet = Quiets(fen);
  // The length check keeps end() - 6 inside the list. Underpromotions close it, the pushes before
  // the takes.
  ASSERT_GE(quiet.size(), 6u);
  EXPECT_EQ(Texts(quiet.end() - 6, quiet.end()),
            (Texts{"b7b8r", "b7b8b", "b7b8n", "b7a8r", "b7a8b", "b7a8n"}));
  EXPECT_EQ(Captures("4k3/8/8/8/8/8/6p1/4K2R b - - 0 1"),
            (Texts{"g2g1q", "g2h1q"}));  // pushes first
}

// The target square d6 is empty, yet the captured field must say pawn, because the pawn taken
// stands on d5.
TEST(MoveGeneration, EnPassantCapturesRecordAPawn) {
  SearchBlock* block = MainBlock();
  SetTestFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  MoveWord* end = GenerateCaptureMoves(block, 1, 1, block->move_buffer);
  ASSERT_EQ(end - block->move_buffer, 1);
  EXPECT_EQ(block->move_buffer[0], MakeMove(E5, D6, kPawn, kPawn));
  EXPECT_EQ(Captures("4k3/8/8/8/2pP4/8/8/4K3 b - d3 0 1"), (Texts{"c4d3"}));
}

TEST(MoveGeneration, CapturesInWalkingOrder) {
  // White knights from h8 down, each towards lower squares; Black from a1 up.
  EXPECT_EQ(Captures("4k3/8/2p1p3/1p3p2/3N4/1p3p2/2p1p3/4K3 w - - 0 1"),
            (Texts{"d4e6", "d4c6", "d4f5", "d4b5", "d4f3", "d4b3", "d4e2", "d4c2", "e1e2"}));
  // White's list ended with e1e2 because the king follows the knights. Black's king on e8 has
  // nothing beside it to take, so this list has knight moves alone.
  EXPECT_EQ(Captures("4k3/8/2P1P3/1P3P2/3n4/1P3P2/2P1P3/4K3 b - - 0 1"),
            (Texts{"d4c2", "d4e2", "d4b3", "d4f3", "d4b5", "d4f5", "d4c6", "d4e6"}));
}

TEST(MoveGeneration, EvasionRules) {
  struct Case {
    const char* fen;
    Texts moves;  // exact list in generation order
  } cases[] = {
      // Rook check on the file: e2 stays attacked behind the king.
      {"4r2k/8/8/8/8/8/8/4K3 w - - 0 1", {"f2", "d2", "f1", "d1"}},
      // The knight on d2 is pinned by the bishop and may not block on e4.
      {"4r2k/8/8/b7/8/8/3N4/4K3 w - - 0 1", {"e1f2", "e1f1", "e1d1"}},
      {"4r2k/8/8/8/8/8/3N4/4K3 w - - 0 1", {"e1f2", "e1f1", "e1d1", "d2e4"}},
      // Double check: king moves only, though the rook could block (the knight covers f2).
      {"4r2k/8/8/8/R7/3n4/8/4K3 w - - 0 1", {"e1d2", "e1f1", "e1d1"}},
      // Blocking on the last rank gives four promotions, queen first.
      {"r6K/3P4/8/8/8/8/8/k7 w - - 0 1", {"h8h7", "h8g7", "d7d8q", "d7d8r", "d7d8b", "d7d8n"}},
      // The pawn that checked after its double step is taken en passant.
      {"4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1",
       {"e4f5", "e4d5", "e4f4", "e4d4", "e4f3", "e4e3", "e4d3", "e5d6"}},
  };
  for (const Case& c : cases) {
    Texts got = Evasions(c.fen);
    Texts want = c.moves;
    // Two-letter entries are short for a move of the king from e1, so "f2" becomes "e1f2". The
    // case is const, hence the copy.
    for (std::string& m : want)
      if (m.size() == 2) m = "e1" + m;
    EXPECT_EQ(got, want) << c.fen;
  }
}

// In every position in check met in random games, the legal evasions are exactly the legal moves.
TEST(MoveGeneration, EvasionsAreTheLegalMovesWhenInCheck) {
  SearchBlock* block = MainBlock();
  std::mt19937 random(99);
  int checks = 0;
  const std::vector<const char*> starts = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", kStart};
  WalkRandomGames(
      block, random, starts, 300, 120, [&](int side, const std::vector<MoveWord>& legal) {
        int king = side ? block->pos.white_king : block->pos.black_king;
        if (IsSquareAttacked(block, king, !side)) {
          checks++;
          MoveWord* end = GenerateEvasions(block, 0, side, block->move_buffer);
          std::set<MoveWord> evasions(block->move_buffer, end), legal_evasions;
          ASSERT_EQ(evasions.size(), size_t(end - block->move_buffer)) << "duplicate evasion";
          for (MoveWord m : evasions) {
            ApplyMove(block, 0, m, side);
            int k = side ? block->pos.white_king : block->pos.black_king;
            if (!IsSquareAttacked(block, k, !side))
              legal_evasions.insert(m);
            else
              EXPECT_NE(MovePiece(m), kKing) << TestFen(block, 0, side);
            UndoMove(block, 0, m, side);
          }
          ASSERT_EQ(legal_evasions, std::set<MoveWord>(legal.begin(), legal.end()))
              << TestFen(block, 0, side);
        }
      });
  EXPECT_GT(checks, 300);
}

// Perft's own generator must give exactly the moves of the search's two generators (as a set,
// move words included), so perft's counts check the lists the search plays from.
TEST(MoveGeneration, PerftListIsTheSearchsCapturesAndQuietMoves) {
  SearchBlock* block = MainBlock();
  std::mt19937 random(7);
  std::mt19937_64 masks(11);  // apart, so the games stay those of the move choices alone
  const std::vector<const char*> starts = {
      kStart, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"};
  int positions = 0;
  WalkRandomGames(block, random, starts, 200, 100, [&](int side, const std::vector<MoveWord>&) {
    int king = side ? block->pos.white_king : block->pos.black_king;
    if (!IsSquareAttacked(block, king, !side)) {  // perft uses the evasions in check
      positions++;
      std::vector<MoveWord> search = PseudoLegalMoves(block, 0, side);
      MoveWord* end = GenerateAllMoves(block, 0, side, block->move_buffer);
      std::vector<MoveWord> perft(block->move_buffer, end);
      std::sort(search.begin(), search.end());
      std::sort(perft.begin(), perft.end());
      ASSERT_EQ(perft, search) << TestFen(block, 0, side);
      // Perft generates the men of a set and the others apart: together, the same list.
      const Bitboard some = masks();
      end = GenerateAllMoves(block, 0, side, block->move_buffer, some);
      end = GenerateAllMoves(block, 0, side, end, ~some);
      std::vector<MoveWord> split(block->move_buffer, end);
      std::sort(split.begin(), split.end());
      ASSERT_EQ(split, search) << TestFen(block, 0, side) << " men " << std::hex << some;
    }
  });
  EXPECT_GT(positions, 10000);
}

// The capture search asks only for captures of the men that can still matter: its list must be
// the full capture list, in the same order, without the captures of the other men (pawns taking
// on the last rank, en passant and the queen promotions stay whatever they take).
TEST(MoveGeneration, CapturesOfSomeMenAreTheFullListWithTheOthersLeftOut) {
  SearchBlock* block = MainBlock();
  std::mt19937 random(11);
  const std::vector<const char*> starts = {
      kStart, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"};
  int compared = 0;
  WalkRandomGames(block, random, starts, 150, 100, [&](int side, const std::vector<MoveWord>&) {
    const Bitboard enemy = side ? block->pos.black_occupied : block->pos.white_occupied;
    MoveWord* full_end = GenerateCaptureMoves(block, 0, side, block->move_buffer);
    const std::vector<MoveWord> full(block->move_buffer, full_end);
    for (int round = 0; round < 4; round++) {
      Bitboard targets = enemy;
      for (Bitboard b = enemy; b; b &= b - 1)
        if (random() % 2) targets &= ~(b & (0 - b));
      std::vector<MoveWord> expected;
      for (MoveWord m : full) {
        const int to = MoveTo(m);
        const bool last_rank = MovePiece(m) == kPawn && (to < 8 || to >= 56);
        const bool en_passant = MovePiece(m) == kPawn && block->pos.board[to] == 0;
        if ((targets & square_bit[to]) || last_rank || en_passant) expected.push_back(m);
      }
      MoveWord* end = GenerateCapturesOf(block, 0, side, targets, block->move_buffer);
      ASSERT_EQ(std::vector<MoveWord>(block->move_buffer, end), expected)
          << TestFen(block, 0, side);
      compared++;
    }
  });
  EXPECT_GT(compared, 20000);
}

TEST(AttackTests, InitialPositionAndPins) {
  SearchBlock* block = MainBlock();
  SetTestFen(kStart);
  // The last argument is the attacking side. In the initial position each square of the third rank
  // is covered by a white pawn or knight and by no black piece.
  for (int sq = A3; sq <= H3; sq++) {
    EXPECT_EQ(IsSquareAttacked(block, sq, 0), 0) << sq;
    EXPECT_EQ(IsSquareAttacked(block, sq, 1), 1) << sq;
  }
  // The queen on d1 and the bishop on f1 also aim at f3 or near it, but the pawns on e2 and g2
  // block them.
  EXPECT_EQ(FindAttackersOfSquare(block, F3), square_bit[E2] | square_bit[G2] | square_bit[G1]);
  EXPECT_EQ(FindAttackersOfSquare(block, E1) & square_bit[D1], square_bit[D1]);
  SetTestFen("4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1");
  EXPECT_EQ(IsPinnedToKing(block, 1, E2), 1);
  // The last argument is a step between squares: 8 and -8 both run along the file of the pinning
  // rook, 7 is a diagonal with no bishop or queen on it, and 3 is no line at all. A pinned piece
  // may thus move both ways along its pin.
  EXPECT_EQ(LineAttackTest(block, 1, E2, 8), 1);
  EXPECT_EQ(LineAttackTest(block, 1, E2, -8), 1);
  EXPECT_EQ(LineAttackTest(block, 1, E2, 7), 0);
  EXPECT_EQ(LineAttackTest(block, 1, E2, 3), 0);
  SetTestFen("3r3k/8/8/8/8/8/4N3/4K3 w - - 0 1");
  EXPECT_EQ(IsPinnedToKing(block, 1, E2), 0);
  SetTestFen("7k/8/8/1b6/8/8/4N3/4K3 w - - 0 1");
  EXPECT_EQ(IsPinnedToKing(block, 1, E2), 0);  // the bishop's diagonal misses the king line
  SetTestFen("7k/8/8/b7/8/8/3N4/4K3 w - - 0 1");
  EXPECT_EQ(IsPinnedToKing(block, 1, D2), 1);
  SetTestFen("7k/8/8/r7/8/8/3N4/4K3 w - - 0 1");
  EXPECT_EQ(IsPinnedToKing(block, 1, D2), 0);  // a rook does not pin along a diagonal
  SetTestFen("4k3/4q3/8/8/8/8/4n3/4K3 b - - 0 1");
  EXPECT_EQ(IsPinnedToKing(block, 0, E7), 0);  // own king behind, no white slider
}

}  // namespace
