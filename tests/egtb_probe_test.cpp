// The table probe: positions of the three-man tables against the generator's own values, stored
// entries as scores, the en-passant square it indexes with, and what gives no value.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "egtb_tables.h"

namespace {

using egtb_test::Probe;

class EgtbProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    egtb_test::InitializeOnce();
    draw_score[0] = draw_score[1] = 0;
  }
  void TearDown() override {
    draw_score[0] = draw_score[1] = 0;
    egtb_test::ForgetTables();
  }
};

// The score a solver value stands for, from the side to move's view.
int ScoreOf(uint8_t value) {
  if (value == 0) return 0;
  int plies = value - 1;
  return plies % 2 ? 32768 - (plies + 1) : plies - 32768;
}

TEST_F(EgtbProbe, ThreeManPositionsProbeToTheGeneratorsValues) {
  // The generator's values of every n-th position, in a symmetric image chosen by the index and
  // with the colours exchanged too, through the plain and the compressed files.
  const std::string work = egtb_test::PrivateDirectory("solve3");
  tbgen::thread_count = 2;
  tbgen::Generator generator(work, stderr);
  for (const char* t : {"kpk", "knk", "kbk", "krk", "kqk"}) ASSERT_NE(generator.Solve(t), nullptr);
  for (bool compressed : {false, true}) {
    ASSERT_EQ(egtb_test::UseTables(egtb_test::ThreeManTables(compressed)), 3);
    int checked = 0, wrong = 0;
    for (const tbgen::Solved* s : generator.Tables()) {
      const uint64_t stride = s->m.size / 1500 + 1;
      for (int side = 0; side < 2; side++)
        for (uint64_t x = side; x < s->m.size; x += stride) {
          const uint8_t value = s->val[side][x];
          if (value == tbgen::kIllegal) continue;
          int sq[tbgen::kMaxMen], image[tbgen::kMaxMen];
          tbgen::DecodeSquares(s->m, x, sq);
          tbgen::ApplySymmetry(s->m, int(x % uint64_t(tbgen::SymmetryCount(s->m))), sq, image);
          const std::string fen = tbgen::FenOf(s->m, image, side, -1);
          for (const std::string& f : {fen, MirrorFen(fen)}) {
            int score = 0;
            checked++;
            if (Probe(f, &score) && score == ScoreOf(value)) continue;
            if (++wrong <= 5) ADD_FAILURE() << f << " expected " << ScoreOf(value);
          }
        }
    }
    EXPECT_GT(checked, 10000);
    EXPECT_EQ(wrong, 0) << (compressed ? "compressed" : "plain");
  }
}

TEST_F(EgtbProbe, StoredEntriesBecomeScores) {
  // kqk's first side filled with one entry, every other file absent: a White-to-move position.
  const std::string dir = egtb_test::PrivateDirectory("entries");
  struct Case {
    int8_t entry;
    bool valued;
    int score;  // White to move; draws show the draw score of White
  } cases[] = {
      {1, true, 2 * (32640 + 1) - 32766},
      {126, true, 2 * (32640 + 126) - 32766},
      {-1, true, 2 * -(32640 + 1) + 32764},
      {-126, true, 2 * -(32640 + 126) + 32764},
      {-127, true, 2 * -32640 + 32764},
      {-128, true, 2 * 32640 - 32766},
      {0, true, 25},
      {127, false, 0},
  };
  for (const Case& c : cases) {
    egtb_test::WriteFile(dir + "/kqk.nbw", std::string(25629, char(c.entry)));
    ASSERT_EQ(egtb_test::UseTables(dir), 3);
    draw_score[1] = 25;
    draw_score[0] = -25;
    int score = 0;
    EXPECT_EQ(Probe("8/8/8/3k4/8/8/1Q6/K7 w - - 0 1", &score), c.valued) << int(c.entry);
    if (c.valued) {
      EXPECT_EQ(score, c.score) << int(c.entry);
    }
    // Black to move reads the second side's file, which is missing.
    EXPECT_FALSE(Probe("8/8/8/3k4/8/8/1Q6/K7 b - - 0 1", &score));
  }
}

TEST_F(EgtbProbe, SixteenBitEntriesAsTheyAreStored) {
  // The last part of a 16-bit split table (a sparse file), entries little-endian. The two values
  // below a loss in 0 and 0x7FFF are no values.
  const std::string dir = egtb_test::PrivateDirectory("wide");
  struct Case {
    uint64_t entry;
    const char bytes[3];
    int value;
  } cases[] = {
      {0, "\x00\x80", kEgtbNoValue}, {1, "\x01\x80", kEgtbNoValue},
      {2, "\xff\x7f", kEgtbNoValue}, {3, "\x02\x80", -32766},
      {4, "\x00\x01", 256},          {5, "\x7f\xff", -129},
      {6, "\xfe\x7f", 32766},        {7, "\x00\x00", 0},
  };
  std::map<uint64_t, std::string> bytes;
  const uint64_t at = 4096 * 3;  // in block 3 of the part
  for (const Case& c : cases) bytes[2 * (at + c.entry)] = std::string(c.bytes, 2);
  ASSERT_TRUE(egtb_test::WriteSparsePlain(dir + "/krnkbn.5.nbw", 2 * 77506540, bytes));
  ASSERT_EQ(egtb_test::UseTables(dir), 6);
  const uint64_t part = 5 * (uint64_t(1) << 30);
  for (const Case& c : cases)
    EXPECT_EQ(EgtbProbeIndex(186, 0, part + at + c.entry), c.value) << c.entry;
}

TEST_F(EgtbProbe, MaterialOrientationAndSides) {
  // King and queen against king with Black to move reads kqk's second side; the same men with the
  // colours exchanged read the first side, reversed. A material without a table gives nothing.
  ASSERT_EQ(egtb_test::UseTables(egtb_test::ThreeManTables()), 3);
  int score = 0;
  ASSERT_TRUE(Probe("8/8/8/3k4/8/8/1Q6/K7 b - - 0 1", &score));
  EXPECT_LT(score, -kMateThreshold);
  ASSERT_TRUE(Probe("k7/1q6/8/8/3K4/8/8/8 w - - 0 1", &score));
  EXPECT_LT(score, -kMateThreshold);
  ASSERT_TRUE(Probe("k7/1q6/8/8/3K4/8/8/8 b - - 0 1", &score));
  EXPECT_GT(score, kMateThreshold);
  EXPECT_FALSE(Probe("k7/8/8/8/3K4/8/8/NNN5 w - - 0 1", &score));  // three knights: no table
  EXPECT_FALSE(Probe("k7/8/8/8/3K4/8/8/1Q5q w - - 0 1", &score));  // kqkq not on the path
}

TEST_F(EgtbProbe, TooManyMenOrOfAKindGiveNoValueAndStayInTheLists) {
  // Reachable from "setboard": seven queens of one side, ten men in all. No probe, and nothing
  // written outside the piece lists (the address sanitizer watches).
  ASSERT_EQ(egtb_test::UseTables(egtb_test::ThreeManTables()), 3);
  int score = 0;
  EXPECT_FALSE(Probe("k7/8/8/8/8/8/QQQQQQQ1/7K b - - 0 1", &score));
  EXPECT_FALSE(Probe("k7/pppp4/8/8/8/8/8/7K w - - 0 1", &score));
  EXPECT_FALSE(Probe("k7/pp6/8/8/8/8/PPP5/7K w - - 0 1", &score));
}

TEST_F(EgtbProbe, AnIndexBeyondTheSideIsNotReadAndForgetsNothing) {
  // Indexes at or past a side's entry count give no value before any file is read, so the file
  // is not taken for broken: the probes after them still answer.
  ASSERT_EQ(egtb_test::UseTables(egtb_test::ThreeManTables()), 3);
  const int kqk = 5;
  for (uint64_t index : {uint64_t(25629), uint64_t(25635), uint64_t(1) << 40})
    EXPECT_EQ(EgtbProbeIndex(kqk, 0, index), kEgtbNoValue) << index;
  // krk's first side has fewer entries than its index range: the last indexes belong to no
  // legal position.
  for (uint64_t index = 27030; index < 27036; index++)
    EXPECT_EQ(EgtbProbeIndex(4, 0, index), kEgtbNoValue);
  int score = 0;
  EXPECT_TRUE(Probe("8/8/8/3k4/8/8/1Q6/K7 w - - 0 1", &score));
  EXPECT_TRUE(Probe("8/8/8/3k4/8/8/1R6/K7 w - - 0 1", &score));
}

TEST_F(EgtbProbe, EnPassantSquareOnlyWhenAPawnCanReallyTake) {
  struct Case {
    const char* fen;
    const char* ep;  // expected square, "-" none
  } cases[] = {
      {"4k3/8/8/1Pp5/8/8/8/4K3 w - c6 0 1", "c6"},
      {"4k3/8/8/8/2pP4/8/8/4K3 b - d3 0 1", "d3"},
      // The pawn beside would expose its king along the rank, or the king stays in check.
      {"8/8/8/KPp4q/8/8/8/7k w - c6 0 1", "-"},
      {"8/8/8/1Pp5/8/8/8/K5bk w - c6 0 1", "c6"},
      {"3r4/8/8/1Pp5/8/8/8/3K2k1 w - c6 0 1", "-"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(egtb_test::SetUpFen(c.fen)) << c.fen;
    int ep = EgtbEnPassantSquare(search_blocks[0], 1, wtm);
    std::string got =
        ep == kEgtbNoEnPassant ? "-" : std::string{char('a' + ep % 8), char('1' + ep / 8)};
    EXPECT_EQ(got, c.ep) << c.fen;
  }
  // A square no pawn of the side to move can take on (set in the block, as the board code never
  // does): ignored.
  ASSERT_TRUE(egtb_test::SetUpFen("4k3/8/8/P1p5/8/8/8/4K3 w - - 0 1"));
  search_blocks[0]->ply_states[1].ep_square = uint8_t(C6);
  EXPECT_EQ(EgtbEnPassantSquare(search_blocks[0], 1, 1), kEgtbNoEnPassant);
}

}  // namespace
