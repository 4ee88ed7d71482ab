// The book words of the interpreter ("book" and its options, "bookw", "show book"), and whole
// games in which the engine plays from its book and then searches.
#include "book_test_support.h"
#include "engine_run.h"
#include "engine_session.h"

// The book words write process-wide globals, so these tests run command lines through RunCaptured,
// compare the printed text and then read the globals or files the command changed. What one test
// leaves there would reach the next, so the teardown puts it back. The BookGameTest cases drive
// the engine through a session instead.
class BookCommandTest : public BookTest {
 protected:
  // A test may point book_path into its temporary directory, which goes away with the fixture. The
  // base teardown comes last and closes the book files.
  void TearDown() override {
    ResetBookSettings();
    snprintf(book_path, sizeof(book_path), ".");
    BookTest::TearDown();
  }
};

// Rows share their settings, so order matters: the bare "bookw" prints the 0.25 set by "bookw eval
// 0.25", which also shows that "bookw EVAL 1" and the refused weights stored nothing.
TEST_F(BookCommandTest, OptionsSetTheProbeAndSayWhatTheyDid) {
  struct Case {
    const char* line;
    const char* printed;
  } cases[] = {
      {"book random 0", "play best book line after search.\n"},
      {"book random 1", "choose from book moves randomly (using weights.)\n"},
      {"book random 2", "valid options are 0-1.\n"},
      {"book random", "usage:  book random <n>\n"},
      {"book trigger 5",
       "search book moves if the most popular was not played\nat least 5 times.\n"},
      {"book trigger", "usage:  book trigger <n>\n"},
      {"book width 3", "choose from 3 best moves.\n"},
      {"book width", "usage:  book width <n>\n"},
      {"book mask accept ?!", ""},
      {"book mask", "usage:  book mask accept|reject value\n"},
      {"book mask other !", "usage:  book mask accept|reject value\n"},
      {"book fly", "usage:  book [option] [filename] [maxply] [minplay]\n"},
      {"book", "usage:  book [option] [filename] [maxply] [minplay]\n"},
      {"book create x.pgn",
       "usage:  <binfile> create <pgn-filename> maxply [minplay] [win/lose %]\n"},
      {"bookw freq", "usage:  bookw [freq|eval|learn|CAP <weight>]\n"},
      {"bookw eval 0.25", ""},
      {"bookw EVAL 1", ""},
      // Weights that the probe's sums cannot take are refused and change nothing.
      {"bookw freq nan", "ERROR.  book weight must lie between -1000 and 1000.\n"},
      {"bookw CAP 1e400", "ERROR.  book weight must lie between -1000 and 1000.\n"},
      {"bookw learn -1000.5", "ERROR.  book weight must lie between -1000 and 1000.\n"},
      {"bookw",
       "frequency (freq)..............1.00\nstatic evaluation (eval)......0.25\n"
       "learning (learn)..............1.00\nCAP (CAP score)...............0.70\n"},
      {"show", "usage:  show book\n"},
      {"show b", "show book statistics\n"},
      {"show book", "don't show book statistics\n"},
      {"show flags", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RunCaptured(c.line), c.printed) << c.line;
  EXPECT_EQ(book_random, 2);
  EXPECT_EQ(book_trigger, 5);
  EXPECT_EQ(book_width, 3);
  // Accepting flags replaces the accept mask and takes the same bits out of the reject mask: "?!"
  // is 2 + 8 = 10, and the starting reject mask 3 without those bits is 1.
  EXPECT_EQ(book_accept_mask, 10);
  EXPECT_EQ(book_reject_mask, 1);
  EXPECT_EQ(show_book, 0);
  // The same rule the other way round: reject becomes 8, not 1 | 8 = 9, and accept 10 loses its 8
  // and keeps 2.
  RunCaptured("book mask reject !");
  EXPECT_EQ(book_reject_mask, 8);
  EXPECT_EQ(book_accept_mask, 2);
}

// Numbers past the int range stand at its ends, never wrapped into a small value that would be
// taken as meant.
TEST_F(BookCommandTest, NumbersPastTheIntRangeAreNotWrapped) {
  // Cut to 32 bits, 4294967297 (2^32 + 1) would pass as a valid 1, 4294967298 as 2 and -4294967291
  // as 5.
  struct Case {
    const char* line;
    const char* printed;
  } cases[] = {
      {"book random 4294967297", "valid options are 0-1.\n"},
      {"book width 4294967298", "choose from 2147483647 best moves.\n"},
      {"book trigger -4294967291",
       "search book moves if the most popular was not played\nat least -2147483648 times.\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunCaptured(c.line), c.printed) << c.line;
}

TEST_F(BookCommandTest, AnnotationFlagsOfMoveSuffixes) {
  // The mixed suffixes combine the bits of "?" (2) and "!" (8), so both orders give 10.
  struct Case {
    const char* text;
    int flags;
  } cases[] = {{"??", 1},  {"?", 2},   {"=", 4},   {"!", 8},
               {"!!", 16}, {"?!", 10}, {"!?", 10}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(AnnotationFlags(c.text), c.flags) << c.text;
}

TEST_F(BookCommandTest, OnReportsWhatItCouldNotOpenAndOffForgetsTheFiles) {
  snprintf(book_path, sizeof(book_path), "%s", dir.path.c_str());
  EXPECT_EQ(RunCaptured("book on"), "unable to open book file [" + dir.path +
                                        "/book.bin].\nunable to open book file [" + dir.path +
                                        "/books.bin].\nbook file not enabled.\n");
  EXPECT_EQ(book_file, nullptr);
  // A book of an old version is refused.
  WriteBytes(dir / "book.bin", std::string(131072, '\xff') + std::string("\x03\x00\x10\x00", 4));
  // The last four bytes are the version, low byte first: 03 00 10 00 is 0x00100003, so the upper
  // half is 16, one short of 17.
  EXPECT_EQ(RunCaptured("book on"),
            "\nERROR!  book.bin not made by version 17.0 or later\n"
            "unable to open book file [" +
                dir.path + "/books.bin].\nbook file not enabled.\n");
  // A version word whose upper half is negative is no later version.
  WriteBytes(dir / "book.bin", std::string(131072, '\xff') + std::string("\x03\x00\xff\xff", 4));
  // The upper half 0xffff is -1 when signed; taken as unsigned it would be 65535 and pass.
  EXPECT_NE(RunCaptured("book on").find("not made by version 17.0 or later"), std::string::npos);
  WriteBookFile(dir / "book.bin", {});
  WriteBookFile(dir / "books.bin", {});
  WriteBookFile(dir / "bookc.bin", {});
  EXPECT_EQ(RunCaptured("book on"), "book file enabled.\n");
  ASSERT_NE(book_file, nullptr);
  ASSERT_NE(books_file, nullptr);
  ASSERT_NE(bookc_file, nullptr);
  // Both pointers name the same open file, so "book off" has to clear both or one would dangle.
  EXPECT_EQ(active_books_file, books_file);
  EXPECT_EQ(RunCaptured("book on"), "");  // already on
  FILE* computer_book = bookc_file;
  EXPECT_EQ(RunCaptured("book off"), "book file disabled.\n");
  EXPECT_EQ(book_file, nullptr);
  EXPECT_EQ(books_file, nullptr);  // it was the selection book in use
  EXPECT_EQ(active_books_file, nullptr);
  EXPECT_EQ(bookc_file, computer_book);
}

TEST_F(BookCommandTest, CreateIsHandedOnAndWaitsForTheSearch) {
  const std::string pgn = Write("g.pgn", "1. e4 e5 *\n");
  // A book name with a directory in front is still a book to create.
  std::string out = RunCaptured((dir / "mine") + " create " + pgn + " 20");
  EXPECT_NE(out.find("book contains 2 unique positions.\n"), std::string::npos) << out;
  // The two moves are played from different positions and land in different clusters: the index,
  // twice a 4-byte count with one 20-byte entry, and the 4-byte version make 131124 bytes.
  EXPECT_EQ(FileBytes(dir / "mine.bin").size(), 131072u + 2 * (4 + 20) + 4);
  EXPECT_EQ(RunCaptured("x create " + dir.path + "/none.pgn 20"),
            "file " + dir.path + "/none.pgn does not exist.\n");
  // Poses as a running search. Result 2 means the command is put off, 1 that it was handled at
  // once, as "book width" may be.
  thinking = 1;
  int result;
  RunCaptured("book create " + pgn + " 20", &result);
  EXPECT_EQ(result, 2);
  RunCaptured((dir / "mine") + " create " + pgn + " 20", &result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(RunCaptured("book width 4", &result), "choose from 4 best moves.\n");
  EXPECT_EQ(result, 1);
  thinking = 0;
}

namespace {

// After 1. e4 the book holds only c5 for Black (the game with e5 Black lost), after 2. Nf3 only d6.
constexpr const char* kOpenings =
    "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n"
    "[Result \"0-1\"]\n\n1. e4 c5 2. Nf3 d6 0-1\n\n";

}  // namespace

TEST(BookGameTest, EnginePlaysItsBookMovesThenSearches) {
  TempDir dir;
  WriteBytes(dir / "games.pgn", kOpenings);
  EngineSessionOptions options;
  options.dir = dir.path;
  EngineSession engine({}, options);
  ASSERT_TRUE(engine.Started());
  engine.Send("book create games.pgn 60");
  // The two games have eight moves, but 1. e4 is common to both and counts once.
  engine.ReadThrough("book contains 7 unique positions.");
  engine.Send("sd 3");
  engine.Send("e4");
  EXPECT_NE(engine.ReadThrough("Black(1): c5").find("book moves {c5}"), std::string::npos);
  engine.Send("Nf3");
  EXPECT_NE(engine.ReadThrough("Black(2): d6").find("book moves {d6}"), std::string::npos);
  // Neither game has this move, so the book has no reply and the engine must search.
  engine.Send("d4");
  const std::string searched = engine.WaitFor("Black\\(3\\): [^ ]+");
  EXPECT_NE(searched, "");
  EXPECT_EQ(engine.Output().find("book moves", engine.Output().find("Black(2): d6") + 1),
            std::string::npos);
  EXPECT_NE(engine.Output().find("depth   time  score   variation"), std::string::npos);
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

TEST(BookGameTest, RandomBytesAsTheBookGiveNoBookMoveAndNoCrash) {
  TempDir dir;
  std::string random(300000, 0);
  // A fixed nonzero seed gives the same bytes on every run, so a failure can be repeated.
  uint64_t x = 2463534242ull;
  for (char& c : random) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = char(x);
  }
  // Without an acceptable version word the files would be refused on opening, and the random index
  // and entries would never be probed.
  random.replace(random.size() - 4, 4, std::string("\x03\x00\x13\x00", 4));  // version 19.3
  for (const char* name : {"book.bin", "books.bin", "bookc.bin"}) WriteBytes(dir / name, random);
  EngineSessionOptions options;
  options.dir = dir.path;
  EngineSession engine({}, options);
  engine.Send("sd 2");
  engine.Send("e4");
  engine.WaitFor("Black\\(1\\): [^ ]+");
  engine.Send("d4");
  engine.WaitFor("Black\\(2\\): [^ ]+");
  EXPECT_EQ(engine.Output().find("book moves"), std::string::npos) << engine.Output();
  EXPECT_LE(Occurrences(engine.Output(), "ERROR.  book file damaged"), 3u) << engine.Output();
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
  EXPECT_EQ(FileBytes(dir / "book.bin"), random);
}
