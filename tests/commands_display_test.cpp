// Display, information, input and log commands through the program at the console: each word with
// good and bad arguments, the log kept whole when logging is switched during a game, and command
// files run from command files.
#include "transcript.h"

namespace {

constexpr const char* kSmallBoard =
    "\n"
    "       +---+---+---+---+---+---+---+---+\n"
    "    8  |   |   |   |   | *K|   |   |   |\n"
    "       +---+---+---+---+---+---+---+---+\n"
    "    7  |   |   |   |   |   |   |   |   |\n"
    "       +---+---+---+---+---+---+---+---+\n"
    "    6  |   |   |   |   |   |   |   |   |\n"
    "       +---+---+---+---+---+---+---+---+\n"
    "    5  |   |   |   |   |   |   |   |   |\n"
    "       +---+---+---+---+---+---+---+---+\n"
    "    4  |   |   |   |   |   |   |   |   |\n"
    "       +---+---+---+---+---+---+---+---+\n"
    "    3  |   |   |   |   |   |   |   |   |\n"
    "       +---+---+---+---+---+---+---+---+\n"
    "    2  |   |   |   |   |   |   |   |   |\n"
    "       +---+---+---+---+---+---+---+---+\n"
    "    1  | R |   |   |   | K |   |   |   |\n"
    "       +---+---+---+---+---+---+---+---+\n"
    "         a   b   c   d   e   f   g   h\n\n";

class DisplayCommandsTranscript : public TranscriptTest {};

TEST_F(DisplayCommandsTranscript, DisplayOutputAndConsoleSwitches) {
  ExpectTranscript({
      {"setboard 4k3/8/8/8/8/8/8/R3K3 w", ""},
      {"display", kSmallBoard},
      {"display stats", "display statistics at end of each search.\n"},
      {"display nostats", "don't.display statistics at end of each search.\n"},
      {"display nochanges", "don't display PV each time it changes.\n"},
      {"display no", "don't display time for moves played in game.\n"},
      {"display n", "don't display time for moves played in game.\n"},
      {"display m", "display move numbers in variations.\n"},
      {"display time", "display time for moves played in game.\n"},
      {"display nodes", "display ply-1 node counts after each iteration.\n"},
      // Bits 1 to 128 but "changes" and "stats", and "nodes"; never the two fixed high bits.
      {"display *",
       "display time for moves\n"
       "display variation at end of iteration.\n"
       "display extended search stats.\n"
       "display ply-1 moves as they are searched.\n"
       "display move numbers in variations.\n"
       "display general messages.\n"
       "display ply-1 node counts every iteration.\n"},
      {"display nonodes", "don't display ply-1 node counts after each iteration.\n"},
      {"output", "usage:  output long|short\n"},
      {"output long", "output moves in long algebraic format\n"},
      {"output wide", "usage:  output long|short\noutput moves in long algebraic format\n"},
      {"output short", "output moves in short algebraic format\n"},
      {"alarm", "usage:  alarm on|off\n"},
      {"alarm On", "usage:  alarm on|off\n"},
      {"alarm off", ""},
      {"ansi", "usage:  ansi on|off\n"},
      {"ansi off", ""},
      {"ansi maybe", ""},
      {"batch", "usage:  batch on|off\n"},
      {"batch on", ""},
      {"batch off", ""},
      {"exit", "\n"},
      // The general messages switched off: confirmations are no longer shown.
      {"display nogeneral", ""},
      {"display general", "display informational messages.\n"},
  });
}

TEST_F(DisplayCommandsTranscript, SquareTablesByLeadingPartOfTheirNames) {
  std::vector<std::string> replies =
      Run({"display k", "display knight", "display king", "display q", "display xyz"});
  for (std::string& reply : replies) reply = WithoutTableNotices(reply);
  // "k" is both the knight and the king.
  EXPECT_EQ(replies[0], replies[1] + replies[2]);
  const std::string head = "                 white                                       black\n";
  EXPECT_EQ(replies[1].rfind(head, 0), 0u) << replies[1];
  EXPECT_EQ(std::count(replies[1].begin(), replies[1].end(), '\n'), 9);
  EXPECT_EQ(replies[2].rfind("kings with pawns on both wings\n" + head, 0), 0u) << replies[2];
  EXPECT_NE(replies[2].find("kings with pawns on kingside\n" + head), std::string::npos);
  EXPECT_NE(replies[2].find("kings with pawns on queenside\n" + head), std::string::npos);
  // Black's table is White's mirrored by rank: rank 8 of one is rank 1 of the other.
  std::vector<std::string> rows;
  for (size_t at = replies[3].find('\n') + 1; at < replies[3].size();) {
    size_t end = replies[3].find('\n', at);
    rows.push_back(replies[3].substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(rows.size(), 8u) << replies[3];
  for (int r = 0; r < 8; r++) EXPECT_EQ(rows[r].substr(0, 40), rows[7 - r].substr(44, 40)) << r;
  EXPECT_EQ(replies[4], "");
}

TEST_F(DisplayCommandsTranscript, ScoreShowsEveryTermFromWhitesSide) {
  std::vector<std::string> replies = Run({"setboard 4k3/8/8/8/8/8/8/R3K3 b", "score",
                                          "setboard 4k3/pppppppp/8/8/8/8/8/4K3 w", "score"});
  std::string rook = WithoutTableNotices(replies[1]);
  EXPECT_GE(ValueAfterLabel(rook, "material evaluation"), 5.0) << rook;
  EXPECT_EQ(rook.rfind("note: scores are for the white side\nmaterial evaluation", 0), 0u);
  EXPECT_NE(rook.find("\ndevelopment.........................   0.00\n"
                      "pawn evaluation.....................   0.00\n"
                      "passed pawn evaluation..............   0.00\n"
                      "passed pawn race evaluation.........   0.00\n"
                      "king safety evaluation..............   0.00\n"
                      "interactive piece evaluation........"),
            std::string::npos)
      << rook;
  std::string pawns = WithoutTableNotices(replies[3]);
  // Eight black pawns against none, with Black not to move: White's view is negative.
  EXPECT_LT(ValueAfterLabel(pawns, "material evaluation"), -7.0) << pawns;
  EXPECT_LT(ValueAfterLabel(pawns, "total evaluation"), 0.0) << pawns;
}

TEST_F(DisplayCommandsTranscript, InfoShowsSizesTimeControlAndWeights) {
  std::vector<std::string> replies = Run({"info", "hash 6m", "level 0 5 3", "info"});
  EXPECT_EQ(replies[0].rfind("Malvox version 19.3\n"
                             "hash table memory =         3M bytes.\n"
                             "pawn hash table memory =  768K bytes.\n"
                             "EGTB cache memory =         1M bytes.\n"
                             "60 moves/30 minutes 0 seconds primary time control\n"
                             "30 moves/15 minutes 0 seconds secondary time control\n"
                             "frequency (freq)..............1.00\n"
                             "static evaluation (eval)......0.50\n"
                             "learning (learn)..............1.00\n"
                             "CAP (CAP score)...............0.70\n"
                             "players.......................unknown vs Malvox 19.3\n",
                             0),
            0u)
      << replies[0];
  EXPECT_NE(replies[3].find("hash table memory =         6M bytes.\n"
                            "pawn hash table memory =  768K bytes.\n"
                            "EGTB cache memory =         1M bytes.\n"
                            " game/5 minutes primary time control\n"
                            "increment 3 seconds.\n"
                            "frequency (freq)"),
            std::string::npos)
      << replies[3];
}

TEST_F(DisplayCommandsTranscript, PerfTimesTheGeneratorAndMakeUnmake) {
  std::vector<std::string> replies = Run({"setboard 4k3/8/8/8/8/8/8/R3K3 w", "perf"});
  // Ten rook moves and five king moves a generation, a million generations.
  EXPECT_TRUE(MatchesWhole(replies[1],
                           "generated 15000000 moves, time=[0-9]+\\.[0-9]{2} seconds\n"
                           "generated [0-9]+ moves per second\n"
                           "generated/made/unmade 15000000 moves, time=[0-9]+\\.[0-9]{2} "
                           "seconds\n"
                           "generated/made/unmade [0-9]+ moves per second\n"))
      << replies[1];
}

}  // namespace

namespace {

class LogCommandTranscript : public TranscriptTest {};

TEST_F(LogCommandTranscript, SwitchingLoggingDuringAGameKeepsItsRecord) {
  Write("moves.pgn", "1. e4 e5\n");
  Write("more.pgn", "2. Nf3\n");
  std::vector<std::string> replies =
      Run({"read moves.pgn", "log on", "log off", "log on", "reada more.pgn", "history", "log",
           "log -1", "log 2 two.txt", "log 2000000000 all.txt", "log 2", "new"},
          {}, 2);  // the two log lines that "log 2" shows look like prompts
  EXPECT_EQ(replies[1], "logging is already on (" + dir + "/log.001).\n");
  // The moves before and after the switches are all in the one record of the game.
  EXPECT_EQ(replies[5],
            "    white       black\n"
            "  1  e4          e5        \n"
            "  2  Nf3         ...\n");
  EXPECT_EQ(Read("game.001"), "       e4\n       e5\n      Nf3\n");
  EXPECT_EQ(replies[6], "usage:  log on|off|n [filename]\n");
  EXPECT_EQ(replies[7], "usage:  log on|off|n [filename]\n");
  EXPECT_EQ(Read("two.txt"), "Black(2): log -1\nBlack(2): log 2 two.txt\n");
  // "log off" deleted the log; the one "log on" opened again holds only what followed.
  const std::string log = Read("log.001");
  EXPECT_EQ(log.find("Malvox v19.3"), std::string::npos) << log;
  EXPECT_EQ(log.rfind("White(2): reada more.pgn\n", 0), 0u) << log;
  const std::string all = Read("all.txt");
  EXPECT_EQ(log.rfind(all, 0), 0u) << all;
  EXPECT_EQ(all.substr(all.size() - 33), "Black(2): log 2000000000 all.txt\n") << all;
  EXPECT_NE(output.find(": Black(2): log 2000000000 all.txt\nBlack(2): log 2\n"), std::string::npos)
      << output;
  // The next game has a pair of its own.
  EXPECT_NE(Read("log.002"), "<missing>");
  EXPECT_EQ(Read("game.002"), "");
}

// Files that commands write never replace the log, the game record or the book the engine holds
// (each was emptied and the engine went on writing into, or probing, what was left).
TEST_F(LogCommandTranscript, OutputsNeverReplaceTheEnginesOwnFiles) {
  Write("book.bin", "not a book, but open as one");
  Write("moves.pgn", "1. e4 e5\n");
  std::vector<std::string> replies =
      Run({"read moves.pgn", "log 2 log.001", "log 2 ./game.001", "savegame game.001",
           "savepos log.001", "savepos book.bin", "log off", "log 1 log.001"});
  EXPECT_EQ(replies[1], "ERROR.  log.001 is the log, not written.\n");
  EXPECT_EQ(replies[2], "ERROR.  ./game.001 is the game record, not written.\n");
  EXPECT_EQ(replies[3], "ERROR.  game.001 is the game record or log in use: not overwritten.\n");
  EXPECT_EQ(replies[4], "ERROR.  log.001 is the game record or log in use: not overwritten.\n");
  EXPECT_EQ(replies[5], "ERROR.  book.bin is the opening book, not written.\n");
  EXPECT_EQ(Read("game.001"), "       e4\n       e5\n");
  EXPECT_EQ(Read("book.bin"), "not a book, but open as one");
  EXPECT_EQ(status, 0);
}

TEST_F(LogCommandTranscript, WithEveryNumberTakenLoggingOnRunsWithoutFiles) {
  char name[32];
  for (int n = 1; n <= 299; n++) {
    snprintf(name, sizeof(name), "log.%03d", n);
    Write(name, "");
  }
  const std::string none = "ERROR.  no free log number up to 299, running without log files.\n";
  std::vector<std::string> replies = Run({"log on", "log off"});
  EXPECT_NE(preamble.find(none), std::string::npos) << preamble;
  EXPECT_EQ(replies[0], none);
  EXPECT_EQ(replies[1], "");
  EXPECT_EQ(Read("log.001"), "");
  EXPECT_EQ(Read("log.299"), "");
  EXPECT_EQ(Read("game.001"), "<missing>");
}

class InputCommandTranscript : public TranscriptTest {};

constexpr const char* kStartFen = "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq\n";

TEST_F(InputCommandTranscript, MissingFilesAndFilesAlreadyBeingReadAreRefused) {
  Write("self.txt", "input self.txt\nsavepos\n");
  ExpectTranscript({
      {"input", "usage:  input <filename>\n"},
      {"input missing.txt", "file does not exist.\n"},
      {"input .", "file does not exist.\n"},
      {"input self.txt", ""},
      {"input self.txt", "ERROR.  self.txt is being read already.\n", false},
      {"savepos", kStartFen, false},
      {"", "", false},
      {"savepos", kStartFen},
  });
}

TEST_F(InputCommandTranscript, NestedFilesEndIntoTheFileThatRanThem) {
  Write("outer.txt", "input inner.txt\nsavepos\n");
  Write("inner.txt", "setboard 8/8/8/8/8/8/8/k6K w");
  const std::string fen = "setboard 8/8/8/8/8/8/8/k6K w \n";
  ExpectTranscript({
      {"input outer.txt", ""},
      {"input inner.txt", "", false},
      {"setboard 8/8/8/8/8/8/8/k6K w", "", false},
      {"savepos", fen, false},
      {"", "", false},
      // The console's own next line waited until the files were done.
      {"savepos", fen},
      {"exit", "\n"},
  });
}

// A file whose last line has no line feed, run from the console or as the start-up file: the
// console is read on after it (the end of the file was taken for the end of standard input, and
// the program ended).
TEST_F(InputCommandTranscript, FilesWithoutALastLineFeedEndIntoTheConsole) {
  Write("cmd.txt", "setboard 8/8/8/8/8/8/8/k6K w");
  const std::string fen = "setboard 8/8/8/8/8/8/8/k6K w \n";
  ExpectTranscript({
      {"input cmd.txt", ""},
      {"setboard 8/8/8/8/8/8/8/k6K w", "", false},
      {"", "", false},
      {"savepos", fen},
  });
  EXPECT_EQ(status, 0);
  // Such a file that runs itself is found out (it ran itself for ever).
  Write("self.txt", "input self.txt");
  ExpectTranscript({
      {"input self.txt", ""},
      {"input self.txt", "ERROR.  self.txt is being read already.\n", false},
      {"", "", false},
      {"savepos", kStartFen},
  });
  Write("malvox.rc", "setboard 8/8/8/8/8/8/8/k6K w");
  ExpectTranscript({{"savepos", fen}, {"sd 3", "search depth set to 3.\n"}});
  EXPECT_EQ(status, 0);
}

TEST_F(InputCommandTranscript, ExitLeavesOneFileAndNestingIsBounded) {
  Write("outer.txt", "input inner.txt\nsavepos\n");
  Write("inner.txt", "exit\nsetboard 8/8/8/8/8/8/8/k6K w\n");
  ExpectTranscript({
      {"input outer.txt", ""},
      {"input inner.txt", "", false},
      {"exit", "\n", false},
      {"savepos", kStartFen, false},
      {"", "", false},
  });
  for (int n = 0; n < 20; n++) {
    char name[16], line[32];
    snprintf(name, sizeof(name), "f%d.txt", n);
    snprintf(line, sizeof(line), "input f%d.txt\n", n + 1);
    Write(name, line);
  }
  // Sixteen files are read, one line each, and the end of the first is the end of input.
  Run({"input f0.txt"}, {}, 17);
  EXPECT_NE(output.find("ERROR.  command files are nested more than 16 deep.\n"), std::string::npos)
      << output;
}

}  // namespace
