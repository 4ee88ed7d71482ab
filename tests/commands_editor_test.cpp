// The board editor at the console: edits entered square by square come back from "savepos" as
// the FEN of the edited board; positions the FEN set-up refuses are refused and the old one kept.
#include "transcript.h"

namespace {

constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq";

struct EditCase {
  const char* what;
  std::vector<std::string> lines;  // after "edit"
  const char* fen;                 // what "savepos" gives back
  const char* messages;            // the editor's output besides its prompts
};

const EditCase kEdits[] = {
    {"kings and a rook: only White's long castling is left",
     {"#", "Ke1", "Ra1", "c", "Ke8", "."},
     "4k3/8/8/8/8/8/8/R3K3 w Q",
     ""},
    {"no change on the initial position keeps all four rights", {"end"}, kStartFen, ""},
    {"a word of x and a square empties it, a square alone places a pawn",
     {"xe2", "e4", "black", "xe7", "e5", "white", "end"},
     "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq",
     ""},
    {"full outer ranks in another arrangement: nobody castles",
     {"Bb1", "Nc1", "."},
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RBNQKBNR w ",
     ""},
    {"a king off its square loses both rights of its side",
     {"xe2", "xe1", "Ke2", "."},
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPKPPP/RNBQ1BNR w kq",
     ""},
    {"piece letters in either case, the colour is the one being placed",
     {"#", "ke1", "c", "Ke8", "qd8", "c", "Nb1", "."},
     "3qk3/8/8/8/8/8/8/1N2K3 w ",
     ""},
    {"words that are no piece or no square change nothing",
     {"#", "Ke1", "Zz9", "*e4", "hello", "Ki9", "Ka9", "i1", "a0", "c", "Ke8", "."},
     "4k3/8/8/8/8/8/8/4K3 w ",
     "unrecognized piece Zz9\nunrecognized piece *e4\nunrecognized piece hello\n"
     "unrecognized square Ki9\nunrecognized square Ka9\nunrecognized square i1\n"
     "unrecognized square a0\n"},
    {"no black king: refused, the old position stands",
     {"#", "Ke1", "."},
     kStartFen,
     "ERROR black must have exactly one king.\n"},
    {"a pawn on the last rank: refused",
     {"#", "Ke1", "a8", "c", "Ke8", "."},
     kStartFen,
     "ERROR a pawn stands on the first or last rank.\n"},
    {"a pawn on the first rank: refused",
     {"#", "Ke1", "c", "Ke8", "h1", "."},
     kStartFen,
     "ERROR a pawn stands on the first or last rank.\n"},
    {"the side not to move in check: refused",
     {"#", "Ke1", "Qe7", "c", "Ke8", "."},
     kStartFen,
     "ERROR side not on move is in check!\n"},
};

class BoardEditorTranscript : public TranscriptTest {};

TEST_F(BoardEditorTranscript, EditsComeBackFromSaveposOrAreRefused) {
  for (const EditCase& c : kEdits) {
    std::vector<std::string> lines = {"edit"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    lines.push_back("savepos");
    // The editor's lines are read by the editor, not by the game loop: no prompts of their own.
    EngineSessionOptions options;
    options.dir = dir;
    EngineSession engine({}, options);
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    engine.SendText(input + "quit\n");
    engine.Finish();
    std::vector<std::string> replies = SplitAtPrompts(engine.Output(), &preamble);
    ASSERT_EQ(replies.size(), 3u) << c.what << ":\n" << engine.Output();
    std::string edit = replies[0];
    for (const char* prompt : {"edit(white): ", "edit(black): "})
      for (size_t at; (at = edit.find(prompt)) != std::string::npos;)
        edit.erase(at, strlen(prompt));
    EXPECT_EQ(WithoutTableNotices(edit), c.messages) << c.what;
    EXPECT_EQ(replies[1], std::string("setboard ") + c.fen + "\n") << c.what;
  }
}

TEST_F(BoardEditorTranscript, PromptsShowTheColourAndTheBoardIsShownOnRequest) {
  std::vector<std::string> replies = Run({"edit\n#\nKe1\nc\nd\nKe8\n."});
  const std::string& edit = replies[0];
  EXPECT_EQ(edit.rfind("edit(white): edit(white): edit(white): edit(black): \n       +---", 0), 0u)
      << edit;
  EXPECT_NE(edit.find("    1  |   |   |   |   | K |   |   |   |\n"), std::string::npos) << edit;
  EXPECT_NE(edit.find("    8  |   |   |   |   |   |   |   |   |\n"), std::string::npos) << edit;
  EXPECT_NE(edit.find("edit(black): edit(black): "), std::string::npos) << edit;
}

TEST_F(BoardEditorTranscript, BlackToMoveStartsTheRecordWithAWhitePass) {
  std::vector<std::string> replies =
      Run({"setboard 8/8/8/8/8/8/8/k6K b", "edit\n#\nKh1\nc\nKa1\nRb2\n.", "savepos", "history"});
  EXPECT_EQ(replies[2], "setboard 8/8/8/8/8/8/1r6/k6K b \n");
  EXPECT_EQ(Read("game.001").substr(0, 10), "     pass\n");
}

TEST_F(BoardEditorTranscript, EndOfInputWhileEditingSetsUpTheEditedBoard) {
  // The command file ends in the middle of the edit; the console goes on afterwards.
  Write("edits.txt", "edit\n#\nKe1\nRh1\nc\nKe8");
  // The editor reads its lines itself, and the end of the file that it sees, so only the line
  // "edit" of the file has a prompt of the game loop.
  std::vector<std::string> replies = Run({"input edits.txt", "savepos"}, {}, 1);
  EXPECT_EQ(replies[2], "setboard 4k3/8/8/8/8/8/8/4K2R w K\n") << output;
}

TEST_F(BoardEditorTranscript, UnderXboardTheEditorEchoesItsWordsToTheLogOnly) {
  EngineSessionOptions options;
  options.dir = dir;
  EngineSession engine({"xboard"}, options);
  engine.SendText("protover 2\nedit\n#\nKe1\nc\nKe8\n.\nsavepos\nquit\n");
  engine.Finish();
  const std::string out = engine.Output();
  EXPECT_EQ(out.find("edit("), std::string::npos) << out;
  EXPECT_EQ(out.find("edit.command"), std::string::npos) << out;
  EXPECT_NE(out.find("setboard 4k3/8/8/8/8/8/8/4K3 w \n"), std::string::npos) << out;
  const std::string log = Read("log.001");
  EXPECT_NE(log.find("edit.command:#\nedit.command:Ke1\nedit.command:c\n"), std::string::npos)
      << log;
}

}  // namespace
