// Book learning and the import of book lines and CAP scores: the learning result of a line, its
// shares over the book moves of the game, the book.lrn record, the round trip through an import
// into a freshly built book, and the files left whole when something goes wrong.
#include <sys/resource.h>

#include <csignal>
#include <vector>

#include "learning_test_support.h"

namespace {

using learning_test::LearningTest;
using learning_test::TodaysDateTag;

// A book of three games: choices of book moves at the positions before Black's second and fourth
// moves of the first game's line.
constexpr const char* kGames =
    "[Site \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O 1-0\n\n"
    "[Site \"b\"]\n[Result \"0-1\"]\n\n1. e4 e5 2. Nf3 d6 0-1\n\n"
    "[Site \"c\"]\n[Result \"1/2-1/2\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 b5 1/2-1/2\n";
const std::vector<std::string> kLine = {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O"};

class BookLearningTest : public LearningTest {
 protected:
  void SetUp() override {
    LearningTest::SetUp();
    CloseBookFiles();
    game_file = tmpfile();
    engine_side = 0;
    own_rating = opponent_rating = 2500;
    for (int i = 0; i <= 10; i++) learn_values[i] = learn_depths[i] = 0;
  }
  void TearDown() override {
    CloseBookFiles();
    if (book_lrn_file) fclose(book_lrn_file);
    book_lrn_file = nullptr;
    if (game_file) fclose(game_file);
    game_file = nullptr;
    LearningTest::TearDown();
  }

  // Builds book.bin from kGames (it stays open as book.bin) and opens an empty book.lrn.
  void BuildBook() {
    CloseBookFiles();
    if (book_lrn_file) fclose(book_lrn_file);
    std::filesystem::remove(Path("book.bin"));
    learning_test::WriteWholeFile(Path("games.pgn"), kGames);
    learning_test::WriteWholeFile(Path("book.lrn"), "");
    const std::string out = Run(Path("book") + " create " + Path("games.pgn") + " 60");
    ASSERT_TRUE(book_file) << out;
    book_lrn_file = fopen(Path("book.lrn").c_str(), "ab");
    SetFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  }

  // Plays the moves from the start into the game record, as the game turn does; the game then
  // stands after them with out_of_book moves of the engine since the book.
  void PlayGame(const std::vector<std::string>& moves, int out_of_book) {
    SetFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    move_number = 1;
    for (const std::string& san : moves) {
      const MoveWord move = ParseSanMove(search_blocks[0], san.c_str(), 0, wtm, 1, 0);
      ASSERT_NE(move, 0u) << san;
      WriteGameSlot(2 * move_number - 1 - wtm, san.c_str());
      ApplyGameMove(search_blocks[0], move, wtm);
      wtm = !wtm;
      if (wtm) move_number++;
    }
    moves_out_of_book = out_of_book;
  }

  // The learned value of the last move of a line from the start.
  float Learned(const std::vector<std::string>& line) {
    DecodedBook book = DecodeBookBytes(Bytes("book.bin"));
    const uint64_t key = KeyOfLastMove(search_blocks[0], "", line);
    EXPECT_TRUE(book.entries.count(key)) << line.back();
    return book.entries[key].learned;
  }

  // The learned values of the line's moves, in order.
  std::vector<float> LineValues() {
    std::vector<float> values;
    for (size_t n = 1; n <= kLine.size(); n++)
      values.push_back(Learned(std::vector<std::string>(kLine.begin(), kLine.begin() + n)));
    return values;
  }

  std::string Record(const std::string& moves, const std::string& closing) {
    return "[White \"Malvox\"]\n[Black \"Opponent\"]\n" + TodaysDateTag() + moves + closing;
  }
};

TEST(ComputeLearnValue, WeighsTheScoreByDepthAndTheRatingDifference) {
  struct Case {
    int score, depth, rating_difference, negative, result;
  } cases[] = {
      {300, 10, 0, 0, 75},       {-300, 10, 0, 1, -300}, {300, 25, -1000, 0, 1425},
      {300, 10, 199, 0, 75},     {300, 10, -199, 0, 75}, {300, 10, -200, 0, 150},
      {700, 10, 1000, 0, 0},     {-900, 10, 0, 1, -600}, {300, -3, 0, 0, 0},
      {-300, 10, -2000, 1, -18},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeLearnValue(c.score, c.depth, c.rating_difference, c.negative), c.result)
        << c.score << " " << c.depth << " " << c.rating_difference;
}

// A game lost after leaving the book: the first position with a choice gets half of the result
// (two choice positions), the second and everything after it all of it, the moves before the
// first choice nothing; the line is appended to book.lrn. Importing that book.lrn into a freshly
// built book gives the same book, and the same record.
TEST_F(BookLearningTest, LostGameSharesTheResultAndItsImportGivesTheSameBook) {
  BuildBook();
  std::vector<std::string> game = kLine;
  game.push_back("Be7");
  game.push_back("Re1");
  PlayGame(game, 2);
  const uint64_t game_key = search_blocks[0]->pos.hash_key;
  Run("result 1-0");
  EXPECT_EQ(search_blocks[0]->pos.hash_key, game_key);
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(move_number, 6);
  const std::vector<float> expected = {0, 0, 0, 1.5f, 1.5f, 1.5f, 1.5f, 3, 3};
  EXPECT_EQ(LineValues(), expected);
  EXPECT_EQ(Learned({"e4", "e5", "Nf3", "d6"}), 0.0f);
  const std::string record = Record(" e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O", " {300 0 0}\n");
  EXPECT_EQ(Bytes("book.lrn"), record);
  // Result learning acts once a game.
  Run("result 1-0");
  EXPECT_EQ(LineValues(), expected);

  const std::string book = Bytes("book.bin");
  learning_test::WriteWholeFile(Path("lines.lrn"), Bytes("book.lrn"));
  BuildBook();
  EXPECT_EQ(LineValues(), std::vector<float>(9, 0.0f));
  const std::string out = Run("import " + Path("lines.lrn"));
  EXPECT_NE(out.find("\nadded 1 learned book lines to book.bin\n"), std::string::npos) << out;
  EXPECT_EQ(Bytes("book.bin"), book);
  EXPECT_EQ(Bytes("book.lrn"), record);
}

// The worked example: choices at the positions before the 4th and 8th moves and a result of 200
// give shares of 0, 1.0 and 2.0; a second line averages with what is there.
TEST_F(BookLearningTest, SharesGrowWithEachChoiceAndAverageWithWhatWasLearned) {
  BuildBook();
  PlayGame(kLine, 3);
  // Learning may run below a command typed during a search: the search's move lists and plies
  // stay as they were.
  SearchBlock* block = search_blocks[0];
  for (int i = 0; i < kMoveBufferSize; i++) block->move_buffer[i] = MoveWord(i);
  block->ply_states[2] = PlyState{17, {1, 2}, 9};
  const uint64_t key = block->pos.hash_key;
  LearnBook(block, wtm, 200, 5, 1, 1);
  for (int i = 0; i < kMoveBufferSize; i++) ASSERT_EQ(block->move_buffer[i], MoveWord(i));
  EXPECT_EQ(block->ply_states[2].ep_square, 17);
  EXPECT_EQ(block->pos.hash_key, key);
  EXPECT_EQ(LineValues(), std::vector<float>({0, 0, 0, 1, 1, 1, 1, 2, 2}));
  learning_flags |= 1;
  PlayGame(kLine, 3);
  LearnBook(search_blocks[0], wtm, -100, 5, 1, 1);
  EXPECT_EQ(LineValues(), std::vector<float>({0, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f}));
}

// The value learned from the recorded values of the moves out of book: the last maximum when it
// is not before the first minimum, else the minimum, with the deepest search that found it.
TEST_F(BookLearningTest, LearnedValueComesFromTheRecordedSearches) {
  BuildBook();
  struct Case {
    std::vector<int> values, depths;
    int engine_side;
    const char* closing;
  } cases[] = {
      {{50, -20, 30}, {5, 7, 9}, 1, " {-14 7 0}\n"},  // -20 x 0.1 x 7
      {{-20, 50}, {4, 8}, 1, " {10 8 0}\n"},          // 50 x 0.025 x 8
      {{30, 30, 30}, {3, 6, 2}, 0, " {-4 6 0}\n"},    // 30 x 0.025 x 6, for Black
  };
  for (const Case& c : cases) {
    learning_test::WriteWholeFile(Path("book.lrn"), "");
    PlayGame({"e4", "e5"}, int(c.values.size()));
    for (size_t i = 0; i < c.values.size(); i++) {
      learn_values[i + 1] = c.values[i];
      learn_depths[i + 1] = c.depths[i];
    }
    engine_side = c.engine_side;
    learning_flags = 7;
    LearnBook(search_blocks[0], wtm, 0, 0, 0, 1);
    EXPECT_EQ(Bytes("book.lrn"), Record(" e4 e5", c.closing)) << c.closing;
  }
}

// Moves out of book are recorded up to the tenth; the eleventh learns; with fewer than two at
// the end of the game learning only says so and clears its bit.
TEST_F(BookLearningTest, RecordsTenMovesOutOfBookAndLearnsAtTheEleventh) {
  BuildBook();
  engine_side = 1;
  PlayGame({"e4", "e5"}, 0);
  for (int b = 0; b <= 10; b++) {
    moves_out_of_book = b;
    LearnBook(search_blocks[0], wtm, -100, 10, 0, 0);
  }
  EXPECT_EQ(learn_values[10], -100);
  EXPECT_EQ(Bytes("book.lrn"), "");
  moves_out_of_book = 11;
  testing::internal::CaptureStdout();
  LearnBook(search_blocks[0], wtm, 500, 20, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LearnBook() executed\n");
  EXPECT_EQ(Bytes("book.lrn"), Record(" e4 e5", " {-190 20 0}\n"));
  EXPECT_EQ(learning_flags, 6);

  const std::string book = Bytes("book.bin");
  for (int b : {0, 1}) {
    learning_flags = 7;
    moves_out_of_book = b;
    testing::internal::CaptureStdout();
    LearnBook(search_blocks[0], wtm, 0, 0, 0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), b ? "LearnBook() executed\n" : "");
    EXPECT_EQ(learning_flags, b ? 6 : 7);
  }
  EXPECT_EQ(Bytes("book.bin"), book);
  EXPECT_EQ(Bytes("book.lrn"), Record(" e4 e5", " {-190 20 0}\n"));
}

// The line is read from the slots of the game played so far, each at most ten bytes: a slot
// that is no move, or a record cut short, ends it; slots beyond the game (moves taken back) are
// not part of it.
TEST_F(BookLearningTest, LineIsReadFromTheGameRecordSlotsOfTheGame) {
  BuildBook();
  struct Case {
    std::string record;
    int out_of_book_slots;  // slots of the game
    const char* moves;
  } cases[] = {
      {"       e4\n       e5\n      Nf3\n", 3, " e4 e5 Nf3"},
      {"       e4\ne5xxxxxxxxxxxxxxxxxxxx", 3, " e4"},
      {"       e4\n       e5\n      N", 3, " e4 e5"},
      {"       e4\n       e5\n      Nf3\n      Nc6\n", 2, " e4 e5"},
  };
  for (const Case& c : cases) {
    learning_test::WriteWholeFile(Path("book.lrn"), "");
    fclose(game_file);
    game_file = tmpfile();
    fwrite(c.record.data(), 1, c.record.size(), game_file);
    fflush(game_file);
    SetFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    move_number = c.out_of_book_slots / 2 + 1;
    wtm = c.out_of_book_slots % 2 == 0;
    moves_out_of_book = 2;
    learning_flags = 7;
    LearnBook(search_blocks[0], wtm, 100, 0, 1, 1);
    EXPECT_EQ(Bytes("book.lrn"), Record(c.moves, " {100 0 0}\n")) << c.record;
  }
}

// A line without any position that offered a choice of book moves shares nothing out: the book
// stays as it was (no division by zero into its learned values); the line is still recorded.
TEST_F(BookLearningTest, LineWithoutAChoiceChangesNoLearnedValue) {
  BuildBook();
  PlayGame({"e4", "e5", "Nf3"}, 2);
  const std::string book = Bytes("book.bin");
  Run("result 1-0");
  EXPECT_EQ(Bytes("book.bin"), book);
  EXPECT_EQ(Bytes("book.lrn"), Record(" e4 e5 Nf3", " {300 0 0}\n"));
}

// A damaged cluster is not written; an unopened book.lrn only goes without its record; a full
// disk leaves book.lrn without a part of a record.
TEST_F(BookLearningTest, FilesStayWholeWhenSomethingIsWrong) {
  BuildBook();
  PlayGame(kLine, 2);
  // The cluster of the position before Black's fourth move claims more entries than the file has.
  SetFen("r1bqkbnr/1ppp1ppp/p1n5/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R b KQkq -");
  std::string book = Bytes("book.bin");
  const uint64_t slot = search_blocks[0]->pos.hash_key >> 49;
  const uint32_t offset = Little32(book, 4 * slot);
  for (int i = 0; i < 4; i++) book[offset + size_t(i)] = char(0x7f);
  CloseBookFiles();
  learning_test::WriteWholeFile(Path("book.bin"), book);
  book_file = fopen(Path("book.bin").c_str(), "rb+");
  fclose(book_lrn_file);
  book_lrn_file = nullptr;
  PlayGame(kLine, 2);
  Run("result 1-0");
  const std::string after = Bytes("book.bin");
  EXPECT_EQ(after.substr(offset, 4 + 20 * 2), book.substr(offset, 4 + 20 * 2));
  EXPECT_NE(after, book);  // the other clusters learned
  EXPECT_EQ(Bytes("book.lrn"), "");

  book_lrn_file = fopen(Path("book.lrn").c_str(), "ab");
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto saved_signal = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  learning_flags = 7;
  Run("result 1-0");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_signal);
  EXPECT_EQ(Bytes("book.lrn"), "");
}

// A book that start-up could only open for reading: learning and the CAP import say once that
// they cannot write it, and it stays as it was.
TEST_F(BookLearningTest, BookOpenForReadingOnlyIsReportedOnce) {
  BuildBook();
  CloseBookFiles();
  book_file = fopen(Path("book.bin").c_str(), "rb");
  const std::string book = Bytes("book.bin");
  PlayGame(kLine, 2);
  std::string out = Run("result 1-0");
  EXPECT_EQ(Occurrences(out, "unable to write book.bin"), 1u) << out;
  learning_test::WriteWholeFile(
      Path("cap.epd"),
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - acd 1; ce 9; pv e4;\n"
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - acd 1; ce 9; pv d4;\n");
  out = Run("import " + Path("cap.epd"));
  EXPECT_EQ(Occurrences(out, "unable to write book.bin"), 1u) << out;
  EXPECT_EQ(Bytes("book.bin"), book);
}

TEST_F(BookLearningTest, ImportOfBookLinesRefusesBadLinesAndKeepsTheGameRecord) {
  BuildBook();
  PlayGame({"d4", "d5"}, 0);
  const std::string tags = "[White \"x\"]\n[Black \"y\"]\n[Date \"2020.01.01\"]\n";
  learning_test::WriteWholeFile(Path("lines.lrn"),
                                tags + " e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O {200 9 0}\n" +  // learned
                                    tags + " e4 e5 Ke3 {100 3 0}\n" +  // no move Ke3 there
                                    tags +
                                    " e4 e5 Nf3 {70000 3 0}\n" +  // a result beyond any score
                                    tags + " e4 e5 Nf3 d6\n" +    // no closing numbers
                                    tags + " e4 e5 Nf3 d6 {-100 3 0}\n");  // learned
  learning_test::WriteWholeFile(Path("book.lrn"), "old record\n");
  for (int i = 1; i <= 10; i++) learn_depths[i] = 50;  // recorded earlier in the game
  const std::string out = Run("import " + Path("lines.lrn") + " clear");
  EXPECT_EQ(Occurrences(out, "ERROR.  bad book line refused"), 3u) << out;
  EXPECT_NE(out.find("\nadded 2 learned book lines to book.bin\n      3 bad book lines refused\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Learned({"e4", "e5", "Nf3", "d6"}), -1.0f);
  EXPECT_EQ(Learned({"e4", "e5", "Nf3", "Nc6"}), 1.0f);
  const std::string lrn = Bytes("book.lrn");
  EXPECT_EQ(lrn.find("old record"), std::string::npos);
  EXPECT_EQ(Occurrences(lrn, "[White \"x\"]\n[Black \"y\"]\n" + TodaysDateTag()), 2u) << lrn;
  EXPECT_NE(lrn.find(" O-O {200 9 0}\n"), std::string::npos) << lrn;
  EXPECT_EQ(learn_depths[1], 50);
  // The game in play and its record are untouched.
  char slot[16];
  EXPECT_TRUE(ReadGameSlot(1, slot, sizeof(slot)));
  EXPECT_STREQ(slot, "d5");
  EXPECT_FALSE(ReadGameSlot(2, slot, sizeof(slot)));
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(move_number, 2);
  EXPECT_EQ(own_rating, 2500);
}

// Files that are not what they claim change nothing: random bytes (read as CAP data), a book.lrn
// cut in the middle of its line of moves.
TEST_F(BookLearningTest, ForeignAndCutFilesChangeNothing) {
  BuildBook();
  const std::string book = Bytes("book.bin");
  std::string noise;
  for (int i = 0; i < 5000; i++) noise += char((i * 7919 + 13) % 251);
  const std::string record = "[White \"x\"]\n[Black \"y\"]\n[Date \"2020.01.01\"]\n";
  for (const std::string& input : {noise, record + " e4 e5 Nf3 Nc6 Bb5 a6", record + " e4 e5 N"}) {
    learning_test::WriteWholeFile(Path("input.txt"), input);
    Run("import " + Path("input.txt"));
    EXPECT_EQ(Bytes("book.bin"), book);
    EXPECT_EQ(Bytes("book.lrn"), "");
  }
}

TEST_F(BookLearningTest, CapScoresGoToTheBookMoveOfTheirPosition) {
  BuildBook();
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
  struct Case {
    std::string line;
    int e4_cap;
    const char* message;  // "" none
  } cases[] = {
      {start + " acd 12; ce 35; pv e4 e5;", 35, ""},
      {start + " acd 12; ce 40; pm e4; pv d4 d5;", 40, ""},
      // Operations are found by their opcodes, not inside other operations' strings.
      {start + " c0 \"Development\"; acd 3; id \"price 7\"; ce 45; pv e4;", 45, ""},
      {start + " acd 12; ce 50; pm e4", 45, "\nERROR  CAP input line with partial pm field\n"},
      {start + " acd 12; ce 50; pv e4", 45, "\nERROR  CAP input line with partial pv field\n"},
      {start + " acd 12; pv e4;", 45, "\nERROR  CAP input line with no ce field\n"},
      {start + " acd 12; ce 50;", 45, "\nERROR  CAP input line with neither pm nor pv field\n"},
      {start + " ce 50; pv e4;", 45, "\nERROR  CAP input line with no acd field\n"},
      {start + " acd 12; ce 50; pv Ke2;", 45, "\nERROR  bad move in CAP input file\n"},
  };
  for (const Case& c : cases) {
    learning_test::WriteWholeFile(Path("cap.epd"), "\n" + c.line + "\n");
    const std::string out = Run("import " + Path("cap.epd"));
    if (*c.message) {
      EXPECT_NE(out.find(std::string(c.message) + "line number 2"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "updated   1 book CAP scores.\nprocessed 2 book CAP scores.\n") << c.line;
    }
    DecodedBook book = DecodeBookBytes(Bytes("book.bin"));
    EXPECT_EQ(book.entries[KeyOfLastMove(search_blocks[0], "", {"e4"})].cap, c.e4_cap) << c.line;
  }
  learning_test::WriteWholeFile(Path("cap.epd"), start + " acd 3; ce -20; pv d4;\n");
  Run("import " + Path("cap.epd") + " clear");
  DecodedBook book = DecodeBookBytes(Bytes("book.bin"));
  EXPECT_EQ(book.entries[KeyOfLastMove(search_blocks[0], "", {"e4"})].cap, -65536);
}

}  // namespace
