// Chess-server and opponent commands: the program's replies to each word, the settings a server
// set-up in the start-up file makes (checked through "info" and "display"), the special opening
// books that "name" opens, and the relay of moves to an automatic board.
#include <dirent.h>

#include "command_fixture.h"
#include "transcript.h"

namespace {

// Greeting that ends the reply to "name". Lines caused by the opponent lists, such as "playing a
// GM!" or "tellics abort", come before it, so the tests append it last.
constexpr const char* kHello = "tellicsnoalias kibitz Hello from Malvox v19.3! (1 cpus)\n";

// The info lines of the opponent settings, from "players" on.
std::string OpponentSettings(const std::string& info) {
  const size_t at = info.find("players...");
  return at == std::string::npos ? "<none>" : info.substr(at);
}

class ServerCommandsTranscript : public TranscriptTest {};

// The rows share one session and build on each other: the second "+abc" warns because the first
// one added the name, and "list IM" shows def because just abc was removed. Moving or dropping a
// row changes later replies.
TEST_F(ServerCommandsTranscript, ListsNamesRatingsAndServerWords) {
  // Draw scores follow the ratings row before them. An opponent 200 points stronger (2400 to 2600)
  // gives 0.20, 0 against 0 gives -0.20, and one 600 points weaker (2900 to 2300) gives -0.50. The
  // same 2900 and 2300 after "computer" give 0.00, so that row must stay between the two.
  ExpectTranscript({
      {"channel", "usage:  channel <n> [title]\n"},
      {"channel 5 *Malvox*", ""},
      {"kibitz", "usage:  kibitz <level>\n"},
      {"kibitz 2", ""},
      {"whisper", "usage:  whisper <level>\n"},
      {"whisper 3", ""},
      {"name", "usage:  name <name>\n"},
      {"name Abc", std::string("Malvox 19.3 vs Abc\n") + kHello},
      {"list GM +abc", "abc added to GM list.\n"},
      {"list GM +abc", "Warning: abc is already in GM list.\n"},
      {"list GM -abc", "abc removed from GM list.\n"},
      {"list GM -abc", ""},
      {"list GM abc", "error, name must be preceeded by +/- flag.\n"},
      {"list IM abc", "error, name must be preceeded by +/- flag.\n"},
      {"list XX +abc", ""},
      {"list IM +abc +def", "abc added to IM list.\ndef added to IM list.\n"},
      {"list IM -abc", "abc removed from IM list.\n"},
      {"list IM", "IM List:\ndef\n"},
      {"list IM clear", ""},
      {"list IM", "IM List:\n"},
      {"list B +Blk", "Blk added to blocker list.\n"},
      {"list C +comp", "comp added to computer list.\n"},
      {"list AK +fan", "fan added to auto kibitz list.\n"},
      {"list P +friend", "friend added to play list.\n"},
      {"list P -friend", "friend removed from to play list.\n"},
      {"list SO +abc books/abc.bin", "abc added to special opening list.\n"},
      {"list SO +xyz", "ERROR.  xyz needs a book file name.\n"},
      {"list SO", "special opening list:\nabc -> books/abc.bin\n"},
      {"list SO -abc", "abc removed from to special opening list.\n"},
      {"list C", "computer list:\ncomp\n"},
      {"list B -Blk", "Blk removed from blocker list.\n"},
      {"rating", "usage:  rating <malvox> <opponent>\n"},
      {"rating 2400", "usage:  rating <malvox> <opponent>\n"},
      {"rating 2400 2600", ""},
      {"drawscore", "draw score set to    0.20 pawns.\n"},
      {"rating 0 0", ""},
      {"drawscore", "draw score set to   -0.20 pawns.\n"},
      {"rating 2900 2300", ""},
      {"drawscore", "draw score set to   -0.50 pawns.\n"},
      {"computer", "playing a computer!\n"},
      {"rating 2900 2300", ""},
      {"drawscore", "draw score set to    0.00 pawns.\n"},
      {"wild", "usage:  wild <value>\n"},
      {"wild 3", "sorry, only wild7 implemented at present\n"},
      {"wild 7", ""},
      {"savepos", "setboard 4k3/5ppp/8/8/8/8/PPP5/3K4 w \n"},
      {"delay", "usage:  delay <n>\n"},
      {"delay 0", "auto232 delay value set to 0 ms.\n"},
      // "delay" must be typed in full: this is no command, and no move either.
      {"del 5", "Illegal move: del\n"},
  });
}

// Plays several opponents in one session, so that settings left over from one name would show
// under the next. The names are typed in other letter case than the list entries (BLK for blk, Fan
// for fan) and still have to match.
TEST_F(ServerCommandsTranscript, OpponentListsAdaptTheSettingsToTheName) {
  // Here replies[i] answers the i-th command counted from 0: 2 is "name both", 7, 9 and 11 are the
  // infos after BLK, blk and other, and 19 is the last info. A command put in between shifts the
  // indices used below.
  std::vector<std::string> replies =
      Run({"list GM +both", "list IM +both", "name both",      "info",          "new",
           "list B +blk",   "name BLK",      "info",           "name blk",      "info",
           "name other",    "info",          "list P +friend", "name stranger", "name friend",
           "list P clear",  "list AK +fan",  "list C +fan",    "name Fan",      "info"});
  // In list order, the master's settings last.
  EXPECT_EQ(replies[2],
            std::string("Malvox 19.3 vs both\nplaying a GM!\nplaying an IM!\n") + kHello);
  // The four settings are searched as one unbroken run of text, so a line printed between them or
  // a changed row of dots fails as well as a wrong number.
  EXPECT_NE(OpponentSettings(replies[3])
                .find("kibitz level..................0\n"
                      "resign........................6 pawns, 5 searches\n"
                      "draws.........................offer after 8 "
                      "searches, accepted\n"
                      "book width....................4\n"),
            std::string::npos)
      << replies[3];
  // rfind with position 0 tries index 0 alone, so this is a test for "starts with" and not a
  // search through the text.
  EXPECT_EQ(
      OpponentSettings(replies[3]).rfind("players.......................both vs Malvox 19.3\n", 0),
      0u);
  // A blocker raises the blocked-pawn scale by half, once: the same opponent again, game after
  // game, leaves it there, and another opponent brings it back.
  EXPECT_NE(replies[7].find("blocked pawn scale............150\n"), std::string::npos);
  // The second "name" for the same player must not scale again: 100 raised by half is 150, and
  // raising that once more would give 225.
  EXPECT_NE(replies[9].find("blocked pawn scale............150\n"), std::string::npos);
  // "other" stands on none of the lists filled so far, so the scale has to be back at its plain
  // value.
  EXPECT_NE(replies[11].find("blocked pawn scale............100\n"), std::string::npos);
  // By now the play list holds friend, so a name outside it is answered with an abort. With the
  // list still empty, "both" got no such line, and the list is cleared again before Fan is named
  // for the same reason.
  EXPECT_EQ(replies[13], std::string("Malvox 19.3 vs stranger\ntellics abort\n") + kHello);
  EXPECT_EQ(replies[14], std::string("Malvox 19.3 vs friend\n") + kHello);
  // Fan is on the auto kibitz list and on the computer list, but one extra line is expected, the
  // computer one.
  EXPECT_EQ(replies[18], std::string("Malvox 19.3 vs Fan\nplaying a computer!\n") + kHello);
  EXPECT_NE(OpponentSettings(replies[19]).find("computer opponent.............yes\n"),
            std::string::npos);
  EXPECT_NE(OpponentSettings(replies[19])
                .find("kibitz level..................4\n"
                      "resign........................9 pawns, 5 "
                      "searches\n"
                      "draws.........................offer after 10 "
                      "searches, accepted\n"
                      "book width....................2\n"),
            std::string::npos)
      << replies[19];
}

// Checks that commands in the start-up file take effect before the first line on standard input is
// answered: "info", "display" and "list GM" then report the state they left.
TEST_F(ServerCommandsTranscript, ServerSetUpInTheStartUpFile) {
  // Empty files are enough for the two books. They exist so that the choice between them can be
  // seen: the last settings line checked below has to name bookc.bin.
  Write("books.bin", "");
  Write("bookc.bin", "");
  // Order counts in this file. The GM entry must precede "name", because the lists are looked up
  // when the opponent is named and the reply must already say "playing a GM!".
  Write("malvox.rc",
        "ics\n"
        "list GM +opponent\n"
        "name opponent\n"
        "rating 2400 2300\n"
        "computer\n"
        "whisper 2\n"
        "channel 7 Malvox\n");
  EngineSessionOptions options;
  options.dir = dir;
  EngineSession engine({}, options);
  engine.Send("info");
  engine.Send("display *");
  engine.Send("list GM");
  engine.Send("quit");
  // Nothing is checked until "quit" has ended the session. The output is one text here, so the
  // checks below search it instead of indexing replies.
  EXPECT_EQ(engine.Finish(), 0);
  const std::string out = engine.Output();
  // One search over joined lines also proves their order. "playing a computer!" follows the
  // greeting this time, because it answers the later "computer" command and does not come from a
  // list match during "name".
  EXPECT_NE(out.find(std::string("opponent added to GM list.\nMalvox 19.3 vs opponent\n"
                                 "playing a GM!\n") +
                     kHello + "playing a computer!\n"),
            std::string::npos)
      << out;
  // The greeting appears a second time, after the version banner, and now as a whisper, in line
  // with the "whisper 2" of the start-up file.
  EXPECT_NE(out.find("\nMalvox v19.3 (1 cpus)\n\n*whisper Hello from Malvox v19.3! (1 cpus)\n"),
            std::string::npos)
      << out;
  // A server game has no console prompts.
  EXPECT_EQ(out.find("White(1): "), std::string::npos) << out;
  // rfind with position 0 yields 0 or npos, so "not npos" means that the settings start with this
  // whole block. The -0.20 belongs to 2400 against 2300.
  EXPECT_NE(OpponentSettings(out).rfind("players.......................opponent vs Malvox 19.3\n"
                                        "ratings.......................2400 (Malvox), 2300 "
                                        "(opponent)\n"
                                        "draw score....................-0.20 pawns\n"
                                        "computer opponent.............yes\n"
                                        "chess server mode.............on\n"
                                        "whisper level.................2\n"
                                        "resign........................5 pawns, 4 searches\n"
                                        "draws.........................offer after 8 searches, "
                                        "accepted\n"
                                        "book width....................1\n"
                                        "book selection file...........bookc.bin\n",
                                        0),
            std::string::npos)
      << out;
  // "ics" keeps the ply-1 moves off the console.
  const size_t shown = out.find("display time for moves\n");
  // Must stop the test here: substr would throw on npos, and without the heading the absence check
  // below would prove nothing.
  ASSERT_NE(shown, std::string::npos) << out;
  // The search is held to the 200 characters from the heading, so the same words elsewhere in the
  // output do not count.
  EXPECT_EQ(out.substr(shown, 200).find("display ply-1 moves as they are searched."),
            std::string::npos);
  // The GM list does not start empty. Its first and last built-in names are checked, with the
  // added opponent at the end; the names between them are left open.
  EXPECT_NE(out.find("GM List:\ngmkestrel\n"), std::string::npos) << out;
  EXPECT_NE(out.find("gmgoshawk\nopponent\n"), std::string::npos) << out;
}

// A plain file plays the part of the device, so the relayed bytes can be read back afterwards.
TEST_F(ServerCommandsTranscript, MovesAreRelayedToAnExistingDeviceOnly) {
  Write("board.txt", "");
  // The engine's announced move ("Black(1): ...") reads like one more prompt.
  std::vector<std::string> replies =
      Run({"auto232 " + dir + "/none", "auto232 " + dir + "/board.txt", "easy", "sd 1", "d4",
           "auto232", "DR " + dir + "/board.txt", "DR"},
          {}, 1);
  EXPECT_EQ(replies[0],
            "ERROR.  unable to open auto232 device " + dir + "/none, auto232 is off.\n");
  // Opening a device must not create it: a mistyped path would otherwise leave a file behind and
  // look like a working board. The same goes for a file called PRN.
  EXPECT_EQ(Read("none"), "<missing>");
  EXPECT_EQ(Read("PRN"), "<missing>");
  EXPECT_EQ(replies[1], "auto232 enabled\n");
  // From here the index is one ahead of the command: the engine's announced move was counted as a
  // prompt of its own, so command 5, the bare "auto232", is answered in replies[6].
  EXPECT_EQ(replies[6], "auto232 disabled\n");
  EXPECT_EQ(replies[7], "auto232 enabled\n");
  EXPECT_EQ(replies[8], "auto232 disabled\n");
  // The opponent's move and the engine's reply, in coordinates, Black's after a tab.
  const std::string relayed = Read("board.txt");
  EXPECT_EQ(relayed.rfind(" d2-d4\n\t ", 0), 0u) << relayed;
  // The engine's move is not fixed, so its length is checked: " d2-d4" with its line feed is 7
  // characters, tab and blank are 2, and a move such as e7-e5 with its line feed is 6, together
  // 15. Opening the device again with "DR" must neither add to the file nor empty it.
  EXPECT_EQ(relayed.size(), 15u) << relayed;
}

// In the program's own process: what the words change, and the files the lists open.
class ServerCommandsTest : public CommandTest {
 protected:
  // The hash tables belong to the process and outlive a test, so they are allocated once. mkdtemp
  // writes the final name into its argument, which is why the pattern is an array and not a
  // literal.
  void SetUp() override {
    CommandTest::SetUp();
    if (!hash_table) AllocateHashTables();
    char pattern[] = "/tmp/malvox_server_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  // Lists and active book are program-wide and would reach into the next test. They are reset
  // while the directory still exists, and before the base class takes its own set-up down.
  void TearDown() override {
    RunCaptured("list SO clear");
    RunCaptured("list P clear");
    SetActiveBooksFile(books_file);
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    CommandTest::TearDown();
  }
  // Counts the entries of /proc/self/fd, including ".", ".." and the descriptor opendir itself
  // holds. The result is therefore 3 too high, which cancels out when two counts are compared. It
  // gives -1 if the directory cannot be read.
  static int OpenDescriptors() {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return -1;
    int count = 0;
    while (readdir(fds)) count++;
    closedir(fds);
    return count;
  }
  std::string dir;
};

TEST_F(ServerCommandsTest, ChannelTitleLosesItsAsterisks) {
  // The inner asterisk has to go too, not just the pair around the title.
  RunCaptured("channel 5 *Mal*vox*");
  EXPECT_EQ(tell_target_number, 5);
  EXPECT_STREQ(tell_target_name, "Malvox");
  RunCaptured("channel 0");  // 0 keeps the number, the title goes
  EXPECT_EQ(tell_target_number, 5);
  EXPECT_STREQ(tell_target_name, "");
  tell_target_number = 0;
  RunCaptured("whisper 3");
  // The whisper level is stored with 16 added: 3 becomes 19.
  EXPECT_EQ(kibitz_mode, 19);
  // Levels that do not fit beside the whisper bit are refused and change nothing (2147483647 + 16
  // overflowed).
  for (const char* line : {"whisper 2147483647", "kibitz 16", "kibitz -1", "whisper -2147483648",
                           "kibitz 99999999999999999999"}) {
    // 16 is the first level refused, since it would be taken for the whisper bit. The last value
    // of the list does not fit even in 64 bits, so it also tests how the number is read.
    EXPECT_NE(RunCaptured(line).find("level must lie between 0 and 15."), std::string::npos)
        << line;
    EXPECT_EQ(kibitz_mode, 19) << line;
  }
  // The highest level allowed. It replaces the whole value, so the whisper bit of 19 is gone.
  RunCaptured("kibitz 15");
  EXPECT_EQ(kibitz_mode, 15);
  kibitz_mode = 0;
}

// The opponent gets the field of the side to move and the program's own name goes into the other,
// so wtm is switched to reach both fields. Each name is longer than the 63 characters that are
// kept.
TEST_F(ServerCommandsTest, LongNamesAreCutToThePlayerFields) {
  const std::string name(127, 'n');
  RunCaptured("name " + name);
  EXPECT_EQ(std::string(white_player), name.substr(0, 63));
  EXPECT_STREQ(black_player, "Malvox 19.3");
  wtm = 0;
  RunCaptured("name " + std::string(200, 'm'));
  EXPECT_EQ(std::string(black_player), std::string(63, 'm'));
  EXPECT_STREQ(white_player, "Malvox 19.3");
  snprintf(white_player, sizeof(white_player), "unknown");
}

TEST_F(ServerCommandsTest, SpecialOpeningBooksAreClosedWhenReplaced) {
  const std::string first = dir + "/first.bin", second = dir + "/second.bin";
  for (const std::string& name : {first, second}) {
    FILE* file = fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fclose(file);
  }
  // One command adds three pairs of name and file. The missing file is accepted at this point and
  // matters when "name three" tries to open it.
  RunCaptured("list SO +one " + first + " +two " + second + " +three " + dir + "/missing.bin");
  RunCaptured("name one");
  ASSERT_NE(active_books_file, nullptr);
  EXPECT_NE(active_books_file, books_file);
  RunCaptured("name three");  // the file is missing: books.bin is read again
  EXPECT_EQ(active_books_file, books_file);
  // Counted while the ordinary book is active. Each round of the loop ends with "new" in that same
  // state, so the two counts can be compared.
  const int before = OpenDescriptors();
  ASSERT_GT(before, 0);
  // A round opens a special book three times and leaves it in three ways: for another special
  // book, for an unlisted opponent, and through "new". If none were closed, 20 rounds would leave
  // 60 descriptors open.
  for (int game = 0; game < 20; game++) {
    RunCaptured("name one");
    RunCaptured("name two");
    RunCaptured("name stranger");
    RunCaptured("name two");
    RunCaptured("new");
    EXPECT_EQ(active_books_file, books_file);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
