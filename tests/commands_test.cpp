// The first commands: "setboard" and the bare FEN line, "savepos", RecordPass, "perft", and
// "end"/"quit" through the real program on a pipe.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "command_fixture.h"

namespace {

constexpr const char* kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq";

struct RoundTrip {
  const char* fen;    // typed after "setboard"
  const char* saved;  // what "savepos" gives back; nullptr: the same text
};

const RoundTrip kRoundTrips[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", nullptr},
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq", nullptr},
    {kKiwipete, nullptr},
    {"r3k2r/8/8/8/8/8/8/4K2R b Kq", nullptr},
    // an en-passant square that a pawn can take is kept, also without castling rights
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", nullptr},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", nullptr},
    {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", nullptr},
    // no rights and no square: the castling field is left empty
    {"8/8/8/8/8/8/8/k6K w -", "8/8/8/8/8/8/8/k6K w "},
    // move counters are not kept
    {"8/5k2/8/8/8/8/2K5/8 b - - 12 40", "8/5k2/8/8/8/8/2K5/8 b "},
};

// "total moves=N  time=S.SS\n" with the given N; any time.
bool IsPerftLine(const std::string& out, const char* leaves) {
  std::string head = std::string("total moves=") + leaves + "  time=";
  if (out.compare(0, head.size(), head) != 0) return false;
  std::string time = out.substr(head.size());
  size_t point = time.find('.');
  if (point == 0 || point == std::string::npos || time.size() != point + 4) return false;
  for (size_t i = 0; i + 1 < time.size(); i++)
    if (i != point && !isdigit(static_cast<unsigned char>(time[i]))) return false;
  return time.back() == '\n';
}

std::string SlotBytes(int slot) {
  char raw[11] = {};
  fseek(game_file, slot * 10L, SEEK_SET);
  size_t got = fread(raw, 1, 10, game_file);
  return std::string(raw, got);
}

}  // namespace

class PositionCommandTest : public CommandTest {};

TEST_F(PositionCommandTest, SavedPositionEqualsTheOneSetUp) {
  for (const RoundTrip& c : kRoundTrips) {
    std::string saved = c.saved ? c.saved : c.fen;
    int result = 0;
    RunCaptured(std::string("setboard ") + c.fen, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(RunCaptured("savepos"), "setboard " + saved + "\n") << c.fen;
    EXPECT_EQ(std::string(initial_fen), saved) << c.fen;
    EXPECT_EQ(move_number, 1) << c.fen;
    // A later replay of the game starts from initial_fen: it must read back the same position.
    SetStartPosition(&block->ply_states[0]);
    EXPECT_EQ(CurrentFen(), saved) << c.fen;
  }
}

TEST_F(PositionCommandTest, BareFenLineSetsUpLikeSetboard) {
  int result = 0;
  RunCaptured(kKiwipete, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(CurrentFen(), kKiwipete);
  EXPECT_STREQ(initial_fen, kKiwipete);
  // "setboard" with '=' and ';' between the fields reads the same
  RunCaptured("setboard=8/8/8/8/8/8/8/k6K;b");
  EXPECT_EQ(CurrentFen(), "8/8/8/8/8/8/8/k6K b ");
}

TEST_F(PositionCommandTest, BlackToMoveRecordsAWhitePassFirst) {
  game_file = tmpfile();
  ASSERT_NE(game_file, nullptr);
  move_number = 9;
  RunCaptured("setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq");
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(move_number, 1);
  EXPECT_EQ(SlotBytes(0), "     pass\n");
  EXPECT_EQ(SlotBytes(1), "");
  // White to move writes no slot
  RunCaptured("setboard 8/8/8/8/8/8/8/k6K w");
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(move_number, 1);
}

TEST_F(PositionCommandTest, SecondPassInARowTakesTheFirstBack) {
  game_file = tmpfile();
  ASSERT_NE(game_file, nullptr);
  WriteGameSlot(0, "e4");  // 1. e4, Black to move
  wtm = 0;
  RecordPass();  // Black passes into slot 1
  EXPECT_EQ(SlotBytes(0), "       e4\n");
  EXPECT_EQ(SlotBytes(1), "     pass\n");
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(move_number, 2);
  RecordPass();  // White would pass next: Black's pass is taken back instead
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(move_number, 1);
  EXPECT_EQ(SlotBytes(2), "");
  // After a set-up with Black to move, White's opening pass belongs to the set-up: a pass by Black
  // is a pass of its own.
  RunCaptured("setboard 8/8/8/8/8/8/8/k6K b");
  RecordPass();
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(move_number, 2);
  EXPECT_EQ(SlotBytes(1), "     pass\n");
}

TEST_F(PositionCommandTest, RefusedFenChangesNothing) {
  game_file = tmpfile();
  ASSERT_NE(game_file, nullptr);
  RunCaptured(std::string("setboard ") + kKiwipete);
  move_number = 7;
  ponder_move = 1234;
  BoardState board_before = block->pos;
  for (const char* line :
       {"setboard rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq",
        "rnbqkbnr/pppppppp/45/8/8/8/PPPPPPPP/RNBQKBNR b KQkq", "setboard", "setboard  ;"}) {
    int result = 0;
    std::string out = RunCaptured(line, &result);
    EXPECT_EQ(result, 1) << line;
    EXPECT_NE(out, "") << line << ": the refusal is reported";
    EXPECT_EQ(memcmp(&block->pos, &board_before, sizeof(BoardState)), 0) << line;
    EXPECT_EQ(move_number, 7) << line;
    EXPECT_EQ(wtm, 1) << line;
    EXPECT_EQ(ponder_move, 1234u) << line;
    EXPECT_STREQ(initial_fen, kKiwipete) << line;
    EXPECT_EQ(SlotBytes(0), "") << line;
  }
  ponder_move = 0;
}

class SaveposFileTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    char pattern[] = "/tmp/malvox-savepos-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(mkdir((dir + "/sub dir").c_str(), 0700), 0);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    CommandTest::TearDown();
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string dir;
};

TEST_F(SaveposFileTest, FileNameIsTheWholeRestOfTheLine) {
  RunCaptured(std::string("setboard ") + kKiwipete);
  std::string path = dir + "/sub dir/k.fen";
  EXPECT_EQ(RunCaptured("savepos " + path + "  "), "FEN save complete.\n");
  EXPECT_EQ(Contents(path), std::string("setboard ") + kKiwipete + "\nexit\n");
  // saving does not disturb the stored start position
  EXPECT_STREQ(initial_fen, kKiwipete);
}

TEST_F(SaveposFileTest, UnwritableOrOverlongNameIsReportedAndWritesNothing) {
  std::string missing = dir + "/no/such/dir/p.fen";
  EXPECT_EQ(RunCaptured("savepos " + missing), "unable to open " + missing + " for write.\n");
  std::string overlong = dir + "/" + std::string(200, 'p');
  std::string out = RunCaptured("savepos " + overlong);
  EXPECT_NE(out.find("too long"), std::string::npos) << out;
  struct stat info;
  EXPECT_NE(stat(overlong.substr(0, kPathSize - 1).c_str(), &info), 0);
}

struct PerftCase {
  const char* fen;
  int depth;
  const char* leaves;
};

// Published perft totals.
const PerftCase kPerftCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", 1, "20"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", 2, "400"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", 3, "8902"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", 4, "197281"},
    {kKiwipete, 1, "48"},
    {kKiwipete, 2, "2039"},
    {kKiwipete, 3, "97862"},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w -", 4, "43238"},
};

class PerftCommandTest : public CommandTest {};

TEST_F(PerftCommandTest, PrintsPublishedTotalsAndLeavesThePositionAlone) {
  for (const PerftCase& c : kPerftCases) {
    RunCaptured(std::string("setboard ") + c.fen);
    BoardState before = block->pos;
    PlyState state_before = block->ply_states[0];
    int result = 0;
    std::string out = RunCaptured("perft " + std::to_string(c.depth), &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(IsPerftLine(out, c.leaves)) << c.fen << " depth " << c.depth << ": " << out;
    EXPECT_EQ(memcmp(&block->pos, &before, sizeof(before)), 0);
    EXPECT_EQ(memcmp(&block->ply_states[0], &state_before, sizeof(PlyState)), 0);
  }
}

TEST_F(PerftCommandTest, MissingOrNonPositiveDepthPrintsUsage) {
  for (const char* line : {"perft", "perft 0", "perft -3", "perft x"}) {
    int result = 0;
    EXPECT_EQ(RunCaptured(line, &result), "usage:  perft <maxply>\n") << line;
    EXPECT_EQ(result, 1);
  }
}

TEST_F(PerftCommandTest, DepthBeyondTheMoveBufferIsRefused) {
  BoardState before = block->pos;
  std::string out = RunCaptured("perft 1000");
  EXPECT_NE(out.find("too deep"), std::string::npos) << out;
  EXPECT_EQ(out.find("total moves"), std::string::npos);
  EXPECT_EQ(memcmp(&block->pos, &before, sizeof(before)), 0);
}

// ---- the real program on a pipe ----

namespace {

struct ProgramRun {
  std::string output;
  int status = -1;  // exit status, -1 when it did not exit normally
};

// Runs the engine in an empty directory with lines on its standard input: a pipe, or a terminal
// as when a person types them. check_file: a file in that directory to report on afterwards.
ProgramRun RunProgram(const std::string& lines, bool terminal = false,
                      const char* check_file = nullptr, bool* file_exists = nullptr) {
  ProgramRun run;
  char pattern[] = "/tmp/malvox-run-XXXXXX";
  if (!mkdtemp(pattern)) return run;
  std::string dir = pattern;
  int master = -1;
  const char* terminal_name = nullptr;
  if (terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
    terminal_name = ptsname(master);
  }
  std::string input_path = dir + "/input.txt", output_path = dir + "/output.txt";
  std::ofstream(input_path, std::ios::binary) << lines;
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("MALVOX_LOG_PATH", dir.c_str(), 1);
    setenv("MALVOX_RC_PATH", dir.c_str(), 1);
    setenv("MALVOX_BOOK_PATH", dir.c_str(), 1);
    unsetenv("MALVOX_XBOARD");
    int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (terminal) {
      setsid();
      int slave = open(terminal_name, O_RDWR);
      if (slave < 0 || out < 0) _exit(127);
      dup2(slave, 0);
      dup2(out, 1);
      dup2(out, 2);
      execl(MALVOX_BINARY, MALVOX_BINARY, (char*)nullptr);
      _exit(127);
    }
    int in = open(input_path.c_str(), O_RDONLY);
    int pipe_fds[2];
    if (in < 0 || out < 0 || pipe(pipe_fds) != 0) _exit(127);
    // Feed the lines through a pipe, as a driving program would.
    if (fork() == 0) {
      close(pipe_fds[0]);
      char buffer[4096];
      ssize_t n;
      while ((n = read(in, buffer, sizeof(buffer))) > 0)
        if (write(pipe_fds[1], buffer, size_t(n)) != n) break;
      _exit(0);
    }
    close(pipe_fds[1]);
    dup2(pipe_fds[0], 0);
    dup2(out, 1);
    dup2(out, 2);
    execl(MALVOX_BINARY, MALVOX_BINARY, (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  pid_t reaped = -1;
  if (terminal && child > 0) {
    // Type the lines, then drain the echo so the terminal never blocks the engine.
    if (write(master, lines.data(), lines.size()) != ssize_t(lines.size())) kill(child, SIGKILL);
    fcntl(master, F_SETFL, O_NONBLOCK);
    char echo[1024];
    for (int tries = 0; tries < 1000 && reaped != child; tries++) {
      while (read(master, echo, sizeof(echo)) > 0) {
      }
      reaped = waitpid(child, &status, WNOHANG);
      if (reaped != child) usleep(10000);
    }
    if (reaped != child) kill(child, SIGKILL);
  }
  if (child > 0 && reaped != child) reaped = waitpid(child, &status, 0);
  if (reaped == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  std::ifstream in(output_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  if (master >= 0) close(master);
  if (check_file) {
    struct stat info;
    *file_exists = stat((dir + "/" + check_file).c_str(), &info) == 0;
  }
  std::string command = "rm -rf '" + dir + "'";
  if (system(command.c_str()) != 0) run.status = -2;
  return run;
}

}  // namespace

TEST(ProgramOnAPipe, SetboardThenPerftPrintsTheTotals) {
  ProgramRun run = RunProgram(std::string("setboard ") + kKiwipete + "\nperft 3\nquit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("total moves=97862  time="), std::string::npos) << run.output;
}

TEST(ProgramOnAPipe, EndAndQuitExitWithStatusZero) {
  for (const char* word : {"quit", "end", "q"}) {
    ProgramRun run = RunProgram(std::string("perft 2\n") + word + "\nperft 1\n");
    EXPECT_EQ(run.status, 0) << word << ": " << run.output;
    EXPECT_NE(run.output.find("total moves=400  time="), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("total moves=20 "), std::string::npos) << word << " ended it";
  }
}

TEST(ProgramOnAPipe, ShellEscapeFromAPipeIsIgnored) {
  ProgramRun run = RunProgram("!echo shell-ran-here\nquit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("shell-ran-here"), std::string::npos) << run.output;
}

TEST(ProgramAtATerminal, ShellEscapeTypedByAPersonRuns) {
  bool ran = false;
  ProgramRun run = RunProgram("!touch shell-ran\nquit\n", true, "shell-ran", &ran);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(ran) << run.output;
  // the same line with a leading blank is no shell escape
  ran = false;
  run = RunProgram(" !touch shell-ran\nquit\n", true, "shell-ran", &ran);
  EXPECT_FALSE(ran) << run.output;
}
