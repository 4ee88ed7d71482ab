// The PGN reader: the items it hands out from movetext, comments, variations and tag lines, and
// the reading of tokens as moves.
#include <cstdio>
#include <string>
#include <vector>

#include "book_test_support.h"
#include "command_fixture.h"

namespace {

struct Item {
  int result;
  std::string text;
  int play;
  bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Item& item) {
  return out << "{" << item.result << ", \"" << item.text << "\", " << item.play << "}";
}

// Every item of the text up to the end of the file, read in mode.
std::vector<Item> ReadAll(const std::string& text, int mode) {
  FILE* file = tmpfile();
  fputs(text.c_str(), file);
  rewind(file);
  std::vector<Item> items;
  ReadPgnToken(nullptr, 0);
  for (int result; (result = ReadPgnToken(file, mode)) >= 0;)
    items.push_back({result, input_line, pgn_play_value});
  fclose(file);
  return items;
}

}  // namespace

// The tag settings start as a new program has them: other tests name the players.
class PgnReaderTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ClearTags();
  }
  void TearDown() override {
    ClearTags();
    initial_fen[0] = 0;
    CommandTest::TearDown();
  }
  static void ClearTags() {
    snprintf(white_player, sizeof(white_player), "unknown");
    pgn_white_elo[0] = 0;
  }
};

TEST_F(PgnReaderTest, MovetextGivesOneTokenAtATime) {
  struct Case {
    const char* text;
    int mode;
    std::vector<Item> items;
  } cases[] = {
      {"12.e4 12...e5 O-O 0-0 0-0-0 1-0\n",
       0,
       {{0, "e4", 0}, {0, "e5", 0}, {0, "O-O", 0}, {0, "0-0", 0}, {0, "0-0-0", 0}, {0, "-0", 0}}},
      {"1/2-1/2 * $3 ! 7.\n", 0, {{0, "/2-1/2", 0}}},
      {"Nf3 {play 3} e4\n", 0, {{0, "Nf3", 3}, {0, "e4", 0}}},
      {"{a comment} e4\n", 0, {{0, "e4", 0}}},
      {"( d4 d5 ) e4\n", 0, {{0, "e4", 0}}},
      {"( d4 d5 ) e4\n", 1, {{2, "d4", 0}, {0, "e4", 0}}},
      {"(1.d4 d5)\n", 1, {{2, "1.d4", 0}}},
      {"{Good move}\n", 1, {{2, "Good", 0}}},
      {"{12 34} e4\n", 1, {{0, "e4", 0}}},
      // parentheses inside a comment do not open a variation
      {"{ a ( b } e4\n", 0, {{0, "e4", 0}}},
      // a group over several lines, nested
      {"e4 (e3 {see\nbelow (x} (d4 d5)\n) c5\n", 0, {{0, "e4", 0}, {0, "c5", 0}}},
      // end of file inside a comment
      {"e4 {never closed\n", 0, {{0, "e4", 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.text, c.mode), c.items) << c.text;
}

TEST_F(PgnReaderTest, TagLinesFillTheirSettingOnly) {
  std::vector<Item> items = ReadAll("[WhiteElo \"2400\"]\n[Annotator \"A\"]\n[Odd]\ne4\n", 0);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], (Item{1, "[WhiteElo \"2400\"]", 0}));
  EXPECT_EQ(items[2], (Item{1, "[Odd]", 0}));
  EXPECT_STREQ(pgn_white_elo, "2400");
  EXPECT_STREQ(white_player, "unknown");
  ReadAll("[White \"X\"]\n", 0);
  EXPECT_STREQ(white_player, "X");
  EXPECT_STREQ(pgn_white_elo, "2400");
  // a value longer than its setting is cut to fit
  ReadAll("[WhiteElo \"" + std::string(100, '9') + "\"]\n", 0);
  EXPECT_EQ(std::string(pgn_white_elo), std::string(31, '9'));
}

TEST_F(PgnReaderTest, FenTagSetsUpThePositionAndIsNotReported) {
  testing::internal::CaptureStdout();
  std::vector<Item> items = ReadAll("[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\nKb2\n", 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(items, (std::vector<Item>{{0, "Kb2", 0}}));
  EXPECT_EQ(CurrentFen(), "8/8/8/8/8/8/8/K6k w ");
}

TEST_F(PgnReaderTest, CommentOpenForAHundredLinesIsClosedOnce) {
  std::string text = "{ open\n";
  for (int i = 0; i < 99; i++) text += "words (\n";
  text += "e4 } d4\n";  // line 101: read as movetext again
  testing::internal::CaptureStdout();
  std::vector<Item> items = ReadAll(text, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ERROR.  comment spans over 100 lines, starting at line 1\n");
  EXPECT_EQ(items, (std::vector<Item>{{0, "e4", 0}, {0, "d4", 0}}));
}

TEST_F(PgnReaderTest, LineCountAndDroppedRest) {
  FILE* file = tmpfile();
  fputs("e4 e5 Nf3\nd4 d5\n", file);
  rewind(file);
  ReadPgnToken(nullptr, 0);
  EXPECT_EQ(ReadPgnToken(file, 0), 0);
  EXPECT_STREQ(input_line, "e4");
  EXPECT_EQ(ReadPgnToken(file, -2), 1);
  EXPECT_EQ(ReadPgnToken(file, -1), 0);  // the rest of the first line is dropped
  EXPECT_STREQ(input_line, "d4");
  EXPECT_EQ(ReadPgnToken(file, -2), 2);
  fclose(file);
}

TEST_F(PgnReaderTest, TokensReadAsMovesOfThePosition) {
  struct Case {
    const char* text;
    int move;
  } cases[] = {
      {"e4", int(MakeMove(E2, E4, kPawn))},
      {"12.Nf3", int(MakeMove(G1, F3, kKnight))},
      {"-0", 0},
      {"/2-1/2", 0},
      {"Ke2", 0},
      {"exit", -1},
      {"1.exit", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMoveToken(block, c.text, 0, 1), c.move) << c.text;
  RunCaptured("setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq");
  EXPECT_EQ(ParseMoveToken(block, "0-0", 0, 1), int(MakeMove(E1, G1, kKing)));
  EXPECT_EQ(ParseMoveToken(block, "O-O-O", 0, 0), int(MakeMove(E8, C8, kKing)));

  FILE* file = tmpfile();
  // a word longer than its buffer is cut and read as no move
  fputs(("  1.e4\n" + std::string(200, 'x') + " exit\n").c_str(), file);
  rewind(file);
  initial_fen[0] = 0;
  SetStartPosition(&block->ply_states[0]);
  EXPECT_EQ(ReadMoveToken(block, file, 1), int(MakeMove(E2, E4, kPawn)));
  EXPECT_EQ(ReadMoveToken(block, file, 1), 0);
  EXPECT_EQ(ReadMoveToken(block, file, 1), -1);
  EXPECT_EQ(ReadMoveToken(block, file, 1), -1);
  fclose(file);
}

TEST_F(PgnReaderTest, TagsAreMatchedByTheirWholeName) {
  // A real game's tags: "WhiteTitle", "WhiteFideId", "EventDate" and "BlackFideId" are tags of
  // their own, not "White", "Event" or "Black".
  game_file = tmpfile();
  char saved_black[64], saved_event[32], saved_date[32];
  snprintf(saved_black, sizeof(saved_black), "%s", black_player);
  snprintf(saved_event, sizeof(saved_event), "%s", pgn_event);
  snprintf(saved_date, sizeof(saved_date), "%s", pgn_date);
  testing::internal::CaptureStdout();
  Run("read " MALVOX_SOURCE_DIR "/tests/data/tata_first_game.pgn");
  Run("savegame");
  TempDir dir;
  Run("savegame " + (dir / "saved.pgn"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(PgnExtractComplaints(dir / "saved.pgn").value_or(""), "");
  EXPECT_STREQ(white_player, "Esipenko, Andrey");
  EXPECT_STREQ(black_player, "Carlsen, Magnus");
  EXPECT_STREQ(pgn_event, "84th Tata Steel Masters");
  EXPECT_STREQ(pgn_date, "2022.01.15");
  EXPECT_STREQ(pgn_white_elo, "2714");
  EXPECT_NE(out.find("[White \"Esipenko, Andrey\"]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[Black \"Carlsen, Magnus\"]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[Event \"84th Tata Steel Masters\"]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("21. Bc3 Rc7 1/2-1/2\n"), std::string::npos) << out;
  snprintf(black_player, sizeof(black_player), "%s", saved_black);
  snprintf(pgn_event, sizeof(pgn_event), "%s", saved_event);
  snprintf(pgn_date, sizeof(pgn_date), "%s", saved_date);
  snprintf(game_result, sizeof(game_result), "*");
  pgn_black_elo[0] = 0;
}

TEST_F(PgnReaderTest, LongLinesAndLineEndsAreReadWhole) {
  // A whole game on one line, far longer than any buffer of a fixed line length, with CRLF ends
  // and a comment that straddles where such a buffer would cut.
  std::string moves, expected;
  const char* cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
  std::vector<Item> items;
  for (int i = 0; i < 200; i++) {
    moves += (i % 2 ? "" : std::to_string(i / 2 + 1) + ". ") + std::string(cycle[i % 4]) + " ";
    if (i == 60) moves += "{" + std::string(600, 'x') + "} ";
    items.push_back({0, cycle[i % 4], 0});
  }
  items.push_back({0, "/2-1/2", 0});
  EXPECT_EQ(ReadAll("[Event \"x\"]\r\n\r\n" + moves + "1/2-1/2\r\n", 0).size(), items.size() + 1);
  std::vector<Item> read = ReadAll(moves + "1/2-1/2\r\n", 0);
  EXPECT_EQ(read, items);
  // A tag line that ends in CR LF keeps its value clean.
  ReadAll("[White \"Crlf\"]\r\n", 0);
  EXPECT_STREQ(white_player, "Crlf");
}

TEST_F(PgnReaderTest, FenTagTooLongForTheSetUpIsRefused) {
  const std::string before = CurrentFen();
  testing::internal::CaptureStdout();
  std::vector<Item> items = ReadAll("[FEN \"" + std::string(600, '8') + "\"]\ne4\n", 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ERROR.  FEN tag too long (line 1), position not set up.\n");
  EXPECT_EQ(items, (std::vector<Item>{{0, "e4", 0}}));
  EXPECT_EQ(CurrentFen(), before);
  // With the set-up left to the caller, the tag is reported like any other.
  pgn_fen_setup = 0;
  items = ReadAll("[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n", 0);
  pgn_fen_setup = 1;
  EXPECT_EQ(items, (std::vector<Item>{{1, "[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]", 0}}));
  EXPECT_EQ(CurrentFen(), before);
}
