// Learning over whole games of the program under the xboard protocol, against a scripted
// opponent that answers with the book's replies and then wins: the book move of the lost line is
// not played again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine_run.h"
#include "engine_session.h"

namespace {

constexpr const char* kGames =
    "[Site \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n"
    "[Site \"b\"]\n[Result \"1-0\"]\n\n1. d4 d5 2. c4 e6 1-0\n";

// The opponent's replies to the program's first move: the book's two, then two moves that are
// legal whatever the program played.
const std::map<std::string, std::vector<std::string>> kReplies = {
    {"e4", {"e5", "Nc6", "a6", "h6"}},
    {"d4", {"d5", "e6", "a6", "h6"}},
};

// One game with the program as White, ended with result; returns its first move ("" when it did
// not get that far).
std::string PlayGame(EngineSession& engine, const std::string& result) {
  engine.Send("new");
  engine.Send("sd 3");
  engine.Send("go");
  std::string first;
  for (size_t reply = 0;; reply++) {
    if (engine.ReadThrough("move ").empty()) return "";
    std::string move = engine.ReadThrough("\n");
    if (!move.empty()) move.pop_back();  // the line end
    if (first.empty()) {
      first = move;
      if (!kReplies.count(first)) return first;
    }
    const std::vector<std::string>& replies = kReplies.at(first);
    if (reply == replies.size()) break;
    engine.Send(replies[reply]);
  }
  engine.Send("result " + result);
  return first;
}

TEST(LearningGames, LostBookLineIsNotChosenAgain) {
  char pattern[] = "/tmp/malvox-learning-games-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string dir = pattern;
  std::ofstream(dir + "/games.pgn") << kGames;
  {
    EngineSessionOptions options;
    options.dir = dir;
    EngineSession builder({}, options);
    builder.Send("book create games.pgn 60");
    builder.Send("quit");
    ASSERT_TRUE(builder.WaitForExit());
  }
  ASSERT_TRUE(std::filesystem::exists(dir + "/book.bin"));
  {
    EngineSessionOptions options;
    options.dir = dir;
    EngineSession engine({"xboard"}, options);
    engine.Send("protover 2");
    engine.Send("easy");
    const std::string first = PlayGame(engine, "0-1 {White resigns}");
    ASSERT_TRUE(kReplies.count(first)) << first;
    // Drawn games after it learn nothing bad about the other line: each must leave the lost one.
    for (int game = 2; game <= 4; game++) {
      const std::string next = PlayGame(engine, "1/2-1/2 {Draw agreed}");
      EXPECT_TRUE(kReplies.count(next)) << next;
      EXPECT_NE(next, first) << "game " << game;
    }
    engine.Send("quit");
    EXPECT_TRUE(engine.WaitForExit());
  }
  std::ifstream lrn(dir + "/book.lrn");
  std::string text((std::istreambuf_iterator<char>(lrn)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("{-300 "), text.rfind("{-300 ")) << text;
  EXPECT_NE(text.find("{-300 "), std::string::npos) << text;
  std::filesystem::remove_all(dir);
}

}  // namespace
