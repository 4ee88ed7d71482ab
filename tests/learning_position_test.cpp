// Position learning: which falls are recorded, the records of position.bin and position.lrn, the
// ring and its header, files cut short, damaged, full or stopped in a write, and the loading into
// the transposition table that lets the next search see what was learned.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "learning_test_support.h"

namespace {

using learning_test::LearningTest;
using learning_test::Little64;
using learning_test::LittleBytes;
using search_test::Move;

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

uint64_t ExpectedWord(int value, int depth, MoveWord move) {
  return uint64_t(value + 65536) | uint64_t(depth) << 17 | uint64_t(move) << 32 | uint64_t(3) << 59;
}

class PositionLearningTest : public LearningTest {};

TEST_F(PositionLearningTest, OnlyASharpFallSoonAfterTheBookIsRecorded) {
  struct Case {
    int previous, value, out_of_book, flags, recorded;
  } cases[] = {
      {50, 17, 0, 7, 1},  {50, 18, 0, 7, 0},  {-200, -233, 0, 7, 1}, {-201, -900, 0, 7, 0},
      {50, 17, 10, 7, 1}, {50, 17, 11, 7, 0}, {50, -300, 0, 5, 0},  // position learning switched
                                                                    // off
  };
  for (const Case& c : cases) {
    const int64_t before = RecordsInFile();
    moves_out_of_book = c.out_of_book;
    learning_flags = c.flags;
    Learn(c.previous, c.value);
    EXPECT_EQ(RecordsInFile() - before, c.recorded)
        << c.previous << " to " << c.value << " at " << c.out_of_book << " out of book";
  }
}

TEST_F(PositionLearningTest, WithAFileUnopenedNothingIsWrittenAtAll) {
  for (FILE** closed : {&position_lrn_file, &position_bin_file}) {
    OpenPositionFiles();
    fclose(*closed);
    *closed = nullptr;
    Learn(100, -200);
    ClosePositionFiles();
    EXPECT_EQ(Bytes("position.bin").size(), 8u);
    EXPECT_EQ(Bytes("position.lrn"), "position\n");
  }
}

TEST_F(PositionLearningTest, RecordsAreTableEntriesAndTextInTheFileFormats) {
  const MoveWord e4 = Move("e2", "e4", kPawn);
  testing::internal::CaptureStdout();
  Learn(50, -100, 12, e4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "learning position, wtm=1  value=-100\n");
  SetFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
  Learn(80, 20, 9, Move("e7", "e5", kPawn));

  const std::string bin = Bytes("position.bin");
  ASSERT_EQ(bin.size(), 8u + 2 * 16);
  EXPECT_EQ(Little32(bin, 0), 2u);
  EXPECT_EQ(Little32(bin, 4), 1u);
  EXPECT_EQ(Little64(bin, 8), ExpectedWord(-100, 720, e4));
  SetFen(kStart);
  EXPECT_EQ(Little64(bin, 16), search_blocks[0]->pos.hash_key);
  // Black to move: the key the table probes with, complemented.
  SetFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
  EXPECT_EQ(Little64(bin, 32), ~search_blocks[0]->pos.hash_key);

  const std::string date = learning_test::TodaysDateTag();
  EXPECT_EQ(Bytes("position.lrn"),
            "position\n[White \"Malvox\"]\n[Black \"Opponent\"]\n" + date +
                "setboard rnbqkbnr/pppppppp/////PPPPPPPP/RNBQKBNR/ w KQkq\n{-100 " +
                std::to_string(e4) + " 720}\n[White \"Malvox\"]\n[Black \"Opponent\"]\n" + date +
                "setboard rnbqkbnr/pppppppp///4P//PPPP1PPP/RNBQKBNR/ b KQkq\n{20 " +
                std::to_string(Move("e7", "e5", kPawn)) + " 540}\n");
}

// The setboard line of a record sets up the position it was written for: the same key, side to
// move and en-passant square. Without castling rights the field must still be there.
TEST_F(PositionLearningTest, SetboardLineReadsBackAsTheSamePosition) {
  const char* fens[] = {
      kStart,
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6",
      "4k3/8/8/8/3Pp3/8/8/4K3 b - d3",
      "r3k2r/8/8/8/8/8/8/R3K2R b Qk -",
      "8/8/8/8/8/8/8/K6k w - -",
  };
  for (const char* fen : fens) {
    SetFen(fen);
    const SearchBlock* block = search_blocks[0];
    const uint64_t key = block->pos.hash_key;
    const int side = wtm, ep = block->ply_states[0].ep_square;
    char line[kLearnLineSize];
    FormatLearnSetboard(block, wtm, line, sizeof(line));
    char words[kArgWordCount][kArgWordSize];
    const int count = TokenizeLine(line, words, " ");
    ASSERT_STREQ(words[0], "setboard");
    ASSERT_TRUE(SetPositionFromFen(&search_blocks[0]->ply_states[0], count - 1, words + 1, 0))
        << line;
    EXPECT_EQ(block->pos.hash_key, key) << line;
    EXPECT_EQ(wtm, side) << line;
    EXPECT_EQ(block->ply_states[0].ep_square, ep) << line;
  }
  SetFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  char line[kLearnLineSize];
  FormatLearnSetboard(search_blocks[0], wtm, line, sizeof(line));
  EXPECT_STREQ(line, "setboard 4k///3pP////4K/ w - d6");
}

TEST_F(PositionLearningTest, FullRingOverwritesTheOldestRecord) {
  struct Case {
    uint32_t last, slot_written;
  } cases[] = {{65535, 0}, {7, 8}};
  for (const Case& c : cases) {
    ClosePositionFiles();
    std::string bin = LittleBytes(65536, 4) + LittleBytes(c.last, 4);
    bin.resize(8 + 16 * 65536, '\0');
    learning_test::WriteWholeFile(Path("position.bin"), bin);
    position_bin_file = fopen(Path("position.bin").c_str(), "rb+");
    position_lrn_file = fopen(Path("position.lrn").c_str(), "ab");
    Learn(0, -50);
    const std::string after = Bytes("position.bin");
    EXPECT_EQ(after.size(), bin.size());
    EXPECT_EQ(Little32(after, 0), 65536u);
    EXPECT_EQ(Little32(after, 4), c.slot_written);
    EXPECT_EQ(Little64(after, 8 + 16 * c.slot_written), ExpectedWord(-50, 600, 0));
  }
}

// A header that counts more records than the file holds (a file cut short, or one whose header
// was written before its record) is cut to the records there; the next record follows them.
TEST_F(PositionLearningTest, CountBeyondTheFileIsCutToTheRecordsThere) {
  ClosePositionFiles();
  std::string bin = LittleBytes(5, 4) + LittleBytes(4, 4);
  for (int i = 0; i < 2; i++)
    bin += LittleBytes(ExpectedWord(-60 - i, 60, 0), 8) + LittleBytes(1000 + uint64_t(i), 8);
  bin += "partial";
  learning_test::WriteWholeFile(Path("position.bin"), bin);
  position_bin_file = fopen(Path("position.bin").c_str(), "rb+");
  position_lrn_file = fopen(Path("position.lrn").c_str(), "ab");
  Learn(0, -50);
  const std::string after = Bytes("position.bin");
  EXPECT_EQ(Little32(after, 0), 3u);
  EXPECT_EQ(Little32(after, 4), 2u);
  EXPECT_EQ(after.substr(0 + 8, 32), bin.substr(8, 32));
  EXPECT_EQ(Little64(after, 8 + 32), ExpectedWord(-50, 600, 0));
}

TEST_F(PositionLearningTest, DamagedHeaderIsReportedOnceAndTheFileLeftAlone) {
  const std::string files[] = {
      LittleBytes(0xffffffff, 4) + LittleBytes(0, 4),                    // count -1
      LittleBytes(1, 4) + LittleBytes(70000, 4) + std::string(16, 'x'),  // last slot off the ring
      "abc",                                                             // no header at all
  };
  for (const std::string& bin : files) {
    ClosePositionFiles();
    learning_test::WriteWholeFile(Path("position.bin"), bin);
    learning_test::WriteWholeFile(Path("position.lrn"), "position\n");
    position_bin_file = fopen(Path("position.bin").c_str(), "rb+");
    position_lrn_file = fopen(Path("position.lrn").c_str(), "ab");
    testing::internal::CaptureStdout();
    Learn(100, -100);
    Learn(100, -200);
    LoadPositionLearning();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(out, "position.bin is damaged"), 1u) << out;
    EXPECT_EQ(Bytes("position.bin"), bin);
    EXPECT_EQ(Bytes("position.lrn"), "position\n");
  }
}

// The program stopped after a record is on the file and before the header counts it: the file
// still reads as before, and the next record takes the uncounted one's slot.
TEST_F(PositionLearningTest, StopBetweenRecordAndHeaderLosesNothing) {
  Learn(100, -100);
  const std::string before = Bytes("position.bin");
  EXPECT_EXIT(
      {
        learn_record_written_hook = [] { _exit(3); };
        SetFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
        Learn(100, -300);
      },
      testing::ExitedWithCode(3), "");
  const std::string after = Bytes("position.bin");
  ASSERT_EQ(after.size(), before.size() + 16);
  EXPECT_EQ(after.substr(0, before.size()), before);

  ClearHashTables();
  LoadPositionLearning();
  int loaded = 0;
  for (uint64_t b = 0; b < hash_bucket_count; b++)
    loaded += hash_table[b].entries[0].data_word != uint64_t(7) << 61;
  EXPECT_EQ(loaded, 1);

  SetFen("4k3/8/8/8/8/8/8/4K3 w - -");
  Learn(100, -400);
  const std::string last = Bytes("position.bin");
  EXPECT_EQ(last.size(), after.size());
  EXPECT_EQ(Little32(last, 0), 2u);
  EXPECT_EQ(Little64(last, 8 + 16), ExpectedWord(-400, 600, 0));
}

// A file-size limit stands for a full disk: neither file is left with a part of a record.
TEST_F(PositionLearningTest, FullDiskLeavesBothFilesWhole) {
  Learn(100, -100);
  const std::string bin = Bytes("position.bin"), lrn = Bytes("position.lrn");
  struct Case {
    int64_t room;  // bytes the files may grow to
    bool bin_written;
  } cases[] = {{int64_t(bin.size()) + 8, false}, {int64_t(bin.size()) + 16, true}};
  for (const Case& c : cases) {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto saved_signal = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    limit.rlim_cur = rlim_t(c.room);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Learn(100, -300);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, saved_signal);

    const std::string bin_after = Bytes("position.bin");
    EXPECT_EQ(Little32(bin_after, 0), c.bin_written ? 2u : 1u);
    EXPECT_EQ(bin_after.substr(0, 8 + 16), c.bin_written ? bin_after.substr(0, 24) : bin);
    // The text file is whole: only complete records of five lines.
    EXPECT_EQ(Bytes("position.lrn"), lrn);
  }
}

TEST_F(PositionLearningTest, LoadingPutsEveryRecordIntoTheDepthSlotOfItsBucket) {
  const MoveWord e5 = Move("e7", "e5", kPawn);
  const char* after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
  SetFen(after_e4);
  Learn(50, -250, 8, e5);
  SearchBlock* block = search_blocks[0];
  const uint64_t key = ~block->pos.hash_key;
  // A foreign record (no exact entry of age 0) after it is not loaded.
  fseek(position_bin_file, 0, SEEK_END);
  fwrite((LittleBytes(1, 8) + LittleBytes(12345, 8)).data(), 1, 16, position_bin_file);
  fseek(position_bin_file, 0, SEEK_SET);
  fwrite((LittleBytes(2, 4) + LittleBytes(1, 4)).data(), 1, 8, position_bin_file);
  fflush(position_bin_file);

  struct Case {
    int time, out_of_book, flags, loaded;
  } cases[] = {{100, 9, 7, 1}, {99, 0, 7, 0}, {1000, 10, 7, 0}, {1000, 0, 5, 0}};
  for (const Case& c : cases) {
    ClearHashTables();
    time_target = c.time;
    moves_out_of_book = c.out_of_book;
    learning_flags = c.flags;
    LoadPositionLearning();
    const TranspositionEntry& slot = hash_table[(key & 0xffffffffu) & hash_index_mask].entries[0];
    EXPECT_EQ(
        slot.data_word == ExpectedWord(-250, 480, e5) && (slot.key_check ^ slot.data_word) == key,
        bool(c.loaded))
        << c.time << " " << c.out_of_book << " " << c.flags;
    EXPECT_NE(hash_table[12345 & hash_index_mask].entries[0].data_word, 1u);
  }

  // The search finds it as its own exact result of that depth.
  learning_flags = 7;
  ClearHashTables();
  LoadPositionLearning();
  SetFen(after_e4);
  int alpha = -kInfinity, beta = kInfinity, threat = 0;
  EXPECT_EQ(ProbeHashEntry(block, 1, 480, 0, &alpha, &beta, &threat), 3);
  EXPECT_EQ(alpha, -250);
  EXPECT_EQ(block->table_move[1], e5);

  // A table smaller than the records: they share its buckets.
  search_test::UseHashTables(2);
  LoadPositionLearning();
  EXPECT_EQ(hash_table[key & 3].entries[0].data_word, ExpectedWord(-250, 480, e5));
  search_test::UseHashTables(12);

  // No table to load into.
  TranspositionBucket* table = hash_table;
  uint64_t buckets = hash_bucket_count;
  hash_table = nullptr;
  hash_bucket_count = 0;
  LoadPositionLearning();
  hash_table = table;
  hash_bucket_count = buckets;
}

// A loss learned after 1.e4 is seen by a two-ply search of the start position: the reply's node
// takes the learned value instead of searching.
TEST_F(PositionLearningTest, NextSearchSeesTheLearnedLossAtOnce) {
  const char* after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
  SetFen(after_e4);
  Learn(0, -900, 20);
  SetFen(kStart);
  search_test::PrepareSearch(2);
  LoadPositionLearning();
  SearchBlock* block = search_blocks[0];
  const int value = AlphaBetaSearch(block, -kInfinity, kInfinity, 1, 2 * kPly, 1, 0, 0);
  EXPECT_EQ(value, 900);
  EXPECT_EQ(block->pv_stack[0].pv_moves[1], Move("e2", "e4", kPawn));
}

}  // namespace
