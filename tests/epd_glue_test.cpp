// The EPD command set inside the engine: recognising and dispatching its lines, the conversions
// between the engine and the EPD Kit, the handlers on records, files, the move list and the game,
// and the Duplex handler of referee records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file_text.h"
#include "../driver/epd/epdglue.h"
#include "board.h"
#include "driver.h"
#include "root_search_fixture.h"
#include "search.h"

namespace {

// Drives the command set the way the console does: a line goes into input_line, InterpretCommand
// dispatches it, and the tests compare the captured text and then the engine globals the command
// may have changed. Those globals and the kit's game outlive a test, so SetUp puts them back to a
// new game first.
class EpdGlueTest : public EngineSearchTest {
 protected:
  void SetUp() override {
    EngineSearchTest::SetUp();
    static bool kit_ready = false;
    // EPDGlueInit runs once per process, not once per test, and what it prints is swallowed here.
    // The kit's state therefore carries over from test to test, which is why its tags and result
    // are reset below.
    if (!kit_ready) {
      testing::internal::CaptureStdout();
      EPDGlueInit();
      testing::internal::GetCapturedStdout();
      kit_ready = true;
    }
    for (int tag = 0; tag < kEPDTagCount; tag++)
      EPDGameSetTag(epd_glue_game, tag, tag == kEPDTagDate ? "????.??.??" : "?");
    EPDGameSetResult(epd_glue_game, kEPDResultNone);
    initial_fen[0] = 0;
    SetStartPosition(&block->ply_states[0]);
    wtm = 1;
    move_number = 1;
    // Says that the command-line passes are over. While this is 0 the interpreter does not take
    // the epd commands and Run returns 0 for them.
    args_processed = 1;
    xboard_mode = 0;
    game_file = nullptr;
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array, and
    // it is copied to dir only after the call has succeeded.
    char pattern[] = "/tmp/malvox-epd-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The stream is closed before its directory is removed. A test that closes game_file itself
    // must also set it to null, or it would be closed a second time here.
    if (game_file) fclose(game_file);
    game_file = nullptr;
    args_processed = 0;
    thinking = 0;
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    EngineSearchTest::TearDown();
  }

  int Run(const std::string& line) {
    // The copy is bounded by kInputLineSize, so a longer line would be cut. In these tests the
    // value returned is 0 for a line the epd commands do not take, 1 for one that was handled,
    // even with a fault, and 2 for one refused during a search.
    snprintf(input_line, kInputLineSize, "%s", line.c_str());
    return InterpretCommand(block);
  }
  std::string RunCaptured(const std::string& line, int* result = nullptr) {
    // Only one stdout capture can be open at a time in googletest, so code between these two calls
    // must use Run and not RunCaptured or Setboard.
    testing::internal::CaptureStdout();
    const int r = Run(line);
    std::string out = testing::internal::GetCapturedStdout();
    if (result) *result = r;
    return out;
  }
  std::string Path(const char* name) { return dir + "/" + name; }
  void Write(const char* name, const std::string& text) {
    FILE* f = fopen(Path(name).c_str(), "wb");
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on without
    // the file.
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
  }
  // A file that is not there reads as the text "<missing>", which the tests use to check that a
  // file was removed.
  std::string Read(const std::string& path) { return ReadFileText(path); }
  // The text holds board, side, rights and en-passant square but no counters, and it keeps the
  // space after the side when nothing follows: a bare black-to-move position ends in " b ".
  // Expected strings need that space.
  std::string Fen() {
    char fen[128];
    FormatPositionFen(block, fen, sizeof(fen));
    return fen;
  }
  void Setboard(const char* fen) {
    testing::internal::CaptureStdout();
    Run(std::string("setboard ") + fen);
    testing::internal::GetCapturedStdout();
  }

  std::string dir;
};

TEST_F(EpdGlueTest, LinesOfTheCommandSetAreRecognisedExactly) {
  // A value the interpreter does not return in these tests, so the checks of result also show that
  // it was written.
  int result = -9;
  EXPECT_EQ(RunCaptured("epdnoop", &result), "");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(RunCaptured("epdcert", &result), "");
  EXPECT_EQ(result, 1);
  // Not one of the 26 words: the interpreter's own commands (and then the move reader) get it.
  EXPECT_EQ(Run("epdfoo"), 0);
  // The beginning of a command word is not accepted as an abbreviation: this is "epdshow" without
  // its last letter.
  EXPECT_EQ(Run("epdsho"), 0);
  EXPECT_EQ(RunCaptured("epdshow x", &result),
            "This command takes no parameters.\n"
            "EG fault: a problem occurred during epdshow processing\n");
  EXPECT_EQ(RunCaptured("epdenum 1 x", &result),
            "This command takes three parameters\n"
            "EG fault: a problem occurred during epdenum processing\n");
  // A command that failed still counts as handled. The failure shows only in the printed text, and
  // the line is not passed on to the move reader.
  EXPECT_EQ(result, 1);
  // Refused while a search runs; not offered during the command-line passes.
  thinking = 1;
  EXPECT_EQ(RunCaptured("epdshow", &result), "");
  EXPECT_EQ(result, 2);
  thinking = 0;
  args_processed = 0;
  EXPECT_EQ(Run("epdshow"), 0);
  // A direct call with no command word.
  EXPECT_EQ(EPDGlueDispatch("bogus"), 0);
}

TEST_F(EpdGlueTest, ShowAndMoveListOfTheGamePosition) {
  EXPECT_EQ(RunCaptured("epdshow"), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n");
  EXPECT_EQ(RunCaptured("epddsml"),
            "There are 20 moves available.\n"
            " Na3 Nc3 Nf3 Nh3 a3 a4 b3 b4 c3 c4 d3 d4 e3 e4 f3 f4 g3 g4 h3 h4\n");
  // Stalemate: the queen and king cover g8, g7 and h7, and h8 itself is not attacked. In the next
  // position the king on b6 takes a7 and b7 away, which leaves Kb8 alone and tests the singular
  // wording.
  Setboard("7k/5Q2/6K1/8/8/8/8/8 b - -");
  EXPECT_EQ(RunCaptured("epddsml"), "No moves are available.\n");
  Setboard("k7/8/1K6/8/8/8/8/7R b - -");
  EXPECT_EQ(RunCaptured("epddsml"), "There is 1 move available.\n Kb8\n");
  // A long list breaks before a move would reach column 79.
  Setboard("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - -");
  const std::string list = RunCaptured("epddsml");
  // The 29 characters compared end just before the full stop. The loop below then starts after
  // this first line and measures each line of moves without its newline, so 78 is the last column
  // a move may fill.
  EXPECT_EQ(list.substr(0, 29), "There are 218 moves available");
  size_t start = list.find('\n') + 1;
  for (size_t end; (end = list.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 78u) << list.substr(start, end - start);
}

// Positions go to the kit and back unchanged: board, side, rights, en passant, counters.
TEST_F(EpdGlueTest, PositionsRoundTripThroughTheKit) {
  // The four cover full rights, one right for each side with Black to move, an en-passant square
  // for White and one for Black without rights. In both en-passant cases a pawn stands ready to
  // capture.
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b Kq",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
      "4k3/8/8/8/3pP3/8/8/4K3 b - e3",
  };
  for (const char* fen : fens) {
    Setboard(fen);
    // The texts above carry no counters, so they are set by hand after Setboard. 17 and 23 differ
    // from the values of a new game, so a conversion that dropped them would be noticed.
    block->ply_states[0].fifty_count = 17;
    move_number = 23;
    const std::string before = Fen();
    const BoardState position = block->pos;
    const PlyState state = block->ply_states[0];
    const int side = wtm;
    // The order matters: the kit takes the engine's position, the engine is then put back to the
    // start, and only after that does the kit write its copy back. A match below can thus come
    // only from the kit.
    EPDGlueFetchHostPosition();
    SetStartPosition(&block->ply_states[0]);
    move_number = 1;
    ASSERT_TRUE(EPDGlueStoreHostPosition());
    EXPECT_EQ(Fen(), before);
    // Whole structures are compared byte by byte, so a field the FEN does not show, or one that is
    // derived from the board, must come back the same too.
    EXPECT_EQ(memcmp(&position, &block->pos, sizeof(position)), 0) << fen;
    EXPECT_EQ(memcmp(&state, &block->ply_states[0], sizeof(state)), 0) << fen;
    EXPECT_EQ(wtm, side);
    EXPECT_EQ(move_number, 23);
    // The game goes on from this position: it is the start the record replays from.
    EXPECT_EQ(std::string(initial_fen), before) << fen;
    EXPECT_EQ(initial_move_number, 23);
  }
  // Storing a position also set the start of the game record. SetUp of this fixture clears
  // initial_fen but has no line for initial_move_number, so both are put back here.
  initial_fen[0] = 0;
  initial_move_number = 1;
}

// Every legal move of several positions converts to the engine's move word and back, and the
// engine's SAN writer and the kit's agree on its text.
TEST_F(EpdGlueTest, MovesConvertBothWaysAndAgreeInSan) {
  // Between them these positions give castling on both wings, Black promotions on b1 and a1 with
  // and without a capture, an en-passant capture, and a White king in check in the third.
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 b kq",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
  };
  for (const char* fen : fens) {
    Setboard(fen);
    EPDGlueFetchHostPosition();
    EPDGenerateMoves();
    // Without this check an empty move list would let the loop pass with nothing compared.
    ASSERT_GT(EPDMoveCount(), 0) << fen;
    for (int i = 0; i < EPDMoveCount(); i++) {
      const EPDMove kit = EPDGetGeneratedMove(i);
      const MoveWord host = EPDGlueMoveToHost(&kit);
      ASSERT_TRUE(IsMoveLegal(block, 0, wtm, host)) << fen << " move " << i;
      EPDMove back = EPDGlueMoveFromHost(host);
      EXPECT_TRUE(back.from == kit.from && back.to == kit.to && back.piece == kit.piece &&
                  back.captured == kit.captured && back.special == kit.special)
          << fen << " move " << i;
      EPDCopyGeneratedFlags(&back);
      char san[16];
      EPDMoveToSan(&back, san);
      EXPECT_STREQ(san, FormatSanMove(block, host, 0, wtm)) << fen;
    }
  }
  // The special kinds the engine's words carry implicitly.
  Setboard("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6");
  EPDGlueFetchHostPosition();
  // The engine's word for castling is just a king move of two squares, e1 to g1 or e1 to c1. The
  // kit wants the kind of castling stated, so the conversion has to derive it.
  EXPECT_EQ(EPDGlueMoveFromHost(MakeMove(E1, G1, kKing)).special, kEPDCastleShort);
  EXPECT_EQ(EPDGlueMoveFromHost(MakeMove(E1, C1, kKing)).special, kEPDCastleLong);
  // In the engine's word en passant looks like an ordinary pawn takes pawn on d6. The kit marks it
  // as special and leaves captured empty, since nothing stands on d6, and the way back must put
  // the captured pawn in again.
  const EPDMove ep = EPDGlueMoveFromHost(MakeMove(E5, D6, kPawn, kPawn));
  EXPECT_EQ(ep.special, kEPDEnPassant);
  EXPECT_EQ(ep.captured, kEPDEmpty);
  EXPECT_EQ(EPDGlueMoveToHost(&ep), MakeMove(E5, D6, kPawn, kPawn));
}

// Ordinary scores such as 500 pass unchanged. Near 32768 a positive score ends up even and a
// negative one odd, by adding one where needed: 32760 and -32761 stay, while 32765 becomes 32766
// and -32760 becomes -32759.
TEST_F(EpdGlueTest, ScoresFromTheEngine) {
  const struct {
    int host, kit;
  } cases[] = {{32768 - 8, 32760}, {-(32768 - 7), -32761}, {500, 500},     {-500, -500},
               {32766, 32766},     {-32767, -32767},       {32765, 32766}, {-32760, -32759}};
  for (const auto& c : cases) EXPECT_EQ(EPDGlueScoreFromHost(c.host), c.kit) << c.host;
}

// A record that the engine could not search (no king, the side not to move in check, rights
// without their rook) is refused and the engine keeps its position.
TEST_F(EpdGlueTest, IllegalRecordsNeverBecomeTheEnginePosition) {
  // In order: no black king, Black in check from the h8 rook with White to move, and a castling
  // right with no rook on h1. The fourth record is legal and shows that the refusals do not come
  // from the file or the line number.
  Write("bad.epd",
        "8/8/8/8/8/8/8/K7 w - -\n"
        "k6R/8/8/8/8/8/8/K7 w - -\n"
        "k7/8/8/8/8/8/8/4K3 w K -\n"
        "k7/8/8/8/8/8/8/K7 b - -\n");
  const std::string start = Fen();
  for (int line = 1; line <= 3; line++) {
    int result = 0;
    const std::string out = RunCaptured("epdlrec " + Path("bad.epd") + " " + std::to_string(line));
    EXPECT_NE(out.find("not legal"), std::string::npos) << out;
    EXPECT_NE(out.find("EG fault: a problem occurred during epdlrec processing"),
              std::string::npos);
    EXPECT_EQ(Fen(), start);
    (void)result;
  }
  EXPECT_EQ(RunCaptured("epdlrec " + Path("bad.epd") + " 4"), "");
  EXPECT_EQ(Fen(), "k7/8/8/8/8/8/8/K7 b ");
  EXPECT_EQ(wtm, 0);
  // Beyond the end of the file, or no line at all.
  EXPECT_NE(RunCaptured("epdlrec " + Path("bad.epd") + " 5").find("EG fault"), std::string::npos);
  // Records are counted from 1, so 0 is refused just as a number past the end is.
  EXPECT_NE(RunCaptured("epdlrec " + Path("bad.epd") + " 0").find("EG fault"), std::string::npos);
}

// The game as PGN holds the half-moves as played: slots past them hold moves taken back.
TEST_F(EpdGlueTest, GamePgnHasOnlyTheMovesPlayed) {
  game_file = tmpfile();
  ASSERT_NE(game_file, nullptr);
  const char* moves[] = {"e4", "e5", "Nf3", "Nc6", "Bb5"};
  // Slots are numbered by half-move from 0: White's first move is in slot 0 and Black's reply in
  // slot 1.
  for (int i = 0; i < 5; i++) WriteGameSlot(i, moves[i]);
  move_number = 2;  // 1. e4 e5 played; Nf3 Nc6 Bb5 were taken back
  wtm = 1;
  // The tag value is a single word on the command line, and an underscore in it becomes a space in
  // the PGN.
  EXPECT_EQ(RunCaptured("epdstpv White Ann_Lee"), "");
  const std::string pgn = RunCaptured("epddpgn");
  EXPECT_NE(pgn.find("[White \"Ann Lee\"]\n"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("\n\n1. e4 e5 *\n"), std::string::npos) << pgn;
  EXPECT_EQ(pgn.find("Nf3"), std::string::npos) << pgn;

  // "epdspgn" replaces a file, "epdapgn" adds to it; a new game writes only the result marker.
  RunCaptured("epdspgn " + Path("g.pgn"));
  RunCaptured("epdapgn " + Path("g.pgn"));
  const std::string file = Read(Path("g.pgn"));
  EXPECT_EQ(file, pgn + pgn);
  move_number = 1;
  const std::string empty = RunCaptured("epddpgn");
  EXPECT_NE(empty.find("[Result \"*\"]\n\n*\n"), std::string::npos) << empty;
  // A set-up game (a pass in the record) has no PGN here.
  WriteGameSlot(0, "pass");
  // Slot 0 counts as played only when the move number is past 1, so this has to be raised again
  // for the pass to be met.
  move_number = 2;
  EXPECT_NE(RunCaptured("epddpgn").find("EG fault"), std::string::npos);
  fclose(game_file);
  game_file = nullptr;
  EXPECT_NE(RunCaptured("epddpgn").find("EG fault"), std::string::npos);
}

TEST_F(EpdGlueTest, TagCommands) {
  EXPECT_EQ(RunCaptured("epddtpv Event"), "[Event \"?\"]\n");
  // Tag names are matched with their case: "white" is unknown although "White" is in the list.
  EXPECT_EQ(RunCaptured("epddtpv white"),
            "Unknown tag name; available tag names are:\n"
            "   Event   Site   Date   Round   White   Black   Result\n"
            "EG fault: a problem occurred during epddtpv processing\n");
  RunCaptured("epdstpv Result 1-0");
  EXPECT_EQ(RunCaptured("epddstr"),
            "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
            "[White \"?\"]\n[Black \"?\"]\n[Result \"1-0\"]\n");
}

TEST_F(EpdGlueTest, HelpListsEveryCommandAndDetailsOne) {
  const std::string more = RunCaptured("epdmore epdstpv");
  EXPECT_EQ(more.substr(0, more.find("\n\n")), "epdstpv: Set a PGN tag pair value");
  EXPECT_NE(more.find("received value.\n"), std::string::npos);
  EXPECT_EQ(RunCaptured("epdmore epdxxx"),
            "Unknown command: epdxxx\nEG fault: a problem occurred during epdmore processing\n");
  // Looking for the word backwards from position 0 finds it only at the very start, so each help
  // text must open with its own command word.
  for (int i = 0; i < kEPDGlueCommandCount; i++) {
    const std::string text = RunCaptured(std::string("epdmore ") + EPDGlueCommandWord(i));
    EXPECT_EQ(text.rfind(EPDGlueCommandWord(i), 0), 0u) << text;
    EXPECT_EQ(text.find("EG fault"), std::string::npos) << text;
  }
  for (const char* line : {"epdcics host 5000", "epdlink host 5000", "epdlpgn f", "epdtest"})
    EXPECT_EQ(RunCaptured(line).substr(0, 37), "This command is not yet implemented.\n") << line;
}

// Sums of node counts beyond 32 bits are kept and printed whole.
TEST_F(EpdGlueTest, ScoreOfAResultFile) {
  // The first record counts as solved because its pv starts with the bm move, the second does not.
  // 5000000000 alone is beyond an unsigned 32-bit number. The frequency is nodes over seconds:
  // 8000000000 / 200 gives 40000000.
  Write("r.epd",
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - acd 10; acn 3000000000; acs 100; bm Ra8#; pv Ra8#;\n"
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - acd 20; acn 5000000000; acs 100; bm Ra8#; pv Kf1;\n");
  EXPECT_EQ(RunCaptured("epdscor " + Path("r.epd")),
            "total: 2\n"
            "total acd: 30   mean total acd: 15.00\n"
            "total acn: 8000000000   mean total acn: 4000000000.00\n"
            "total acs: 200   mean total acs: 100.00\n"
            "total mean node frequency: 40000000.00 Hz\n"
            "solve: 1   solve percent: 50.00\n"
            "solve acd: 10   mean solve acd: 10.00\n"
            "solve acn: 3000000000   mean solve acn: 3000000000.00\n"
            "solve acs: 100   mean solve acs: 100.00\n"
            "solve mean node frequency: 30000000.00 Hz\n"
            "unsol: 1   unsol percent: 50.00\n"
            "unsol acd: 20   mean unsol acd: 20.00\n"
            "unsol acn: 5000000000   mean unsol acn: 5000000000.00\n"
            "unsol acs: 100   mean unsol acs: 100.00\n"
            "unsol mean node frequency: 50000000.00 Hz\n");
  Write("empty.epd", "\n");
  // With no records only the total is printed, so no mean or percentage has to be divided by zero.
  EXPECT_EQ(RunCaptured("epdscor " + Path("empty.epd")), "total: 0\n");
}

TEST_F(EpdGlueTest, LocateCooksAndBookupFix) {
  // Only the first record is a cook: it has a mating score and a pv move other than its bm. In the
  // second Ra8 and Ra8# count as the same move, the third has no bm to differ from, and 100 is no
  // mating score.
  Write("r.epd",
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - ce 32765; bm Ra8#; pv Kf1; id \"cook\";\n"
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - ce 32765; bm Ra8; pv Ra8#;\n"
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - ce 32765; pv Kf1;\n"
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - ce 100; bm Ra8; pv Kf1; acd 3;\n");
  EXPECT_EQ(RunCaptured("epdpflc " + Path("r.epd")), "PFLC: record 1:   cook: Kf1   ID: cook\n");
  EXPECT_EQ(RunCaptured("epdbfix " + Path("r.epd") + " " + Path("b.epd")), "");
  // The fixed book keeps ce and pv only: bm, id and acd are gone from the records that had them.
  EXPECT_EQ(Read(Path("b.epd")),
            "6k1/5ppp/8/8/8/8/8/R5K1 w - - ce 32765; pv Kf1;\n"
            "6k1/5ppp/8/8/8/8/8/R5K1 w - - ce 32765; pv Ra8#;\n"
            "6k1/5ppp/8/8/8/8/8/R5K1 w - - ce 32765; pv Kf1;\n"
            "6k1/5ppp/8/8/8/8/8/R5K1 w - - ce 100; pv Kf1;\n");
  EXPECT_EQ(RunCaptured("epdbfix " + Path("none.epd") + " " + Path("b.epd")),
            "Can't open " + Path("none.epd") +
                " for reading\nEG fault: a problem occurred during epdbfix processing\n");
}

// The analysis pass at a fixed depth: each record gets acd, acn, acs, ce and a legal pv; a line
// that is no record ends the pass after what was written.
TEST_F(EpdGlueTest, AnalysisPassWritesResultsAndStopsAtABadLine) {
  // The first record brings a pv that is impossible on its board and must be replaced by the one
  // found. The good record after the bad line shows that the pass stops there and does not skip
  // ahead.
  Write("in.epd",
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; id \"mate\"; pv e4;\n"
        "k7/8/1K6/8/8/8/8/7R b - - id \"one move\";\n"
        "not a record\n"
        "6k1/5ppp/8/8/8/8/8/R5K1 w - -\n");
  search_depth_limit = 3;
  const std::string out = RunCaptured("epdpfga " + Path("in.epd") + " " + Path("out.epd"));
  EXPECT_NE(out.find("PFGA: EPD record: 1   ID: mate\n"), std::string::npos) << out;
  EXPECT_NE(out.find("PFGA: EPD record: 2   ID: one move\n"), std::string::npos) << out;
  EXPECT_NE(out.find("line 3: "), std::string::npos) << out;
  EXPECT_NE(out.find("EG fault: a problem occurred during epdpfga processing"), std::string::npos);
  EXPECT_EQ(out.find("PFGA: EPD record: 3"), std::string::npos);
  const std::string result = Read(Path("out.epd"));
  EXPECT_NE(result.find("6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; id \"mate\"; acd "),
            std::string::npos)
      << result;
  // Mate with the move about to be played scores 32768 - 2 = 32766. The old pv is gone and the
  // results stand after the operations that were kept.
  EXPECT_NE(result.find("ce 32766; pv Ra8#;\n"), std::string::npos) << result;
  // One legal move: played without a search, depth and nodes reported as 1.
  EXPECT_NE(result.find("id \"one move\"; acd 1; acn 1; acs 1; ce 0; pv Kb8;\n"), std::string::npos)
      << result;
  // The engine is left on the last record it analysed, before the move Kb8, and not on the
  // position it had before the pass.
  EXPECT_EQ(Fen(), "k7/8/1K6/8/8/8/8/7R b ");
  EXPECT_EQ(ponder_enabled, 0);
  // The pass switched pondering off and leaves it off, so it is turned on again for the tests that
  // follow.
  ponder_enabled = 1;
}

// Normalise, repair and purge over real suites: every record reads back as the same position
// and operations, and a second pass changes nothing.
TEST_F(EpdGlueTest, FilePassesRoundTripTheSuites) {
  const std::string suite = MALVOX_SOURCE_DIR "/../shared/data/wac.epd";
  if (Read(suite) == "<missing>") GTEST_SKIP() << suite << " is not there";
  // The second run reads what the first one wrote, so equal files mean that the pass finds nothing
  // left to change in its own output.
  for (const char* pass : {"epdpfdn", "epdpfdr"}) {
    EXPECT_EQ(RunCaptured(std::string(pass) + " " + suite + " " + Path("a.epd")), "") << pass;
    EXPECT_EQ(RunCaptured(std::string(pass) + " " + Path("a.epd") + " " + Path("b.epd")), "");
    EXPECT_EQ(Read(Path("a.epd")), Read(Path("b.epd"))) << pass;
  }
  EXPECT_EQ(RunCaptured("epdpfdn " + suite + " " + Path("n.epd")), "");
  FILE* in = fopen(suite.c_str(), "rb");
  FILE* normal = fopen(Path("n.epd").c_str(), "rb");
  ASSERT_TRUE(in && normal);
  static char a[kEPDLineMax + 1], b[kEPDLineMax + 1];
  int records = 0;
  while (EPDReadLine(in, a) > 0) {
    ASSERT_GT(EPDReadLine(normal, b), 0);
    EPDRecord* original = EPDParse(a);
    EPDRecord* again = EPDParse(b);
    ASSERT_TRUE(original && again) << a;
    // Only the original is sorted. The copy comes from the normalised file, so equal texts also
    // show that the pass wrote its operations in sorted order.
    EPDSortOperations(original);
    char* x = EPDEncode(original);
    char* y = EPDEncode(again);
    EXPECT_STREQ(x, y);
    // The encoded texts and the parsed records belong to the caller, and each kind has its own
    // release function.
    EPDMemoryRelease(x);
    EPDMemoryRelease(y);
    EPDRecordRelease(original);
    EPDRecordRelease(again);
    records++;
  }
  fclose(in);
  fclose(normal);
  // The loop ends on any result of EPDReadLine that is not positive, so the count shows that it
  // went through the whole suite.
  EXPECT_EQ(records, 299);
  EXPECT_EQ(RunCaptured("epdpfop pv " + suite + " " + Path("p.epd")), "");
  const std::string purged = Read(Path("p.epd"));
  EXPECT_EQ(purged.find(" pv "), std::string::npos);
  EXPECT_NE(purged.find("bm Qg6; id \"WAC.001\"; ce 32764; dm 2;\n"), std::string::npos);
}

// Records that cannot be read are reported with their line and end the pass; nothing crashes.
// A pass never writes over the file it reads, nor over a file the engine holds open: each of
// these emptied it before reading it, or wrote EPD text into the book or the game record.
TEST_F(EpdGlueTest, PassesNeverWriteTheirInputOrTheEnginesFiles) {
  // These records are already in normal form. The last pass of this test, to a file of its own,
  // must therefore reproduce them exactly.
  const std::string records =
      "8/8/8/8/8/8/8/K6k w - - id \"a\";\n4k3/8/8/8/8/8/4P3/4K3 w - - bm e4;\n";
  Write("in.epd", records);
  Write("book.bin", "the book");
  Write("game.001", "       e4\n");
  // Both streams stay open through the loop, because the refusals are about files the engine holds
  // open at that moment.
  book_file = fopen(Path("book.bin").c_str(), "rb");
  game_file = fopen(Path("game.001").c_str(), "rb+");
  ASSERT_TRUE(book_file && game_file);
  const std::string in = Path("in.epd"), book = Path("book.bin"), game = Path("game.001");
  const struct {
    std::string line, said;
  } cases[] = {
      {"epdpfdn " + in + " " + in, "is the file being read, not written"},
      {"epdpfdr " + in + " " + in, "is the file being read, not written"},
      {"epdpfop pv " + in + " " + in, "is the file being read, not written"},
      {"epdenum 1 " + in + " " + in, "is the file being read, not written"},
      {"epdbfix " + in + " " + in, "is the file being read, not written"},
      {"epdpfga " + in + " " + in, "is the file being read, not written"},
      {"epdpfdn " + in + " " + book, "is the opening book, not written"},
      {"epdpfga " + in + " " + game, "is the game record, not written"},
      {"epdenum 1 " + in + " " + game, "is the game record, not written"},
      {"epdspgn " + book, "is the opening book, not written"},
      {"epdapgn " + game, "is the game record, not written"},
  };
  // The three files are read back after each command, so damage is reported with the line that did
  // it.
  for (const auto& c : cases) {
    const std::string out = RunCaptured(c.line);
    EXPECT_NE(out.find(c.said), std::string::npos) << c.line << ": " << out;
    EXPECT_EQ(Read(in), records) << c.line;
    EXPECT_EQ(Read(book), "the book") << c.line;
    EXPECT_EQ(Read(game), "       e4\n") << c.line;
  }
  // TearDown of this fixture closes game_file but not the book, so the book is closed here.
  fclose(book_file);
  book_file = nullptr;
  RunCaptured("epdpfdn " + in + " " + Path("out.epd"));
  EXPECT_EQ(Read(Path("out.epd")), records);
}

TEST_F(EpdGlueTest, MalformedRecordFixturesAreReported) {
  const struct {
    const char* fixture;
    const char* report;
  } cases[] = {
      {"bad_fen.epd", "line 2: bad piece placement"},
      {"unknown_opcode.epd", "line 1: unknown opcode \"xyz\""},
      {"unterminated.epd", "line 3: unterminated string"},
      {"binary.epd", "line 1: "},
  };
  for (const auto& c : cases) {
    const std::string in = std::string(MALVOX_SOURCE_DIR "/tests/data/epd/") + c.fixture;
    for (const char* pass : {"epdpfdn", "epdpfdr", "epdpfga", "epdbfix"}) {
      const std::string out = RunCaptured(std::string(pass) + " " + in + " " + Path("o.epd"));
      EXPECT_NE(out.find(c.report), std::string::npos) << pass << " " << c.fixture << ": " << out;
      EXPECT_NE(out.find("EG fault"), std::string::npos) << pass << " " << c.fixture;
    }
  }
  // The 6000 letters alone exceed the limit of 4095, so the line must be reported as too long and
  // not be read in pieces.
  Write("long.epd", "8/8/8/8/8/8/8/K6k w - - id \"" + std::string(6000, 'x') + "\";\n");
  const std::string out = RunCaptured("epdpfdn " + Path("long.epd") + " " + Path("o.epd"));
  EXPECT_NE(out.find("line 1: line longer than 4095 characters"), std::string::npos) << out;
}

TEST_F(EpdGlueTest, EnumerationMatchesTheEnginesPerft) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
  };
  std::string text;
  uint64_t engine_total = 0;
  for (const char* fen : fens) {
    text += std::string(fen) + "\n";
    Setboard(fen);
    // PerftCount starts at ply 1, so it needs the end of the ply 0 move list and a copy of the
    // root state at ply 1. The leaf counter adds up, so it is cleared for each position.
    block->list_end[0] = block->move_buffer;
    block->ply_states[1] = block->ply_states[0];
    perft_leaves = 0;
    PerftCount(block, 1, 3, wtm);
    engine_total += perft_leaves;
  }
  Write("bars.epd", text);
  EXPECT_EQ(RunCaptured("epdenum 3 " + Path("bars.epd") + " " + Path("out.epd")),
            "Enumeration to depth 3 totals " + std::to_string(engine_total) + "\n");
  // The fixed counts add up to 172520. They tie the engine's own total to known numbers, since the
  // comparison above would also hold if both generators made the same mistake.
  EXPECT_EQ(engine_total, 97862u + 2812u + 9467u + 62379u);
  EXPECT_NE(RunCaptured("epdenum x " + Path("bars.epd") + " " + Path("out.epd")).find("EG fault"),
            std::string::npos);
}

// ---- the Duplex handler of referee records ----

class EpdDuplexHandlerTest : public EpdGlueTest {
 protected:
  // The base SetUp comes first because it creates dir. The handler names its files without a
  // directory, so the test moves into dir, and the shared kit game is set aside for the handler to
  // make its own.
  void SetUp() override {
    EpdGlueTest::SetUp();
    ASSERT_EQ(getcwd(cwd, sizeof(cwd)), cwd);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    kept_game = epd_glue_game;
    epd_glue_game = nullptr;
    search_depth_limit = 2;
  }
  void TearDown() override {
    // The handler's game is released before the shared one is put back, as the next SetUp writes
    // tags into it. The working directory is left before the base TearDown removes it.
    if (epd_glue_game) EPDGameRelease(epd_glue_game);
    epd_glue_game = kept_game;
    ASSERT_EQ(chdir(cwd), 0);
    EpdGlueTest::TearDown();
  }
  // Runs one referee record; the reply's text ("" for none, "fault" when ok ends as 0).
  std::string Referee(const std::string& operations) {
    // The board given is the start position even in the middle of a game: the handler reads moves
    // against the engine's own board, so Nc6 is accepted after White's first move.
    const std::string line = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - " + operations;
    EPDRecord* record = EPDParse(line.c_str());
    EXPECT_NE(record, nullptr) << line;
    if (!record) return "<bad>";
    int ok = -1;
    testing::internal::CaptureStdout();
    EPDRecord* reply = EPDCommHandler(record, &ok);
    said = testing::internal::GetCapturedStdout();
    // The record goes before the reply is encoded, so a reply must not point into the record it
    // answers.
    EPDRecordRelease(record);
    if (!ok) return reply ? "fault with a reply" : "fault";
    if (!reply) return "";
    char* text = EPDEncode(reply);
    std::string s = text;
    EPDMemoryRelease(text);
    EPDRecordRelease(reply);
    return s;
  }
  std::string FileName(char kind, const char* suffix) {
    char name[64];
    EPDGlueDuplexFileName(name, sizeof(name), kind, suffix);
    return name;
  }

  char cwd[4096];
  EPDGame* kept_game = nullptr;
  // What the handler printed during the latest call of Referee; each call replaces it.
  std::string said;
};

TEST_F(EpdDuplexHandlerTest, AGameFromResetToConclude) {
  EXPECT_EQ(Referee("refcom reset;"), "");
  ASSERT_NE(game_file, nullptr);
  EXPECT_EQ(ponder_enabled, 0);
  EXPECT_EQ(Referee("refcom inform; ptp White \"Duplex A\" Result \"1/2-1/2\";"), "");
  EXPECT_EQ(EPDGameGetResult(epd_glue_game), kEPDResultDraw);
  // An unknown result "?" leaves the draw as it was, while the next inform, which names no Result
  // at all, sets it back to none.
  EXPECT_EQ(Referee("refcom inform; ptp Result \"?\";"), "");
  EXPECT_EQ(EPDGameGetResult(epd_glue_game), kEPDResultDraw);
  EXPECT_EQ(Referee("refcom inform; ptp Black \"Duplex B\";"), "");
  EXPECT_EQ(EPDGameGetResult(epd_glue_game), kEPDResultNone);

  // The engine has the first move; the reply is the position before it with the move.
  const std::string reply = Referee("refcom respond;");
  ASSERT_EQ(reply.rfind("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - hmvc 0; fmvn 1; "
                        "refreq reply; sm ",
                        0),
            0u)
      << reply;
  // Takes the last word without its semicolon. For a reply ending in " e4;" the length is the four
  // characters from the space on, less two for the space and the semicolon.
  const std::string engine_move =
      reply.substr(reply.rfind(' ') + 1, reply.size() - reply.rfind(' ') - 2);
  EXPECT_EQ(wtm, 0);
  // Nc6 is possible after any first move of White, so the test does not depend on what the engine
  // chose.
  EXPECT_EQ(Referee("refcom execute; sm Nc6;"), "");
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(move_number, 2);
  // An illegal move is refused and changes nothing.
  const std::string fen = Fen();
  EXPECT_EQ(Referee("refcom execute; sm Ke5;"), "fault");
  EXPECT_EQ(Referee("refcom execute;"), "fault");
  EXPECT_EQ(Fen(), fen);
  // A respond may carry the opponent's move.
  EXPECT_NE(Referee("refcom respond;").find("refreq reply; sm "), std::string::npos);
  // The opponent's Nf6 is played first and the engine then answers. The reply shows the board
  // between the two: White to move at move 3.
  const std::string third = Referee("refcom respond; sm Nf6;");
  EXPECT_NE(third.find(" w "), std::string::npos) << third;
  EXPECT_NE(third.find("; fmvn 3; refreq reply; sm "), std::string::npos) << third;
  EXPECT_EQ(move_number, 3);
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(Referee("refcom fault;"), "fault");
  EXPECT_EQ(said, "EPDCommHandler: refcom fault\n");
  EXPECT_EQ(Referee("noop;"), "fault");

  const std::string history = FileName('h', "pml");
  // A history slot is ten bytes: the move set to the right in nine characters, then a newline. Nc6
  // gets six spaces, and the first 20 bytes are the first two half-moves.
  EXPECT_EQ(Read(history).substr(0, 20),
            std::string(9 - engine_move.size(), ' ') + engine_move + "\n      Nc6\n");
  // Concluding writes the PGN file, removes the history file and closes the game record, so a
  // second conclude has nothing to work on and faults.
  EXPECT_EQ(Referee("refcom conclude;"), "");
  EXPECT_EQ(Read(history), "<missing>");
  EXPECT_EQ(game_file, nullptr);
  const std::string pgn = Read(FileName('c', "pgn"));
  EXPECT_NE(pgn.find("[White \"Duplex A\"]\n[Black \"Duplex B\"]\n[Result \"*\"]\n\n1. " +
                     engine_move + " Nc6 2. "),
            std::string::npos)
      << pgn;
  // Without a game record nothing can be concluded.
  EXPECT_EQ(Referee("refcom conclude;"), "fault");
}

TEST_F(EpdDuplexHandlerTest, RespondWithoutMovesRepliesWithoutAMove) {
  EXPECT_EQ(Referee("refcom reset;"), "");
  // Fool's mate: the engine, White, is mated and has no move to send.
  for (const char* move : {"f3", "e5", "g4", "Qh4#"}) {
    const std::string execute = std::string("refcom execute; sm ") + move + ";";
    ASSERT_EQ(Referee(execute), "") << move << ": " << said;
  }
  // The reply has no sm operation but is no fault. hmvc is 1 because only Qh4 came after the last
  // pawn move, and fmvn is 3 because Black has completed move 2.
  EXPECT_EQ(Referee("refcom respond;"),
            "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - hmvc 1; fmvn 3; "
            "refreq reply;");
  EXPECT_EQ(Referee("refcom disconnect;"), "");
  EXPECT_EQ(Read(FileName('h', "pml")), "<missing>");
}

TEST_F(EpdDuplexHandlerTest, FileNamesHoldTheWholeProcessNumber) {
  // The name is the kind letter, the process number, a dot and the suffix. Skipping one character
  // lets strtol read the number up to the dot.
  EXPECT_EQ(strtol(FileName('h', "pml").c_str() + 1, nullptr, 10), long(getpid()));
  EXPECT_EQ(FileName('c', "pgn").substr(FileName('c', "pgn").size() - 4), ".pgn");
}

}  // namespace

namespace {

// A search stopped before its first iteration has ended leaves no variation: the engine still
// answers with a legal move.
TEST_F(EpdDuplexHandlerTest, RespondAfterASearchWithoutAVariationSendsALegalMove) {
  EXPECT_EQ(Referee("refcom reset;"), "");
  search_depth_limit = 0;
  // The node limit is to stop the search, not the depth, and an interval of 1 has the limits
  // looked at as soon as possible.
  search_node_limit = 1;
  time_check_interval = 1;
  const std::string reply = Referee("refcom respond;");
  // Cleared before the checks, since a failed ASSERT below would leave the test with the limit
  // still set.
  search_node_limit = 0;
  // Makes sure the case is really the one meant: with a variation in last_pv the reply could
  // simply have come from there.
  EXPECT_EQ(last_pv.pathl, 0) << "the search left a variation after all";
  EPDRecord* record = EPDParse(reply.c_str());
  ASSERT_NE(record, nullptr) << reply;
  const EPDOperation* sm = EPDFindOperationByIndex(record, kEPDsm);
  ASSERT_EQ(EPDOperandCount(sm), 1) << reply;
  // The kit reads SAN against its own current position, so it has to stand at the start, where the
  // engine's move was made.
  EPDResetToInitialPosition();
  EPDMove move;
  ASSERT_TRUE(EPDMoveFromSan(EPDOperandText(EPDOperandAt(sm, 0)), &move)) << reply;
  EPDRecordRelease(record);
  // The engine's board holds the move sent.
  EPDExecuteUpdate(&move);
  char* after = EPDCurrentText();
  const std::string placement(after, strchr(after, ' '));
  EPDMemoryRelease(after);
  // Two characters more than the piece placement take in the space and the side to move, so the
  // engine must hold the move and have Black to play. Rights and en-passant square are not
  // compared.
  EXPECT_EQ(Fen().substr(0, placement.size() + 2), placement + " b");
}

}  // namespace

namespace {

// A move text longer than a history slot is recorded as the move's SAN, in its own ten bytes.
TEST_F(EpdDuplexHandlerTest, LongMoveTextsKeepToTheirSlot) {
  EXPECT_EQ(Referee("refcom reset;"), "");
  // This text has 12 characters and a slot has room for nine. Nb8-c6 would fit, yet it too is
  // stored as plain SAN, so the form does not depend on the length.
  EXPECT_EQ(Referee("refcom execute; sm Ng1-f3!?!?!?;"), "") << said;
  EXPECT_EQ(Referee("refcom execute; sm Nb8-c6;"), "") << said;
  EXPECT_EQ(Read(FileName('h', "pml")), "      Nf3\n      Nc6\n");
  EXPECT_EQ(Referee("refcom disconnect;"), "");
}

}  // namespace
