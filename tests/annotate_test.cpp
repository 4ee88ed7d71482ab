// Annotation of games: the margin read exactly, the evaluation marks, the HTML board and page
// frame, whole runs whose text a PGN reader and whose page an HTML checker accept, suggested
// moves, set-up games, and the bounds on the alternatives, the file names and the words.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "file_text.h"
#include "analysis_files.h"
#include "board.h"
#include "driver.h"
#include "engine_run.h"

namespace {

TEST(AnnotateWords, MarginsAndTimesAreReadAsExactDecimals) {
  struct Case {
    const char* text;
    int ok;
    int centipawns;
  } cases[] = {
      {"0.29", 1, 29},  {"0.5", 1, 50},   {"-1.5", 1, -150}, {"2", 1, 200}, {"+.25", 1, 25},
      {"0.299", 1, 29}, {"1.07", 1, 107}, {"-0.01", 1, -1},  {"abc", 0, 0}, {"", 0, 0},
      {"1.2.3", 0, 0},  {"1e3", 0, 0},    {"-", 0, 0},       {".", 0, 0},
  };
  for (const Case& c : cases) {
    int value = -12345;
    EXPECT_EQ(ParseCentipawns(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.centipawns) << c.text;
    }
  }
}

TEST(AnnotateWords, EvaluationMarksFromWhitesView) {
  struct Case {
    int score, wtm;
    const char* symbol;
    const char* glyph;
  } cases[] = {
      {151, 1, "+-", "$18"},  {150, 1, "+/-", "$16"}, {71, 1, "+/-", "$16"}, {70, 1, "+=", "$14"},
      {31, 1, "+=", "$14"},   {30, 1, "=", "$10"},    {-30, 1, "=", "$10"},  {-31, 1, "=+", "$15"},
      {-71, 1, "-/+", "$17"}, {-151, 1, "-+", "$19"}, {151, 0, "-+", "$19"}, {-40, 0, "+=", "$14"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(AnnotationSymbol(c.score, c.wtm, 1), c.symbol) << c.score << " " << c.wtm;
    EXPECT_STREQ(AnnotationSymbol(c.score, c.wtm, 0), c.glyph) << c.score << " " << c.wtm;
  }
}

std::string Written(void (*write)(FILE*)) {
  FILE* file = tmpfile();
  write(file);
  std::string text = StreamText(file);
  fclose(file);
  return text;
}

TEST(AnnotateHtml, BoardCellsAndPageFrame) {
  // The start position's board, square a1 first.
  static BoardState start{};
  const int8_t board[64] = {6,  2,  5,  7,  3,  5,  2,  6,  1,  1,  1,  1,  1,  1,  1,  1,
                            0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                            0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                            -1, -1, -1, -1, -1, -1, -1, -1, -6, -2, -5, -7, -3, -5, -2, -6};
  for (int i = 0; i < 64; i++) start.board[i] = board[i];
  const std::string html = Written([](FILE* f) { HtmlWriteBoard(start, 0, f); });
  const std::string head = "<br>\n<TABLE Border=1 CellSpacing=0 CellPadding=0>\n\n<TR>\n";
  EXPECT_EQ(html.substr(0, head.size()), head);
  // a8 is light and holds a black rook; a1 is dark with a white rook; e4 is empty and light.
  EXPECT_EQ(html.find("<TD><IMG ALT=\"*R\" SRC=\"bitmaps/wbr.gif\"></TD>\n"), head.size());
  EXPECT_NE(html.find("<TD><IMG ALT=\"R\" SRC=\"bitmaps/bwr.gif\"></TD>\n<TD><IMG ALT=\"N\" "
                      "SRC=\"bitmaps/wwn.gif\"></TD>\n"),
            std::string::npos);
  EXPECT_EQ(Occurrences(html, "<TD><IMG ALT=\" \" SRC=\"bitmaps/wsq.gif\"></TD>\n"), 16u);
  EXPECT_EQ(Occurrences(html, "<TR>\n"), 8u);
  EXPECT_NE(html.find("</TABLE>\n<H2>Black to move.</H2>\n<BR>\n"), std::string::npos);

  const std::string page = Written([](FILE* f) {
    HtmlWriteHeader("games & more.html", f);
    HtmlWriteFooter(f);
  });
  EXPECT_EQ(page.find("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
                      "          \"http://www.w3.org/TR/REC-html40/loose.dtd\">\n<HTML>\n"
                      "<HEAD><TITLE>games &amp; more.html</TITLE>\n"),
            0u);
  EXPECT_NE(page.find("Malvox"), std::string::npos);
  EXPECT_EQ(page.find('@'), std::string::npos) << "no person's address in the page";
  EXPECT_EQ(page.find("mailto"), std::string::npos);
  EXPECT_NE(page.find("</HEAD>\n<BODY BGColor=\"#ffffff\" text=\"#000000\" link=\"#0000ee\" "
                      "vlink=\"#551a8b\">\n</BODY>\n</HTML>\n"),
            std::string::npos);
}

// Runs the program on the lines (their files are in dir); its output.
std::string RunIn(const std::string& lines) {
  const EngineRun run = RunEngine("", lines + "quit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  return run.output;
}

// The lines of a checker run on a file of dir, both streams.
std::string CheckerOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return "<cannot run " + command + ">";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// Two games: a blunder with a variation after it, then a game set up with Black to move.
class AnnotateRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string games = ReadFileText(MALVOX_SOURCE_DIR "/tests/data/annotate_games.pgn");
    ASSERT_NE(games, "<missing>");
    input = dir.Write("games.pgn", games);
  }
  ScratchDirectory dir;
  std::string input;
};

TEST_F(AnnotateRunTest, TextOutputIsAPgnFileWithTheLinesThatMatter) {
  RunIn("annotate " + input + " wb 1-999 0.29 0.05\n");
  const std::string text = dir.Read("games.pgn.can");
  EXPECT_EQ(text.find("[Event \"Annotation test\"]\n[Site \"Here\"]\n[Date \"2024.01.01\"]\n"
                      "[Round \"1\"]\n[White \"Alpha & Co\"]\n[WhiteElo \"\"]\n"
                      "[Black \"Beta <b>\"]\n[BlackElo \"\"]\n[Result \"1-0\"]\n"
                      "[Annotator \"Malvox v19.3\"]\n{annotating both black and white moves.}\n"
                      "{using a scoring margin of +0.29 pawns.}\n{search time limit is 0.05}\n\n"
                      "  1.      e4      e5\n"),
            0u)
      << text;
  // The blunder 3...Nf6 is followed by the mate it allows, the better move and the suggested one.
  EXPECT_NE(text.find("  3.     Bc4     Nf6\n                ({"), std::string::npos) << text;
  EXPECT_NE(text.find("  3. ... Nf6 4. Qxf7# $18)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("                ({suggested "), std::string::npos) << text;
  EXPECT_NE(text.find("  3. ... g6 4."), std::string::npos) << text;
  EXPECT_NE(text.find("  4.   Qxf7#\n       1-0 \n\n"), std::string::npos) << text;
  // The set-up game keeps its position and starts with Black's move.
  EXPECT_NE(text.find("[FEN \"6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - - 0 1\"]\n[SetUp \"1\"]\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  1.     ...     Kf8\n"), std::string::npos) << text;
  EXPECT_NE(text.find("     Rd1\n       1-0 \n"), std::string::npos) << text;
  if (!ProgramInstalled("pgn-extract") && !ProgramInstalled("/usr/games/pgn-extract"))
    GTEST_SKIP() << "pgn-extract is not installed";
  const char* reader = ProgramInstalled("pgn-extract") ? "pgn-extract" : "/usr/games/pgn-extract";
  EXPECT_EQ(CheckerOutput(std::string(reader) + " -r -s --quiet " + dir.File("games.pgn.can")), "");
}

TEST_F(AnnotateRunTest, HtmlPageHasBoardsBeforeTheAnnotatedMovesAndChecksClean) {
  RunIn("annotateh " + input + " b 1 0.29 0.05\n");
  const std::string html = dir.Read("games.pgn.html");
  EXPECT_EQ(html.find("<!DOCTYPE HTML PUBLIC"), 0u) << html;
  EXPECT_NE(html.find("[White \"Alpha &amp; Co\"]<br>\n"), std::string::npos);
  EXPECT_NE(html.find("[Black \"Beta &lt;b&gt;\"]<br>\n"), std::string::npos);
  EXPECT_NE(html.find("{annotating only black moves.}<br>\n"), std::string::npos);
  EXPECT_NE(html.find("  3.     Bc4     Nf6\n<br>\n<TABLE Border=1"), std::string::npos) << html;
  EXPECT_NE(html.find("4. Qxf7# +-)<br>\n"), std::string::npos) << html;
  EXPECT_EQ(html.find("$1"), std::string::npos) << "symbols, not glyphs, in the page";
  EXPECT_NE(html.find("</BODY>\n</HTML>\n"), std::string::npos);
  if (!ProgramInstalled("tidy")) GTEST_SKIP() << "tidy is not installed";
  const std::string report = CheckerOutput("tidy -e -q " + dir.File("games.pgn.html"));
  EXPECT_EQ(report.find("Error"), std::string::npos) << report;
}

TEST_F(AnnotateRunTest, WrongWordsFilesAndColours) {
  const std::string out =
      RunIn("annotate " + input + " wb 1 0.5\n" + "annotate " + dir.File("none.pgn") +
            " wb 1 0.5 1\n" + "annotate " + input + " wb 1 half 1\n" + "annotate " + input +
            " wb 1 0.5 0\n" + "annotate " + dir.Path() + "/" + std::string(200, 'g') +
            " wb 1 0.5 1\n" + "annotate " + input + " x 1 0.5 0.05\n");
  EXPECT_NE(out.find("usage: annotate <file> <color> <moves> <margin> <time> [nmoves]\n"),
            std::string::npos);
  EXPECT_NE(out.find("unable to open " + dir.File("none.pgn") + " for input\n"), std::string::npos);
  EXPECT_NE(out.find("ERROR.  margin \"half\" is no number of pawns.\n"), std::string::npos);
  EXPECT_NE(out.find("ERROR.  search time \"0\" is no number of seconds above 0.\n"),
            std::string::npos);
  EXPECT_NE(out.find("file name too long (at most 127 characters).\n"), std::string::npos);
  EXPECT_NE(out.find("invalid color specification, retry\n"), std::string::npos) << out;
  // The bad colour ends the command after the first game's header lines.
  const std::string text = dir.Read("games.pgn.can");
  EXPECT_NE(text.find("{search time limit is 0.05}\n\n\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("  1."), std::string::npos) << text;

  const std::string player = RunIn("annotate " + input + " Nobody 1 0.5 0.05\n");
  EXPECT_NE(player.find("Player name doesn't match any PGN name tag, retry\n"), std::string::npos);
}

// A position with 218 legal moves and a request for 150 lines whatever their scores: the
// alternatives keep to their room of 100.
TEST(AnnotateBounds, AlternativesStopAtTheirRoom) {
  ScratchDirectory dir;
  const std::string input =
      dir.Write("many.pgn",
                "[Event \"many\"]\n[FEN \"R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 "
                "1\"]\n\n1. Kf2 *\n");
  RunIn("sd 2\nannotate " + input + " w 1 -0.01 1 -150\n");
  const std::string text = dir.Read("many.pgn.can");
  const size_t lines = Occurrences(text, "                ({");
  EXPECT_GE(lines, 100u) << text;
  EXPECT_LE(lines, 101u) << text;
}

// Asked for more lines than the position has moves, every move is shown, the last one searched
// included: in each game one of the two moves is the engine's choice.
TEST(AnnotateBounds, EveryMoveIsShownWhenMoreAreAskedFor) {
  ScratchDirectory dir;
  std::string games;
  for (const char* move : {"Kg1", "b5"})
    games += std::string("[Event \"two\"]\n[FEN \"8/8/8/8/1P6/5k2/r7/7K w - - 0 1\"]\n\n1. ") +
             move + " *\n\n";
  const std::string input = dir.Write("two.pgn", games);
  RunIn("sd 3\nannotate " + input + " w 1 -0.01 1 -3\n");
  const std::string text = dir.Read("two.pgn.can");
  EXPECT_EQ(Occurrences(text, "                ({"), 4u) << text;
  EXPECT_EQ(Occurrences(text, "1. Kg1"), 2u) << text;
  EXPECT_EQ(Occurrences(text, "1. b5"), 2u) << text;
}

}  // namespace
