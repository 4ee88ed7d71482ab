// The EPD Kit on its own: move generation against published perft counts, SAN round trips, the
// EPD parser and encoder, games as PGN, and the file passes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "epdkit.h"

namespace {

// Makes the position of an EPD text current.
void SetFromText(const char* text) {
  EPDRecord* record = EPDParse(text);
  // ASSERT macros return from the function they stand in, which is why this helper is void and
  // reports through gtest instead of a return value.
  ASSERT_NE(record, nullptr) << text << ": " << EPDParseError();
  EPDSetPositionFromRecord(record);
  EPDRecordRelease(record);
}

std::string Take(char* text) {
  std::string s = text ? text : "<none>";
  EPDMemoryRelease(text);
  return s;
}

std::string Encoded(const char* line) {
  EPDRecord* record = EPDParse(line);
  // A refused line yields its reason as text, so a failing EXPECT_EQ prints why the parse stopped.
  if (!record) return std::string("<bad: ") + EPDParseError() + ">";
  std::string text = Take(EPDEncode(record));
  EPDRecordRelease(record);
  return text;
}

// counts[0] to counts[2] hold the leaf counts for depths 1 to 3, hence the depth - 1 in the
// lookup.
struct PerftCase {
  const char* fen;
  uint64_t counts[3];
};
// Published counts (start position, "Kiwipete" and the usual four more).
const PerftCase kPerftCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {20, 400, 8902}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", {48, 2039, 97862}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {46, 2079, 89890}},
};

class EpdKitTest : public ::testing::Test {
 protected:
  // Runs before each test, so the kit's tables are ready before a position is set or a move
  // generated.
  void SetUp() override { EPDSetupTables(); }
};

TEST_F(EpdKitTest, PerftMatchesPublishedCounts) {
  for (const PerftCase& c : kPerftCases) {
    SetFromText(c.fen);
    for (int depth = 1; depth <= 3; depth++)
      EXPECT_EQ(EPDPerft(depth), c.counts[depth - 1]) << c.fen << " depth " << depth;
  }
}

// stockfish's "go perft" divide: for each root move (in coordinates) the count below it.
TEST_F(EpdKitTest, PerftDivideMatchesStockfish) {
  // The comparison needs an installed engine; without one the test is skipped rather than failed.
  if (access("/usr/games/stockfish", X_OK) != 0) GTEST_SKIP() << "stockfish is not installed";
  for (const PerftCase& c : kPerftCases) {
    // The doubled backslashes leave \n for the shell's printf to expand, so the engine receives
    // three separate lines: position, go perft and quit.
    const std::string command = std::string("printf 'position fen ") + c.fen +
                                "\\ngo perft 3\\nquit\\n' | /usr/games/stockfish 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, uint64_t> oracle;
    char line[256];
    while (fgets(line, sizeof(line), pipe)) {
      char move[16];
      unsigned long long count;
      // Only divide lines such as "e2e4: 600" fill both fields. The engine's other output, for
      // example the node total that starts with a capital N, fails at the character set or the
      // colon and is ignored. The width 15 leaves room for the terminator in move.
      if (sscanf(line, "%15[a-h1-8nbrq]: %llu", move, &count) == 2) oracle[move] = count;
    }
    pclose(pipe);
    SetFromText(c.fen);
    // A snapshot of the root, from which the position is set again before each move; executing a
    // move changes the current position.
    EPDRecord* root = EPDRecordFromPosition();
    std::map<std::string, uint64_t> ours;
    std::vector<EPDMove> moves;
    // The moves are copied out first because the generated list belongs to the current position,
    // which the next loop changes.
    for (int i = 0; i < EPDMoveCount(); i++) moves.push_back(EPDGetGeneratedMove(i));
    for (const EPDMove& m : moves) {
      EPDSetPositionFromRecord(root);
      char coordinate[8];
      // Squares count from a1 = 0 along the ranks: 12 gives file 12 % 8 = 4, 'e', and rank 12 / 8
      // = 1, '2', so e2. In the promotion string each letter is followed by a NUL, so an even
      // offset yields a one-letter string: special 6 gives offset 4, "r".
      snprintf(coordinate, sizeof(coordinate), "%c%c%c%c%s", 'a' + m.from % 8, '1' + m.from / 8,
               'a' + m.to % 8, '1' + m.to / 8,
               m.special >= kEPDPromoteKnight ? &"n\0b\0r\0q"[2 * (m.special - 4)] : "");
      EPDExecuteUpdate(&m);
      // One ply has been played, so depth 2 from here matches the engine's depth 3 divide.
      ours[coordinate] = EPDPerft(2);
    }
    EPDRecordRelease(root);
    // Comparing whole maps catches a missing or an extra root move as well as a wrong count.
    EXPECT_EQ(ours, oracle) << c.fen;
  }
}

// Every legal move of every position two plies below the test positions: its SAN names it again,
// and so do its coordinate form and its long algebraic form.
TEST_F(EpdKitTest, EveryLegalMoveReadsBackFromItsTexts) {
  int checked = 0;
  for (const PerftCase& c : kPerftCases) {
    SetFromText(c.fen);
    EPDRecord* root = EPDRecordFromPosition();
    std::vector<EPDMove> first;
    for (int i = 0; i < EPDMoveCount(); i++) first.push_back(EPDGetGeneratedMove(i));
    for (const EPDMove& m1 : first) {
      EPDSetPositionFromRecord(root);
      EPDExecuteUpdate(&m1);
      // Nothing in the inner loop executes a move, so the list and its length stay valid
      // throughout.
      const int n = EPDMoveCount();
      for (int i = 0; i < n; i++) {
        const EPDMove m = EPDGetGeneratedMove(i);
        char san[16];
        EPDMoveToSan(&m, san);
        EPDMove back;
        // Asserted rather than expected, because back is compared on the next line and needs a
        // successful read.
        ASSERT_TRUE(EPDMoveFromSan(san, &back)) << san;
        // special has to match too: the four promotions of a pawn share their from and to squares.
        EXPECT_TRUE(back.from == m.from && back.to == m.to && back.special == m.special) << san;
        char coordinate[8];
        snprintf(coordinate, sizeof(coordinate), "%c%c%c%c%s", 'a' + m.from % 8, '1' + m.from / 8,
                 'a' + m.to % 8, '1' + m.to / 8,
                 m.special >= kEPDPromoteKnight ? &"n\0b\0r\0q"[2 * (m.special - 4)] : "");
        ASSERT_TRUE(EPDMoveFromSan(coordinate, &back)) << coordinate;
        EXPECT_TRUE(back.from == m.from && back.to == m.to && back.special == m.special)
            << coordinate;
        checked++;
      }
    }
    EPDRecordRelease(root);
  }
  // Guards against loops that pass by checking too little. The sum of 6459 is the second count of
  // each perft case, one text check per two-ply line.
  EXPECT_EQ(checked, 400 + 2039 + 191 + 264 + 1486 + 2079);  // the depth-2 counts
}

TEST_F(EpdKitTest, SanWriterMarksChecksMatesAndAmbiguity) {
  // The typed forms cover coordinates, zeros for castling, superfluous origin squares, an "e.p."
  // suffix, a pawn capture without the x, and a promotion letter without '='. The written form
  // keeps just what is needed: rooks on a1 and f1 both reach d1, so Rad1 keeps its file, while
  // knights on a1 and a5 share a file and need the rank, N1b3.
  struct Case {
    const char* fen;
    const char* text;  // as typed
    const char* san;   // as written
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", "a1a8", "Ra8#"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "0-0-0", "O-O-O"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "Rh1h8", "Rh8+"},
      {"4k3/8/8/8/8/8/8/R4RK1 w - -", "Rad1", "Rad1"},
      {"4k3/8/8/N7/8/8/8/N3K3 w - -", "Na1b3", "N1b3"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "exd6e.p.", "exd6"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "ed6", "exd6"},
      {"8/1P2k3/8/8/8/8/8/4K3 w - -", "b8=N", "b8=N"},
      {"8/1P2k3/8/8/8/8/8/4K3 w - -", "b8q", "b8=Q"},
      {"7k/8/6QK/8/8/8/8/8 w - -", "Qg6-f7", "Qf7"},  // stalemate, no mark
  };
  for (const Case& c : cases) {
    SetFromText(c.fen);
    EPDMove m;
    ASSERT_TRUE(EPDMoveFromSan(c.text, &m)) << c.fen << " " << c.text;
    char san[16];
    EPDMoveToSan(&m, san);
    EXPECT_STREQ(san, c.san) << c.fen << " " << c.text;
  }
  // Texts that name no move, or more than one.
  SetFromText("4k3/8/8/N7/8/8/8/N3K3 w - -");
  // Knights on a1 and a5 both reach b3, so "Nb3" is ambiguous; neither reaches d4. "a1b3q" names a
  // possible knight move but adds a promotion letter, which makes it unreadable.
  for (const char* text : {"Nb3", "Nd4", "e4", "O-O", "", "zz", "N1b3b3b3b3b3b3b3", "a1b3q"}) {
    EPDMove m;
    EXPECT_FALSE(EPDMoveFromSan(text, &m)) << text;
  }
}

TEST_F(EpdKitTest, SortedMoveListOfTheInitialPosition) {
  EPDResetToInitialPosition();
  // Sorting reorders the generated list itself, as the loop below reads the sorted order through
  // EPDGetGeneratedMove.
  EPDSortedSANList();
  std::string list;
  for (int i = 0; i < EPDMoveCount(); i++) {
    EPDMove m = EPDGetGeneratedMove(i);
    char san[16];
    EPDMoveToSan(&m, san);
    list += std::string(i ? " " : "") + san;
  }
  // The order is that of character codes, so capital piece letters come before the pawn moves.
  EXPECT_EQ(list, "Na3 Nc3 Nf3 Nh3 a3 a4 b3 b4 c3 c4 d3 d4 e3 e4 f3 f4 g3 g4 h3 h4");
}

TEST_F(EpdKitTest, RecordsEncodeAsReadAndReadBackTheSame) {
  // The first line loses its e3 because no black pawn can capture there, and its trailing 0 1
  // turns into hmvc and fmvn. The second keeps d6, since the pawn on e5 can take. The last has its
  // castling letters put in the order KQkq although no rook is on the board: parsing does not test
  // rights against the pieces.
  struct Case {
    const char* line;
    const char* encoded;
  } cases[] = {
      {"  rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR   b KQkq e3 0 1",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - hmvc 0; fmvn 1;"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 bm exd6; id \"a \\\"quoted\\\" name\";",
       "4k3/8/8/3pP3/8/8/8/4K3 w - d6 bm exd6; id \"a \\\"quoted\\\" name\";"},
      {"8/8/8/8/8/8/8/K6k w - - c0 \"x;y\" z;noop;", "8/8/8/8/8/8/8/K6k w - - c0 \"x;y\" z; noop;"},
      {"8/8/8/8/8/8/8/K6k w qkQK - ce -12;", "8/8/8/8/8/8/8/K6k w KQkq - ce -12;"},
  };
  for (const Case& c : cases) {
    const std::string once = Encoded(c.line);
    EXPECT_EQ(once, c.encoded);
    // Encoding must settle after one pass: reading the encoded text again has to give the same
    // text.
    EXPECT_EQ(Encoded(once.c_str()), once);
  }
}

TEST_F(EpdKitTest, MalformedRecordsAreRefusedWithAReason) {
  // Reasons are matched as substrings, so wording around them may change. "1bm" is reported as a
  // halfmove error because a digit after the position fields is taken for the FEN counters, and
  // the ';' in "never ends;" does not help, since it lies inside the open string.
  struct Case {
    const char* line;
    const char* reason;
  } cases[] = {
      {"", "missing position fields"},
      {"8/8/8 w - -", "not eight ranks"},
      {"9/8/8/8/8/8/8/8 w - -", "character"},
      {"ppppppppp/8/8/8/8/8/8/8 w - -", "more than 8"},
      {"8/8/8/8/8/8/8/K6X w - -", "character"},
      {"8/8/8/8/8/8/8/K6k x - -", "side to move"},
      {"8/8/8/8/8/8/8/K6k w KK -", "castling"},
      {"8/8/8/8/8/8/8/K6k w - e4", "en passant"},
      {"8/8/8/8/8/8/8/K6k w - - bm Ka2", "without its ';'"},
      {"8/8/8/8/8/8/8/K6k w - - id \"never ends;", "unterminated string"},
      {"8/8/8/8/8/8/8/K6k w - - foo 1;", "unknown opcode"},
      {"8/8/8/8/8/8/8/K6k w - - 1bm Ka2;", "halfmove"},
      {"8/8/8/8/8/8/8/K6k w - - bm Ka2; bm Kb2;", "repeated opcode"},
      {"8/8/8/8/8/8/8/K6k w - - acd x;", "integer"},
      {"8/8/8/8/8/8/8/K6k w - - ;", "bad opcode"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EPDParse(c.line), nullptr) << c.line;
    EXPECT_NE(std::string(EPDParseError()).find(c.reason), std::string::npos)
        << c.line << ": " << EPDParseError();
  }
  // The string alone has 4100 characters, over the limit of 4095, while the line is otherwise well
  // formed.
  std::string long_line = "8/8/8/8/8/8/8/K6k w - - c0 \"" + std::string(4100, 'x') + "\";";
  EXPECT_EQ(EPDParse(long_line.c_str()), nullptr);
}

TEST_F(EpdKitTest, LegalityOfPositions) {
  struct Case {
    const char* fen;
    int legal;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 1},
      {"8/8/8/8/8/8/8/K7 w - -", 0},         // no black king
      {"k7/8/8/8/8/8/8/KK6 w - -", 0},       // two kings
      {"k7/8/8/8/8/8/8/K6P w - -", 0},       // pawn on the first rank
      {"k6R/8/8/8/8/8/8/K7 w - -", 0},       // side not to move in check
      {"k7/8/8/8/8/8/8/4K2R w K -", 1},      // short castling right with its rook
      {"k7/8/8/8/8/8/8/4K3 w K -", 0},       // a right without its rook
      {"k7/8/8/8/8/8/8/1QQQQQQK w - -", 1},  // six queens from promotions
      {"k7/pppppppp/8/8/8/8/8/QQK5 b - -", 1},
      {"k7/8/8/8/8/P7/PPPPPPPP/K7 w - -", 0},  // nine pawns
  };
  for (const Case& c : cases) {
    // Parsing succeeds even for the illegal boards, as with a missing king; legality is a separate
    // question put to the current position.
    SetFromText(c.fen);
    EXPECT_EQ(EPDPositionIsLegal(), c.legal) << c.fen;
  }
}

TEST_F(EpdKitTest, GamePgnText) {
  EPDResetToInitialPosition();
  // The game starts from the position current at its creation, so the position must be set first.
  EPDGame* game = EPDGameCreate();
  // An empty game still prints seven tags with placeholders, and "*" both as the Result tag and as
  // the closing mark.
  EXPECT_EQ(Take(EPDGamePGNText(game)),
            "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
            "[Black \"?\"]\n[Result \"*\"]\n\n*\n\n");
  for (const char* text : {"e4", "e5", "Qh5", "Nc6", "Bc4", "Nf6", "Qxf7#"}) {
    EPDMove m;
    ASSERT_TRUE(EPDMoveFromSan(text, &m)) << text;
    // Appended before it is executed, so the game receives the move while the position it is
    // played from is still current.
    EPDGameAppendMove(game, &m);
    EPDExecuteUpdate(&m);
  }
  EPDGameSetTag(game, kEPDTagWhite, "A \"B\"");
  EPDGameSetResult(game, kEPDResultWhite);
  const std::string pgn = Take(EPDGamePGNText(game));
  // Quotes inside a tag value come out escaped with a backslash.
  EXPECT_NE(pgn.find("[White \"A \\\"B\\\"\"]\n"), std::string::npos);
  EXPECT_NE(pgn.find("[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n\n"),
            std::string::npos)
      << pgn;
  EPDGameRelease(game);

  // A game that starts with Black to move from a set-up position; long games wrap at 79 columns.
  SetFromText("4k3/8/8/8/8/8/8/R3K3 b Q - hmvc 3; fmvn 20;");
  game = EPDGameCreate();
  for (int i = 0; i < 40; i++) {
    EPDMove m;
    // The literal holds four texts of three letters and a NUL, so 4 * (i % 4) selects one: i = 6
    // gives offset 8, "Ke8". Four plies bring both pieces back, so the cycle can repeat ten times.
    ASSERT_TRUE(EPDMoveFromSan(&"Kd8\0Ra2\0Ke8\0Ra1"[4 * (i % 4)], &m));
    EPDGameAppendMove(game, &m);
    EPDExecuteUpdate(&m);
  }
  const std::string setup = Take(EPDGamePGNText(game));
  // hmvc 3 and fmvn 20 reappear as the last two FEN fields, and the text opens with "20..."
  // because Black moves first.
  EXPECT_NE(setup.find("[FEN \"4k3/8/8/8/8/8/8/R3K3 b Q - 3 20\"]\n[SetUp \"1\"]\n\n20... "),
            std::string::npos)
      << setup;
  size_t start = 0;
  // end - start leaves out the newline, so 79 is the limit on visible characters.
  for (size_t end; (end = setup.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u);
  EPDGameRelease(game);
}

TEST_F(EpdKitTest, TagsFromARecordAndTagNames) {
  EPDRecord* record =
      EPDParse("8/8/8/8/8/8/8/K6k w - - ptp Event \"Club match\" Result \"1/2-1/2\" Bogus \"x\";");
  ASSERT_NE(record, nullptr);
  EPDGame* game = EPDGameCreate();
  EPDGameTagsFromRecord(game, record);
  EXPECT_STREQ(EPDGameGetTag(game, kEPDTagEvent), "Club match");
  EXPECT_EQ(EPDGameGetResult(game), kEPDResultDraw);
  // Tag names are matched with their case.
  EXPECT_EQ(EPDTagIndex("white"), -1);
  EXPECT_EQ(EPDTagIndex("White"), kEPDTagWhite);
  EPDGameRelease(game);
  EPDRecordRelease(record);
}

// ---- file passes ----

class EpdKitFileTest : public EpdKitTest {
 protected:
  void SetUp() override {
    EpdKitTest::SetUp();
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/epdkit-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
  }
  std::string Path(const char* name) { return dir + "/" + name; }
  void Write(const char* name, const std::string& text) {
    FILE* f = fopen(Path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
  }
  std::string Read(const char* name) {
    FILE* f = fopen(Path(name).c_str(), "rb");
    // A missing file reads as "<missing>", which keeps it distinct from an empty one.
    if (!f) return "<missing>";
    std::string text;
    // c is an int so that EOF stays distinct from a byte of value 255.
    for (int c; (c = fgetc(f)) != EOF;) text += char(c);
    fclose(f);
    return text;
  }
  std::string dir;
};

TEST_F(EpdKitFileTest, PerftFileWritesDepthAndCountAndTotals) {
  Write("in.epd",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id \"start\";\n\n"
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -\n");
  uint64_t total = 0;
  ASSERT_TRUE(EPDPerftFile(2, Path("in.epd").c_str(), Path("out.epd").c_str(), &total));
  EXPECT_EQ(total, 400u + 191u);
  // The blank input line leaves no trace in the output, and acd and acn follow the operations
  // already there. The total is 400 + 191 = 591.
  EXPECT_EQ(Read("out.epd"),
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id \"start\"; acd 2; acn 400;\n"
            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - acd 2; acn 191;\n");
}

TEST_F(EpdKitFileTest, RepairRewritesMovesInSan) {
  Write("in.epd",
        "4k3/8/8/8/8/8/8/R3K2R w KQkq - pv a1a8 e8e7 h1h7 zz a8a7; bm Rh1h8 Q9; am e1g1;\n");
  ASSERT_TRUE(EPDRepairRecordsInFile(Path("in.epd").c_str(), Path("out.epd").c_str()));
  // The kq rights go because Black has no rooks, and the operations come out sorted by name. In
  // the pv, "zz" names no move and a8a7 would move a white rook on Black's turn, so neither
  // survives; Q9 is dropped from bm.
  EXPECT_EQ(Read("out.epd"), "4k3/8/8/8/8/8/8/R3K2R w KQ - am O-O; bm Rh8+; pv Ra8+ Ke7 Rh7+;\n");
  Write("bad.epd", "8/8/8/8/8/8/8/K7 w - - bm Ka2;\n");
  // The board has no black king, and the pass reports failure.
  EXPECT_FALSE(EPDRepairRecordsInFile(Path("bad.epd").c_str(), Path("out2.epd").c_str()));
}

TEST_F(EpdKitFileTest, TallyCountsSolvedRecordsAndSums) {
  // Record 1 is solved because its pv starts with the bm move, written differently; record 2 plays
  // Kg2 instead of Ra8; record 3 is solved because its pv avoids the am move.
  Write("result.epd",
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - acd 3; acn 100; acs 2; bm Ra8#; pv Ra1a8;\n"
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - acd 5; acn 3000000000; acs 4; bm Ra8; pv Kg2;\n"
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - acd 1; acn 1; acs 1; am Kg2; pv Kf2;\n");
  EPDStatistics s;
  ASSERT_TRUE(EPDTallyResultFile(Path("result.epd").c_str(), &s));
  EXPECT_EQ(s.records, 3);
  EXPECT_EQ(s.solved, 2);
  EXPECT_EQ(s.unsolved, 1);
  // The first index picks the quantity, 0 for acd and 1 for acn; the second picks the records, 0
  // for the total, 1 for solved and 2 for unsolved. So the acn total is 100 + 3000000000 + 1,
  // beyond 32 bits, and the solved acd sum is 3 + 1 = 4.
  EXPECT_EQ(s.sum[1][0], 3000000101);
  EXPECT_EQ(s.sum[1][2], 3000000000);
  EXPECT_EQ(s.sum[0][1], 4);
  // Eighteen-digit counts are readable; their sums stop at the end of the range (they overflowed).
  std::string big;
  // Nine such values still fit below INT64_MAX, about 9.22e18; the tenth passes it, so twelve show
  // that the sum stays at the limit. The negative acn does the same at the lower end.
  for (int i = 0; i < 12; i++)
    big +=
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - acd 999999999999999999; acn -999999999999999999; "
        "bm Ra8#; pv Ra8;\n";
  Write("big.epd", big);
  ASSERT_TRUE(EPDTallyResultFile(Path("big.epd").c_str(), &s));
  EXPECT_EQ(s.sum[0][0], INT64_MAX);
  EXPECT_EQ(s.sum[0][1], INT64_MAX);
  EXPECT_EQ(s.sum[1][0], INT64_MIN);
}

TEST_F(EpdKitFileTest, PassesReportBadLinesAndKeepWhatTheyWrote) {
  Write("in.epd", "8/8/8/8/8/8/8/K6k w - - id \"one\";\n8/8/8/8/8/8/8/K6k w - - id \"two;\n" +
                      std::string("8/8/8/8/8/8/8/K6k w - -\n"));
  // The pass prints its complaints to stdout. gtest allows one capture at a time, so each is
  // collected before the next begins.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(EPDCanonicalizeFile(Path("in.epd").c_str(), Path("out.epd").c_str()));
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("in.epd line 2: unterminated string"), std::string::npos) << said;
  EXPECT_EQ(Read("out.epd"), "8/8/8/8/8/8/8/K6k w - - id \"one\";\n");

  Write("long.epd", std::string(5000, 'p') + "\n");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(EPDPurgeFile("id", Path("long.epd").c_str(), Path("out.epd").c_str()));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("longer than 4095"), std::string::npos);
  testing::internal::CaptureStdout();
  // An unknown opcode name and a missing input file both make a pass return false.
  EXPECT_FALSE(EPDPurgeFile("nosuch", Path("in.epd").c_str(), Path("out.epd").c_str()));
  EXPECT_FALSE(EPDCanonicalizeFile(Path("missing.epd").c_str(), Path("out.epd").c_str()));
  // Ends the capture; the messages of these two calls are discarded unchecked.
  testing::internal::GetCapturedStdout();
}

}  // namespace
