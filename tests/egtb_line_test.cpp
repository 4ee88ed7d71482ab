// The "egtb" line display: the line of best play by the tables, its marks, where it ends, how it
// is cut into lines, and the position left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "egtb_tables.h"

namespace {

class EgtbLine : public ::testing::Test {
 protected:
  void SetUp() override {
    egtb_test::InitializeOnce();
    draw_score[0] = draw_score[1] = 0;
    saved_display = display_options;
    display_options = kDisplayMoveNum;
    move_number = 1;
    ASSERT_EQ(egtb_test::UseTables(egtb_test::ThreeManTables()), 3);
  }
  void TearDown() override {
    display_options = saved_display;
    move_number = 1;
    egtb_test::ForgetTables();
  }
  // The line display of a position, and the words of it.
  std::string Line(const std::string& fen) {
    EXPECT_TRUE(egtb_test::SetUpFen(fen)) << fen;
    testing::internal::CaptureStdout();
    EgtbShowLine(search_blocks[0], wtm);
    return testing::internal::GetCapturedStdout();
  }
  static std::vector<std::string> Moves(const std::string& text) {
    std::vector<std::string> moves;
    std::istringstream in(text);
    for (std::string w; in >> w;)
      if (w.back() != '.' && w != "...") moves.push_back(w);
    return moves;
  }
  int saved_display = 0;
};

TEST_F(EgtbLine, MateAtTheTablesDistance) {
  // The longest win of king and queen against king: mate in 10, so 19 plies, the last a mate;
  // with move numbers, "1." first.
  const std::string text = Line("8/8/8/5k2/8/8/1Q6/K7 w - - 0 1");
  std::vector<std::string> moves = Moves(text);
  ASSERT_EQ(moves.size(), 19u) << text;
  EXPECT_EQ(moves.back().back(), '#') << text;
  EXPECT_EQ(text.rfind("1. ", 0), 0u) << text;
  EXPECT_NE(text.find(" 10. "), std::string::npos) << text;
  for (size_t i = 0; i + 1 < moves.size(); i++) EXPECT_EQ(moves[i].find('#'), std::string::npos);
  // Black to move first: "1. ..." and the numbers of the moves that follow.
  move_number = 7;
  const std::string black = Line("8/8/8/5k2/8/8/1Q6/K7 b - - 0 1");
  EXPECT_EQ(black.rfind("7. ... ", 0), 0u) << black;
  EXPECT_EQ(Moves(black).back().back(), '#') << black;
}

TEST_F(EgtbLine, OnlyMoveMarksAndForcedReplies) {
  // A king in the corner with one legal move gets no "!"; the winning side's moves that alone
  // keep the fastest mate get one.
  const std::string text = Line("7k/8/6K1/8/8/8/8/R7 w - - 0 1");
  std::vector<std::string> moves = Moves(text);
  ASSERT_EQ(moves.size(), 1u) << text;
  EXPECT_EQ(moves[0], "Ra8#");
  const std::string forced = Line("k7/2K5/8/8/8/8/8/1R6 b - - 0 1");
  moves = Moves(forced);
  ASSERT_GE(moves.size(), 2u) << forced;
  EXPECT_EQ(moves[0], "Ka7") << forced;  // the only legal move: no mark
}

TEST_F(EgtbLine, DrawnPositionsShowMovesUntilARepeat) {
  const std::string text = Line("k7/8/8/8/8/8/P7/K7 w - - 0 1");
  std::vector<std::string> moves = Moves(text);
  EXPECT_GE(moves.size(), 2u) << text;
  EXPECT_LT(moves.size(), 40u) << text;
  EXPECT_EQ(text.find('#'), std::string::npos) << text;
}

TEST_F(EgtbLine, NothingWithoutATableValue) {
  EXPECT_EQ(Line("r3k3/8/8/8/8/8/8/4K3 w q - 0 1"), "");    // castling right
  EXPECT_EQ(Line("4k3/8/8/8/8/8/1Q6/R3K3 w - - 0 1"), "");  // no such table
  egtb_initialized = 0;
  EXPECT_EQ(Line("8/8/8/5k2/8/8/1Q6/K7 w - - 0 1"), "");
  egtb_initialized = 1;
}

TEST_F(EgtbLine, ThePositionIsLeftAsItWas) {
  ASSERT_TRUE(egtb_test::SetUpFen("8/8/8/5k2/8/8/1Q6/K7 w - - 0 1"));
  SearchBlock* block = search_blocks[0];
  block->ply_states[0].fifty_count = 37;
  const BoardState pos = block->pos;
  const PlyState state = block->ply_states[0];
  testing::internal::CaptureStdout();
  EgtbShowLine(block, 1);
  ASSERT_NE(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(memcmp(&pos, &block->pos, sizeof(pos)), 0);
  EXPECT_EQ(memcmp(&state, &block->ply_states[0], sizeof(state)), 0);
  EXPECT_EQ(wtm, 1);
}

TEST(EgtbLineWrap, CutsAtBlanksAndKeepsEveryCharacter) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"short", "1. Qb3 Ke4"},
      {"exactly 72", std::string(72, 'a')},
      {"moves", ""},
      {"no blank in columns 65-80", std::string(40, 'a') + " " + std::string(100, 'b')},
      {"no blank at all", std::string(200, 'c')},
  };
  for (int i = 1; i <= 40; i++) {
    char move[32];
    snprintf(move, sizeof(move), " %d. Qa1b2 Kc3d4!", i);
    cases[2].text += move;
  }
  for (const Case& c : cases) {
    const std::string out = EgtbWrapLine(c.text);
    ASSERT_EQ(out.back(), '\n') << c.what;
    std::string line, joined_without;
    std::istringstream in(out);
    while (std::getline(in, line)) {
      EXPECT_LE(line.size(), 80u) << c.what;
      joined_without += line;
    }
    std::string without_blanks = c.text;
    std::erase(without_blanks, ' ');
    std::erase(joined_without, ' ');
    EXPECT_EQ(joined_without, without_blanks) << c.what;
  }
  // The rule itself: the first blank in columns 65 to 80.
  std::string text = std::string(66, 'x') + " " + std::string(20, 'y');
  EXPECT_EQ(EgtbWrapLine(text), std::string(66, 'x') + "\n" + std::string(20, 'y') + "\n");
}

}  // namespace
