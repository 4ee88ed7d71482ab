// The engine under the xboard protocol and at the console, driven through pipes: exact feature
// and ping answers, no move from a search that "new" or "force" ended, "variant" waiting for
// "go", mate and stalemate handling, mate announcements and pondering.
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_session.h"

namespace {

// Starts a session under the protocol, past the greeting.
void StartXboard(EngineSession& engine) {
  engine.Send("xboard");
  engine.WaitFor("tellicsnoalias kibitz Hello from Malvox v19.3! \\(1 cpus\\)\n");
}

// Sends a scripted exchange: a line beginning with '=' is the engine's answer to wait for before
// the next line is sent.
void PlayScript(EngineSession& engine, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line[0] == '=')
      engine.WaitFor(line.substr(1));
    else
      engine.Send(line);
  }
}

TEST(GameProtocol, ProtoverTwoSendsTheSixFeaturesAndPingIsAnswered) {
  EngineSession engine;
  StartXboard(engine);
  engine.Send("protover 2");
  engine.Send("ping 7");
  EXPECT_EQ(engine.ReadThrough("pong 7\n"),
            "feature ping=1 setboard=1 san=1 time=1 draw=1\n"
            "feature sigint=0 sigterm=0 reuse=1 analyze=1\n"
            "feature myname=\"Malvox-19.3\" name=1\n"
            "feature playother=1 colors=0\n"
            "feature variants=\"normal,nocastle\"\n"
            "feature done=1\n"
            "pong 7\n");
  // The answer echoes the number as it was sent, beyond int too.
  engine.Send("ping 99999999999");
  engine.Send("ping -4");
  EXPECT_EQ(engine.ReadThrough("pong -4\n"), "pong 99999999999\npong -4\n");
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

// "new" and "force" while the engine thinks end the search, and its move is never sent.
TEST(GameProtocol, NewAndForceDuringTheSearchSendNoMove) {
  for (const char* stop : {"force", "new"}) {
    EngineSession engine;
    StartXboard(engine);
    engine.Send("protover 2");
    engine.Send("new");
    engine.Send("post");
    engine.Send("level 0 10 0");  // ten minutes: the first move would take many seconds
    engine.Send("go");
    engine.WaitFor("\n\t *[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+ ");  // thinking
    engine.Send(stop);
    engine.Send("ping 9");
    engine.WaitFor("pong 9\n");
    std::string text = engine.Output();
    EXPECT_EQ(text.find("\nmove "), std::string::npos) << stop << "\n" << text;
    // Moves are now taken without an answer (force), or answered as the new game's Black (new).
    engine.MarkEnd();
    engine.Send("e4");
    engine.Send("ping 10");
    if (stop[0] == 'f') {
      engine.WaitFor("pong 10\n");
      EXPECT_EQ(engine.Output().find("\nmove "), std::string::npos) << text;
    } else {
      engine.Send("force");
      engine.WaitFor("pong 10\n");
    }
    engine.Send("quit");
    EXPECT_EQ(engine.Finish(), 0);
  }
}

TEST(GameProtocol, VariantWaitsForGoAndTheEngineThenPlays) {
  EngineSession engine;
  StartXboard(engine);
  engine.Send("protover 2");
  engine.Send("new");
  engine.Send("variant nocastle");
  engine.Send("ping 3");
  engine.WaitFor("command=\\[variant nocastle\\]\npong 3\n");
  EXPECT_EQ(engine.Drain(0.5).find("move "), std::string::npos);
  engine.Send("st 1");
  engine.Send("go");
  const std::string move = engine.WaitFor("move [a-hNBRQKO][-a-h1-8xO=NBRQ+#]+\n");
  EXPECT_NE(move, "");
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

// "undo" and "remove" take moves back through the game record, "?" makes the engine move at once.
TEST(GameProtocol, UndoRemoveAndMoveNow) {
  EngineSession engine;
  StartXboard(engine);
  engine.Send("protover 2");
  engine.Send("new");
  engine.Send("post");
  engine.Send("sd 3");
  engine.Send("e4");
  engine.WaitFor("(^|\n)move [^\n]+\n");
  engine.Send("force");
  engine.Send("undo");  // the engine's answer
  engine.Send("savepos");
  engine.Send("ping 1");
  engine.WaitFor("setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq\npong 1\n");
  engine.Send("go");
  engine.WaitFor("(^|\n)move [^\n]+\n");
  engine.Send("force");
  engine.Send("remove");  // both moves
  engine.Send("savepos");
  engine.Send("ping 2");
  engine.WaitFor("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq\npong 2\n");
  engine.Send("sd 60");
  engine.Send("level 0 10 0");
  engine.Send("go");
  engine.WaitFor("\n\t *[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+ ");  // thinking
  engine.Send("?");
  engine.WaitFor("(^|\n)move [^\n]+\n", 3);
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

// With no move the game ends where it stands: the side to move is not changed.
TEST(GameProtocol, MateAndStalemateEndTheGameWithoutPassingTheTurn) {
  struct Case {
    const char* fen;
    const char* result;
  } cases[] = {
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", "1/2-1/2 {stalemate}\n"},
      {"7k/6Q1/6K1/8/8/8/8/8 b - -", "1-0 {White mates}\n"},
      {"8/8/8/8/8/6k1/6q1/6K1 w - -", "0-1 {Black mates}\n"},
  };
  for (const Case& c : cases) {
    EngineSession engine;
    StartXboard(engine);
    engine.Send("protover 2");
    engine.Send("new");
    engine.Send("force");
    engine.Send(std::string("setboard ") + c.fen);
    engine.Send("go");
    engine.Send("ping 4");
    engine.WaitFor("pong 4\n");
    std::string text = engine.Output();
    EXPECT_NE(text.find(c.result), std::string::npos) << c.fen << "\n" << text;
    EXPECT_EQ(text.find("\nmove "), std::string::npos) << text;
    engine.MarkEnd();
    engine.Send("savepos");
    engine.Send("ping 5");  // its answer flushes the position line too
    const std::string fen(c.fen);
    const std::string board_and_side = fen.substr(0, fen.find(' ') + 2);
    EXPECT_NE(engine.WaitFor("setboard " + board_and_side), "") << c.fen;
    engine.Send("quit");
    EXPECT_EQ(engine.Finish(), 0);
  }
}

// Draws by rule are announced after the move that makes them, also in force mode; a result line
// is a claim, so it is sent for material only where no mate is possible.
TEST(GameProtocol, RepetitionAndMaterialDrawsAreAnnounced) {
  EngineSession engine;
  StartXboard(engine);
  engine.Send("protover 2");
  engine.Send("new");
  engine.Send("force");
  engine.Send("ping 9");
  engine.WaitFor("pong 9\n");
  engine.Send("setboard 4k1n1/8/8/8/8/8/8/4K1N1 w - -");
  for (int cycle = 0; cycle < 2; cycle++)
    for (const char* move : {"Nf3", "Nf6", "Ng1", "Ng8"}) engine.Send(move);
  engine.Send("ping 1");
  // Knight against knight can still mate: no claim for material.
  EXPECT_EQ(engine.ReadThrough("pong 1\n"), "1/2-1/2 {Drawn by 3-fold repetition}\npong 1\n");
  engine.Send("setboard 4k3/8/8/8/8/8/8/4K1N1 w - -");
  engine.Send("Nf3");
  engine.Send("ping 2");
  EXPECT_EQ(engine.ReadThrough("pong 2\n"), "1/2-1/2 {Insufficient material}\npong 2\n");
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
  const std::string log = engine.ReadFile("log.001");
  EXPECT_NE(log.find("game is a draw by repetition."), std::string::npos) << log;
  EXPECT_NE(log.find("game is a draw due to insufficient material."), std::string::npos) << log;
}

TEST(GameProtocol, MatingMoveIsFollowedByTheResult) {
  EngineSession engine;
  StartXboard(engine);
  engine.Send("protover 2");
  engine.Send("new");
  engine.Send("force");
  engine.Send("setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -");
  engine.Send("go");
  engine.WaitFor("\nmove Ra8#\n1-0 \\{White mates\\}\n");
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

TEST(GameConsole, MateInTwoIsAnnouncedBeforeTheMove) {
  EngineSession engine;
  engine.Send("k7/8/2K5/8/8/8/8/7R w - -");
  engine.Send("go");
  engine.WaitFor("\nmate in 2 moves.\n\n");
  engine.WaitFor("White\\(1\\): Kb6 \n");
  engine.Send("Kb8");
  engine.WaitFor("Rh8#");
  engine.WaitFor("1-0 \\{White mates\\}\n");
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

// The opponent plays the move the engine pondered on after that search had ended by itself: the
// answer comes at once, and the log shows almost no time charged to the engine.
TEST(GameProtocol, PonderHitAfterTheSearchEndedPlaysAtOnce) {
  EngineSession engine;
  StartXboard(engine);
  engine.Send("protover 2");
  engine.Send("new");
  engine.Send("level 40 2 0");  // a short search finds the move to ponder on
  engine.Send("hard");
  engine.Send("post");
  engine.Send("force");
  engine.Send("setboard 7k/p4Q2/6K1/8/8/8/8/8 b - -");  // Black's pawn moves, then mate
  engine.Send("playother");
  const std::string hint = engine.WaitFor("Hint: a[56]\n");
  ASSERT_NE(hint, "");
  // The ponder search finds the mate and ends (its statistics close it in the log); the opponent
  // takes a second over the move.
  const auto thought = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  ASSERT_TRUE(engine.WaitForFileText("log.001", "[pondering]", "time="));
  engine.Drain(std::chrono::duration<double>(thought - std::chrono::steady_clock::now()).count());
  engine.Send(hint.substr(6, 2));
  engine.WaitFor("\nmove Q[fgh][78]#\n1-0 \\{White mates\\}\n");
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
  // The opponent's time is logged first, then the engine's.
  const std::string log = engine.ReadFile("log.001");
  const size_t first = log.find("time used:");
  ASSERT_NE(first, std::string::npos) << log;
  const size_t second = log.find("time used:", first + 1);
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_GE(atof(log.c_str() + first + 10), 1.0) << "the opponent's time\n" << log;
  EXPECT_LT(atof(log.c_str() + second + 10), 0.5) << "the engine's time\n" << log;
}

// The predicted move arrives and "force" follows while the search goes on as the engine's own: the
// opponent's move stands in the game, and no move of the engine is sent.
TEST(GameProtocol, ForceAfterAPonderHitKeepsTheMoveAndSendsNone) {
  EngineSession engine;
  StartXboard(engine);
  engine.Send("protover 2");
  engine.Send("new");
  engine.Send("hard");
  engine.Send("post");
  engine.Send("st 4");  // the ponder search keeps this limit after the hit
  engine.Send("e4");
  engine.WaitFor("(^|\n)move [^\n]+\n");
  const std::string hint = engine.WaitFor("Hint: [^\n]+\n");
  ASSERT_NE(hint, "");
  engine.Drain(0.3);
  engine.MarkEnd();
  const size_t start = engine.Output().size();
  engine.Send(hint.substr(6, hint.size() - 7));
  engine.Drain(0.3);
  engine.Send("force");
  engine.Send("savepos");
  engine.Send("ping 6");
  const std::string line = engine.WaitFor("setboard [^\n]+\n");
  engine.WaitFor("pong 6\n");
  EXPECT_NE(line.find(" b "), std::string::npos) << line;  // White's predicted move was made
  engine.Drain(0.5);
  EXPECT_EQ(engine.Output().find("move ", start), std::string::npos)
      << engine.Output().substr(start);
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

// A move other than the predicted one stops pondering; the engine then searches and answers it.
TEST(GameProtocol, UnexpectedMoveDuringPonderingIsPlayedAndAnswered) {
  EngineSession engine;
  StartXboard(engine);
  engine.Send("protover 2");
  engine.Send("new");
  engine.Send("hard");
  engine.Send("post");
  engine.Send("st 1");
  engine.Send("e4");
  engine.WaitFor("(^|\n)move [^\n]+\n");
  const std::string hint = engine.WaitFor("Hint: [^\n]+\n");
  ASSERT_NE(hint, "");
  engine.Send("ping 5");  // answered at once while pondering
  engine.WaitFor("pong 5\n");
  const std::string predicted = hint.substr(6, hint.size() - 7);
  engine.Send(predicted == "a3" ? "h3" : "a3");
  engine.WaitFor("(^|\n)move [^\n]+\n");
  engine.Send("force");
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

// At the console (a terminal, as a person plays) the engine ponders on the move it expects: a
// command that must wait ends the ponder search and runs, and pondering goes on; another move ends
// it and is answered by a new search; the predicted move turns it into the engine's own search.
TEST(GameConsole, PonderingOnTheOpponentsTime) {
  EngineSessionOptions options;
  options.terminal = true;
  EngineSession engine({}, options);
  engine.Send("st 1");
  engine.Send("e4");
  const std::string pattern = "White\\(2\\): ([^ \r\n]+) \\[pondering\\]";
  std::string line = engine.WaitFor(pattern);
  ASSERT_NE(line, "");
  const std::string predicted = line.substr(10, line.find(" [") - 10);
  engine.Send("hash 1M");  // refused during a search: the ponder search ends first
  engine.WaitFor("hash table memory = ");
  EXPECT_NE(engine.WaitFor(pattern), "");  // and starts again
  engine.Send(predicted == "a3" ? "h3" : "a3");
  const std::string answer = engine.ReadThrough("Black(2): ");
  EXPECT_EQ(answer.find("predicted move made."), std::string::npos) << answer;
  line = engine.WaitFor("White\\(3\\): ([^ \r\n]+) \\[pondering\\]");
  ASSERT_NE(line, "");
  engine.Send(line.substr(10, line.find(" [") - 10));
  engine.WaitFor("predicted move made.");
  engine.WaitFor("Black\\(3\\): [^ ]+ ");
  engine.Send("quit");
  EXPECT_TRUE(engine.WaitForExit());
  EXPECT_EQ(engine.ExitStatus(), 0);
}

// A game set up with Black to move: taking the engine's answer back returns to the set-up itself,
// Black to move and its en-passant square kept.
TEST(GameProtocol, RemoveAfterASetUpWithBlackToMoveGivesBackTheSetUp) {
  EngineSession engine;
  StartXboard(engine);
  engine.Send("protover 2");
  engine.Send("new");
  engine.Send("force");
  engine.Send("setboard rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3 0 2");
  engine.Send("st 0.2");
  engine.Send("go");
  engine.WaitFor("(^|\n)move [^\n]+\n");
  engine.Send("force");
  engine.Send("remove");
  engine.Send("savepos");
  engine.Send("undo");
  engine.Send("savepos");
  engine.Send("ping 1");
  engine.WaitFor(
      "setboard rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3\n"
      "setboard rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3\npong 1\n");
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

// The predicted move entered in force mode leaves nothing stale to ponder on: pondering after
// "playother" starts from a move of the new position.
TEST(GameProtocol, PredictedMoveInForceModeLeavesNoStalePonderMove) {
  EngineSession engine;
  StartXboard(engine);
  engine.Send("protover 2");
  engine.Send("new");
  engine.Send("hard");
  engine.Send("post");
  engine.Send("st 0.3");
  engine.Send("e4");
  const std::string answer = engine.WaitFor("(^|\n)move [^\n]+\n");
  const std::string hint = engine.WaitFor("Hint: [^\n]+\n");
  ASSERT_NE(hint, "");
  engine.Send("force");
  engine.Send(hint.substr(6, hint.size() - 7));
  engine.Send(answer.find("h6") == std::string::npos ? "h6" : "a6");
  engine.Send("playother");
  engine.WaitFor("Hint: [^\n]+\n");
  engine.Send("force");
  engine.Send("ping 2");
  engine.WaitFor("pong 2\n");
  EXPECT_EQ(engine.Output().find("ponder_move is illegal"), std::string::npos) << engine.Output();
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

// A command read while a search runs sees the game's move number and moves: the engine's own
// search as Black, an analysis of a Black move, and a ponder search on a Black move (where the
// board holds the ponder move, which no listing shows).
TEST(GameProtocol, CommandsDuringASearchSeeTheGamesMoves) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // after "protover 2", "new", "post"
    const char* history;             // the listing's move lines
    const char* echo;                // the log's line for the command
  };
  const Case cases[] = {
      {"own search", {"level 0 10 0", "e4"}, "  1  e4          ...\n", "Black(1): history"},
      {"analysis",
       {"force", "e4", "d5", "Nf3", "analyze"},
       "  1  e4          d5        \n"
       "  2  Nf3         ...\n",
       "Black(2): history"},
      {"ponder search",
       {"hard", "st 0.5", "go"},
       "  1  [A-Za-z0-9]+ +\\.\\.\\.\n",
       "Black(1): history"},
  };
  for (const Case& c : cases) {
    EngineSession engine;
    StartXboard(engine);
    engine.Send("protover 2");
    engine.Send("new");
    engine.Send("post");
    PlayScript(engine, c.lines);
    if (c.name[0] == 'p') engine.WaitFor("\nHint: [^\n]+\n");
    engine.WaitFor("\n\t *[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+ ");  // searching
    engine.MarkEnd();
    engine.Send("history");
    EXPECT_NE(engine.WaitFor(std::string("    white       black\n") + c.history, 5), "") << c.name;
    engine.Send("quit");
    EXPECT_EQ(engine.Finish(), 0);
    EXPECT_NE(engine.ReadFile("log.001").find(c.echo), std::string::npos)
        << c.name << "\n"
        << engine.ReadFile("log.001");
  }
}

}  // namespace

// A driving program reads only its own words: a position the engine does not take as sent is
// answered "tellusererror Illegal position" after the reader's message, and a position it takes
// (bad fields read as their defaults) is not. At the console the message alone stands.
TEST(GameProtocol, ASetUpThatDoesNotStandIsAnsweredIllegalPosition) {
  struct Case {
    const char* fen;
    const char* answer;  // the engine's lines before the pong
  };
  const Case cases[] = {
      {"8/8/8/8/8/8/8/8 w - -", "ERROR white must have exactly one king.\n"},
      {"4k3/8/8/8/8/8/8/4KK2 w - -", "ERROR white must have exactly one king.\n"},
      {"4k3/8/8/8/8/8/8/P3K3 w - -", "ERROR a pawn stands on the first or last rank.\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - e9", ""},  // the square is reported and dropped
      {"4k3/ppppppppp/8/8/8/8/8/4K3 w - -", "more than 8 squares on one rank\n"},
      {"4k3/8/8/8/8/8/8/4K2R w KQ -", "ERROR-- castling status does not match board position\n"},
      {"4k3/4Q3/8/8/8/8/8/4K3 w - -", "ERROR side not on move is in check!\n"},
  };
  for (const Case& c : cases) {
    const std::string message = c.answer;
    const bool refused = !message.empty();
    for (const bool xboard : {true, false}) {
      EngineSession engine;
      if (xboard) {
        StartXboard(engine);
        engine.Send("protover 2");
        engine.WaitFor("feature done=1\n");
        engine.Send("force");
      }
      engine.Send(std::string("setboard ") + c.fen);
      engine.Send("ping 4");
      const std::string text = engine.ReadThrough("pong 4\n");
      const bool told = text.find("tellusererror Illegal position\n") != std::string::npos;
      EXPECT_EQ(told, refused && xboard) << c.fen << "\n" << text;
      if (refused) {
        EXPECT_NE(text.find(message), std::string::npos) << c.fen << "\n" << text;
      }
      engine.Send("quit");
      EXPECT_EQ(engine.Finish(), 0);
    }
  }
}

// The engine may take White without "go": the opponent moves first in a set-up with Black to
// move. Its name then stands on White's side of the saved game, at the console and under xboard.
TEST(GameProtocol, TheEnginesNameStandsOnTheSideItPlays) {
  for (const bool xboard : {false, true}) {
    EngineSession engine;
    if (xboard) {
      StartXboard(engine);
      engine.Send("protover 2");
      engine.Send("new");
    }
    engine.Send("sd 3");
    engine.Send("setboard 6k1/5ppp/8/8/8/8/5PPP/4R1K1 b - -");
    engine.Send("h6");
    engine.WaitFor(xboard ? "\nmove R" : "White\\(2\\): R");
    engine.Send("savegame g.pgn");
    engine.WaitFor("PGN save complete.\n");
    engine.Send("quit");
    EXPECT_EQ(engine.Finish(), 0);
    const std::string pgn = engine.ReadFile("g.pgn");
    EXPECT_NE(pgn.find("[White \"Malvox 19.3\"]\n"), std::string::npos) << xboard << "\n" << pgn;
    EXPECT_NE(pgn.find("[Black \"unknown\"]\n"), std::string::npos) << xboard << "\n" << pgn;
  }
}

// The saved game carries the result the engine announced: a stalemate and a draw by rule are
// draws, and a set-up starts a game with no result yet (not the mate of the game before it).
TEST(GameProtocol, TheSavedGameCarriesTheAnnouncedResult) {
  struct Case {
    bool xboard;
    std::vector<std::string> lines;  // sent; "=pattern": wait for the engine's output
    const char* result;
    const char* moves;  // the end of the move text
  };
  const Case cases[] = {
      {false, {"setboard k7/8/8/2Q5/8/8/8/K7 w - -", "Qc7"}, "1/2-1/2", "1. Qc7 1/2-1/2\n"},
      {true,
       {"force", "setboard 4k1n1/8/8/8/8/8/8/4K1N1 w - -", "Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6",
        "Ng1", "Ng8"},
       "1/2-1/2",
       "4. Ng1 Ng8 1/2-1/2\n"},
      {true,
       {"force", "setboard 4k3/8/8/8/8/8/8/4K1N1 w - -", "Nf3"},
       "1/2-1/2",
       "1. Nf3 1/2-1/2\n"},
      {false,
       {"setboard 7k/8/8/8/8/8/R7/K5R1 w - -", "Rh2", "setboard 7k/8/8/8/8/8/R7/K5R1 w - -"},
       "*",
       "\n\n*\n"},
      // A mate taken back: the game goes on with no result.
      {true,
       {"force", "setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", "go", "=1-0 \\{White mates\\}\n",
        "force", "undo", "Kh1", "h6"},
       "*",
       "1. Kh1 h6 *\n"},
  };
  for (const Case& c : cases) {
    EngineSession engine;
    if (c.xboard) {
      StartXboard(engine);
      engine.Send("protover 2");
      engine.Send("new");
    }
    engine.Send("sd 2");
    PlayScript(engine, c.lines);
    engine.Send("savegame g.pgn");
    engine.WaitFor("PGN save complete.\n");
    engine.Send("quit");
    EXPECT_EQ(engine.Finish(), 0);
    const std::string pgn = engine.ReadFile("g.pgn");
    const std::string moves = c.moves;
    EXPECT_NE(pgn.find(std::string("[Result \"") + c.result + "\"]\n"), std::string::npos)
        << c.lines[1] << "\n"
        << pgn;
    EXPECT_TRUE(pgn.size() >= moves.size() &&
                pgn.compare(pgn.size() - moves.size(), moves.size(), moves) == 0)
        << c.lines[1] << "\n"
        << pgn;
  }
}
