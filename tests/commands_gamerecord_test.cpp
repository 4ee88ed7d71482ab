// Position and game-record commands: "reset", "history", "savegame", "tags", "pgn", "read",
// "reada", "load", "mn", "flip" and "flop".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "engine_run.h"

namespace {

constexpr const char* kAfterRuyLopez =
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq";

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// A fresh game record in a temporary directory (whose name holds a blank), and the tag settings put
// back after each test.
class GameRecordTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    char pattern[] = "/tmp/malvox-record-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(mkdir((dir + "/sub dir").c_str(), 0700), 0);
    game_path = dir + "/game.001";
    game_file = fopen(game_path.c_str(), "wb+");
    ASSERT_NE(game_file, nullptr);
    saved_moves_per_control = moves_per_control;
    saved_secondary_moves = secondary_moves;
    moves_per_control = 60;
    secondary_moves = 30;
    snprintf(saved_white, sizeof(saved_white), "%s", white_player);
    snprintf(saved_black, sizeof(saved_black), "%s", black_player);
    snprintf(saved_result, sizeof(saved_result), "%s", game_result);
    snprintf(game_result, sizeof(game_result), "*");  // a game read by another test may have set it
  }
  void TearDown() override {
    moves_per_control = saved_moves_per_control;
    secondary_moves = saved_secondary_moves;
    snprintf(white_player, sizeof(white_player), "%s", saved_white);
    snprintf(black_player, sizeof(black_player), "%s", saved_black);
    snprintf(game_result, sizeof(game_result), "%s", saved_result);
    for (char* tag : {pgn_event, pgn_site, pgn_round}) snprintf(tag, 32, "?");
    pgn_white_elo[0] = pgn_black_elo[0] = 0;
    initial_fen[0] = 0;
    initial_move_number = 1;
    CommandTest::TearDown();
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }

  // Plays the moves as the game turn does: each into its slot, then on the board.
  void Play(std::initializer_list<const char*> moves) {
    for (const char* san : moves) {
      MoveWord move = ParseSanMove(block, san, 0, wtm, 1, 0);
      ASSERT_NE(move, 0u) << san;
      WriteGameSlot(2 * move_number - 1 - wtm, FormatSanMove(block, move, 0, wtm));
      ApplyGameMove(block, move, wtm);
      wtm = !wtm;
      if (wtm) move_number++;
    }
  }

  std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Starts the next game on an empty record.
  void NewRecord() {
    fclose(game_file);
    game_file = fopen(game_path.c_str(), "wb+");
    initial_fen[0] = 0;
    initial_move_number = 1;
    SetStartPosition(&block->ply_states[0]);
    wtm = 1;
    move_number = 1;
  }

  std::string dir, game_path;
  int saved_moves_per_control = 0, saved_secondary_moves = 0;
  char saved_white[64], saved_black[64], saved_result[32];
};

TEST_F(GameRecordTest, ResetReplaysTheRecordUpToTheMoveAsked) {
  struct Case {
    const char* line;
    int wtm_before;
    const char* fen;
    int move_number;
    int wtm;
    const char* notice;  // the number of moves to the control, or the whole output
  } cases[] = {
      {"reset 2", 0, "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq", 2, 0, "59"},
      {"reset 2", 1, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq", 2, 1, "59"},
      {"res 1", 0, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq", 1, 0, "60"},
      // past the last recorded move: the replay stops there
      {"reset 9", 0, kAfterRuyLopez, 3, 0, "58"},
      // 0 would only set the move number: refused while moves are recorded
      {"reset 0", 0, kAfterRuyLopez, 3, 0,
       "ERROR.  moves up to move 3 are recorded: use \"reset\" to go back.\n"},
  };
  for (const Case& c : cases) {
    NewRecord();
    Play({"e4", "e5", "Nf3", "Nc6", "Bb5"});
    wtm = c.wtm_before;
    ponder_move = 77;
    game_over = 1;
    int result = 0;
    std::string out = RunCaptured(c.line, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(CurrentFen(), c.fen) << c.line;
    EXPECT_EQ(move_number, c.move_number) << c.line;
    EXPECT_EQ(wtm, c.wtm) << c.line;
    EXPECT_EQ(ponder_move, 0u);
    EXPECT_EQ(game_over, 0);
    std::string notice = c.notice[0] != 'E'
                             ? std::string("NOTICE: ") + c.notice + " moves to next time control\n"
                             : c.notice;
    EXPECT_EQ(out, notice) << c.line;
  }
  EXPECT_EQ(RunCaptured("reset"), "usage:  reset <movenumber>\n");
}

TEST_F(GameRecordTest, ResetStopsAtAnIllegalRecordedMove) {
  Play({"e4", "e5"});
  WriteGameSlot(2, "Ke3");
  WriteGameSlot(3, "Nc6");
  move_number = 3;
  wtm = 1;
  std::string out = RunCaptured("reset 3");
  EXPECT_NE(out.find("ERROR!  move Ke3 is illegal\n"), std::string::npos) << out;
  // The replay that fails puts back the position and counters it started from.
  EXPECT_EQ(CurrentFen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq");
  EXPECT_EQ(move_number, 3);
  EXPECT_EQ(wtm, 1);
  // Without a record file there is nothing to replay: the game stands.
  fclose(game_file);
  game_file = nullptr;
  EXPECT_NE(RunCaptured("undo").find("ERROR.  no game record file: the game cannot be replayed.\n"),
            std::string::npos);
  EXPECT_EQ(CurrentFen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq");
  EXPECT_EQ(move_number, 3);
  EXPECT_EQ(wtm, 1);
}

TEST_F(GameRecordTest, ResetOfAGameSetUpWithBlackInCheckKeepsTheSetUp) {
  RunCaptured("setboard 4k3/8/8/8/8/8/4R3/4K3 b");
  Play({"Kf7", "Ra2", "Kg6"});  // White to move at move 3
  RunCaptured("reset 2");
  EXPECT_STREQ(initial_fen, "4k3/8/8/8/8/8/4R3/4K3 b ");
  EXPECT_EQ(CurrentFen(), "8/5k2/8/8/8/8/4R3/4K3 w ");
  EXPECT_EQ(move_number, 2);
  EXPECT_EQ(wtm, 1);
}

TEST_F(GameRecordTest, ResetCountsMovesToTheNextControlWhateverTheControls) {
  struct Case {
    int per_control, secondary, expected;
  } cases[] = {{40, 20, 16}, {30, 30, 16}, {60, 30, 16}, {40, 0, 36}, {0, 0, 1}, {0, -5, 1}};
  // 88 knight moves out and back: White to move at move 45.
  for (int i = 0; i < 22; i++) Play({"Nf3", "Nf6", "Ng1", "Ng8"});
  ASSERT_EQ(move_number, 45);
  for (const Case& c : cases) {
    moves_per_control = c.per_control;
    secondary_moves = c.secondary;
    std::string out = RunCaptured("reset 45");
    ASSERT_EQ(move_number, 45) << out;
    EXPECT_EQ(move_number, 45);
    EXPECT_EQ(moves_to_control, c.expected) << c.per_control << "/" << c.secondary;
  }
}

TEST_F(GameRecordTest, HistoryListsThePlayedHalfMoves) {
  EXPECT_EQ(RunCaptured("history"), "    white       black\n");
  Play({"e4", "e5", "Nf3"});
  EXPECT_EQ(RunCaptured("h"),
            "    white       black\n"
            "  1  e4          e5        \n"
            "  2  Nf3         ...\n");
  Play({"Nc6"});
  EXPECT_EQ(RunCaptured("history"),
            "    white       black\n"
            "  1  e4          e5        \n"
            "  2  Nf3         Nc6       \n");
}

TEST_F(GameRecordTest, SavegameWritesTagsMovesAndResultToTheNamedFile) {
  snprintf(pgn_event, sizeof(pgn_event), "Club");
  snprintf(game_result, sizeof(game_result), "1-0");
  Play({"e4", "e5", "Nf3"});
  std::string path = dir + "/sub dir/g.pgn";
  EXPECT_EQ(RunCaptured("savegame " + path), "PGN save complete.\n");
  std::vector<std::string> lines = Lines(Contents(path));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "[Event \"Club\"]");
  EXPECT_EQ(lines[1], "[Site \"?\"]");
  EXPECT_EQ(lines[2].size(), std::string("[Date \"2024.01.31\"]").size()) << lines[2];
  EXPECT_EQ(lines[3], "[Round \"?\"]");
  EXPECT_EQ(lines[4], std::string("[White \"") + white_player + "\"]");
  EXPECT_EQ(lines[5], "[WhiteElo \"\"]");
  EXPECT_EQ(lines[6], std::string("[Black \"") + black_player + "\"]");
  EXPECT_EQ(lines[7], "[BlackElo \"\"]");
  EXPECT_EQ(lines[8], "[Result \"1-0\"]");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10], "1. e4 e5 2. Nf3 1-0");
  // standard output when no name is given; the tags alone with "tags"
  std::string out = RunCaptured("SR");
  EXPECT_NE(out.find("\n\n1. e4 e5 2. Nf3 1-0\nPGN save complete.\n"), std::string::npos) << out;
  EXPECT_EQ(Lines(RunCaptured("tags")).size(), 9u);
  EXPECT_EQ(RunCaptured("savegame " + dir + "/no/such/g.pgn"),
            "unable to open " + dir + "/no/such/g.pgn for write.\n");
}

TEST_F(GameRecordTest, SavegameFenTagIsStandardFen) {
  struct Case {
    const char* setup;
    const char* tag;  // six fields
  } cases[] = {
      {"8/8/8/8/8/8/8/k6K w -", "8/8/8/8/8/8/8/k6K w - - 0 1"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
       "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1"},
      {"8/5k2/8/8/8/8/2K5/8 b - - 12 40", "8/5k2/8/8/8/8/2K5/8 b - - 0 1"},
  };
  const bool have_stockfish = access("/usr/games/stockfish", X_OK) == 0;
  for (const Case& c : cases) {
    NewRecord();
    RunCaptured(std::string("setboard ") + c.setup);
    std::string out = RunCaptured("savegame");
    std::string tag = std::string("[FEN \"") + c.tag + "\"]\n[SetUp \"1\"]\n";
    EXPECT_NE(out.find(tag), std::string::npos) << out;
    if (!have_stockfish) continue;
    // Another program reads the tag back to the same position.
    std::string input = WriteFile("sf.txt", std::string("position fen ") + c.tag + "\nd\nquit\n");
    std::string command = "/usr/games/stockfish < '" + input + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string answer;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) answer += buffer;
    pclose(pipe);
    EXPECT_NE(answer.find(std::string("Fen: ") + c.tag + "\n"), std::string::npos) << answer;
  }
}

TEST_F(GameRecordTest, SavegameOfABlackStartNumbersBlacksFirstMove) {
  RunCaptured("setboard r3k2r/8/8/8/8/8/8/4K2R b Kq");
  Play({"O-O-O", "Rh2"});
  std::string out = RunCaptured("savegame");
  EXPECT_NE(
      out.find(
          "[FEN \"r3k2r/8/8/8/8/8/8/4K2R b Kq - 0 1\"]\n[SetUp \"1\"]\n\n1... O-O-O 2. Rh2 *\n"),
      std::string::npos)
      << out;
  // From the normal start, a White pass stands for the set-up with Black to move.
  NewRecord();
  RecordPass();
  Play({"e5"});
  out = RunCaptured("savegame");
  EXPECT_NE(out.find("[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]\n"
                     "[SetUp \"1\"]\n\n1... e5 *\n"),
            std::string::npos)
      << out;
}

TEST_F(GameRecordTest, SavedGameReadsBackToTheSameGame) {
  for (int i = 0; i < 8; i++) Play({"Nf3", "Nf6", "Ng1", "Ng8"});
  Play({"e4", "d5", "exd5", "Qxd5", "Nc3"});
  const std::string fen = CurrentFen();
  const std::string history = RunCaptured("history");
  std::string path = dir + "/sub dir/long.pgn";
  RunCaptured("savegame " + path);
  std::vector<std::string> lines = Lines(Contents(path));
  ASSERT_GT(lines.size(), 12u);
  // Move lines break once they reach 60 characters; the result closes the last one.
  for (size_t i = 10; i + 1 < lines.size(); i++) {
    EXPECT_GE(lines[i].size(), 60u) << lines[i];
    EXPECT_LT(lines[i].size(), 80u) << lines[i];
  }
  EXPECT_EQ(lines.back().substr(lines.back().size() - 1), "*");
  NewRecord();
  std::string out = RunCaptured("read " + path);
  EXPECT_EQ(CurrentFen(), fen);
  EXPECT_EQ(RunCaptured("history"), history);
  EXPECT_NE(out.find("Qxd5 Nc3 \n"), std::string::npos) << out;
}

TEST_F(GameRecordTest, PgnSetsTagsByExactName) {
  struct Case {
    const char* line;
    const char* setting;
    const char* value;
  } cases[] = {
      {"pgn Event World Open", pgn_event, "World Open "},
      {"pgn Site a", pgn_site, "a "},
      {"pgn White Deep Thought", white_player, "Deep Thought "},
      {"pgn Black X", black_player, "X "},
      {"pgn Round 3 4", pgn_round, "3"},
      {"pgn WhiteElo 2400", pgn_white_elo, "2400"},
      {"pgn BlackElo 2300 x", pgn_black_elo, "2300"},
      // other tags and other cases change nothing
      {"pgn Result 1-0", game_result, game_result},
      {"pgn event x", pgn_event, "World Open "},
      // cut to fit
      {"pgn Site aaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbb", pgn_site,
       "aaaaaaaaaaaaaaaaaaaa bbbbbbbbbb"},
  };
  for (const Case& c : cases) {
    std::string expected = c.value;
    EXPECT_EQ(RunCaptured(c.line), "") << c.line;
    EXPECT_EQ(std::string(c.setting), expected) << c.line;
  }
  EXPECT_EQ(RunCaptured("pgn Event"), "usage:  pgn <tag> <value>\n");
  EXPECT_EQ(std::string(pgn_event), "World Open ");
}

TEST_F(GameRecordTest, ReadPlaysAPgnFileIntoTheRecord) {
  std::string path =
      WriteFile("sub dir/club game.pgn",
                "[Event \"Club Match\"]\n"
                "[WhiteElo \"2100\"]\n"
                "[White \"Alpha\"]\n"
                "[Result \"1-0\"]\r\n"
                "\n"
                "1. e4 {best by test} e5 2. Nf3 (2. f4 exf4) Nc6 3.Bb5 a6 $1 4. Ba4\n"
                "Nf6 5. O-O Be7 1-0\n");
  ponder_move = 5;
  std::string out = RunCaptured("read " + path);
  EXPECT_EQ(out, "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 \n");
  EXPECT_EQ(CurrentFen(), "r1bqk2r/1pppbppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 w kq");
  EXPECT_EQ(move_number, 6);
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(ponder_move, 0u);
  EXPECT_STREQ(pgn_event, "Club Match");
  EXPECT_STREQ(pgn_white_elo, "2100");
  EXPECT_STREQ(white_player, "Alpha");
  EXPECT_STREQ(game_result, "1-0");
  char slot[16];
  ASSERT_TRUE(ReadGameSlot(8, slot, sizeof(slot)));
  EXPECT_STREQ(slot, "O-O");
  // Each slot is on disk at once: another reader of the file sees it.
  std::string record = Contents(game_path);
  ASSERT_EQ(record.size(), 100u);
  EXPECT_EQ(record.substr(90), "      Be7\n");

  // "reada" goes on from the current position; "read" starts afresh.
  std::string more = WriteFile("more.pgn", "6. Re1 b5 *\n");
  RunCaptured("reada=" + more);
  EXPECT_EQ(move_number, 7);
  ASSERT_TRUE(ReadGameSlot(11, slot, sizeof(slot)));
  EXPECT_STREQ(slot, "b5");
  std::string first = WriteFile("first.pgn", "1. d4 d5\n");
  RunCaptured("read " + first);
  EXPECT_EQ(CurrentFen(), "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq");
  EXPECT_EQ(move_number, 2);

  EXPECT_EQ(RunCaptured("read " + dir + "/none.pgn"),
            "file " + dir + "/none.pgn does not exist.\n");
  EXPECT_EQ(move_number, 2);
}

TEST_F(GameRecordTest, ReadSetsUpTheFenTagPosition) {
  std::string path = WriteFile("fen.pgn",
                               "[FEN \"4k3/8/8/8/8/8/8/K6R b - - 0 1\"]\n"
                               "[SetUp \"1\"]\n\n1... Kd7 2. Rh7+ Kd6 *\n");
  RunCaptured("read " + path);
  EXPECT_STREQ(initial_fen, "4k3/8/8/8/8/8/8/K6R b ");
  EXPECT_EQ(CurrentFen(), "8/7R/3k4/8/8/8/8/K7 w ");
  EXPECT_EQ(move_number, 3);
  std::string out = RunCaptured("savegame");
  EXPECT_NE(out.find("\n\n1... Kd7 2. Rh7+ Kd6 *\n"), std::string::npos) << out;
}

TEST_F(GameRecordTest, LoadSetsUpTheProblemWithTheTitle) {
  std::string path = WriteFile("problems.txt",
                               "title first problem\n"
                               "setboard 8/8/8/8/8/8/8/k6K w\n"
                               "solution Kg2\n"
                               "title wac 002\r\n"
                               "solution O-O\n"
                               "setboard 4k3/8/8/8/8/8/8/4K2R w K\n");
  RunCaptured("load " + path + " 002");
  EXPECT_EQ(CurrentFen(), "4k3/8/8/8/8/8/8/4K2R w K");
  RunCaptured("load=" + path + " first");
  EXPECT_EQ(CurrentFen(), "8/8/8/8/8/8/8/k6K w ");
  // a title that is not there, a missing file and missing words change nothing
  EXPECT_EQ(RunCaptured("load " + path + " 003"), "");
  EXPECT_EQ(RunCaptured("load " + dir + "/none.txt 002"), "file does not exist.\n");
  EXPECT_EQ(RunCaptured("load " + path), "usage:  input <filename> title\n");
  EXPECT_EQ(CurrentFen(), "8/8/8/8/8/8/8/k6K w ");
}

TEST_F(GameRecordTest, MoveNumberOutsideTheRecordIsRefused) {
  struct Case {
    const char* line;
    int move_number;  // afterwards; the setting before is 7
    const char* out;
  } cases[] = {
      {"mn 12", 12, "move number set to 12\n"},
      {"mn 9999", 9999, "move number set to 9999\n"},
      {"mn 1", 1, "move number set to 1\n"},
      {"mn 0", 7, "ERROR.  move number must be 1 to 9999.\n"},
      {"mn -4", 7, "ERROR.  move number must be 1 to 9999.\n"},
      {"mn 10000", 7, "ERROR.  move number must be 1 to 9999.\n"},
      {"mn 99999999999", 7, "ERROR.  move number must be 1 to 9999.\n"},
      {"mn", 7, "usage:  mn <move_number>\n"},
  };
  for (const Case& c : cases) {
    RunCaptured("mn 7");
    ASSERT_EQ(move_number, 7);
    EXPECT_EQ(RunCaptured(c.line), c.out) << c.line;
    EXPECT_EQ(move_number, c.move_number) << c.line;
  }
  EXPECT_EQ(RunCaptured("reset 10000"), "ERROR.  move number must be 0 to 9999.\n");
  EXPECT_EQ(move_number, 7);
}

TEST_F(GameRecordTest, FlipAndFlopMirrorTheBoard) {
  struct Case {
    const char* command;
    const char* before;
    const char* after;
  } cases[] = {
      // top to bottom with the colours exchanged; the side to move stays
      {"flip", "4k3/8/8/8/8/8/4P3/4K3 w", "4k3/4p3/8/8/8/8/8/4K3 w "},
      {"flip", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq",
       "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR b KQkq"},
      // left to right: the kings leave their castling squares, an en-passant file is mirrored
      {"flop", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
       "rnbkqbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKQBNR w "},
      {"flop", "4k3/8/8/3pP3/8/8/8/4K3 w - d6", "3k4/8/8/3Pp3/8/8/8/3K4 w - e6"},
      // the side to move could take the king: refused
      {"flip", "4k3/8/8/8/8/8/4r3/4K3 w", "4k3/8/8/8/8/8/4r3/4K3 w "},
  };
  for (const Case& c : cases) {
    RunCaptured(std::string("setboard ") + c.before);
    ponder_move = 9;
    RunCaptured(c.command);
    EXPECT_EQ(CurrentFen(), c.after) << c.command << " " << c.before;
    // the derived bitboards follow the board
    testing::internal::CaptureStdout();
    VerifyPosition(block, 0, 0, "test");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.before;
  }
}

// A game set up with Black to move starts with White's pass: taking moves back never reaches past
// it, and the side to move is the one the replayed position has.
TEST_F(GameRecordTest, TakingMovesBackStopsAtTheSetUpWithItsSideAndEnPassantSquare) {
  const char* kSetUp = "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3";
  struct Case {
    std::vector<const char*> moves;
    const char* command;
    int move_number;  // afterwards; the set-up position with Black to move in every case
  } cases[] = {
      {{}, "undo", 1},         // nothing to take back
      {{}, "remove", 1},       // nothing to take back
      {{"Nf6"}, "undo", 1},    // White to move at move 2
      {{"Nf6"}, "remove", 1},  // only one half-move there to take back
      {{"Nf6", "Nc3"}, "remove", 1},
      {{"Nf6", "Nc3"}, "reset 1", 1},
      {{"dxe3"}, "undo", 1},  // the en-passant capture is taken back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    NewRecord();
    RunCaptured(std::string("setboard ") + kSetUp);
    for (const char* san : c.moves) Play({san});
    RunCaptured(c.command);
    EXPECT_EQ(CurrentFen(), kSetUp);
    EXPECT_EQ(wtm, 0);
    EXPECT_EQ(move_number, c.move_number);
  }
  // Undo walks back one half-move at a time down to the set-up and then does nothing.
  NewRecord();
  RunCaptured("setboard 4k3/8/8/8/8/8/8/4R1K1 b - -");
  Play({"Kd7", "Re2", "Kd6"});
  for (const char* fen : {"8/3k4/8/8/8/8/4R3/6K1 b ", "8/3k4/8/8/8/8/8/4R1K1 w ",
                          "4k3/8/8/8/8/8/8/4R1K1 b ", "4k3/8/8/8/8/8/8/4R1K1 b "}) {
    RunCaptured("undo");
    EXPECT_EQ(CurrentFen(), fen);
  }
}

// Commands that set a position make it the start of the record, so that taking moves back replays
// the game that is on the board.
TEST_F(GameRecordTest, EveryPositionCommandStartsTheRecordAfresh) {
  // A mirrored board: its moves are taken back to it, not to the position before the mirror.
  RunCaptured("setboard 8/8/8/8/2n5/6k1/8/7K w - -");
  RunCaptured("flip");
  const std::string flipped = CurrentFen();
  EXPECT_EQ(std::string(initial_fen), flipped);
  Play({"Nd7", "Kg8"});
  EXPECT_NE(RunCaptured("undo").find("NOTICE: 60 moves to next time control\n"), std::string::npos);
  EXPECT_EQ(CurrentFen(), "7k/3N4/6K1/8/8/8/8/8 b ");
  RunCaptured("undo");
  EXPECT_EQ(CurrentFen(), flipped);
  RunCaptured("flop");
  Play({"Nd6"});
  RunCaptured("undo");
  EXPECT_EQ(CurrentFen(), "k7/8/1K6/5N2/8/8/8/8 w ");

  // A set-up after a game leaves none of the earlier game's moves to replay.
  NewRecord();
  Play({"a4", "a5", "b4"});
  RunCaptured("setboard 4k3/8/8/8/8/8/8/4K2R w K -");
  RunCaptured("reset 3");
  EXPECT_EQ(CurrentFen(), "4k3/8/8/8/8/8/8/4K2R w K");
  EXPECT_EQ(move_number, 1);
  EXPECT_EQ(Contents(game_path), "");

  // The open game record (and log) are never overwritten by "savepos" or "savegame".
  NewRecord();
  Play({"e4"});
  for (const char* command : {"savepos ", "savegame "}) {
    EXPECT_EQ(RunCaptured(command + game_path),
              "ERROR.  " + game_path + " is the game record or log in use: not overwritten.\n");
  }
  EXPECT_EQ(Contents(game_path), "       e4\n");
  RunCaptured("undo");
  EXPECT_EQ(CurrentFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");
}

// "mn" renumbers the game in a way the record can replay: at the start the game starts at that
// number; later the numbers skipped are recorded as pairs of passes; going below recorded moves
// is refused.
TEST_F(GameRecordTest, MoveNumberKeepsTheRecordReplayable) {
  RunCaptured("mn 5");
  Play({"e4", "e5"});
  RunCaptured("undo");
  EXPECT_EQ(CurrentFen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq");
  EXPECT_EQ(move_number, 5);
  RunCaptured("remove");  // nothing before move 5
  RunCaptured("undo");
  RunCaptured("undo");
  EXPECT_EQ(CurrentFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");
  EXPECT_EQ(move_number, 5);
  Play({"d4", "d5"});
  std::string out = RunCaptured("savegame");
  EXPECT_NE(out.find("[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 5\"]\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n\n5. d4 d5 *\n"), std::string::npos) << out;

  // Moves are recorded: a higher number leaves a gap the replay steps over.
  NewRecord();
  RunCaptured("setboard rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3");
  RunCaptured("mn 3");
  Play({"Nf6"});
  RunCaptured("mn 9");
  EXPECT_EQ(move_number, 9);
  Play({"Nc3"});
  RunCaptured("undo");
  EXPECT_EQ(CurrentFen(), "rnbqkb1r/pppp1ppp/5n2/8/3pP3/8/PPP2PPP/RNBQKBNR w KQkq");
  EXPECT_EQ(move_number, 9);
  RunCaptured("undo");
  EXPECT_EQ(CurrentFen(), "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3");
  EXPECT_EQ(move_number, 3);
  Play({"Nf6", "Nc3"});
  EXPECT_EQ(RunCaptured("mn 2"),
            "ERROR.  moves up to move 4 are recorded: use \"reset\" to go back.\n");
  EXPECT_EQ(move_number, 4);
}

TEST(GameRecordOnAPipe, ReadFromTheConsoleTakesTheFollowingLines) {
  EngineRun run = RunEngine("", "read\ne4 e5\n2. Nf3 {a comment}\nexit\nhistory\nquit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("type \"exit\" to terminate.\nread.White(1): read.Black(1): "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("  1  e4          e5        \n  2  Nf3         ...\n"),
            std::string::npos)
      << run.output;
}
