// Shared set-up of the command tests: the start-up tables once, then a fresh game per test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board.h"
#include "driver.h"
#include "search.h"

class CommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool tables_ready = false;
    if (!tables_ready) {
      InitializeStartupTables();
      tables_ready = true;
    }
    if (!search_blocks[0]) search_blocks[0] = AllocateSearchBlock();
  }

  void SetUp() override {
    block = search_blocks[0];
    initial_fen[0] = 0;
    initial_move_number = 1;
    SetStartPosition(&block->ply_states[0]);
    wtm = 1;
    move_number = 1;
    thinking = 0;
    pondering = 0;
    xboard_mode = 0;
    args_processed = 0;
    game_file = nullptr;
    // No move of an earlier test recorded: a "new" here reuses the files instead of opening the
    // next pair in the working directory, which the tests run in parallel share.
    game_in_progress = 0;
  }

  void TearDown() override {
    if (game_file) fclose(game_file);
    game_file = nullptr;
    game_in_progress = 0;
    thinking = 0;
    pondering = 0;
    xboard_mode = 0;
  }

  // Runs one line through the interpreter.
  int Run(const std::string& line) {
    snprintf(input_line, kInputLineSize, "%s", line.c_str());
    return InterpretCommand(block);
  }

  // Runs one line and returns what it printed on standard output.
  std::string RunCaptured(const std::string& line, int* result = nullptr) {
    testing::internal::CaptureStdout();
    int r = Run(line);
    std::string out = testing::internal::GetCapturedStdout();
    if (result) *result = r;
    return out;
  }

  // The position as "savepos" prints it, without the "setboard " head and the line end.
  std::string CurrentFen() {
    char fen[128];
    FormatPositionFen(block, fen, sizeof(fen));
    return fen;
  }

  SearchBlock* block = nullptr;
};
