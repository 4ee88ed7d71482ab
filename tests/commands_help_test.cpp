// "help": the summary pages, the topic pages and their pauses; the line typed at a pause only turns
// the page.
#include "engine_run.h"
#include "transcript.h"

namespace {

// The summary's entries, page by page, with the topic word each has a page for ("" none).
struct SummaryWord {
  // Name as it is typed after "help ", in full; Pauses compares the whole word, so a shortened
  // form here would count as a page without pauses.
  const char* word;
  // True when "help <word>" prints a page of its own, false when it must answer with the fixed "no
  // help available" line.
  bool topic;
};
// Drives TopicPagesForEverySummaryWord. A topic that gains or loses its page needs its flag
// changed here, and one whose page pauses also needs its count in Pauses.
const SummaryWord kSummaryWords[] = {
    {"adaptive", false},  {"alarm", false},   {"analyze", true},   {"annotate", true},
    {"ansi", false},      {"bench", false},   {"book", true},      {"black", false},
    {"cache", false},     {"clock", false},   {"display", true},   {"draw", false},
    {"drawscore", false}, {"echo", false},    {"edit", true},      {"epdhelp", false},
    {"egtb", false},      {"end", false},     {"exit", false},     {"evaluation", true},
    {"force", false},     {"help", false},    {"hash", false},     {"hashp", false},
    {"history", false},   {"import", false},  {"info", false},     {"input", false},
    {"kibitz", false},    {"level", false},   {"learn", false},    {"list", true},
    {"load", false},      {"log", false},     {"mode", false},     {"move", false},
    {"mt", false},        {"mtmin", false},   {"mtmax", false},    {"name", false},
    {"new", false},       {"noise", false},   {"operator", false}, {"perf", false},
    {"perft", false},     {"pgn", true},      {"ponder", false},   {"read", false},
    {"reada", false},     {"reset", false},   {"resign", false},   {"savegame", false},
    {"savepos", false},   {"score", false},   {"sd", false},       {"search", false},
    {"selective", false}, {"setboard", true}, {"settc", false},    {"show", false},
    {"sn", false},        {"st", false},      {"store", false},    {"swindle", false},
    {"test", true},       {"tags", false},    {"time", true},      {"trace", false},
    {"usage", false},     {"whisper", false}, {"wild", false},     {"white", false},
    {"xboard", false},
};

// Pages of more than one part pause between them: lines to type at the pauses.
int Pauses(const char* word) {
  // The count must be exact. With one too few, the page would take the next help request as its
  // typed line; with one too many, a typed line would be left to run as a command.
  if (!strcmp(word, "book")) return 2;
  if (!strcmp(word, "setboard")) return 1;
  return 0;
}

// Adds nothing to TranscriptTest; it gives these tests a suite name of their own.
class HelpTranscript : public TranscriptTest {};

// The first request holds three lines: "help" and one line for each of the two pauses. Both typed
// lines are real commands, so running either would show in the reply to "savepos".
TEST_F(HelpTranscript, SummaryPausesTwiceAndTheLinesTypedThereAreNotRun) {
  std::vector<std::string> replies = Run({"help\nquit\nsetboard 8/8/8/8/8/8/8/k6K b", "savepos"});
  EXPECT_EQ(status, 0);
  const std::string& help = replies[0];
  // 31, 28 and 22 lines, each page but the last ending in "more..." without a line end.
  const size_t first = help.find("more...");
  const size_t second = help.find("more...", first + 1);
  // One check covers both searches: if the first finds nothing, first + 1 wraps round to 0 and the
  // second search fails too. It has to stop the test, since the offsets are used as iterator
  // positions below.
  ASSERT_NE(second, std::string::npos) << help;
  EXPECT_EQ(help.find("more...", second + 1), std::string::npos);
  // Counts line ends from one offset up to, but not including, the other. The "more..." prompt has
  // no line end, so the entry printed right after it counts towards the later page.
  auto lines = [&](size_t from, size_t to) {
    return std::count(help.begin() + long(from), help.begin() + long(to), '\n');
  };
  EXPECT_EQ(lines(0, first), 31);
  EXPECT_EQ(lines(first, second), 28);
  EXPECT_EQ(lines(second, help.size()), 22);
  // rfind with position 0 can match only at the very start, so this is a "starts with" test.
  EXPECT_EQ(help.rfind("!command..................passes command to a shell.\n", 0), 0u);
  EXPECT_NE(help.find("info......................displays"), std::string::npos);
  EXPECT_NE(help.find("\nhash n....................sets the transposition table size\n"
                      "                          (n bytes, nK bytes or nM bytes).\n"),
            std::string::npos);
  // Fixes where the page breaks: "input" opens the second page on the same line as the prompt,
  // because the line typed at the pause adds no line end to the output.
  EXPECT_NE(help.find("more...input <filename> [title]..sets STDIN to <filename>.\n"),
            std::string::npos);
  EXPECT_NE(help.find("\nlist                      update/display GM/IM/computer lists.\n"
                      "load <file> <title>       load a position from problem file.\n"),
            std::string::npos);
  EXPECT_NE(help.find("more...savegame <filename>......."), std::string::npos);
  // 58 is the length of this last entry: 26 columns of name and dots, 31 of description and the
  // line end.
  EXPECT_EQ(help.substr(help.size() - 58),
            "xboard....................sets xboard compatibility mode.\n");
  // Every line's description starts in column 26.
  size_t at = 0;
  for (std::string line; at < help.size(); at += line.size() + 1) {
    line = help.substr(at, help.find('\n', at) - at);
    // The prompt shifts the entry by 7 characters. They are cut from the line and added to the
    // offset separately, because the loop step counts only what is left of the line.
    if (line.rfind("more...", 0) == 0) line.erase(0, 7), at += 7;
    // Guards the two index reads below. A wrapped line such as "(n bytes, nK bytes or nM bytes)."
    // passes as well, being indented by 26 blanks.
    ASSERT_GT(line.size(), 26u) << line;
    EXPECT_NE(line[26], ' ') << line;
    EXPECT_TRUE(line[25] == '.' || line[25] == ' ') << line;
  }
  // Neither "quit" nor the set-up was run: the position is the initial one.
  EXPECT_EQ(replies[1], "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq\n");
}

TEST_F(HelpTranscript, TopicPagesForEverySummaryWord) {
  std::vector<std::string> lines;
  for (const SummaryWord& w : kSummaryWords) {
    std::string line = std::string("help ") + w.word;
    // For "book" this builds "help book", "quit", "quit", so that both pauses are answered within
    // the same request.
    for (int p = 0; p < Pauses(w.word); p++) line += "\nquit";
    lines.push_back(line);
  }
  std::vector<std::string> replies = Run(lines);
  const std::string none = "no help available for that command\n";
  // The word table, the requests and the replies share one order, so a single index links them.
  for (size_t i = 0; i < lines.size(); i++) {
    const SummaryWord& w = kSummaryWords[i];
    if (!w.topic) {
      EXPECT_EQ(replies[i], none) << w.word;
      continue;
    }
    EXPECT_NE(replies[i], none) << w.word;
    EXPECT_EQ(Occurrences(replies[i], "more..."), size_t(Pauses(w.word))) << w.word;
  }
}

// Each short form is compared with the reply to the full word. "e" gives the edit page although
// "evaluation" starts with it too, which takes "ev"; "tim" and "tes" are too short for "time" and
// "test".
TEST_F(HelpTranscript, TopicWordsMatchInFullOrByLeadingPart) {
  std::vector<std::string> replies =
      Run({"help e", "help edit", "help ev", "help evaluation", "help tim", "help tes", "help l",
           "help s\nx", "help setboard\nx", "help d", "help display", "help pgn", "help analyze"});
  EXPECT_EQ(replies[0], replies[1]);
  EXPECT_EQ(replies[0].rfind("edit is used to set up", 0), 0u) << replies[0];
  EXPECT_EQ(replies[2], replies[3]);
  EXPECT_EQ(replies[2].rfind("evaluation option <value>.  this command can be\n", 0), 0u);
  EXPECT_EQ(replies[4], "no help available for that command\n");
  EXPECT_EQ(replies[5], "no help available for that command\n");
  EXPECT_EQ(replies[6].rfind("the list command", 0), 0u) << replies[6];
  EXPECT_NE(replies[6].find("Syntax:  list GM|IM|B|C [+|-name] ...\n"), std::string::npos);
  // The "x" in both requests answers the page's one pause.
  EXPECT_EQ(replies[7], replies[8]);
  EXPECT_NE(replies[7].find("more...a position like the one below is entered as\n"
                            "                  K2R/PPP////q/5ppp/7k/ b\n"),
            std::string::npos)
      << replies[7];
  EXPECT_EQ(replies[9], "no help available for that command\n");  // "display" only in full
  EXPECT_EQ(replies[10],
            "display changes   -> display variation when it changes.\n"
            "display extstats  -> display search extension statistics.\n"
            "display general   -> display general info messages.\n"
            "display hashstats -> display search hashing statistics.\n"
            "display movenum   -> display move numbers in PV.\n"
            "display moves     -> display moves as they are searched.\n"
            "display nodes     -> display nodes for each move searched.\n"
            "display ply1      -> display ply-1 move list/sorting info.\n"
            "display stats     -> display basic search statistics.\n"
            "display time      -> display time for moves.\n"
            "display variation -> display variation at end of iteration.\n");
  EXPECT_EQ(replies[11],
            "the pgn command is used to set the various PGN headers\n"
            "which are printed at the top of a PGN file produced by the\n"
            "savegame command.\n"
            "options are Event, Site, Round, White, WhiteElo, Black,\n"
            "BlackElo, and Result.  each is followed by the appropriate\n"
            "value.  most of these should likely be placed in the\n"
            "malvox.rc/.malvoxrc file since they will be constant for a\n"
            "complete event.\n");
  EXPECT_EQ(replies[12],
            "analyze\n"
            "the analyze command puts Malvox into a mode where it will\n"
            "search forever in the current position.  when a move is\n"
            "entered, malvox will make that move, switch sides, and\n"
            "again compute, printing analysis as it searches.  you can\n"
            "back up a move by entering \"back\" or you can back up\n"
            "several moves by entering \"back <n>\".  note that <n> is\n"
            "the number of moves, counting each player's move as one.\n");
}

// Ranks run from 8 down to 1 and may be short or empty: "K2R" fills a8 and d8, the three empty
// ranks after "PPP" are 6, 5 and 4, and so "q" lands on a3.
TEST_F(HelpTranscript, TheSetboardExampleSetsUpTheBoardItShows) {
  std::vector<std::string> replies = Run({"setboard K2R/PPP////q/5ppp/7k/ b", "display"});
  EXPECT_EQ(replies[0], "");
  // The display marks a black piece with an asterisk, so "q" appears as "*Q".
  EXPECT_NE(replies[1].find("    3  | *Q|   |   |   |   |   |   |   |\n"), std::string::npos)
      << replies[1];
  EXPECT_NE(replies[1].find("    8  | K |   |   | R |   |   |   |   |\n"), std::string::npos);
}

}  // namespace
