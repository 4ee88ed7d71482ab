// The learning words and the import of position records: "learn", "store", "import" of a
// position.lrn written elsewhere (round trip, records refused, its own files refused), and the
// game left as it was.
#include <unistd.h>

#include "learning_test_support.h"

namespace {

using learning_test::LearningTest;
using learning_test::Little64;
using learning_test::WriteWholeFile;
using search_test::Move;

class LearningCommandTest : public LearningTest {};

TEST_F(LearningCommandTest, LearnSetsTheFlagsAndShowsThem) {
  EXPECT_EQ(Run("learn 5"),
            "book learning enabled\nresult learning enabled\nposition learning disabled\n");
  EXPECT_EQ(learning_flags, 5);
  EXPECT_EQ(Run("lea"),
            "book learning enabled\nresult learning enabled\nposition learning disabled\n");
  EXPECT_EQ(Run("learn 2"),
            "book learning disabled\nresult learning disabled\nposition learning enabled\n");
}

TEST_F(LearningCommandTest, StoreRecordsTheValueInPawnsAsADeepResult) {
  struct Case {
    const char* line;
    int value;
  } cases[] = {{"store -1.5", -150}, {"store 0.29", 29}, {"store 32", 3200}, {"store -.07", -7}};
  int records = 0;
  search_blocks[0]->pv_stack[0].pv_depth = 10;
  for (const Case& c : cases) {
    learning_flags = 5;
    Run(c.line);
    EXPECT_EQ(learning_flags, 7) << c.line;
    const std::string bin = Bytes("position.bin");
    ASSERT_EQ(Little32(bin, 0), uint32_t(++records)) << c.line;
    EXPECT_EQ(Little64(bin, 8 + 16 * size_t(records - 1)),
              uint64_t(c.value + 65536) | uint64_t(55 * 60) << 17 | uint64_t(3) << 59)
        << c.line;
  }
  // The search's variation and the count of moves out of book are as they were.
  EXPECT_EQ(search_blocks[0]->pv_stack[0].pv_depth, 10);

  const struct {
    const char* line;
    const char* reply;
  } refused[] = {
      {"store 33", "ERROR.  -32 <= score <= 32 is an acceptable value\n"},
      {"store -32.01", "ERROR.  -32 <= score <= 32 is an acceptable value\n"},
      {"store", "usage:  store <value>\n"},
      {"store two", "usage:  store <value>\n"},
  };
  for (const auto& r : refused) EXPECT_EQ(Run(r.line), r.reply) << r.line;
  EXPECT_EQ(Little32(Bytes("position.bin"), 0), uint32_t(records));

  ClosePositionFiles();
  EXPECT_EQ(Run("store 1"), "ERROR.  the position learning files are not open, nothing stored.\n");
}

// Positions learned here, their position.lrn imported into fresh files elsewhere: the same data
// words and keys in the same slots, and the same text.
TEST_F(LearningCommandTest, ImportedPositionFileGivesTheSameRecords) {
  struct Learned {
    const char* fen;
    int value, depth;
    MoveWord move;
  } learned[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", -120, 11, Move("e2", "e4", kPawn)},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -", -40, 9, Move("c7", "c5", kPawn)},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", 250, 14, Move("e5", "d6", kPawn, kPawn)},
      {"r3k2r/8/8/8/8/8/8/R3K2R b Qk -", -700, 7, 0},
  };
  for (const Learned& l : learned) {
    SetFen(l.fen);
    Learn(l.value + 100 > 0 ? l.value + 100 : 0, l.value, l.depth, l.move);
  }
  const std::string bin = Bytes("position.bin"), lrn = Bytes("position.lrn");
  ASSERT_EQ(Little32(bin, 0), 4u);
  WriteWholeFile(Path("elsewhere.lrn"), lrn);

  SetFen("8/8/4k3/8/8/4K3/8/8 w - -");
  const uint64_t game_key = search_blocks[0]->pos.hash_key;
  EXPECT_EQ(Run("import " + Path("elsewhere.lrn") + " clear"),
            "added 4 new positions to position.bin\n      4 total positions in position.bin\n");
  EXPECT_EQ(Bytes("position.bin"), bin);
  EXPECT_EQ(Bytes("position.lrn"), lrn);
  // The game, the players and the messages shown are as they were.
  EXPECT_EQ(search_blocks[0]->pos.hash_key, game_key);
  EXPECT_EQ(wtm, 1);
  EXPECT_STREQ(white_player, "Malvox");
  EXPECT_EQ(display_options, 0xcff);

  // Without "clear" they are added to what is there.
  Run("import " + Path("elsewhere.lrn"));
  EXPECT_EQ(Little32(Bytes("position.bin"), 0), 8u);
}

TEST_F(LearningCommandTest, BadRecordsAreRefusedAndCountedAndTheRestImported) {
  const std::string tags = "[White \"a\"]\n[Black \"b\"]\n[Date \"2024.01.01\"]\n";
  const std::string start = "setboard rnbqkbnr/pppppppp/////PPPPPPPP/RNBQKBNR/ w KQkq\n";
  const std::string e4 = std::to_string(Move("e2", "e4", kPawn));
  const std::string bad_results[] = {
      "{70000 0 600}",       // value beyond any score
      "{-100 4194304 600}",  // move wider than 21 bits
      "{-100 0 -60}",        // negative depth
      "{-100 0 32000}",      // the depth that marks endgame-table values
      "{-100 " + std::to_string(Move("e2", "e5", kPawn)) + " 600}",  // no move of the position
      "{-100 x 600}",
      "{-100 0}",
  };
  // The first record's player name is longer than a name holds.
  std::string file =
      "position\n[White \"" + std::string(79, 'w') + "\"]\n" + start + "{-100 " + e4 + " 600}\n";
  for (const std::string& result : bad_results) file += tags + start + result + "\n";
  file += tags + start;  // no result line
  file += tags + "setboard rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w\n{-100 0 600}\n";
  file += tags + "setboard " + std::string(600, '1') + "\n{-100 0 600}\n";  // over-long line
  file += tags + "setboard 4k3/8/8/8/8/8/8/4K3 b -\n{-300 0 660}\n";
  WriteWholeFile(Path("mixed.lrn"), file);

  const std::string out = Run("import " + Path("mixed.lrn"));
  EXPECT_EQ(Occurrences(out, "ERROR.  bad position record refused"), 10u) << out;
  EXPECT_NE(out.find("added 2 new positions to position.bin\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      10 bad records refused\n"), std::string::npos) << out;
  const std::string bin = Bytes("position.bin");
  ASSERT_EQ(Little32(bin, 0), 2u);
  EXPECT_EQ(Little64(bin, 24), uint64_t(-300 + 65536) | uint64_t(660) << 17 | uint64_t(3) << 59);
}

// A record whose setboard line is as long as learning writes them (more than 79 characters) is
// read whole; a record cut short by the end of the file is not stored.
TEST_F(LearningCommandTest, LongSetboardLinesAreReadAndACutRecordIsNotStored) {
  SetFen("r1b1kb1r/1p1p1p1p/p1p1p1p1/1n1q1n2/1N1Q1N2/P1P1P1P1/1P1P1P1P/R1B1KB1R w KQkq -");
  char line[kLearnLineSize];
  FormatLearnSetboard(search_blocks[0], wtm, line, sizeof(line));
  ASSERT_GT(strlen(line), 79u);
  Learn(0, -100);
  const std::string lrn = Bytes("position.lrn");
  WriteWholeFile(Path("long.lrn"), lrn + lrn.substr(9, lrn.rfind('\n', lrn.size() - 2) - 8));
  EXPECT_NE(Run("import " + Path("long.lrn") + " clear").find("added 1 new positions"),
            std::string::npos);
  EXPECT_EQ(Bytes("position.lrn"), lrn);
}

TEST_F(LearningCommandTest, ImportRefusesTheLearningFilesThemselves) {
  Learn(100, -100);
  const std::string bin = Bytes("position.bin"), lrn = Bytes("position.lrn");
  ASSERT_EQ(symlink(Path("position.lrn").c_str(), Path("link.lrn").c_str()), 0);
  const std::string refusal =
      "ERROR  you must not import either book.lrn or position.lrn\n"
      "       if you really want to do this, first rename them to\n"
      "       another filename and import those files.\n";
  for (const std::string& name :
       {std::string("position.lrn"), dir + "/./position.lrn", Path("link.lrn")}) {
    EXPECT_EQ(Run("import " + name + " clear"), refusal) << name;
    EXPECT_EQ(Bytes("position.bin"), bin);
    EXPECT_EQ(Bytes("position.lrn"), lrn);
  }
  EXPECT_EQ(Run("import " + Path("missing.lrn")),
            "unable to open " + Path("missing.lrn") + " for input\n");
  EXPECT_EQ(Run("import"), "usage:  import <filename> [clear]\n");
}

TEST_F(LearningCommandTest, ClearThatCannotRecreateTheFilesSaysSo) {
  WriteWholeFile(Path("some.lrn"), "position\n");
  snprintf(book_path, sizeof(book_path), "%s/no-such-directory", dir.c_str());
  EXPECT_EQ(Run("import " + Path("some.lrn") + " clear"),
            "unable to open position learning file [" + dir +
                "/no-such-directory/position.lrn].\nadded 0 new positions to position.bin\n"
                "      0 total positions in position.bin\n");
  // Position learning then does nothing, without failing.
  Learn(100, -100);
  LoadPositionLearning();
}

// The damage of position.bin is reported once for each open file: files made afresh by "import
// ... clear" are new files, reported again when damaged, though the library may hand the new file
// the old one's FILE record.
TEST_F(LearningCommandTest, FilesRecreatedByAClearImportAreReportedAgainWhenDamaged) {
  WriteWholeFile(Path("empty.lrn"), "position\n");
  for (int round = 0; round < 2; round++) {
    WriteWholeFile(Path("position.bin"), "abc");
    testing::internal::CaptureStdout();
    Learn(100, -100);
    Learn(100, -200);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(out, "position.bin is damaged"), 1u) << round << "\n" << out;
    Run("import " + Path("empty.lrn") + " clear");
    EXPECT_EQ(Bytes("position.bin"),
              learning_test::LittleBytes(0, 4) + learning_test::LittleBytes(0xffffffff, 4));
  }
}

}  // namespace
