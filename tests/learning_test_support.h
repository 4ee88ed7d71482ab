// Shared set-up of the learning tests: a private book directory with fresh learning files, the
// files' bytes, and positions from FEN text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "book_test_support.h"
#include "driver.h"
#include "engine_run.h"
#include "learning.h"
#include "search.h"
#include "search_fixture.h"

namespace learning_test {

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  WriteBytes(path, bytes);
}

inline uint64_t Little64(const std::string& bytes, size_t at) {
  return uint64_t(Little32(bytes, at)) | uint64_t(Little32(bytes, at + 4)) << 32;
}

inline std::string LittleBytes(uint64_t value, int count) {
  std::string bytes;
  for (int i = 0; i < count; i++) bytes += char(uint8_t(value >> (8 * i)));
  return bytes;
}

// "[Date ...]" as learning writes it today.
inline std::string TodaysDateTag() {
  char tags[3 * kLearnLineSize];
  FormatLearnTags(tags, sizeof(tags), "", "");
  const char* date = strstr(tags, "[Date");
  return date ? std::string(date) : std::string();
}

// A book directory of its own with empty position files (as start-up creates them), learning on,
// and the start position on block 0.
class LearningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    search_test::InitializeTablesOnce();
    search_test::UseHashTables(12);
    char pattern[] = "/tmp/malvox-learning-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    snprintf(book_path, sizeof(book_path), "%s", dir.c_str());
    OpenPositionFiles();
    learning_flags = 7;
    moves_out_of_book = 0;
    time_target = 1000;
    display_options = 0xcff;
    args_processed = 0;
    thinking = 0;
    pondering = 0;
    log_file = nullptr;
    initial_fen[0] = 0;
    snprintf(white_player, sizeof(white_player), "Malvox");
    snprintf(black_player, sizeof(black_player), "Opponent");
    SetFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  }

  void TearDown() override {
    ClosePositionFiles();
    learn_record_written_hook = nullptr;
    std::filesystem::remove_all(dir);
    snprintf(book_path, sizeof(book_path), ".");
  }

  void OpenPositionFiles() {
    WriteWholeFile(Path("position.bin"), LittleBytes(0, 4) + LittleBytes(0xffffffff, 4));
    WriteWholeFile(Path("position.lrn"), "position\n");
    position_bin_file = fopen(Path("position.bin").c_str(), "rb+");
    position_lrn_file = fopen(Path("position.lrn").c_str(), "ab");
  }

  // As the program closes them: a damaged file opened next is reported again.
  void ClosePositionFiles() {
    for (FILE** file : {&position_bin_file, &position_lrn_file}) {
      if (*file) fclose(*file);
      *file = nullptr;
    }
    ForgetLearnFileReport();
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Runs one line through the interpreter and returns what it printed.
  std::string Run(const std::string& line) {
    snprintf(input_line, kInputLineSize, "%s", line.c_str());
    testing::internal::CaptureStdout();
    InterpretCommand(search_blocks[0]);
    return testing::internal::GetCapturedStdout();
  }
  std::string Bytes(const std::string& name) const { return FileBytes(Path(name)); }

  int SetFen(const char* fen) { return search_test::SetPosition(fen); }

  // Learns the block's position as the game turn does after a search of depth plies that chose
  // move and fell from previous to value.
  void Learn(int previous, int value, int depth = 10, MoveWord move = 0) {
    SearchBlock* block = search_blocks[0];
    block->pv_stack[0].pv_depth = uint8_t(depth);
    block->pv_stack[0].pv_moves[1] = move;
    block->pv_stack[0].pathl = move ? 1 : 0;
    RecordLearnedPosition(block, wtm, previous, value);
  }

  // Records in position.bin after the header.
  int64_t RecordsInFile() const { return (int64_t(Bytes("position.bin").size()) - 8) / 16; }
  uint32_t HeaderCount() const { return Little32(Bytes("position.bin"), 0); }
  int32_t HeaderLast() const { return int32_t(Little32(Bytes("position.bin"), 4)); }

  std::string dir;
};

}  // namespace learning_test
