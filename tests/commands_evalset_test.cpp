// "evaluation", "drawscore" and the directory words: the program's replies to each word with good
// and bad arguments, the tables "evaluation" shows, and refusal while a search runs.
#include <sys/stat.h>
#include <unistd.h>

#include "command_fixture.h"
#include "evaluate.h"
#include "transcript.h"

namespace {

// The first rows of the tables, worked out by hand from the base curves: Black (not to move) is
// the engine's side, so its king-danger curve is the base one scaled, White's is the base
// lowered by the asymmetry of -40 percent first.
constexpr const char* kKingSafety150White =
    "  0   4  13  22  33  39  49  66  73  81  90  97 106 114 121 130 \n       ";
constexpr const char* kKingSafety150Black =
    "  0   6  22  36  54  63  81 108 121 135 148 162 175 189 202 216 \n       ";

class EvaluationSettingsTranscript : public TranscriptTest {};

TEST_F(EvaluationSettingsTranscript, EveryWordWithGoodAndBadArguments) {
  std::vector<std::string> lines = {
      "evaluation",                  // 0
      "evaluation kscale",           // 1
      "evaluation xyz 5",            // 2
      "evaluation kscale 150",       // 3
      "evaluation pp 80",            // 4
      "evaluation tropism 50",       // 5
      "evaluation bscale 200",       // 6
      "evaluation kscale 5000",      // 7
      "drawscore 25",                // 8
      "drawscore",                   // 9
      "drawscore 1 2",               // 10
      "drawscore 40000",             // 11
      "drawscore -3",                // 12
      "logpath",                     // 13
      "logpath (" + dir + "/a",      // 14
      "logp " + dir + "/elsewhere",  // 15
  };
  std::vector<std::string> replies = Run(lines);
  for (std::string& reply : replies) reply = WithoutTableNotices(reply);
  const std::string see = "see 'help evaluation' for details on using this command\n";
  EXPECT_EQ(replies[0], see);
  EXPECT_EQ(replies[1], see);
  EXPECT_EQ(replies[2], "unknown option xyz\n");
  const std::string& king = replies[3];
  EXPECT_EQ(
      king.rfind(std::string("modified king-safety values:\nwhite: ") + kKingSafety150White, 0), 0u)
      << king;
  EXPECT_NE(king.find(std::string("\n\nblack: ") + kKingSafety150Black), std::string::npos) << king;
  // Four rows of sixteen for each side, the last row of the base curve's plateau (180 x 1.5).
  EXPECT_NE(king.find("270 270 \n"), std::string::npos) << king;
  EXPECT_EQ(std::count(king.begin(), king.end(), '\n'), 10) << king;
  EXPECT_EQ(replies[4], "");
  EXPECT_EQ(replies[5],
            "modified king-tropism values:\n"
            "-12 -12 -10 -10  -7  -7  -5  -2   0   1   2   6   7  10  15  20 \n"
            " 25  30  35  40  45  50  55  60  62  62  65  65  67  67  70  72 \n");
  EXPECT_EQ(replies[6], "modified blocked_pawn values:\n  0   0  12  48  80 128 160 188 192 \n");
  EXPECT_EQ(replies[7], "ERROR.  kscale must lie between -1000 and 1000.\n");
  EXPECT_EQ(replies[8], "draw score set to    0.25 pawns.\n");
  EXPECT_EQ(replies[9], "draw score set to    0.25 pawns.\n");
  EXPECT_EQ(replies[10], "usage:  drawscore <n>\n");
  EXPECT_EQ(replies[11], "ERROR.  draw score must lie between -32467 and 32467.\n");
  EXPECT_EQ(replies[12], "draw score set to   -0.03 pawns.\n");
  // A log file is open: the directory is for later games only, and the word says so.
  const std::string late = "ERROR -- this must be used on command line only\n";
  EXPECT_EQ(replies[13], late + "usage:  bookpath|logpath|tbpath <path>\n");
  EXPECT_EQ(replies[14], late + "ERROR multiple paths must be enclosed in ( and )\n");
  EXPECT_EQ(replies[15], late);
}

TEST_F(EvaluationSettingsTranscript, LogDirectoryTakesEffectForTheNextGameAndOnlyInFull) {
  ASSERT_EQ(mkdir((dir + "/next").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/other").c_str(), 0700), 0);
  Write("first.pgn", "1. e4 e5\n");
  Write("second.pgn", "1. d4\n");
  Run({"logp " + dir + "/other", "logpath (" + dir + "/next)", "read first.pgn", "new",
       "read second.pgn"});
  EXPECT_NE(Read("log.001"), "<missing>");
  EXPECT_EQ(Read("log.002"), "<missing>");
  EXPECT_NE(Read("next/log.002").find("White(1): read second.pgn\n"), std::string::npos)
      << Read("next/log.002");
  EXPECT_EQ(Read("next/game.002"), "       d4\n");
  EXPECT_EQ(Read("other/log.001"), "<missing>");
}

TEST_F(EvaluationSettingsTranscript, LogDirectoryOnTheCommandLineHoldsTheFirstGame) {
  ASSERT_EQ(mkdir((dir + "/logs").c_str(), 0700), 0);
  Write("moves.pgn", "1. e4\n");
  Run({"read moves.pgn"}, {"logpath=" + dir + "/logs"});
  EXPECT_EQ(output.find("ERROR --"), std::string::npos) << output;
  EXPECT_EQ(Read("log.001"), "<missing>");
  EXPECT_EQ(Read("logs/game.001"), "       e4\n");
}

class EvaluationSettingsTest : public CommandTest {};

TEST_F(EvaluationSettingsTest, EvaluationIsRefusedWhileTheEngineSearches) {
  const int scale = king_safety_scale;
  for (int flag = 0; flag < 2; flag++) {
    thinking = flag == 0;
    pondering = flag == 1;
    root_to_move = wtm;
    int result = 0;
    EXPECT_EQ(RunCaptured("evaluation kscale 150", &result), "");
    EXPECT_EQ(result, 2);
    EXPECT_EQ(king_safety_scale, scale);
    EXPECT_EQ(root_to_move, wtm);  // the running search's side stays
  }
}

TEST_F(EvaluationSettingsTest, OptionsMatchByLeadingPartInTheirOrder) {
  const struct {
    const char* word;
    int* setting;
  } cases[] = {{"a", &eval_asymmetry},     {"b", &blocked_pawn_scale}, {"k", &king_safety_scale},
               {"pp", &passed_pawn_scale}, {"p", &passed_pawn_scale},  {"ps", &pawn_scale},
               {"t", &tropism_scale}};
  for (const auto& c : cases) {
    const int saved = *c.setting;
    RunCaptured(std::string("evaluation ") + c.word + " 77");
    EXPECT_EQ(*c.setting, 77) << c.word;
    *c.setting = saved;
  }
}

}  // namespace
