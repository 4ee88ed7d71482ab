// Generated table sets against published figures and against the generator's own values: the
// longest wins, sample positions of every table (both sides to move, colours exchanged, en
// passant), compressed files entry for entry like plain ones, and lines of the display.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "egtb_tables.h"

namespace {

using egtb_test::Probe;

std::vector<std::string> SampleFiles(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 8 && name.substr(name.size() - 8) == ".samples") files.push_back(name);
    }
    closedir(d);
  }
  return files;
}

class TableSet : public ::testing::Test {
 protected:
  void UseSet(const char* set) {
    egtb_test::InitializeOnce();
    draw_score[0] = draw_score[1] = 0;
    dir = egtb_test::FixtureDirectory(set);
    if (dir.empty()) GTEST_SKIP() << "MALVOX_TB_FIXTURE names no table sets (run through ctest)";
    ASSERT_GT(egtb_test::UseTables(dir), 0) << dir;
  }
  // Every sample of every table of the set, and each with the colours exchanged, probes to the
  // generator's value.
  void CheckSamples(const std::string& tables) {
    int checked = 0, wrong = 0;
    for (const std::string& file : SampleFiles(dir)) {
      for (const egtb_test::Sample& s : egtb_test::ReadSamples(dir + "/" + file)) {
        for (const std::string& fen : {s.fen, MirrorFen(s.fen)}) {
          int score = 0;
          checked++;
          if (Probe(fen, &score) && score == egtb_test::ScoreOfValue(s.value)) continue;
          if (++wrong <= 5) ADD_FAILURE() << tables << ": " << fen << " should be " << s.value;
        }
      }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(wrong, 0);
  }
  std::string Line(const std::string& fen) {
    EXPECT_TRUE(egtb_test::SetUpFen(fen));
    testing::internal::CaptureStdout();
    EgtbShowLine(search_blocks[0], wtm);
    return testing::internal::GetCapturedStdout();
  }
  static int Plies(const std::string& line) {
    int plies = 0;
    std::istringstream in(line);
    for (std::string w; in >> w;) plies += w.back() != '.' && w != "...";
    return plies;
  }
  std::string dir;
};

class EgtbTables : public TableSet {
 protected:
  void SetUp() override { UseSet("pawnless"); }
};

TEST_F(EgtbTables, PublishedLongestWins) {
  struct Case {
    const char* table;
    int moves;
  } cases[] = {{"kqk", 10}, {"krk", 16}, {"kbbk", 19}, {"kbnk", 33}, {"kqkr", 35}};
  display_options &= ~kDisplayMoveNum;
  for (const Case& c : cases) {
    std::vector<egtb_test::Sample> samples =
        egtb_test::ReadSamples(dir + "/" + c.table + ".samples");
    ASSERT_FALSE(samples.empty()) << c.table;
    ASSERT_TRUE(samples[0].longest) << c.table;  // the first side's longest win
    EXPECT_EQ(samples[0].value, "win " + std::to_string(c.moves)) << c.table;
    int score = 0;
    ASSERT_TRUE(Probe(samples[0].fen, &score)) << samples[0].fen;
    EXPECT_EQ(score, 32768 - 2 * c.moves) << samples[0].fen;
    // The line display plays it out: mate after 2n - 1 plies.
    const std::string line = Line(samples[0].fen);
    EXPECT_EQ(Plies(line), 2 * c.moves - 1) << line;
    EXPECT_NE(line.find('#'), std::string::npos) << line;
  }
}

TEST_F(EgtbTables, SamplesProbeToTheGeneratorsValues) {
  CheckSamples("plain");
  ASSERT_GT(egtb_test::UseTables(egtb_test::FixtureDirectory("pawnless-emd")), 0);
  CheckSamples("compressed");
}

TEST_F(EgtbTables, CompressedFilesHoldEveryEntryOfThePlainOnes) {
  const std::string emd = egtb_test::FixtureDirectory("pawnless-emd");
  for (int table : {1, 2, 3, 4, 5, 19, 25, 26}) {
    for (int side = 0; side < 2; side++) {
      const uint64_t entries = EgtbSideEntries(egtb_registry[table], side);
      std::vector<int> plain(entries);
      egtb_test::UseTables(dir);
      for (uint64_t i = 0; i < entries; i++) plain[i] = EgtbProbeIndex(table, side, i);
      egtb_test::UseTables(emd);
      uint64_t differ = 0;
      for (uint64_t i = 0; i < entries; i++) differ += EgtbProbeIndex(table, side, i) != plain[i];
      EXPECT_EQ(differ, 0u) << egtb_registry[table].signature << " side " << side;
    }
  }
}

class EgtbPawnTables : public TableSet {
 protected:
  void SetUp() override { UseSet("pawns"); }
};

TEST_F(EgtbPawnTables, SamplesWithEnPassantProbeToTheGeneratorsValues) {
  int ep_samples = 0;
  for (const egtb_test::Sample& s : egtb_test::ReadSamples(dir + "/kpkp.samples"))
    ep_samples += s.fen.find(" - - ") == std::string::npos;
  EXPECT_GT(ep_samples, 100);
  CheckSamples("pawns");
}

TEST_F(EgtbPawnTables, AnEnPassantSquareNoPawnCanTakeOnIsNotIndexed) {
  // The black pawn on d5 has stepped, but no white pawn stands beside it: the square in the
  // block (the board code never leaves one there; a set-up might) is no en-passant position.
  int plain = 0, with_square = 0;
  ASSERT_TRUE(Probe("8/8/8/3p4/8/8/4P3/K6k w - - 0 1", &plain));
  ASSERT_TRUE(egtb_test::SetUpFen("8/8/8/3p4/8/8/4P3/K6k w - - 0 1"));
  search_blocks[0]->ply_states[1].ep_square = uint8_t(D6);
  ASSERT_TRUE(EgtbLookupScore(search_blocks[0], 1, 1, &with_square));
  EXPECT_EQ(with_square, plain);
}

TEST_F(EgtbPawnTables, ALineThroughAnEnPassantCaptureLeavesThePosition) {
  // White takes en passant at once and queens first; afterwards the board, the en-passant square
  // and the keys are those of the position the display started from.
  display_options |= kDisplayMoveNum;
  move_number = 1;
  ASSERT_TRUE(egtb_test::SetUpFen("8/8/8/3pP3/8/8/8/K6k w - d6 0 1"));
  SearchBlock* block = search_blocks[0];
  const BoardState pos = block->pos;
  const PlyState state = block->ply_states[0];
  const std::string line = Line("8/8/8/3pP3/8/8/8/K6k w - d6 0 1");
  EXPECT_EQ(line.find("1. exd6"), 0u) << line;
  EXPECT_NE(line.find('#'), std::string::npos) << line;
  EXPECT_EQ(memcmp(&pos, &block->pos, sizeof(pos)), 0);
  EXPECT_EQ(memcmp(&state, &block->ply_states[0], sizeof(state)), 0);
  int score = 0, without_ep = 0;
  ASSERT_TRUE(Probe("8/8/8/3pP3/8/8/8/K6k w - d6 0 1", &score));
  ASSERT_TRUE(Probe("8/8/8/3pP3/8/8/8/K6k w - - 0 1", &without_ep));
  EXPECT_GT(score, without_ep);  // the capture wins faster than the race
}

}  // namespace
