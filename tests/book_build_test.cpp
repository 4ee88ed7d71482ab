// Book building: the file it writes (layout and counts against the games), the filters, the
// selection books, the external sort with many chunk files, and the build's failures, which must
// leave the old book and the game in play as they were.
#include <signal.h>
#include <dirent.h>
#include <sys/resource.h>

#include <cctype>

#include "bench/random_games.h"
#include "book_test_support.h"

namespace {

// Four games whose book entries are counted by hand below.
constexpr const char* kSmallGames =
    "[Event \"A\"]\n[Site \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n"
    "[Event \"B\"]\r\n[Site \"x\"]\r\n[Result \"0-1\"]\r\n\r\n"
    "1. e4 c5 {Sicilian (2. d4)} 2. Nf3 (2. c3 d5) d6 $1 0-1\r\n\r\n"
    "[Event \"C\"]\n[Site \"x\"]\n[Result \"1/2-1/2\"]\n\n1. d4! d5 2. c4?! e6 1/2-1/2\n\n"
    "[Event \"D\"]\n[Site \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nf6 1-0\n";

struct Expected {
  std::vector<std::string> line;  // moves from the start; the entry is the last one's
  int count;
  int status;
};

const std::vector<Expected> kSmallEntries = {
    {{"e4"}, 3, 128 | 32},
    {{"d4"}, 1, 64 | 8},
    {{"e4", "e5"}, 2, 128},
    {{"e4", "c5"}, 1, 32},
    {{"e4", "e5", "Nf3"}, 2, 128},
    {{"e4", "e5", "Nf3", "Nc6"}, 1, 128},
    {{"e4", "e5", "Nf3", "Nf6"}, 1, 128},
    {{"e4", "c5", "Nf3"}, 1, 32},
    {{"e4", "c5", "Nf3", "d6"}, 1, 32},
    {{"d4", "d5"}, 1, 64},
    {{"d4", "d5", "c4"}, 1, 64 | 8 | 2},
    {{"d4", "d5", "c4", "e6"}, 1, 64},
};

int OpenDescriptors() {
  int n = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds)) n++;
    closedir(fds);
  }
  return n;  // counts ".", ".." and the listing itself: a little room to spare
}

}  // namespace

class BookBuildTest : public BookTest {
 protected:
  DecodedBook BuildAndDecode(const std::string& games, const std::string& arguments,
                             const std::string& book = "book", std::string* out = nullptr) {
    const std::string pgn = Write("games.pgn", games);
    std::string printed = Book((dir / book) + " create " + pgn + " " + arguments);
    if (out) *out = printed;
    const std::string name = book.find(".bin") == std::string::npos ? book + ".bin" : book;
    return DecodeBookBytes(FileBytes(dir / name));
  }
};

TEST_F(BookBuildTest, FileHoldsTheCountsAndResultsOfTheGames) {
  std::string out;
  DecodedBook book = BuildAndDecode(kSmallGames, "60", "book", &out);
  EXPECT_EQ(book.version, 19u * 65536 + 3);
  ASSERT_EQ(book.entries.size(), kSmallEntries.size()) << out;
  for (const Expected& e : kSmallEntries) {
    const uint64_t key = KeyOfLastMove(block, "", e.line);
    ASSERT_TRUE(book.entries.count(key)) << e.line.back();
    EXPECT_EQ(book.entries[key].count, e.count) << e.line.back();
    EXPECT_EQ(book.entries[key].status, e.status) << e.line.back();
    EXPECT_EQ(book.entries[key].learned, 0.0f);
    EXPECT_EQ(book.entries[key].cap, -65536);
  }
  EXPECT_NE(out.find("parsed 16 moves (4 games).\n"), std::string::npos) << out;
  EXPECT_NE(out.find("book contains 12 unique positions.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("deepest book line was 4 plies.\n"), std::string::npos) << out;
  // The new book is the one in use now.
  ASSERT_NE(book_file, nullptr);
  EXPECT_TRUE(OpenFileIsPath(book_file, (dir / "book.bin").c_str()));
}

TEST_F(BookBuildTest, CountsEqualAReplayOfRandomGames) {
  // An independent count: every game replayed move by move, the keys made from the rule.
  RandomGames games(11);
  std::string pgn;
  std::map<uint64_t, int> counts;
  for (int g = 1; g <= 60; g++) pgn += games.Game(g, 10, 40);
  const std::string path = Write("random.pgn", pgn);
  FILE* file = fopen(path.c_str(), "rb");
  ReadPgnToken(nullptr, 0);
  pgn_fen_setup = 0;
  std::vector<std::string> line;
  for (int item; (item = ReadPgnToken(file, 0)) >= 0;) {
    if (item == 1) {
      line.clear();
      continue;
    }
    if (strchr(input_line, '-') && !isalpha(uint8_t(input_line[0]))) continue;  // the result
    std::string san = input_line;
    san = san.substr(0, san.find_first_of("!?"));
    line.push_back(san);
    if (line.size() <= 30) counts[KeyOfLastMove(block, "", line)]++;
  }
  pgn_fen_setup = 1;
  fclose(file);
  DecodedBook book = BuildAndDecode(pgn, "30");
  ASSERT_EQ(book.entries.size(), counts.size());
  for (const auto& [key, n] : counts) EXPECT_EQ(book.entries[key].count, n);
}

TEST_F(BookBuildTest, ManyChunkFilesMergeToTheSameFileAsOne) {
  RandomGames games(5);
  std::string pgn;
  for (int g = 1; g <= 200; g++) pgn += games.Game(g, 30, 60);
  BuildAndDecode(pgn, "60", "one.bin");
  const std::string one = FileBytes(dir / "one.bin");
  // 100 records a chunk: about 90 chunk files, more than are merged at once.
  book_sort_capacity = 100;
  std::string out;
  BuildAndDecode(pgn, "60", "many.bin", &out);
  const size_t at = out.find("merging sorted files (");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(atoi(out.c_str() + at + 22), 64) << out.substr(at, 40);
  EXPECT_EQ(FileBytes(dir / "many.bin"), one);
  // Exactly one full chunk: written while parsing, none at the end.
  book_sort_capacity = 16;  // the sixteen moves of the small games
  BuildAndDecode(kSmallGames, "60", "exact.bin", &out);
  EXPECT_NE(out.find("merging sorted files (1)"), std::string::npos) << out;
}

TEST_F(BookBuildTest, FiltersKeepMovesPlayedOftenAndWonEnough) {
  struct Case {
    const char* arguments;
    std::vector<std::vector<std::string>> kept;
  } cases[] = {
      // played at least twice
      {"60 2", {{"e4"}, {"e4", "e5"}, {"e4", "e5", "Nf3"}}},
      // e4: White won 2 and lost 1, kept at 200% (1 x 2 > 2 is false), dropped at 201%; d4 was
      // drawn, neither won nor lost
      {"1 0 200", {{"e4"}, {"d4"}}},
      {"1 0 201", {{"d4"}}},
      // maxply 1: White's first moves only
      {"1", {{"e4"}, {"d4"}}},
  };
  for (const Case& c : cases) {
    DecodedBook book = BuildAndDecode(kSmallGames, c.arguments);
    EXPECT_EQ(book.entries.size(), c.kept.size()) << c.arguments;
    for (const auto& line : c.kept)
      EXPECT_TRUE(book.entries.count(KeyOfLastMove(block, "", line))) << c.arguments;
  }
}

TEST_F(BookBuildTest, SelectionBookKeepsThePlayValuesOfItsComments) {
  const std::string games =
      "[Event \"a\"]\n\n1. e4 {play 40} e5 {play 3} 1-0\n\n"
      "[Event \"b\"]\n\n1. e4 {play 9} c5 {play 300} *\n";
  DecodedBook book = BuildAndDecode(games, "60", "books");  // no "book.bin" in the name
  const uint64_t e4 = KeyOfLastMove(block, "", {"e4"});
  ASSERT_EQ(book.entries.size(), 3u);
  EXPECT_EQ(book.entries[e4].count, 40 | 9);  // ORed, not added
  EXPECT_EQ(book.entries[KeyOfLastMove(block, "", {"e4", "e5"})].count, 3);
  // A value above 127 is taken as 127: it must not spill into White's mark.
  EXPECT_EQ(book.entries[KeyOfLastMove(block, "", {"e4", "c5"})].count, 127);
  // A selection book does not take the place of book.bin.
  EXPECT_EQ(book_file, nullptr);
}

TEST_F(BookBuildTest, EachGameStartsFromItsOwnSetUpAndResult) {
  // The first game is set up by FEN and Black won it; the second has neither tag: it starts from
  // the normal position and counts as won by White, not as the game before.
  const std::string games =
      "[Event \"a\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n[Result \"0-1\"]\n\n"
      "1... Kd7 2. e4 0-1\n\n"
      "[Event \"b\"]\n\n1. e4 e5 *\n\n"
      "[Event \"c\"]\n[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n\n1. e4 *\n";
  std::string out;
  DecodedBook book = BuildAndDecode(games, "60", "book", &out);
  const std::string fen = "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1";
  ASSERT_EQ(book.entries.size(), 4u) << out;
  EXPECT_EQ(book.entries[KeyOfLastMove(block, fen, {"Kd7"})].status, 32);
  EXPECT_EQ(book.entries[KeyOfLastMove(block, fen, {"Kd7", "e4"})].status, 32);
  EXPECT_EQ(book.entries[KeyOfLastMove(block, "", {"e4"})].status, 128);
  EXPECT_EQ(book.entries[KeyOfLastMove(block, "", {"e4", "e5"})].status, 128);
  // The game with a refused set-up is skipped with a message.
  EXPECT_NE(out.find("ERROR!  game 3: FEN tag refused (line 14), game skipped\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("found 1 errors during parsing.\n"), std::string::npos) << out;
}

TEST_F(BookBuildTest, IllegalMoveEndsItsGameOnly) {
  const std::string games =
      "[Event \"a\"]\n\n1. e4 e5 2. Ke3 Nc6 3. d4\n*\n\n[Event \"b\"]\n\n1. d4 *\n";
  std::string out;
  DecodedBook book = BuildAndDecode(games, "60", "book", &out);
  EXPECT_NE(out.find("ERROR!  move 2: Ke3 is illegal (line 3)\n"), std::string::npos) << out;
  EXPECT_EQ(book.entries.size(), 3u);  // e4, e5 and the next game's d4
  EXPECT_TRUE(book.entries.count(KeyOfLastMove(block, "", {"d4"})));
}

TEST_F(BookBuildTest, GameInPlayIsLeftAsItWas) {
  FILE* record = tmpfile();
  game_file = record;
  ASSERT_EQ(Run("setboard 4k3/8/8/8/8/8/4P3/4K3 b - -"), 1);
  const MoveWord move = ParseSanMove(block, "Kd7", 0, wtm, 1, 0);
  ApplyGameMove(block, move, wtm);
  wtm = 1;
  move_number = 2;
  snprintf(white_player, sizeof(white_player), "Me");
  const std::string fen_before = CurrentFen();
  const std::string initial_before = initial_fen;
  const uint64_t key_before = block->pos.hash_key;
  const int base_before = block->repetition_base;
  fflush(record);
  const long record_size = ftell(record);
  BuildAndDecode(
      "[White \"Someone\"]\n[FEN \"8/8/8/3k4/8/8/8/K7 b - - 0 1\"]\n\n1... Kd4 *\n\n"
      "[White \"Other\"]\n\n1. e4 e5 *\n",
      "60");
  EXPECT_EQ(CurrentFen(), fen_before);
  EXPECT_EQ(initial_fen, initial_before);
  EXPECT_EQ(block->pos.hash_key, key_before);
  EXPECT_EQ(block->repetition_base, base_before);
  EXPECT_EQ(search_blocks[0], block);
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(move_number, 2);
  EXPECT_STREQ(white_player, "Me");
  fseek(record, 0, SEEK_END);
  EXPECT_EQ(ftell(record), record_size);
  snprintf(white_player, sizeof(white_player), "unknown");
}

TEST_F(BookBuildTest, FailedBuildLeavesTheOldBookInUse) {
  const std::string old_book = FileBytes(dir / "book.bin");
  BuildAndDecode(kSmallGames, "60");
  const std::string good = FileBytes(dir / "book.bin");
  ASSERT_GT(good.size(), 131076u);
  struct Case {
    const char* name;
    std::string games;
    const char* message;
  } cases[] = {
      {"empty", "", "ERROR - empty input PGN file\n"},
      {"garbage", std::string("\x01\x02 zz\xff\n[[[\n", 11), "ERROR - empty input PGN file\n"},
      {"illegal first move", "1. e5 e4 *\n", "ERROR - empty input PGN file\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    BuildAndDecode(c.games, "60", "book", &out);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    EXPECT_NE(out.find("ERROR.  book not built, " + (dir / "book.bin") + " left as it was.\n"),
              std::string::npos)
        << c.name << ": " << out;
    EXPECT_EQ(FileBytes(dir / "book.bin"), good) << c.name;
    EXPECT_TRUE(OpenFileIsPath(book_file, (dir / "book.bin").c_str())) << c.name;
  }
  std::string out = Book((dir / "book") + " create " + (dir / "none.pgn") + " 60");
  EXPECT_EQ(out, "file " + (dir / "none.pgn") + " does not exist.\n");
  EXPECT_EQ(FileBytes(dir / "book.bin"), good);
  // Only the book and the inputs are left: no new file, no sort files, no sort directory.
  EXPECT_EQ(DirectoryNames(dir.path), (std::vector<std::string>{"book.bin", "games.pgn"}));
  (void)old_book;
}

TEST_F(BookBuildTest, FullDiskAndMissingMemoryAbandonTheBuild) {
  BuildAndDecode(kSmallGames, "60");
  const std::string good = FileBytes(dir / "book.bin");
  RandomGames games(3);
  std::string big;
  for (int g = 1; g <= 100; g++) big += games.Game(g, 40, 60);
  // A disk that fills up: no file may grow past 40000 bytes.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  const std::string pgn = Write("big.pgn", big);
  // The book file, then a sort file, is the one that cannot be written.
  for (rlim_t limit : {rlim_t(200000), rlim_t(40000)}) {
    rlimit small = saved;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string out = Book((dir / "book") + " create " + pgn + " 60");
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_NE(out.find("ERROR!  write failed, disk probably full.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("left as it was"), std::string::npos) << out;
    EXPECT_EQ(FileBytes(dir / "book.bin"), good);
  }
  // Memory for the sort buffer cannot be had.
  book_sort_capacity = int64_t(1) << 60;
  std::string out = Book((dir / "book") + " create " + pgn + " 60");
  EXPECT_NE(out.find("Unable to malloc() sort buffer, aborting\n"), std::string::npos) << out;
  EXPECT_EQ(FileBytes(dir / "book.bin"), good);
  // No chunk file can be opened for the merge: the files the process may open run out.
  book_sort_capacity = 500;
  rlimit files;
  getrlimit(RLIMIT_NOFILE, &files);
  rlimit few = files;
  // Room for what is open now, the captured output, the game file and the new book, and two of
  // the ten sort files.
  few.rlim_cur = OpenDescriptors() + 6;
  setrlimit(RLIMIT_NOFILE, &few);
  out = Book((dir / "book") + " create " + pgn + " 60");
  setrlimit(RLIMIT_NOFILE, &files);
  EXPECT_NE(out.find("may be too many files open"), std::string::npos) << out;
  EXPECT_EQ(FileBytes(dir / "book.bin"), good);
  EXPECT_EQ(DirectoryNames(dir.path),
            (std::vector<std::string>{"big.pgn", "book.bin", "games.pgn"}));
}

TEST_F(BookBuildTest, BookPastTheOffsetLimitIsRefused) {
  BuildAndDecode(kSmallGames, "60");
  const std::string good = FileBytes(dir / "book.bin");
  book_size_limit = 131072 + 100;  // room for a few entries only
  std::string out;
  BuildAndDecode(kSmallGames, "60", "book", &out);
  EXPECT_NE(out.find("ERROR.  the book would grow past 131172 bytes"), std::string::npos) << out;
  EXPECT_EQ(FileBytes(dir / "book.bin"), good);
}

TEST_F(BookBuildTest, SortFilesStayInAPrivateDirectory) {
  // A user's file of the name the sort files once had, in the directory the engine runs in, is
  // not touched.
  Write("sort.1", "mine");
  Write("games.pgn", kSmallGames);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  book_sort_capacity = 4;
  const std::string out = Book("book create games.pgn 60");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_NE(out.find("merging sorted files (4)"), std::string::npos) << out;
  EXPECT_EQ(FileBytes(dir / "sort.1"), "mine");
  EXPECT_EQ(DirectoryNames(dir.path),
            (std::vector<std::string>{"book.bin", "games.pgn", "sort.1"}));
  EXPECT_EQ(DecodeBookBytes(FileBytes(dir / "book.bin")).entries.size(), kSmallEntries.size());
}

TEST_F(BookBuildTest, FastMoveReaderAgreesWithTheSanReader) {
  // Every legal move of many positions, written in the forms PGN files use and in wrong ones: the
  // reader of the build must give what the SAN reader gives.
  std::vector<std::string> fens = {
      "r3k2r/pPp2ppp/8/3pP3/1b6/2N2N2/PPPB1PPP/R3K2R w KQkq d6",  // castling, en passant, pins
      "4k3/1P6/8/8/8/8/6p1/4K2R b K -",                           // promotions
      "3k4/8/8/2N1N3/8/2N1N3/8/R3K2R w KQ -",                     // four knights reach d4
      "4k3/8/8/3q4/8/3Q1Q2/8/4K3 w - -",
  };
  int compared = 0;
  auto compare_position = [&](int side) {
    MoveWord list[kMaxPseudoMoves];
    block->ply_states[1] = block->ply_states[0];
    MoveWord* end = GenerateCaptureMoves(block, 1, side, list);
    end = GenerateQuietMoves(block, 1, side, end);
    std::vector<std::string> texts = {"e4",  "Nf3", "Ke2", "Kg1", "Kc8",  "exd6", "ed6",  "bb4",
                                      "Bb4", "e8",  "g1",  "O-O", "Rd1+", "Qd4#", "Nxd4", "N5d4"};
    for (MoveWord* m = list; m < end; m++) {
      const std::string san = FormatSanMove(block, *m, 1, side);
      std::string plain = san.substr(0, san.find_first_of("+#"));
      const char from[3] = {char('a' + FileOf(MoveFrom(*m))), char('1' + RankOf(MoveFrom(*m))), 0};
      const char to[3] = {char('a' + FileOf(MoveTo(*m))), char('1' + RankOf(MoveTo(*m))), 0};
      const std::string letter =
          MovePiece(*m) == kPawn ? "" : std::string(1, " PNK BRQ"[MovePiece(*m)]);
      for (const std::string& t :
           {san, plain, plain + "+", plain + "#", letter + from + to, letter + from + "x" + to,
            letter + from[0] + to, letter + from[1] + to, letter + to, letter + "x" + to})
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
      block->ply_states[2] = block->ply_states[0];
      EXPECT_EQ(ReadBookMoveToken(block, t.c_str(), 2, side),
                ParseMoveToken(block, t.c_str(), 2, side))
          << CurrentFen() << " " << t;
      compared++;
    }
  };
  for (const std::string& fen : fens) {
    char words[32][128];
    const int n = TokenizeLine(fen.c_str(), words, " ");
    ASSERT_EQ(SetPositionFromFen(&block->ply_states[0], n, words, 0), 1) << fen;
    compare_position(wtm);
  }
  // The positions of random games.
  for (int g = 0; g < 20; g++) {
    initial_fen[0] = 0;
    SetStartPosition(&block->ply_states[0]);
    int side = 1;
    for (int ply = 0; ply < 60; ply++) {
      compare_position(side);
      MoveWord legal[256];
      const int n = RandomGames::LegalMoves(block, side, legal);
      if (n == 0) break;
      ApplyMove(block, 0, legal[(g * 7 + ply * 13) % n], side);
      block->ply_states[0] = block->ply_states[1];
      side = !side;
    }
  }
  wtm = 1;
  EXPECT_GT(compared, 50000);
}

TEST_F(BookBuildTest, RandomGamesAreLegalToPgnExtract) {
  RandomGames games(99);
  const std::string path = Write("random.pgn", [&] {
    std::string pgn;
    for (int g = 1; g <= 200; g++) pgn += games.Game(g, 20, 200);
    return pgn;
  }());
  const std::optional<std::string> complaints = PgnExtractComplaints(path);
  if (!complaints) GTEST_SKIP() << "pgn-extract is not installed";
  EXPECT_EQ(*complaints, "");
}
