// The table words "egtb", "cache", "tbpath" and "swindle" through the interpreter, and the whole
// program with its start-up path options and with damaged table files on its path.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "command_fixture.h"
#include "egtb_tables.h"
#include "engine_run.h"

namespace {

class EgtbCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    saved_display = display_options;
    display_options = 0xcff;
    snprintf(saved_path, sizeof(saved_path), "%s", tb_path);
    egtb_initialized = 0;
    egtb_max_pieces = 0;
    swindle_mode = 1;
  }
  void TearDown() override {
    display_options = saved_display;
    snprintf(tb_path, sizeof(tb_path), "%s", saved_path);
    EgtbSetupCache(nullptr, 0);
    free(egtb_cache);
    egtb_cache = nullptr;
    egtb_cache_size = 1048576;
    EgtbInitialize("");
    egtb_initialized = 0;
    egtb_max_pieces = 0;
    swindle_mode = 1;
    CommandTest::TearDown();
  }
  int saved_display = 0;
  char saved_path[kPathSize];
};

TEST_F(EgtbCommands, EgtbSetsTheTablesUpThenShowsLines) {
  const std::string dir = egtb_test::ThreeManTables(true);
  snprintf(tb_path, sizeof(tb_path), "%s", dir.c_str());
  const std::string out = RunCaptured("egtb");
  EXPECT_EQ(
      out.find("EGTB access enabled\nusing tbpath=" + dir + "\n3 piece tablebase files found\n"),
      0u)
      << out;
  EXPECT_NE(out.find("kb of RAM used for TB indices and decompression tables\n"),
            std::string::npos);
  EXPECT_EQ(egtb_initialized, 1);
  EXPECT_EQ(egtb_max_pieces, 3);
  Run("setboard 8/8/8/5k2/8/8/1Q6/K7 w");
  std::string line = RunCaptured("egtb");
  EXPECT_NE(line.find('#'), std::string::npos) << line;
  Run("egtb 6");
  EXPECT_EQ(egtb_max_pieces, 5);
  Run("egtb 2");
  EXPECT_EQ(egtb_max_pieces, 2);
  Run("egtb -3");
  EXPECT_EQ(egtb_max_pieces, 0);
  // Numbers past the int range stand at its ends, never wrapped into a small count.
  Run("egtb 4294967299");
  EXPECT_EQ(egtb_max_pieces, 5);
  Run("egtb -4294967294");
  EXPECT_EQ(egtb_max_pieces, 0);
}

TEST_F(EgtbCommands, NoTablesLeaveTheSetUpForLater) {
  const std::string empty = egtb_test::PrivateDirectory("empty");
  snprintf(tb_path, sizeof(tb_path), "%s", empty.c_str());
  EXPECT_NE(RunCaptured("egtb").find("0 piece tablebase files found\n"), std::string::npos);
  EXPECT_EQ(egtb_initialized, 0);
  snprintf(tb_path, sizeof(tb_path), "%s", egtb_test::ThreeManTables().c_str());
  EXPECT_NE(RunCaptured("egtb").find("3 piece tablebase files found\n"), std::string::npos);
  EXPECT_EQ(egtb_initialized, 1);
}

TEST_F(EgtbCommands, CacheSizes) {
  const std::string dir = egtb_test::ThreeManTables();
  Run("tbpath " + dir);
  ASSERT_EQ(egtb_max_pieces, 3);
  struct Case {
    const char* size;
    uint64_t bytes;  // egtb_cache_size afterwards
    bool error;
    bool probes;
  } cases[] = {
      {"2M", 2097152, false, true}, {"64k", 65536, false, true},
      {"31", 31, false, false},  // no cache at all
      {"100", 1048576, true, true}, {"8291", 1048576, true, true},
      {"8292", 8292, false, true},  {"100000000M", 1048576, true, true},
      {"0", 0, false, false},
  };
  int score = 0;
  for (const Case& c : cases) {
    const std::string out = RunCaptured(std::string("cache ") + c.size);
    EXPECT_EQ(egtb_cache_size, c.bytes) << c.size;
    EXPECT_EQ(out.find("ERROR:  unable to malloc specified cache size, using default\n") !=
                  std::string::npos,
              c.error)
        << c.size << ": " << out;
    EXPECT_NE(out.find("EGTB cache memory = "), std::string::npos) << out;
    EXPECT_EQ(egtb_test::Probe("8/8/8/5k2/8/8/1Q6/K7 w - - 0 1", &score), c.probes) << c.size;
  }
  EXPECT_EQ(RunCaptured("cache 1M"), "EGTB cache memory =    1M bytes.\n");
  EXPECT_EQ(RunCaptured("cache"), "usage:  cache <size>\n");
}

TEST_F(EgtbCommands, NewPathsWhileBlocksAreCached) {
  // One cache block, filled from the first set; the second set-up replaces the registrations the
  // block belongs to, and the next probe must not reach back into them.
  const std::string a = egtb_test::ThreeManTables(), b = egtb_test::PrivateDirectory("b");
  ASSERT_TRUE(egtb_test::WriteTables(b, {"krk"}, false));
  Run("cache 8292");
  Run("tbpath " + a);
  int score = 0;
  ASSERT_TRUE(egtb_test::Probe("8/8/8/3k4/8/8/1R6/K7 w - - 0 1", &score));
  Run("tbpath " + b);
  EXPECT_TRUE(egtb_test::Probe("8/8/8/3k4/8/8/1R6/K7 b - - 0 1", &score));
  EXPECT_TRUE(egtb_test::Probe("8/8/8/3k4/8/8/1R6/K7 w - - 0 1", &score));
  EXPECT_FALSE(egtb_test::Probe("8/8/8/3k4/8/8/1Q6/K7 w - - 0 1", &score));
}

TEST_F(EgtbCommands, PathsAndTheirLists) {
  const std::string three = egtb_test::ThreeManTables(), empty = egtb_test::PrivateDirectory("e");
  Run("tbpath (" + empty + ";" + three + ")");
  EXPECT_EQ(std::string(tb_path), empty + ";" + three);
  EXPECT_EQ(egtb_max_pieces, 3);
  EXPECT_EQ(RunCaptured("tbpath (" + three), "ERROR multiple paths must be enclosed in ( and )\n");
  EXPECT_EQ(std::string(tb_path), empty + ";" + three);
  Run("tbpath=" + empty);
  EXPECT_EQ(std::string(tb_path), empty);
  EXPECT_EQ(egtb_max_pieces, 0);
  Run("tbp " + three);  // a leading part selects the command but names no directory set
  EXPECT_EQ(std::string(tb_path), empty);
  EXPECT_EQ(RunCaptured("tbpath"), "usage:  bookpath|logpath|tbpath <path>\n");
}

TEST_F(EgtbCommands, SwindleAndRefusalsDuringASearch) {
  Run("swindle off");
  EXPECT_EQ(swindle_mode, 0);
  Run("swindle on");
  EXPECT_EQ(swindle_mode, 1);
  EXPECT_EQ(RunCaptured("swindle maybe"), "usage:  swindle on|off\n");
  EXPECT_EQ(swindle_mode, 1);
  snprintf(tb_path, sizeof(tb_path), "%s", egtb_test::ThreeManTables().c_str());
  thinking = 1;
  EXPECT_EQ(Run("egtb"), 2);    // the first set-up waits
  EXPECT_EQ(Run("egtb 3"), 2);  // so does a number before it
  thinking = 0;
  Run("egtb");
  thinking = 1;
  EXPECT_EQ(Run("egtb 3"), 1);
  EXPECT_EQ(Run("egtb"), 2);
  EXPECT_EQ(Run("cache 1M"), 2);
  EXPECT_EQ(Run("tbpath /x"), 2);
  EXPECT_EQ(Run("swindle off"), 1);
  thinking = 0;
}

// ---- the whole program ----

TEST(EgtbProgram, PathOptionsAtStartUp) {
  const std::string dir = egtb_test::ThreeManTables();
  // A path word on the command line sets the tables up before anything else; with the
  // environment's path the first "egtb" does.
  const std::string lines = "setboard 8/8/8/5k2/8/8/1Q6/K7 w\negtb\nquit\n";
  EngineRun run = RunEngine("tbpath=" + dir, lines);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("3 piece tablebase files found"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("10. Qg2#"), std::string::npos) << run.output;
  setenv("MALVOX_TB_PATH", dir.c_str(), 1);
  run = RunEngine("", "egtb\n" + lines);
  unsetenv("MALVOX_TB_PATH");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("using tbpath=" + dir), std::string::npos) << run.output;
  EXPECT_NE(run.output.find('#'), std::string::npos) << run.output;
}

TEST(EgtbProgram, DamagedFilesOnThePathGiveMessagesAndTheGameGoesOn) {
  // Truncated, padded, random and misnamed files next to good ones, tiny and huge caches:
  // messages, no values where there is nothing to read, and the program plays on and quits.
  const std::string dir = egtb_test::PrivateDirectory("damaged");
  ASSERT_TRUE(egtb_test::WriteTables(dir, {"kqk", "krk"}, false));
  const std::string kqk = egtb_test::ReadFile(dir + "/kqk.nbw");
  egtb_test::WriteFile(dir + "/kqk.nbw", kqk.substr(0, 20000));
  egtb_test::WriteFile(dir + "/kbk.nbw", std::string(27243 + 7, '\0'));
  egtb_test::WriteFile(dir + "/knk.nbw.emd", std::string(5000, 'z'));
  egtb_test::WriteFile(dir + "/kpk.NBW", std::string(81664, '\0'));
  const std::string second = egtb_test::PrivateDirectory("second");
  ASSERT_TRUE(egtb_test::WriteTables(second, {"kqk"}, true));
  const std::string lines =
      "cache 31\n"
      "tbpath (" +
      dir + ";" + second +
      ")\n"
      "setboard 8/8/8/5k2/8/8/1R6/K7 w\n"
      "egtb\n"
      "cache 100000000M\n"
      "egtb\n"
      "cache 100\n"
      "setboard 8/8/8/5k2/8/8/1Q6/K7 w\n"
      "egtb\n"
      "sd 6\n"
      "go\n"
      "quit\n";
  EngineRun run = RunEngine("", lines);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("kqk.nbw corrupted 25629 25629 20000"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("kbk.nbw corrupted 27243 27243 27250"), std::string::npos);
  EXPECT_NE(run.output.find("knk.nbw.emd - read error"), std::string::npos);
  EXPECT_EQ(Occurrences(run.output, "unable to malloc specified cache size, using default"), 2u);
  // No line without a cache; then the rook's and (from the second directory) the queen's.
  EXPECT_EQ(Occurrences(run.output, "#"), 2u) << run.output;
}

}  // namespace
