// Commands that read a named file, given a directory: it opens on Linux and reads as an empty file,
// which would replace the game with nothing or pass silently. Each must refuse it with a message
// and leave the game on the board as it was.
#include <gtest/gtest.h>

#include <string>

#include "engine_run.h"

namespace {

TEST(InputFiles, ADirectoryIsRefusedAndTheGameStands) {
  const char* commands[] = {
      "read .",
      "reada .",
      "test .",
      "evtest .",
      "load . title",
      "import .",
      "book create . 60",
      "books create . 30",
      "annotate . w 1-10 0.5 0.1",
      "annotateh . w 1-10 0.5 0.1",
      "epdscor .",
      "epdpfga . out.epd",
      "epdenum 2 . out.epd",
      "epdpfdn . out.epd",
  };
  for (const char* command : commands) {
    const EngineRun run = RunEngine(
        "", std::string("xboard\nforce\ne4\ne5\nping 1\n") + command + "\nping 2\nhistory\nquit\n");
    EXPECT_EQ(run.status, 0) << command;
    const size_t from = run.output.find("pong 1\n");
    const size_t to = run.output.find("pong 2\n", from);
    ASSERT_NE(to, std::string::npos) << command << "\n" << run.output;
    const std::string answer = run.output.substr(from, to - from);
    EXPECT_TRUE(answer.find("does not exist") != std::string::npos ||
                answer.find("open . for") != std::string::npos)
        << command << ": no message\n"
        << answer;
    EXPECT_NE(run.output.find("  1  e4          e5", to), std::string::npos)
        << command << ": the game is gone\n"
        << run.output.substr(to);
  }
}

}  // namespace
