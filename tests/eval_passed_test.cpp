// Passed pawns (king support, blockade, connected passers, the rook ending with
// one pawn) and pawn races (king and pawns against the king, runners, the
// one-tempo queening test).
#include <string>

#include "evaluate.h"
#include "fen_position.h"
#include "search_fixture.h"

using namespace search_test;

namespace {

// Sets the position (and the game's side to move) and fills the block's pawn
// entry.
SearchBlock* Prepare(const std::string& fen) {
  SetPosition(fen.c_str());
  root_bias_terms = 0;
  ScorePawnStructure(search_blocks[0], nullptr);
  root_bias_terms = 1;
  return search_blocks[0];
}

TEST(PassedPawns, ConstantTablesHoldTheListedValues) {
  const int support[8] = {0, 0, 0, 0, 12, 60, 100, 0};
  const int blocked[8] = {0, 8, 12, 16, 30, 45, 60, 0};
  const int connected[8] = {0, 0, 0, 12, 24, 48, 100, 0};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(passer_king_support[i], support[i]) << i;
    EXPECT_EQ(passer_blocked[i], blocked[i]) << i;
    EXPECT_EQ(connected_passers[i], connected[i]) << i;
  }
}

// Black's terms are computed on the mirrored board with the White pawn squares;
// that is sound only while the pawn-square tables are mirror images.
TEST(PassedPawns, PawnSquaresAreMirrorImages) {
  InitializeTablesOnce();
  for (int sq = 8; sq < 56; sq++) {
    EXPECT_EQ(catch_black_pawn[sq], MirrorRanks(catch_white_pawn[sq ^ 56])) << sq;
    EXPECT_EQ(catch_black_pawn_tempo[sq], MirrorRanks(catch_white_pawn_tempo[sq ^ 56])) << sq;
  }
}

TEST(PassedPawns, ScoresEachPasser) {
  struct Case {
    const char* what;
    const char* fen;
    int expected;
  } cases[] = {
      {"king beside and level with its passer", "7k/8/8/3KP3/8/8/8/8 w - - 0 1", 12},
      {"king beside but one rank behind", "7k/8/8/4P3/3K4/8/8/8 w - - 0 1", 0},
      {"king two files away", "7k/8/8/2K1P3/8/8/8/8 w - - 0 1", 0},
      {"passer on the seventh supported", "7k/3KP3/8/8/8/8/8/8 w - - 0 1", 100},
      {"blockaded by the king", "8/8/4k3/4P3/8/8/8/K7 w - - 0 1", -30},
      {"blockaded by its own king", "7k/8/4K3/4P3/8/8/8/8 w - - 0 1", -30},
      // 48 for the pair on the sixth, 200 with the king outside both squares.
      {"connected on the sixth, king far", "k7/8/5PP1/8/8/8/r7/7K w - - 0 1", 248},
      {"the same, Black to move", "k7/8/5PP1/8/8/8/r7/7K b - - 0 1", 248},
      {"connected on the sixth, king near", "4k3/8/5PP1/8/8/8/r7/7K w - - 0 1", 148},
      {"connected, but Black keeps a queen", "k7/8/5PP1/8/8/8/q7/7K w - - 0 1", 48},
      {"connected, a black man in front", "k7/6n1/5PP1/8/8/8/8/7K w - - 0 1", 48 - 45},
      // Pairs e-f and f-g: 24 + 24 at the fifth rank.
      {"three in a row make two pairs", "k7/8/8/4PPP1/8/8/8/K7 w - - 0 1", 48},
      // R+P against R: drawn with the defender in front or the attacker's king
      // cut off.
      {"rook ending, supported", "k6r/8/8/3KP3/8/8/8/R7 w - - 0 1", 12},
      {"rook ending, defender in front", "7r/8/4k3/3KP3/8/8/8/R7 w - - 0 1", 0},
      {"rook ending, king cut off", "k7/8/4r3/K3P3/8/8/8/R7 w - - 0 1", 0},
      {"rook ending, king behind", "k7/8/4r3/4P3/3K4/8/8/R7 w - - 0 1", 0},
      {"not a rook ending: the blockade counts", "k7/8/4n3/K3P3/8/8/8/R7 w - - 0 1", -30},
  };
  for (const Case& c : cases) {
    SearchBlock* block = Prepare(c.fen);
    EXPECT_EQ(ScorePassedPawns(block), c.expected) << c.what;
    block = Prepare(MirrorFen(c.fen));
    EXPECT_EQ(ScorePassedPawns(block), -c.expected) << c.what << " mirrored";
  }
}

TEST(PassedPawns, Races) {
  struct Case {
    const char* what;
    const char* fen;
    int expected;
    int mirrored;  // colours and side to move swapped
  } cases[] = {
      {"king in front of its a-pawn", "7k/8/1K6/P7/8/8/8/8 w - - 0 1", 525, -525},
      {"a-pawn, defender in the corner", "k7/8/1K6/P7/8/8/8/8 w - - 0 1", 0, 0},
      {"king two ranks ahead, nearer the pawn", "8/8/3K4/8/3P4/8/8/6k1 b - - 0 1", 525, -525},
      {"king on the sixth in front of its pawn", "3k4/8/3K4/3P4/8/8/8/8 w - - 0 1", 525, -525},
      {"king one rank ahead with the opposition", "8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", 525, -525},
      {"king one rank ahead, opposition lost", "3k4/8/8/3K4/3P4/8/8/8 b - - 0 1", 0, 0},
      {"king one rank ahead, White to move takes it", "3k4/8/8/3K4/3P4/8/8/8 w - - 0 1", 525, -525},
      {"king behind its pawn: the race decides", "8/8/8/4P3/8/8/8/k3K3 w - - 0 1", 545, -545},
      {"runner inside the king's square", "8/8/3k4/8/4P3/8/8/K7 w - - 0 1", 0, 0},
      {"a rook pawn with the king in front is no runner", "8/8/8/8/K7/P7/8/7k w - - 0 1", 0, 0},
      // Neither caught alone, but a king between them stops both while they
      // stay close.
      {"split passers too far apart", "8/8/8/4k3/P6P/8/8/4K3 w - - 0 1", 535, -535},
      {"only one side has a runner", "8/8/8/7P/8/1p6/k7/2K5 w - - 0 1", 545, -545},
      // With both runners, Black to move counts Black's runner one move nearer before scoring
      // it, so the colour-swapped twins of these rows differ by 10.
      // e5 needs 3, b4 needs 3: White queens first, the new queen on e8 sees a4.
      {"equal runners, White first with a check", "8/8/8/4P3/kp6/7K/8/8 w - - 0 1", 545, -555},
      {"equal runners, White first, no line", "8/8/8/4P3/1p6/7K/8/k7 w - - 0 1", 0, 0},
      // Black to move gains the tempo: Black first; the queen on b1 sees h1.
      {"Black first, the queen checks", "8/8/8/4P3/1p6/8/8/k6K b - - 0 1", -555, 545},
      {"Black first, no line", "8/8/8/4P3/1p6/7K/8/k7 b - - 0 1", 0, 0},
      {"a runner two tempi ahead", "8/8/8/4P3/8/1p6/8/k6K b - - 0 1", -565, 555},
  };
  for (const Case& c : cases) {
    SearchBlock* block = Prepare(c.fen);
    EXPECT_EQ(ScorePassedPawnRace(block, wtm), c.expected) << c.what;
    block = Prepare(MirrorFen(c.fen));
    EXPECT_EQ(ScorePassedPawnRace(block, wtm), c.mirrored) << c.what << " mirrored";
  }
}

TEST(PassedPawns, KingOpposition) {
  struct Case {
    int flag, a, b, expected;
  } cases[] = {
      {0, D6, D8, 1},                  // two ranks apart on a file
      {0, D6, D7, 1},                  // adjacent ranks always count
      {0, D5, D8, 0},                  // odd rank distance
      {0, D6, E8, 0},                  // odd file distance
      {0, B6, D8, 1}, {1, D5, D8, 1},  // with the move, odd distances are made even
      {1, C5, D8, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KingOppositionTest(c.flag, c.a, c.b), c.expected)
        << c.flag << " " << c.a << " " << c.b;
}

}  // namespace
