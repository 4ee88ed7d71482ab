// The rules of the game turn (draws by rule and by material, clock charging), the resign and
// draw decisions, the game-flow commands, and a ponder hit after a finished ponder search.
#include <climits>
#include <string>

#include "file_text.h"
#include "command_fixture.h"

namespace {

// Fixture that gives each test the same global game state: both clocks at 18000, no increment,
// counters at zero, and the engine on White's side. The tests change these globals directly, then
// call one command or decision function and compare its text, its return value and the globals it
// leaves behind.
class GameTurnTest : public CommandTest {
 protected:
  // The base set-up runs first, so the values assigned after it are the ones a test sees. The
  // limits chosen here (9 pawns, 5 losing searches, 10 drawish searches, a draw score of 0) are
  // the basis of the numbers in the resign and draw tests; changing one shifts their expected
  // counts.
  void SetUp() override {
    CommandTest::SetUp();
    saved_display = display_options;
    display_options = 0xcff;
    draw_score[0] = draw_score[1] = 0;
    increment = 0;
    opponent_time_left = engine_time_left = 18000;
    moves_out_of_book = 0;
    losing_score_count = drawish_score_count = 0;
    resign_pawns = 9;
    resign_count = 5;
    draw_count = 10;
    offer_draws = accept_draws = 1;
    draw_score_setting = 0;
    engine_side = 1;
    force_mode = 0;
    new_game_pending = 0;
    snprintf(game_result, sizeof(game_result), "*");
  }
  void TearDown() override {
    display_options = saved_display;
    force_mode = 0;
    CommandTest::TearDown();
  }
  // Loads a position through the setboard command and compares only the piece placement, the text
  // before the first space, so a FEN may leave out the later fields. A failed ASSERT returns from
  // this helper only; the calling test goes on with whatever position is then on the board.
  void SetFen(const std::string& fen) {
    ASSERT_EQ(Run("setboard " + fen), 1);
    ASSERT_EQ(CurrentFen().substr(0, fen.find(' ')), fen.substr(0, fen.find(' '))) << fen;
  }
  // Makes one resign or draw decision for the given search value and returns what it printed. The
  // counters and game_result keep their changes between calls, so a run of calls acts like a run
  // of searches.
  std::string Decide(int value) {
    testing::internal::CaptureStdout();
    ConsiderResignAndDrawOffer(block, value);
    return testing::internal::GetCapturedStdout();
  }
  // Value of display_options before the test, put back in TearDown because the option is a global
  // that outlives the fixture.
  int saved_display = 0;
};

// Checks two functions on the same positions. MaterialDraw gives 2 for a draw by material, 1 for
// equal piece material and 0 otherwise, and it depends on the value passed: bare kings give 2 with
// value 0 but 0 with value 5. NoMatePossible looks at the board alone and still gives 1 in that
// last row.
TEST_F(GameTurnTest, MaterialDrawAndWhetherMateIsPossible) {
  struct Case {
    const char* fen;
    int value;
    int material_draw;
    int no_mate;
  } cases[] = {
      {"8/8/8/4k3/8/8/8/4K3 w", 0, 2, 1},        // bare kings
      {"8/8/8/4k3/8/8/8/2B1K3 w", 0, 2, 1},      // one bishop
      {"8/8/8/2n1k3/8/8/8/2B1K3 w", 0, 2, 0},    // a minor piece each: mate can still happen
      {"8/8/8/2b1k3/8/8/8/2B1K3 w", 0, 2, 1},    // bishops on squares of one colour
      {"8/8/8/4k3/8/8/8/1NN1K3 w", 0, 2, 0},     // two knights against a bare king
      {"8/8/8/2n1k3/8/8/8/1NN1K3 w", 0, 2, 0},   // two knights against a knight, ahead
      {"8/8/8/1nn1k3/8/8/8/3NK3 w", 0, 2, 0},    // the same for Black
      {"8/8/8/2b1k3/8/8/8/1BN1K3 w", 0, 0, 0},   // bishop and knight against a bishop
      {"8/8/8/1bn1k3/8/8/8/1BN1K3 w", 0, 1, 0},  // equal piece material
      {"8/8/8/4k3/8/8/8/3RK3 w", 0, 0, 0},       // a rook
      {"8/8/8/4k3/8/8/4P3/4K3 w", 0, 0, 0},      // a pawn
      {"8/8/8/4k3/8/8/8/4K3 w", 5, 0, 1},        // the value is no draw score
  };
  for (const Case& c : cases) {
    SetFen(c.fen);
    EXPECT_EQ(MaterialDraw(block, c.value), c.material_draw) << c.fen;
    EXPECT_EQ(NoMatePossible(block), c.no_mate) << c.fen;
  }
}

// Moves both knights out and back, so the same four positions return every four half-moves. The
// start position stands at half-moves 0, 4, 8 and 12: the third time is after half-move 8, index
// 7, where the 1s begin. After half-move 12 it stands for the fourth time, so the last entry is 0
// again.
TEST_F(GameTurnTest, RepetitionCountsExactlyThreeAndFiftyMovesWin) {
  const MoveWord cycle[4] = {MakeMove(G1, F3, kKnight), MakeMove(G8, F6, kKnight),
                             MakeMove(F3, G1, kKnight), MakeMove(F6, G8, kKnight)};
  // Each of the four positions stands for the third time four half-moves after its second; the
  // start position counts, whether it was set up from FEN text or is the normal start.
  int expected[12] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0};
  // The first pass sets the start from FEN text; the second empties initial_fen and sets up the
  // normal start. Both must give the same twelve results.
  for (int normal_start = 0; normal_start < 2; normal_start++) {
    if (normal_start) {
      initial_fen[0] = 0;
      SetStartPosition(&block->ply_states[0]);
    } else {
      SetFen("4k1n1/8/8/8/8/8/8/4K1N1 w");
    }
    for (int i = 0; i < 12; i++) {
      ApplyGameMove(block, cycle[i % 4], i % 2 == 0);
      EXPECT_EQ(GameDrawByRule(block), expected[i])
          << "after half-move " << i + 1 << (normal_start ? " from the normal start" : "");
    }
  }
  // The position left by the loop gives 0 for repetition, so a change in the result here comes
  // from fifty_count alone: 99 half-moves are not yet a draw, 100 return 2.
  block->ply_states[0].fifty_count = 99;
  EXPECT_EQ(GameDrawByRule(block), 0);
  block->ply_states[0].fifty_count = 100;
  EXPECT_EQ(GameDrawByRule(block), 2);
}

// With the opponent flag at 1, only the opponent's clock changes and moves_to_control stays as it
// is; with 0 the engine is charged and one move is counted off. The clock is cut off at zero
// before the increment is added: 18000 - 20000 gives 0, then + 300 gives 300, not -1700.
TEST_F(GameTurnTest, ClocksAreChargedNeverBelowZeroAndControlsAreReached) {
  struct Case {
    int opponent;  // flag
    int used, increment, to_control, sudden;
    int engine_after, opponent_after, to_control_after, sudden_after;
    const char* printed;
  } cases[] = {
      {1, 500, 0, 10, 0, 18000, 17500, 10, 0, ""},
      {1, 20000, 0, 10, 0, 18000, 0, 10, 0, ""},
      {1, 20000, 300, 10, 0, 18000, 300, 10, 0, ""},
      {0, 500, 0, 10, 0, 17500, 18000, 9, 0, ""},
      {0, 500, 200, 10, 0, 17700, 18000, 9, 0, ""},
      {0, 500, 0, 1, 2, 17500 + 9000, 18000 + 9000, 30, 1, "time control reached\n"},
      {0, 500, 0, 1, 0, 17500 + 9000, 18000 + 9000, 30, 0, "time control reached\n"},
  };
  // When the count falls from 1 to 0, both clocks gain secondary_time, whoever moved: 18000 - 500
  // + 9000 = 26500 for the engine and 18000 + 9000 = 27000 for the opponent. The count reloads to
  // 30, and a sudden_death of 2 drops to 1 while 0 stays 0.
  for (const Case& c : cases) {
    engine_time_left = opponent_time_left = 18000;
    increment = c.increment;
    moves_to_control = c.to_control;
    sudden_death = c.sudden;
    secondary_moves = 30;
    secondary_time = 9000;
    testing::internal::CaptureStdout();
    UpdateClocksAfterMove(c.used, c.opponent);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(engine_time_left, c.engine_after) << c.used;
    EXPECT_EQ(opponent_time_left, c.opponent_after) << c.used;
    EXPECT_EQ(moves_to_control, c.to_control_after);
    EXPECT_EQ(sudden_death, c.sudden_after);
  }
  // A secondary control of no moves ("0 5" on the command line) still leaves a control ahead.
  for (int to_control : {1, 0}) {
    // Starting from 1 or already from 0, the engine's move reaches the control, and the reload
    // from a secondary_moves of 0 must end at 1.
    moves_to_control = to_control;
    secondary_moves = 0;
    testing::internal::CaptureStdout();
    UpdateClocksAfterMove(100, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "time control reached\n");
    EXPECT_EQ(moves_to_control, 1);
  }
  // Clocks set near the largest int ("time", "otim" take any number) saturate instead of wrapping.
  engine_time_left = opponent_time_left = INT_MAX - 50;
  increment = 100;
  secondary_time = 1800012000;
  moves_to_control = 1;
  secondary_moves = 30;
  testing::internal::CaptureStdout();
  UpdateClocksAfterMove(0, 1);
  UpdateClocksAfterMove(0, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(engine_time_left, INT_MAX);
  EXPECT_EQ(opponent_time_left, INT_MAX);
  // The fixture's own SetUp assigns neither secondary_time nor sudden_death, so ordinary values
  // are put back here for the tests that follow.
  secondary_time = 9000;
  sudden_death = 0;
  increment = 0;
}

// The limit of 9 pawns lies between the values used: -950 counts as lost, -850 does not and clears
// the count. Only the fifth counted search in a row resigns, which is why each run of four must
// print nothing.
TEST_F(GameTurnTest, FiveLosingSearchesInARowResign) {
  SetFen("4k3/pppp4/8/8/8/8/8/4K3 w");
  EXPECT_EQ(Decide(-950), "");
  EXPECT_EQ(Decide(-950), "");
  EXPECT_EQ(Decide(-850), "");  // not lost enough: the count starts again
  EXPECT_EQ(losing_score_count, 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Decide(-950), "") << i;
  // This is -32600. It is far below the resign limit, yet it clears the count, while the nearer
  // mate score -32760 is counted like any other lost value.
  EXPECT_EQ(Decide(-(32768 - 168)), "");  // a distant mate is no reason to resign yet
  EXPECT_EQ(losing_score_count, 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Decide(-32760), "") << i;
  EXPECT_EQ(Decide(-32760), "0-1 {White resigns}\n");
  EXPECT_STREQ(game_result, "0-1");

  // The count is set to 4 so that a single call reaches 5. The same -950 that made White resign
  // now makes Black resign, so the value is read from the engine's point of view whatever its
  // colour. In xboard mode the tellics line comes before the result line.
  losing_score_count = 4;
  engine_side = 0;
  xboard_mode = 1;
  EXPECT_EQ(Decide(-950), "tellics resign\n1-0 {Black resigns}\n");
  EXPECT_STREQ(game_result, "1-0");
}

// Both counters stand one short of their limits and moves_out_of_book is high enough, so only the
// opponent's clock of 2000 can hold the decisions back. The counters must neither advance nor be
// cleared meanwhile; once an increment is set, the very next losing value completes the five.
TEST_F(GameTurnTest, AShortOpponentClockFreezesTheCounters) {
  SetFen("4k3/pppp4/8/8/8/8/8/4K3 w");
  losing_score_count = 4;
  drawish_score_count = 9;
  moves_out_of_book = 10;
  opponent_time_left = 2000;
  EXPECT_EQ(Decide(-950), "");
  EXPECT_EQ(Decide(0), "");
  EXPECT_EQ(losing_score_count, 4);
  EXPECT_EQ(drawish_score_count, 9);
  increment = 300;  // with an increment the clock no longer matters
  EXPECT_EQ(Decide(-950), "0-1 {White resigns}\n");
}

// The pawns keep this position out of the equal-pieces case that offers a draw at once, so the
// count of ten is what decides. Values 0 and 1 both count as drawish, and the tenth search makes
// the offer and clears the counter.
TEST_F(GameTurnTest, TenDrawishSearchesOutOfBookOfferADraw) {
  SetFen("4k3/pppp4/8/8/8/8/PPPP4/4K3 w");
  moves_out_of_book = 4;
  for (int i = 0; i < 9; i++) EXPECT_EQ(Decide(i % 2), "") << i;
  EXPECT_EQ(Decide(0), "\nI offer a draw.\n\n");
  EXPECT_EQ(drawish_score_count, 0);
  EXPECT_EQ(Decide(2), "");  // two centipawns off: not drawish
  EXPECT_EQ(drawish_score_count, 0);
  // Twelve calls are more than the limit of ten, so silence here shows that three moves out of
  // book are too few, whereas four were enough above.
  moves_out_of_book = 3;  // still near the book: never counted
  for (int i = 0; i < 12; i++) EXPECT_EQ(Decide(0), "") << i;

  // An offer clears the counter, so it is set to 9 again before each variant. The wording follows
  // the interface mode, and with offer_draws at 0 the tenth drawish search prints nothing.
  xboard_mode = 1;
  drawish_score_count = 9;
  moves_out_of_book = 4;
  EXPECT_EQ(Decide(0), "offer draw\n");
  xboard_mode = 0;
  ics_mode = 1;
  drawish_score_count = 9;
  EXPECT_EQ(Decide(0), "\n*draw\n");
  ics_mode = 0;
  offer_draws = 0;
  drawish_score_count = 9;
  EXPECT_EQ(Decide(0), "");
}

// This is the position for which MaterialDraw returns 1. The counter and moves_out_of_book are
// both still 0, so the offer depends on neither, but the value must be the draw score: 30 gives no
// offer.
TEST_F(GameTurnTest, EqualPiecesWithoutPawnsOfferADrawAtOnce) {
  SetFen("8/8/8/1bn1k3/8/8/8/1BN1K3 w");
  EXPECT_EQ(Decide(0), "\nI offer a draw.\n\n");
  EXPECT_EQ(Decide(30), "");
}

// The value needed depends on the move number: -100 is declined at move 30 but accepted at move
// 45, while -300 is enough at move 30 already. A draw_score_setting of 60 makes even +50
// acceptable. An opponent clock of 900 blocks acceptance only while there is no increment.
TEST_F(GameTurnTest, DrawOffersAreAcceptedOnlyWhenTheValueAndClockAllow) {
  struct Case {
    int move, value, accept, setting, increment, opponent, xboard;
    const char* printed;
  } cases[] = {
      {30, -100, 1, 0, 0, 18000, 0, "Draw declined.\n"},
      {30, -300, 1, 0, 0, 18000, 0, "Draw accepted.\n1/2-1/2 {Draw agreed}\n"},
      {45, -100, 1, 0, 0, 18000, 0, "Draw accepted.\n1/2-1/2 {Draw agreed}\n"},
      {45, -100, 0, 0, 0, 18000, 0, "Draw declined.\n"},
      {45, -100, 1, 0, 0, 900, 0, "Draw declined.\n"},
      {45, -100, 1, 0, 100, 900, 0, "Draw accepted.\n1/2-1/2 {Draw agreed}\n"},
      {45, 50, 1, 60, 0, 18000, 0, "Draw accepted.\n1/2-1/2 {Draw agreed}\n"},
      {45, -100, 1, 0, 0, 18000, 1, "tellics draw\n1/2-1/2 {Draw agreed}\n"},
      {30, -100, 1, 0, 0, 18000, 1, "tellics decline\n"},
  };
  for (const Case& c : cases) {
    move_number = c.move;
    accept_draws = c.accept;
    draw_score_setting = c.setting;
    increment = c.increment;
    opponent_time_left = c.opponent;
    xboard_mode = c.xboard;
    display_options = c.xboard ? 0xf40 : 0xcff;
    snprintf(game_result, sizeof(game_result), "*");
    // Set before each row so that the check for 0 shows that the offer is cleared by a refusal as
    // well as by an acceptance.
    draw_offer_pending = 1;
    testing::internal::CaptureStdout();
    AnswerDrawOffer(c.value);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.move << " " << c.value;
    EXPECT_EQ(draw_offer_pending, 0);
    // The expected result follows from the printed text: only a line with "agreed" may set a draw,
    // and after a refusal the game stays open at "*".
    EXPECT_STREQ(game_result, strstr(c.printed, "agreed") ? "1/2-1/2" : "*");
  }
}

// The score must be read up to the following space, as "1/2-1/2" and "1-0" both begin with 1. The
// comment in braces is optional, and a bare "result" leaves "*".
TEST_F(GameTurnTest, ResultLinesAreReadWholeDrawsIncluded) {
  struct Case {
    const char* line;
    const char* result;
  } cases[] = {
      {"result 1/2-1/2 {Drawn by repetition}", "1/2-1/2"},
      {"result 1-0 {White mates}", "1-0"},
      {"result 0-1", "0-1"},
      {"result * {unfinished}", "*"},
      {"result", "*"},
  };
  for (const Case& c : cases) {
    // Reset for each row, so a score left by the row before cannot satisfy the check.
    snprintf(game_result, sizeof(game_result), "*");
    EXPECT_EQ(Run(c.line), 1) << c.line;
    EXPECT_STREQ(game_result, c.result) << c.line;
  }
}

TEST_F(GameTurnTest, ProtocolVersionsAndFeatures) {
  struct Case {
    const char* line;
    const char* printed;
  } cases[] = {
      {"protover 2",
       "feature ping=1 setboard=1 san=1 time=1 draw=1\n"
       "feature sigint=0 sigterm=0 reuse=1 analyze=1\n"
       "feature myname=\"Malvox-19.3\" name=1\n"
       "feature playother=1 colors=0\n"
       "feature variants=\"normal,nocastle\"\n"
       "feature done=1\n"},
      {"protover 1", ""},
      {"protover 4", "ERROR, bogus xboard protocol version received.\n"},
      {"protover 0", "ERROR, bogus xboard protocol version received.\n"},
      {"rejected ping", "ERROR.  feature ping rejected by xboard\n"},
      {"accepted ping", ""},
      {"variant nocastle", "command=[variant nocastle]\n"},
      {".", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RunCaptured(c.line), c.printed) << c.line;
  // The printed text does not show how a line was taken, so the return value is checked
  // separately. The same "." returns 0 and prints nothing at the console, but returns 1 with a
  // status line in xboard mode.
  int result = 0;
  RunCaptured("variant nocastle", &result);
  EXPECT_EQ(result, 1) << "variant waits for go or a move";
  RunCaptured(".", &result);
  EXPECT_EQ(result, 0) << ". at the console";
  xboard_mode = 1;
  EXPECT_EQ(RunCaptured(".", &result), "stat01: 0 0 0 0 0\n");
  EXPECT_EQ(result, 1);
}

// While the engine is thinking or pondering, these commands only return 3 and leave force_mode and
// move_number alone. The 7 is there so that an early reset of the game would show.
TEST_F(GameTurnTest, CommandsThatEndASearchReturnThreeAndChangeNothingYet) {
  for (int flag = 0; flag < 2; flag++) {
    for (const char* line : {"new", "AN", "force", "force e4"}) {
      thinking = flag == 0;
      pondering = flag == 1;
      new_game_pending = 0;
      move_number = 7;
      int result = 0;
      EXPECT_EQ(RunCaptured(line, &result), "") << line;
      EXPECT_EQ(result, 3) << line;
      EXPECT_EQ(force_mode, 0) << line;
      EXPECT_EQ(move_number, 7) << line;
      // Only the commands that start a new game leave a request behind in new_game_pending; the
      // two force lines, picked out by their first letter, do not.
      EXPECT_EQ(new_game_pending, line[0] != 'f') << line;
    }
  }
  // With no search running, force returns 3 as well but now takes effect at once, so the return
  // value alone does not tell whether the mode has changed. playother then ends force mode.
  thinking = pondering = 0;
  new_game_pending = 0;
  xboard_mode = 1;
  EXPECT_EQ(Run("force"), 3);
  EXPECT_EQ(force_mode, 1);
  EXPECT_EQ(Run("playother"), 1);
  EXPECT_EQ(force_mode, 0);
}

// The rows run in order and share their settings. An excessive threshold is cut down, 300 becoming
// 44, and each group ends with the row that restores the usual setting, which the checks after the
// loop rely on.
TEST_F(GameTurnTest, SmallSettingsAndReplies) {
  struct Case {
    const char* line;
    const char* printed;
  } cases[] = {
      {"resign 300", "threshold set to 44 pawns.\n"},
      {"resign 0", "disabled resignations.\n"},
      {"resign 9", "threshold set to 9 pawns.\n"},
      {"draw decline", "decline draw offers\n"},
      {"draw accept", "accept draw offers\n"},
      {"draw nooffer", "do not offer draws\n"},
      {"draw offer", "offer draws\n"},
      {"draw sometimes", "usage: draw accept|decline|offer|nooffer\n"},
      {"easy", "pondering disabled.\n"},
      {"hard", "pondering enabled.\n"},
      {"ponder off", "pondering disabled.\n"},
      {"ponder on", "pondering enabled.\n"},
      {"ponder", "usage:  ponder off|on|<move>\n"},
      {"eot", ""},
      {"echo anything", ""},
      {"title x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RunCaptured(c.line), c.printed) << c.line;
  EXPECT_EQ(resign_pawns, 9);
  EXPECT_EQ(accept_draws, 1);
  EXPECT_EQ(offer_draws, 1);
  EXPECT_EQ(ponder_enabled, 1);

  EXPECT_EQ(RunCaptured("resign"), "result 1-0\n");  // the opponent of White resigns
  EXPECT_STREQ(game_result, "1-0");
  // A bare "draw" only records the offer in the flag that AnswerDrawOffer later clears.
  Run("draw");
  EXPECT_EQ(draw_offer_pending, 1);
  draw_offer_pending = 0;

  // Given a move instead of on or off, the command stores that move as the one to ponder.
  EXPECT_EQ(Run("ponder e4"), 1);
  EXPECT_EQ(ponder_move, MakeMove(E2, E4, kPawn));
  ponder_move = 0;

  pondering = 1;
  EXPECT_EQ(RunCaptured("ping 7"), "pong 7\n");  // at once while pondering
  EXPECT_EQ(ping_value, 0);
  pondering = 0;
  EXPECT_EQ(RunCaptured("ping 8"), "");  // after the engine's move otherwise
  EXPECT_EQ(ping_value, 8);
  ping_value = 0;

  snprintf(hint_text, sizeof(hint_text), "Nf3");
  EXPECT_EQ(RunCaptured("hint"), "Hint: Nf3\n");
  snprintf(book_hint_text, sizeof(book_hint_text), "e5");
  int result = 1;
  EXPECT_EQ(RunCaptured("bk", &result), "\te5\n\n");
  EXPECT_EQ(result, 0);  // at the console the line is then read as a move
}

// Starts with the names on the wrong sides, so "go" has to swap them. The second command finds the
// engine's name already on White's side and must not swap it back. The names are global, so the
// last two lines restore the starting arrangement.
TEST_F(GameTurnTest, GoPutsTheEngineNameOnTheSideToMove) {
  snprintf(white_player, sizeof(white_player), "unknown");
  snprintf(black_player, sizeof(black_player), "Malvox 19.3");
  force_mode = 1;
  EXPECT_EQ(Run("go"), -1);
  EXPECT_EQ(force_mode, 0);
  EXPECT_STREQ(white_player, "Malvox 19.3");
  EXPECT_STREQ(black_player, "unknown");
  EXPECT_EQ(Run("move"), -1);  // already on White's side
  EXPECT_STREQ(white_player, "Malvox 19.3");
  snprintf(white_player, sizeof(white_player), "unknown");
  snprintf(black_player, sizeof(black_player), "Malvox 19.3");
}

TEST_F(GameTurnTest, WhiteAndBlackPassForTheSideToMove) {
  // A fresh temporary game file starts without any moves, so a slot can be read only if a command
  // in this test has written it.
  game_file = tmpfile();
  SetFen("4k3/8/8/8/8/8/8/4K3 w");
  char slot[16];
  force_mode = 1;
  ponder_move = MakeMove(E1, E2, kKing);
  EXPECT_EQ(Run("white"), 1);  // White to move already: only force mode ends
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(force_mode, 0);
  EXPECT_EQ(ponder_move, 0u);
  EXPECT_FALSE(ReadGameSlot(0, slot, sizeof(slot)));
  force_mode = 1;
  // White is to move, so asking for Black records a pass as White's half-move in slot 0.
  // move_number stays 1 because Black has yet to move. Repeating the command changes nothing, and
  // slot 1 stays empty.
  EXPECT_EQ(Run("black"), 1);
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(move_number, 1);
  EXPECT_EQ(force_mode, 0);
  EXPECT_TRUE(ReadGameSlot(0, slot, sizeof(slot)));
  EXPECT_STREQ(slot, "pass");
  EXPECT_EQ(Run("black"), 1);
  EXPECT_EQ(wtm, 0);
  EXPECT_FALSE(ReadGameSlot(1, slot, sizeof(slot)));
}

// A side in check cannot pass; a pass takes the en-passant square from the side that passes (the
// other side has none), and taking the pass back gives it back.
TEST_F(GameTurnTest, PassesAreRefusedInCheckAndDropTheEnPassantSquare) {
  game_file = tmpfile();
  SetFen("4k3/8/8/8/8/8/4r3/4K3 w");
  EXPECT_EQ(RunCaptured("black"), "ERROR.  White is in check and cannot pass.\n");
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(CurrentFen(), "4k3/8/8/8/8/8/4r3/4K3 w ");

  SetFen("4k3/8/8/8/2Pp4/8/3P4/4K3 b - c3");
  // Kept to compare twice: the key must differ after the pass, when the c3 square is gone, and be
  // identical again once the pass is taken back.
  const uint64_t key_with_square = block->pos.hash_key;
  RunCaptured("white");
  EXPECT_EQ(CurrentFen(), "4k3/8/8/8/2Pp4/8/3P4/4K3 w ");
  EXPECT_EQ(block->ply_states[0].ep_square, 0);
  EXPECT_NE(block->pos.hash_key, key_with_square);
  // VerifyPosition reports by printing, so empty output means it found no mismatch after the pass.
  testing::internal::CaptureStdout();
  VerifyPosition(block, 0, 0, "test");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // King d1, e2, f1, f2 and the pawn steps c5, d3; no capture on c3 for White.
  EXPECT_NE(RunCaptured("perft 1").find("total moves=6 "), std::string::npos);
  // Asking for Black straight after Black's pass takes that pass back rather than adding one for
  // White; a second pass could not bring back the c3 square.
  RunCaptured("black");
  EXPECT_EQ(CurrentFen(), "4k3/8/8/8/2Pp4/8/3P4/4K3 b - c3");
  EXPECT_EQ(block->pos.hash_key, key_with_square);
}

// "variant nocastle" takes every castling right from the game and from its stored start; a new
// game is normal chess again.
TEST_F(GameTurnTest, NocastleTakesTheCastlingRightsUntilTheNextNewGame) {
  game_file = tmpfile();
  EXPECT_EQ(RunCaptured("variant nocastle"), "command=[variant nocastle]\n");
  EXPECT_EQ(CurrentFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ");
  // These six half-moves clear f1 and g1, so White could castle short in normal chess. A zero from
  // ParseSanMove for O-O is then due to the missing right and not to a blocked path.
  for (const char* san : {"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5"}) {
    const MoveWord move = ParseSanMove(block, san, 0, wtm, 1, 0);
    ASSERT_NE(move, 0u) << san;
    // Slots count half-moves from zero: move 1 gives 2 - 1 - 1 = 0 for White and 2 - 1 - 0 = 1 for
    // Black. The index uses wtm, so the slot must be written before the side changes. Without
    // these entries the later reset would have no moves to replay.
    WriteGameSlot(2 * move_number - 1 - wtm, san);
    ApplyGameMove(block, move, wtm);
    wtm = !wtm;
    if (wtm) move_number++;
  }
  EXPECT_EQ(ParseSanMove(block, "O-O", 0, wtm, 1, 0), 0u);
  RunCaptured("undo");
  // Move 4 with White to play lies six half-moves into the game, so the half-move just undone is
  // replayed from its slot too.
  RunCaptured("reset 4");  // replayed from the stored start: still no right
  EXPECT_EQ(CurrentFen(), "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w ");
  EXPECT_EQ(ParseSanMove(block, "O-O", 0, wtm, 1, 0), 0u);
  ResetForNewGame(0);
  EXPECT_EQ(CurrentFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");
  EXPECT_STREQ(initial_fen, "");
}

// White's moves are sent after a space and Black's after a tab and a space; a promotion adds a
// slash and the piece letter.
TEST_F(GameTurnTest, MovesAreRelayedToTheAuto232DeviceInCoordinates) {
  struct Case {
    MoveWord move;
    int white;
    const char* relayed;
  } cases[] = {
      {MakeMove(E2, E4, kPawn), 1, " e2-e4\n"},
      {MakeMove(A2, A1, kPawn, 0, kQueen), 0, "\t a2-a1/Q\n"},
      {MakeMove(G8, F6, kKnight), 0, "\t g8-f6\n"},
  };
  // The temporary file stands in for the device. All moves go to it before it is read, so the
  // comparison covers their order and any extra output as well. The global stream is cleared
  // before the file is closed, so that it does not keep a closed file.
  FILE* device = tmpfile();
  ASSERT_NE(device, nullptr);
  auto232_stream = device;
  auto232_delay = 0;
  std::string expected;
  for (const Case& c : cases) {
    RelayMoveToAuto232(c.move, c.white);
    expected += c.relayed;
  }
  auto232_stream = nullptr;
  const std::string relayed = StreamText(device);
  fclose(device);
  EXPECT_EQ(relayed, expected);
}

// The predicted move arrives after the ponder search has ended by itself: that search's move is
// played, and the engine is charged only for the moment since the opponent's move.
TEST_F(GameTurnTest, PonderHitAfterAFinishedSearchPlaysAtOnceAndChargesLittle) {
  game_file = tmpfile();
  SetFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq");
  move_number = 1;
  // The same move is passed to PlayGameTurn below, which makes it a ponder hit. The principal
  // variation filled in next plays the part of the finished search; its first move is at index 1.
  ponder_move = MakeMove(E7, E5, kPawn);
  block->pv_stack[0].pathl = 1;
  block->pv_stack[0].pv_depth = 9;
  block->pv_stack[0].pv_moves[1] = MakeMove(G1, F3, kKnight);
  book_move = 0;
  predicted = 0;
  moves_to_control = 40;
  move_start_time = 0;
  // Charging the engine for this span would empty its clock of 18000, so the check for a loss of
  // at most 100 tells the two ways of charging apart.
  move_end_time = 500000;  // a long ponder search
  input_time = ReadTimer(1);
  // The opponent's time runs from turn_start_time to input_time, which is 250 here and leaves
  // 17750.
  turn_start_time = input_time - 250;
  engine_time_left = opponent_time_left = 18000;
  testing::internal::CaptureStdout();
  PlayGameTurn(block, MakeMove(E7, E5, kPawn), 2, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("White(2): Nf3 "), std::string::npos) << out;
  EXPECT_GE(engine_time_left, 18000 - 100);
  EXPECT_EQ(opponent_time_left, 18000 - 250);
  EXPECT_EQ(moves_to_control, 39);
  EXPECT_EQ(predicted, 1);
  EXPECT_EQ(wtm, 0);
  // Black's e5 completes move 1, and White's reply belongs to move 2. The game file therefore
  // holds e5 in slot 1 and Nf3 in slot 2 * 2 - 1 - 1 = 2.
  EXPECT_EQ(move_number, 2);
  char slot[16];
  EXPECT_TRUE(ReadGameSlot(1, slot, sizeof(slot)));
  EXPECT_STREQ(slot, "e5");
  EXPECT_TRUE(ReadGameSlot(2, slot, sizeof(slot)));
  EXPECT_STREQ(slot, "Nf3");
  EXPECT_EQ(CurrentFen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq");
}

}  // namespace
