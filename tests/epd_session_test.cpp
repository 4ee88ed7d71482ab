// The EPD command set in the running program: a line typed during the analysis pass, the
// analysis pass against the test-suite runner, and Duplex slave mode under a test referee that
// speaks to the engine over named pipes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "file_text.h"
#include "engine_run.h"
#include "engine_session.h"
#include "epdkit.h"

namespace {

// A directory of the test's own, removed at the end.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/malvox-epd-session-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~ScratchDirectory() {
    std::string command = "rm -rf '" + path + "'";
    if (!path.empty() && system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << path;
  }
  void Write(const std::string& name, const std::string& text) const {
    FILE* f = fopen((path + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    fputs(text.c_str(), f);
    fclose(f);
  }
  std::string Read(const std::string& name) const { return ReadFileText(path + "/" + name); }
  // Names of the form <letter><at least five digits>.<suffix>, as the Duplex files are named.
  std::vector<std::string> Matching(char letter, const std::string& suffix) const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const size_t digits = strspn(name.c_str() + 1, "0123456789");
        if (name[0] == letter && digits >= 5 && name.substr(1 + digits) == "." + suffix)
          names.push_back(name);
      }
      closedir(d);
    }
    return names;
  }
  std::string path;
};

EngineSessionOptions In(const ScratchDirectory& dir, bool terminal = false) {
  EngineSessionOptions options;
  options.dir = dir.path;
  options.terminal = terminal;
  return options;
}

const char* kWacStart =
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6; id \"WAC.001\";\n"
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - bm Rg3; id \"WAC.003\";\n"
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - bm Qxh7+; id \"WAC.004\";\n"
    "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - bm Qc4+; id \"WAC.005\";\n"
    "7k/p7/1R5K/6r1/6p1/6P1/8/8 w - - bm Rb7; id \"WAC.006\";\n"
    "rnbqkb1r/pppp1ppp/8/4P3/6n1/7P/PPPNPPP1/R1BQKBNR b KQkq - bm Ne3; id \"WAC.007\";\n"
    "r4q1k/p2bR1rp/2p2Q1N/5p2/5p2/2P5/PP3PPP/R5K1 w - - bm Rf7; id \"WAC.008\";\n"
    "3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - - bm Bh2+; id \"WAC.009\";\n";

// A line typed while the analysis pass searches is handled as during any search of the engine:
// "hash" would free the table the search is using, so it is refused.
TEST(EpdSession, LinesDuringTheAnalysisSearchAreRefusedLikeInAnySearch) {
  ScratchDirectory dir;
  dir.Write("in.epd", "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - id \"slow\";\n");
  EngineSession engine({}, In(dir, true));
  ASSERT_TRUE(engine.Started());
  engine.Send("st 2");
  engine.Send("epdpfga in.epd out.epd");
  engine.ReadThrough("PFGA: EPD record: 1   ID: slow");
  engine.ReadThrough("variation");  // the search has begun
  engine.Send("hash 1M");
  engine.ReadThrough("command not legal now.");
  engine.ReadThrough("elap=");  // the search's closing statistics
  engine.Send("epdscor out.epd");
  engine.ReadThrough("total: 1");
  engine.Send("quit");
  EXPECT_NE(dir.Read("out.epd").find("id \"slow\"; acd "), std::string::npos);
}

// The analysis pass and the test-suite runner search alike: at one fixed depth they solve the
// same positions.
TEST(EpdSession, AnalysisSolvesWhatTheTestSuiteSolves) {
  ScratchDirectory dir;
  dir.Write("wac.epd", kWacStart);
  EngineSession engine({}, In(dir));
  ASSERT_TRUE(engine.Started());
  engine.Send("sd 5");
  engine.Send("test nosuchfile");
  ASSERT_NE(engine.WaitFor("(not available yet|does not exist)").find("does not exist"),
            std::string::npos);
  engine.Send("epdpfga wac.epd out.epd");
  engine.Send("epdscor out.epd");
  const std::string solved = engine.WaitFor("solve: [0-9]+", 120);
  engine.Send("test wac.epd");
  const std::string right = engine.WaitFor("number right\\.+ *[0-9]+", 120);
  engine.Send("quit");
  ASSERT_FALSE(solved.empty());
  ASSERT_FALSE(right.empty());
  EXPECT_EQ(std::stoi(solved.substr(7)), std::stoi(right.substr(right.find_last_of(". ") + 1)))
      << solved << " / " << right;
}

// The command list comes after a return, ten rows a page, each further page after a return.
TEST(EpdSession, HelpPagesTheCommandList) {
  const EngineRun run = RunEngine("", "epdhelp\n\n\n\nepdnoop\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      Occurrences(run.output, "Available EPD glue command list\n-------------------------------\n"),
      3u);
  EXPECT_EQ(Occurrences(run.output, "\nPress <return> for more command help\n\n"), 2u);
  EXPECT_NE(run.output.find("epdenum: Enumerate to <depth> from <file1> to <file2>\n\nPress"),
            std::string::npos);
  EXPECT_NE(run.output.find("epdtest: EPD glue developer testing\n"), std::string::npos);
}

// ---- Duplex slave mode under a test referee ----

// The referee's end of the two pipes: it reads the engine's records from "<base>.pc0" and
// writes its own to "<base>.pc1", and keeps the game in the EPD Kit.
class TestReferee {
 public:
  explicit TestReferee(const std::string& base) : base_(base) {
    ok_ = mkfifo((base + ".pc0").c_str(), 0600) == 0 && mkfifo((base + ".pc1").c_str(), 0600) == 0;
  }
  ~TestReferee() { Close(); }
  bool Made() const { return ok_; }

  // Opens the pipes (the engine must have been told "epdcomm <base>") and reads the sign-on.
  std::string Connect() {
    in_ = fopen((base_ + ".pc0").c_str(), "rb");
    out_ = fopen((base_ + ".pc1").c_str(), "wb");
    return in_ && out_ ? Receive() : "";
  }
  void Close() {
    if (in_) fclose(in_);
    if (out_) fclose(out_);
    in_ = out_ = nullptr;
  }
  void Send(const std::string& operations) {
    char* position = EPDCurrentText();
    fprintf(out_, "%s %s\n", position, operations.c_str());
    fflush(out_);
    EPDMemoryRelease(position);
  }
  // The next record from the engine; "" when the engine closed its pipe.
  std::string Receive() {
    char line[kEPDLineMax + 1];
    const int read = in_ ? EPDReadLine(in_, line) : 0;
    return read > 0 ? line : "";
  }

 private:
  std::string base_;
  bool ok_ = false;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

// The move of a reply record ("sm"), or "".
std::string ReplyMove(const std::string& reply) {
  EPDRecord* record = EPDParse(reply.c_str());
  if (!record) return "";
  const EPDOperation* sm = EPDFindOperationByIndex(record, kEPDsm);
  std::string move = EPDOperandCount(sm) ? EPDOperandText(EPDOperandAt(sm, 0)) : "";
  EPDRecordRelease(record);
  return move;
}

bool Play(const std::string& text) {
  EPDMove move;
  if (!EPDMoveFromSan(text.c_str(), &move)) return false;
  EPDExecuteUpdate(&move);
  EPDClearMoveStacks();
  return true;
}

// Runs the referee's side in a thread while the test reads the engine's output, so that neither
// waits on the other's full pipe.
template <typename Work>
void WithReferee(EngineSession& engine, Work work) {
  std::atomic<bool> done{false};
  std::thread referee([&] {
    work();
    done = true;
  });
  while (!done) engine.Drain(0.05);
  referee.join();
}

TEST(EpdDuplex, WholeGamesUnderTheRefereeThenAnIllegalMoveAndDisconnect) {
  ScratchDirectory dir;
  TestReferee referee(dir.path + "/duplex");
  ASSERT_TRUE(referee.Made());
  EngineSession engine({}, In(dir));
  ASSERT_TRUE(engine.Started());
  engine.Send("sd 2");
  engine.Send("epdcomm duplex");
  engine.ReadThrough("Duplex slave mode begin");
  std::string sign_on, fault, sign_off, mated_reply;
  int plies = 0;
  std::vector<std::string> histories;
  WithReferee(engine, [&] {
    EPDResetToInitialPosition();
    sign_on = referee.Connect();
    // A whole game: the engine has White against a referee that always plays its last move in
    // SAN order, until one side has no move or 160 half-moves are played.
    referee.Send("refcom reset;");
    referee.Send("refcom inform; ptp Event \"Duplex test\" White \"Malvox\" Black \"Last move\";");
    for (plies = 0; plies < 160;) {
      referee.Send("refcom respond;");
      const std::string reply = referee.Receive();
      const std::string move = ReplyMove(reply);
      if (move.empty()) {
        mated_reply = reply;
        break;
      }
      if (!Play(move)) break;
      plies++;
      if (EPDMoveCount() == 0) break;
      EPDSortedSANList();
      EPDMove last = EPDGetGeneratedMove(EPDMoveCount() - 1);
      char san[16];
      EPDMoveToSan(&last, san);
      referee.Send(std::string("refcom execute; sm ") + san + ";");
      Play(san);
      plies++;
      if (EPDMoveCount() == 0) break;
    }
    histories = dir.Matching('h', "pml");
    referee.Send("refcom conclude;");
    // A second game: the referee sends a move White cannot make, then leaves.
    EPDResetToInitialPosition();
    referee.Send("refcom reset;");
    referee.Send("refcom execute; sm e5;");
    fault = referee.Receive();
    referee.Send("refcom disconnect;");
    sign_off = referee.Receive();
  });
  engine.ReadThrough("Duplex slave mode end");
  engine.Send("epdshow");
  engine.ReadThrough("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n");
  engine.Send("quit");
  EXPECT_EQ(sign_on, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - refreq sign_on;");
  EXPECT_NE(fault.find("refreq fault;"), std::string::npos) << fault;
  EXPECT_NE(sign_off.find("refreq sign_off;"), std::string::npos) << sign_off;
  EXPECT_EQ(histories.size(), 1u);
  EXPECT_TRUE(dir.Matching('h', "pml").empty());
  const std::vector<std::string> games = dir.Matching('c', "pgn");
  ASSERT_EQ(games.size(), 1u);
  const std::string pgn = dir.Read(games[0]);
  EXPECT_NE(pgn.find("[Event \"Duplex test\"]\n"), std::string::npos) << pgn;
  // Every half-move the referee saw is in the collection, in order, with the result "*".
  EXPECT_GT(plies, 10);
  int moves = 0;
  for (size_t at = pgn.find("\n\n"); at < pgn.size();) {
    const size_t start = pgn.find_first_not_of(" \n", at);
    if (start == std::string::npos) break;
    const size_t end = pgn.find_first_of(" \n", start);
    const std::string token = pgn.substr(start, end - start);
    if (!isdigit((unsigned char)token[0]) && token != "*") moves++;
    at = end;
  }
  EXPECT_EQ(moves, plies) << pgn;
  EXPECT_NE(pgn.find(" *\n\n"), std::string::npos) << pgn;
  if (access("/usr/games/pgn-extract", X_OK) == 0) {
    const std::string command =
        "cd '" + dir.path + "' && /usr/games/pgn-extract -r -s " + games[0] + " 2>&1";
    FILE* check = popen(command.c_str(), "r");
    ASSERT_NE(check, nullptr);
    std::string report;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), check)) report += buffer;
    pclose(check);
    EXPECT_EQ(report.find("rror"), std::string::npos) << report;
  }
}

// A referee that leaves in the middle of a game (its pipe closed while the engine thinks) ends
// the session, not the program.
TEST(EpdDuplex, AVanishedRefereeEndsTheSessionOnly) {
  ScratchDirectory dir;
  TestReferee referee(dir.path + "/gone");
  ASSERT_TRUE(referee.Made());
  // The engine starts with the default action of SIGPIPE (ending the process), whatever this
  // test program does with it.
  signal(SIGPIPE, SIG_DFL);
  EngineSession engine({}, In(dir));
  ASSERT_TRUE(engine.Started());
  engine.Send("sd 7");
  engine.Send("epdcomm gone");
  WithReferee(engine, [&] {
    EPDResetToInitialPosition();
    referee.Connect();
    referee.Send("refcom reset;");
    referee.Send("refcom respond;");
    referee.Close();
  });
  engine.ReadThrough("the referee's pipe is closed");
  engine.ReadThrough("Duplex slave mode end");
  engine.ReadThrough("EG fault: a problem occurred during epdcomm processing");
  engine.Send("epdnoop");
  engine.Send("epddsml");
  engine.ReadThrough("moves available.");
  EXPECT_TRUE(dir.Matching('h', "pml").empty());
  EXPECT_EQ(engine.Finish(), 0);
}

TEST(EpdDuplex, PipesThatAreNoPipesAreRefused) {
  ScratchDirectory dir;
  dir.Write("plain.pc0", "");
  dir.Write("plain.pc1", "");
  EngineSession engine({}, In(dir));
  engine.Send("epdcomm plain");
  engine.ReadThrough("must be named pipes");
  engine.ReadThrough("Duplex slave mode end");
  engine.ReadThrough("EG fault: a problem occurred during epdcomm processing");
  EXPECT_EQ(engine.Finish(), 0);
}

}  // namespace
