// The book probe: which book moves it offers and plays, its weighted choice, the moves it avoids,
// and its handling of book files that are damaged, foreign or random.
#include <set>

#include "book_test_support.h"
#include "engine_run.h"
#include "evaluate.h"
#include "root_search_fixture.h"

namespace {

// Writes small book files, sets up a position and calls the probe on it, then compares the printed
// lines, the principal variation and the kibitz text with what the entries should give. Entries
// turns short move descriptions into file records, Probe writes and opens them as book.bin, and
// ProbeOpenBook prepares the root and calls Book. The position has to be in place before the root
// evaluation, and that before the probe. Book files, settings and the position are engine globals
// shared by the tests, so the fixture resets them on both sides of a test.
struct Move {
  const char* san;
  int count;
  // The high bits tell who won games with the move: 128 White, 64 a draw, 32 Black. The low bits
  // are the annotation flags, such as 2 for "?" and 8 for "!".
  int status;
  // Seen from White's side: a positive value speaks against a move of Black's.
  float learned = 0;
  int cap = kNoCapValue;
};

}  // namespace

class BookProbeTest : public EngineSearchTest {
 protected:
  void SetUp() override {
    EngineSearchTest::SetUp();
    CloseBookFiles();
    display_options = 128;
    search_depth_limit = 1;
  }
  // A leftover moves_out_of_book would be enough to stop the probe in the next test, and a
  // leftover position would give its "" cases the wrong start.
  void TearDown() override {
    CloseBookFiles();
    ResetBookSettings();
    tournament_mode = 0;
    moves_out_of_book = 0;
    initial_fen[0] = 0;
    SetStartPosition(&block->ply_states[0]);
    wtm = 1;
    EngineSearchTest::TearDown();
  }

  // Entries for moves from the position of fen ("" the start), with the position set up after.
  std::vector<BookEntry> Entries(const std::string& fen, const std::vector<Move>& moves,
                                 const std::vector<std::string>& before = {}) {
    std::vector<BookEntry> entries;
    for (const Move& m : moves) {
      // The moves in before only lead to the position. The record made is for the move added last.
      std::vector<std::string> line = before;
      line.push_back(m.san);
      // The status fills the top byte of the word and the count the 24 bits below it: status 128 |
      // 32 with 60 games gives 0xA000003C.
      entries.push_back(
          {KeyOfLastMove(block, fen, line), (m.status << 24) | m.count, m.learned, m.cap});
    }
    return entries;
  }

  // An empty fen sets nothing up, so the position already in the block is used and the caller must
  // have left the right one there. The probe works at ply 1, hence the copy from ply 0, and the
  // repetition list is cut down to the present position so that no earlier test's game can count
  // as a repetition.
  void SetUpPosition(const std::string& fen) {
    if (!fen.empty()) SetUpFen(fen.c_str());
    block->ply_states[1] = block->ply_states[0];
    block->repetition_base = 0;
    block->repetition_keys[0] = block->pos.hash_key;
  }

  // Opens a book of entries as book.bin and probes the position of fen; the printed text.
  std::string Probe(const std::string& fen, const std::vector<BookEntry>& entries,
                    int* result = nullptr) {
    WriteBookFile(dir / "book.bin", entries);
    // Probe is called in loops, so the handle of the previous round is closed here before its
    // pointer is overwritten.
    if (book_file) fclose(book_file);
    book_file = fopen((dir / "book.bin").c_str(), "rb+");
    return ProbeOpenBook(fen, result);
  }

  std::string ProbeOpenBook(const std::string& fen, int* result = nullptr) {
    SetUpPosition(fen);
    // Read after the set-up, since a FEN may have changed the side to move.
    const int side = wtm;
    PrepareRootEvaluation(block, side);
    testing::internal::CaptureStdout();
    const int r = Book(block, side, 0);
    if (result) *result = r;
    return testing::internal::GetCapturedStdout();
  }

  // Ply 1 belongs to the side to move and ply 2 to its opponent. For a ply 2 move the first move
  // must already be made on the board.
  std::string San(MoveWord move, int ply = 1) {
    return FormatSanMove(block, move, ply, ply == 1 ? wtm : !wtm);
  }

  TempDir dir;
};

// The choice is random, so forty probes are made and the set at the end shows that both moves
// turned up. The shares are cut, not rounded: of 160 games e4 has 62.5%, printed as 62, and d4
// 37.5%, printed as 37. The reply to e4 is c5, with 70 games against 30 for e5.
TEST_F(BookProbeTest, PlaysABookMoveByWeightWithTheMostPlayedReply) {
  std::vector<BookEntry> entries = Entries("", {{"e4", 100, 128}, {"d4", 60, 128 | 32}});
  for (const BookEntry& e : Entries("", {{"e5", 30, 128}, {"c5", 70, 32}}, {"e4"}))
    entries.push_back(e);
  for (const BookEntry& e : Entries("", {{"d5", 5, 64}}, {"d4"})) entries.push_back(e);
  std::set<std::string> played;
  for (int i = 0; i < 40; i++) {
    int result;
    std::string out = Probe("", entries, &result);
    ASSERT_EQ(result, 1) << out;
    const PvRecord& pv = block->pv_stack[1];
    const std::string move = San(pv.pv_moves[1]);
    played.insert(move);
    ASSERT_EQ(pv.pathl, 2);
    EXPECT_EQ(pv.pv_depth, 0);
    // The reply can be written in SAN only on the board after the book move, so that move is made
    // first and taken back afterwards.
    ApplyMove(block, 1, pv.pv_moves[1], 1);
    EXPECT_EQ(San(pv.pv_moves[2], 2), move == "e4" ? "c5" : "d5");
    UndoMove(block, 1, pv.pv_moves[1], 1);
    EXPECT_NE(out.find("               book moves {e4, d4}\n"), std::string::npos) << out;
    EXPECT_NE(out.find("               book   0.0s    " +
                       std::string(move == "e4" ? " 62%    e4 c5\n" : " 37%    d4 d5\n")),
              std::string::npos)
        << out;
    EXPECT_EQ(std::string(kibitz_text), "book moves (e4 62%, d4 37%)\n");
  }
  EXPECT_EQ(played, (std::set<std::string>{"e4", "d4"}));
  // The driver plays the book's move without searching.
  testing::internal::CaptureStdout();
  IterativeSearch(1, 1, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(book_move, 1);
  EXPECT_EQ(block->pv_stack[0].pathl, 2);
}

// Many cases sit right at a limit, with one move on either side of it: 9 and 10 games beside a
// move with 100, learned values of -0.80 and -0.79, CAP scores of 149 and 150 or -99 and -100. A
// change to a limit in the probe should therefore show up here as a different list.
TEST_F(BookProbeTest, ScreeningChoosesTheMovesOffered) {
  struct Case {
    const char* what;
    std::string fen;
    std::vector<Move> moves;
    const char* offered;  // the "book moves" list; "" when none is offered
    int width = 5;
    int random = 1;
  } cases[] = {
      {"rare moves are dropped when choosing at random",
       "",
       {{"e4", 100, 128}, {"a3", 9, 128}, {"d4", 10, 128}},
       "{e4, d4}"},
      {"and kept for a search among them",
       "",
       {{"e4", 100, 128}, {"a3", 9, 128}},
       "{e4, a3}",
       5,
       0},
      {"a move the side to move never won with is avoided",
       "",
       {{"e4", 100, 32 | 64}, {"d4", 10, 128}},
       "{d4}"},
      {"unless it is marked good", "", {{"e4", 100, 32 | 8}, {"d4", 10, 128}}, "{e4}"},
      {"for Black the mark is Black's win",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
       {{"e5", 50, 128}, {"c5", 50, 32}},
       "{c5}"},
      {"a learned -0.80 avoids a move",
       "",
       {{"e4", 100, 128, -0.8f}, {"d4", 100, 128, -0.79f}},
       "{d4}"},
      {"+1.00 learned makes it good, and good moves are the only ones offered",
       "",
       {{"e4", 100, 128, 1.0f}, {"d4", 100, 128, 0.99f}},
       "{e4}"},
      {"for Black a learned value is turned to its view",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
       {{"e5", 50, 32, 0.8f}, {"c5", 50, 32, 0.79f}},
       "{c5}"},
      {"a CAP score of 150 makes a move good",
       "",
       {{"e4", 10, 128, 0, 150}, {"d4", 10, 128, 0, 149}},
       "{e4}"},
      {"-100 avoids it, -99 does not",
       "",
       {{"e4", 10, 128, 0, -100}, {"d4", 10, 128, 0, -99}},
       "{d4}"},
      {"annotated mistakes are avoided",
       "",
       {{"e4", 100, 128 | 2}, {"d4", 50, 128 | 1}, {"c4", 50, 128}},
       "{c4}"},
      {"width 0 and no good move: no book move", "", {{"e4", 100, 128}}, "", 0},
      {"width 0 still plays a good move", "", {{"e4", 100, 128 | 8}}, "{e4}", 0},
      {"castling into pawns on d5 and f5 is avoided",
       "rnbqk2r/ppp3pp/4pn2/3p1p2/1b1P4/2N1PN2/PPP1BPPP/R1BQK2R w KQkq -",
       {{"O-O", 100, 128}, {"a3", 50, 128}},
       "{a3}"},
      {"unless it is marked good",
       "rnbqk2r/ppp3pp/4pn2/3p1p2/1b1P4/2N1PN2/PPP1BPPP/R1BQK2R w KQkq -",
       {{"O-O", 100, 128 | 8}, {"a3", 50, 128}},
       "{O-O}"},
  };
  for (const Case& c : cases) {
    book_width = c.width;
    book_random = c.random;
    int result;
    // The same fen goes to both calls: the keys are made from it and the probe stands on it, so a
    // mismatch would look like an empty book.
    std::string out = Probe(c.fen, Entries(c.fen, c.moves), &result);
    const size_t at = out.find("book moves {");
    if (!*c.offered) {
      EXPECT_EQ(result, 0) << c.what << "\n" << out;
      continue;
    }
    // Must stop the test here: the substring below is counted from this place, which means nothing
    // if the list was not printed.
    ASSERT_NE(at, std::string::npos) << c.what << "\n" << out;
    // Eleven characters, "book moves " with its space, are skipped, so the comparison runs from
    // the opening brace to the end of the line.
    EXPECT_EQ(out.substr(at + 11, out.find('\n', at) - at - 11), c.offered) << c.what;
    EXPECT_EQ(result, 1) << c.what << "\n" << out;
  }
}

TEST_F(BookProbeTest, SearchAmongBookMovesPlaysTheSearchsBest) {
  // book random 0: a short search among the book moves picks the move; the driver must play
  // what that search found, not the last move it looked at.
  book_random = 0;
  search_depth_limit = 3;
  WriteBookFile(dir / "book.bin",
                Entries("", {{"e4", 100, 128}, {"d4", 90, 128}, {"c4", 80, 128}, {"a3", 70, 128}}));
  book_file = fopen((dir / "book.bin").c_str(), "rb");
  // The second round starts from whatever the first search left in the engine, and has to reach a
  // book move in the same way.
  for (int round = 0; round < 2; round++) {
    SetUpPosition("");
    testing::internal::CaptureStdout();
    IterativeSearch(1, 1, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(book_move, 1) << out;
    EXPECT_EQ(book_move_search, 0);
    // The root list holds just the four book moves, so the search could not have chosen anything
    // else.
    ASSERT_EQ(root_move_count, 4);
    EXPECT_EQ(block->pv_stack[0].pv_moves[1], root_move_list[0].root_move) << out;
    EXPECT_GE(block->pv_stack[0].pathl, 1);
  }
}

TEST_F(BookProbeTest, SelectionBookSharesAreKeptAndItsMovesJoin) {
  // The selection book holds d4 (in book.bin too) and c4, which book.bin lacks; their percentages
  // make them good and they come first.
  std::vector<BookEntry> main = Entries("", {{"e4", 100, 128}, {"d4", 5, 32}});
  // The counts here are percentages, not games. Taken from book.bin alone, d4 would be avoided, as
  // its 5 games carry only Black's win mark.
  std::vector<BookEntry> selection = Entries("", {{"d4", 30, 0}, {"c4", 60, 0}});
  WriteBookFile(dir / "books.bin", selection);
  // Both pointers get the same stream, as "book on" leaves them.
  books_file = active_books_file = fopen((dir / "books.bin").c_str(), "rb");
  show_book = 1;
  int result;
  std::string out = Probe("", main, &result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(out.find("               book moves {c4, d4}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    c4!         0    0"), std::string::npos) << out;
  // The share is still that of the games in book.bin: 5 of 105 is 4.76%, printed as 4. For the
  // same reason c4, which has no games there, shows 0 and 0.
  EXPECT_NE(out.find("    d4!         5    4"), std::string::npos) << out;
  const std::string move = San(block->pv_stack[1].pv_moves[1]);
  EXPECT_TRUE(move == "c4" || move == "d4") << move;
}

TEST_F(BookProbeTest, PositionsThatEndTheGameGiveNoBookMove) {
  // A root move that repeats a position of the game, or reaches the fifty-move count.
  std::vector<BookEntry> entries = Entries("", {{"e4", 100, 128}, {"Nf3", 10, 128}});
  WriteBookFile(dir / "book.bin", entries);
  book_file = fopen((dir / "book.bin").c_str(), "rb");
  SetUpPosition("");
  // Made and taken back at once, just to learn the key of the position after Nf3.
  const MoveWord nf3 = ParseSanMove(block, "Nf3", 1, 1, 1, 0);
  ApplyMove(block, 1, nf3, 1);
  const uint64_t after_nf3 = block->pos.hash_key;
  UndoMove(block, 1, nf3, 1);
  display_options = 0;
  block->repetition_keys[0] = after_nf3;  // the game stood there before, Black to move
  block->repetition_keys[1] = block->pos.hash_key;
  // Entry 1 is now the present position and entry 0 the one a half-move earlier, so Nf3 would
  // bring back entry 0 with the same side to move.
  block->repetition_base = 1;
  PrepareRootEvaluation(block, 1);
  PrepareRootMoves(1);
  // The answer is no book move at all, although e4 repeats nothing and is played far more often:
  // one such root move is enough to turn the probe off. The last argument is 1 after the separate
  // PrepareRootMoves call, where ProbeOpenBook passes 0.
  EXPECT_EQ(Book(block, 1, 1), 0);
  block->repetition_base = 0;
  block->repetition_keys[0] = block->pos.hash_key;
  block->ply_states[0].fifty_count = 99;
  block->ply_states[1] = block->ply_states[0];
  EXPECT_EQ(Book(block, 1, 1), 0);  // Nf3 is the hundredth half-move without a pawn move
  block->ply_states[0].fifty_count = 0;
  block->ply_states[1] = block->ply_states[0];
  // The counterpart to the zeros above: same book, same board, with the repetition and the
  // half-move count removed, and the probe answers again.
  EXPECT_EQ(Book(block, 1, 1), 1);
  moves_out_of_book = 4;
  EXPECT_EQ(Book(block, 1, 1), 0);
}

TEST_F(BookProbeTest, DamagedForeignAndRandomFilesGiveNoBookMove) {
  std::vector<BookEntry> entries = Entries("", {{"e4", 100, 128}, {"d4", 60, 128}});
  WriteBookFile(dir / "good.bin", entries);
  const std::string good = FileBytes(dir / "good.bin");
  // The top 15 bits of a key choose one of 32768 index slots, four bytes each. Moves from one
  // position share a slot, so the first entry's slot is the one the probe will read.
  const int slot = int(entries[0].book_key >> 49);
  // The cluster begins here with its count. The file cut at offset + 30 keeps that count and the
  // first 20-byte record, 24 bytes, and breaks off 6 bytes into the second.
  const uint32_t offset = Little32(good, 4 * size_t(slot));
  // Gives a copy of the sound book with one 32-bit word replaced, low byte first, so that a case
  // differs from a readable file in that word alone.
  auto with = [&](size_t at, uint32_t value) {
    std::string b = good;
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = char(value >> (8 * i));
    return b;
  };
  std::string random(200000, 0);
  uint64_t x = 88172645463325252ull;
  for (char& c : random) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = char(x);
  }
  struct Case {
    const char* what;
    std::string bytes;
    // Expected over both probes of a case, not for each of them.
    size_t messages = 1;
  } cases[] = {
      {"shorter than its index", good.substr(0, 100000)},
      {"cut inside a cluster", good.substr(0, offset + 30)},
      {"index offset past the end", with(4 * size_t(slot), 0x7FFFFFF0)},
      {"index offset inside the index", with(4 * size_t(slot), 64)},
      {"cluster count past the end", with(offset, 1000)},
      {"negative cluster count", with(offset, 0x80000000u)},
      // whatever the slot's index entry holds: no cluster, or a damaged one
      {"random bytes", random, int32_t(Little32(random, 4 * size_t(slot))) > 0 ? 1u : 0u},
  };
  for (const Case& c : cases) {
    WriteBytes(dir / "book.bin", c.bytes);
    if (book_file) fclose(book_file);
    book_file = fopen((dir / "book.bin").c_str(), "rb+");
    // A stream opened now may get the address of the one just closed. Without this the damage
    // could pass for already reported, and the expected message would be missing.
    ForgetBookFileReport(book_file);
    int result;
    std::string out = ProbeOpenBook("", &result);
    // Probed a second time on the same stream to show that the message is not repeated.
    out += ProbeOpenBook("", &result);
    EXPECT_EQ(result, 0) << c.what;
    BookCluster cluster;
    // Damage gives -1, while a slot without a cluster, which the random bytes may happen to hold,
    // gives 0.
    EXPECT_EQ(ReadBookCluster(book_file, block->pos.hash_key, &cluster), c.messages ? -1 : 0)
        << c.what;
    EXPECT_EQ(WriteBookCluster(book_file, cluster), 0) << c.what;
    FreeBookCluster(&cluster);
    EXPECT_EQ(Occurrences(out, "ERROR.  book file damaged"), c.messages) << c.what << "\n" << out;
    EXPECT_EQ(FileBytes(dir / "book.bin"), c.bytes) << c.what;  // nothing written to it
  }
  // A book of another program (its own keys) is read without error and offers nothing.
  std::vector<BookEntry> foreign = entries;
  // Changes low bits only, so the slot, taken from bits 49 and up, stays the same: the cluster is
  // found and read, but its keys fit no move from this position.
  for (BookEntry& e : foreign) e.book_key ^= 0x5555;
  int result;
  std::string out = Probe("", foreign, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// An index owns as many numbers as its weight: with 10 and 20 the first has 0 to 9 and the second
// 10 to 29. The random word is read as signed, its magnitude taken, then reduced by the total, so
// 0x80000000 becomes 2147483648, and mod 2 that is 0. A total of zero must not be divided by.
TEST_F(BookProbeTest, WeightedPickIsUniformOverTheWholeTotal) {
  struct Case {
    std::vector<int64_t> weights;
    uint32_t r;
    int index;
  } cases[] = {
      {{10, 20}, 9, 0},
      {{10, 20}, 10, 1},
      {{10, 20}, 40, 1},           // 40 mod 30
      {{10, 20}, 0xFFFFFFF6u, 1},  // -10: its magnitude
      {{1, 1}, 0x80000000u, 0},    // the most negative number has a magnitude too
      // Totals past 32 bits: squared sort values of many moves.
      {{3000000000, 1}, 0x7FFFFFFF, 0},
      {{1, 3000000000}, 0x7FFFFFFF, 1},
      {{int64_t(1) << 40, int64_t(1) << 40}, 0x7FFFFFFF, 0},
      {{0, 0}, 5, 1},  // no weight at all: the last one
  };
  for (const Case& c : cases)
    EXPECT_EQ(BookWeightedPick(c.weights.data(), int(c.weights.size()), c.r), c.index)
        << c.weights[0] << " " << c.r;
}

// Four queens give more than sixty legal moves, and each goes into the book with the same count so
// that none is dropped as rare.
TEST_F(BookProbeTest, KibitzTextOfManyBookMovesStaysInItsBuffer) {
  const std::string fen = "8/k7/8/3Q4/8/2Q2Q2/8/K1Q5 w - -";
  SetUpPosition(fen);
  MoveWord list[kMaxPseudoMoves];
  MoveWord* end = GenerateCaptureMoves(block, 1, 1, list);
  end = GenerateQuietMoves(block, 1, 1, end);
  std::vector<Move> moves;
  std::vector<std::string> names;
  for (MoveWord* m = list; m < end; m++) {
    // The generators also return moves that leave the king in check, and these have no place in a
    // book.
    if (!IsMoveLegal(block, 1, 1, *m)) continue;
    names.push_back(San(*m));
  }
  ASSERT_GT(names.size(), 60u);
  // Done in a loop of its own because Move keeps a bare pointer into the name. Taken while names
  // was still growing, the pointers could be left dangling when the vector moves its strings.
  for (const std::string& n : names) moves.push_back({n.c_str(), 100, 128});
  int result;
  std::string out = Probe(fen, Entries(fen, moves), &result);
  EXPECT_EQ(result, 1) << out;
  // The bounded length stays inside the array even if the terminator is missing, and the next
  // check then fails instead of reading on.
  const size_t length = strnlen(kibitz_text, sizeof(kibitz_text));
  ASSERT_LT(length, sizeof(kibitz_text));
  EXPECT_EQ(std::string(kibitz_text).substr(0, 12), "book moves (");
  // However long the list, the closing bracket and newline must still be there.
  EXPECT_EQ(std::string(kibitz_text).substr(length - 2), ")\n");
}

// For White the pattern is enemy pawns on d5 and f5 with an own pawn on e2 or e3; for Black it is
// mirrored, d4 and f4 with e7 or e6. Either castling is refused, and the zero cases take away one
// part of the pattern or play a king move that is not castling.
TEST_F(BookProbeTest, CastlingVetoNeedsTheFullPawnPattern) {
  struct Case {
    const char* fen;
    const char* san;
    int veto;
  } cases[] = {
      {"r3k2r/8/8/3p1p2/8/4P3/8/R3K2R w KQkq -", "O-O", 1},
      {"r3k2r/8/8/3p1p2/8/8/4P3/R3K2R w KQkq -", "O-O-O", 1},
      {"r3k2r/8/8/3p4/8/4P3/8/R3K2R w KQkq -", "O-O", 0},  // no pawn on f5
      {"r3k2r/8/8/3p1p2/8/8/8/R3K2R w KQkq -", "O-O", 0},  // no pawn on e2 or e3
      {"r3k2r/8/8/3p1p2/8/4P3/8/R3K2R w KQkq -", "Kf1", 0},
      {"r3k2r/4p3/8/8/3P1P2/8/8/R3K2R b KQkq -", "O-O", 1},
      {"r3k2r/8/4p3/8/3P1P2/8/8/R3K2R b KQkq -", "O-O-O", 1},
      {"r3k2r/8/8/8/3P4/8/4p3/R3K2R b KQkq -", "O-O", 0},
  };
  for (const Case& c : cases) {
    SetUpPosition(c.fen);
    const MoveWord move = ParseSanMove(block, c.san, 1, wtm, 1, 0);
    // A move that could not be read would also give no veto, and the cases expecting 0 would pass
    // without testing anything.
    ASSERT_NE(move, 0u) << c.fen << " " << c.san;
    EXPECT_EQ(BookCastleVeto(block, wtm, move), c.veto) << c.fen << " " << c.san;
  }
}
