// Program entry: start-up from the environment, command line and start-up file, then the loop that
// reads lines and runs them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "platform.h"
#include "search.h"

static void CopyEnvironmentPath(const char* variable, char* setting) {
  const char* text = getenv(variable);
  if (text) SetPathSetting(setting, text, variable);
}

// A command-line word must fit the input line, and a path word must not hold a name longer than a
// path setting (it would be cut into another directory).
static int CommandLineWordFits(const char* word) {
  size_t length = strlen(word);
  if (length >= size_t(kInputLineSize)) {
    printf("ERROR \"%.60s...\" is too long, ignored.\n", word);
    return 0;
  }
  if (!strstr(word, "path")) return 1;
  size_t run = 0;
  for (const char* c = word; *c; c++) {
    run = strchr(" \t=;", *c) ? 0 : run + 1;
    if (run >= size_t(kPathSize)) {
      printf("ERROR \"%s\" names a path longer than %d characters, ignored.\n", word,
             kPathSize - 1);
      return 0;
    }
  }
  return 1;
}

static void RunCommandLineWord(const char* word) {
  if (!CommandLineWordFits(word)) return;
  snprintf(input_line, sizeof(input_line), "%s", word);
  if (InterpretCommand(search_blocks[0]) == 0)
    printf("ERROR \"%s\" is unknown command-line option\n", word);
}

static void StartUp(int argc, char** argv) {
  CopyEnvironmentPath("MALVOX_BOOK_PATH", book_path);
  CopyEnvironmentPath("MALVOX_LOG_PATH", log_path);
  CopyEnvironmentPath("MALVOX_TB_PATH", tb_path);
  CopyEnvironmentPath("MALVOX_RC_PATH", rc_path);
  if (getenv("MALVOX_XBOARD") || (argc > 1 && !strcmp(argv[1], "xboard"))) {
    IgnoreInterruptSignal();  // before the driving program learns that the engine is there
    LogPrint(128, "feature done=0\n");
  }

  SearchBlock* main_block = AllocateSearchBlock();
  if (!main_block) {
    printf("malloc() failed, not enough memory.\n");
    EndProgram(1);
  }
  search_blocks[0] = main_block;
  main_block->in_use = 1;
  main_block->stop_flag = 0;
  main_block->split_ply = 1;
  main_block->helper_count = 0;
  main_block->thread_number = 0;
  input_stream = stdin;

  // First pass: "c", a time control (moves, then minutes), and the directory commands.
  int continue_game = 0;
  char* second_pass = static_cast<char*>(calloc(size_t(argc) + 1, 1));
  if (!second_pass) EndProgram(1);
  for (int i = 1; i < argc; i++) {
    const char* word = argv[i];
    if (!strcmp(word, "c")) {
      continue_game = 1;
    } else if (word[0] >= '0' && word[0] <= '9' && i + 1 < argc) {
      // Read as "level" reads them; the opponent's clock and the moves to the control are set
      // by the first new game.
      SetControlWords(word, argv[i + 1]);
      increment = 0;
      i++;
    } else if (strstr(word, "path")) {
      RunCommandLineWord(word);
    } else if (!(word[0] >= '0' && word[0] <= '9')) {
      second_pass[i] = 1;
    }
  }

  InitializeProgram(continue_game);

  for (int i = 1; i < argc; i++)
    if (second_pass[i]) RunCommandLineWord(argv[i]);
  free(second_pass);

  saved_position = main_block->pos;
  args_processed = 1;
  game_in_progress = 0;

  char rc_name[kPathSize + 32];
  int length = snprintf(rc_name, sizeof(rc_name), "%s/malvox.rc", rc_path);
  FILE* rc_file = length > 0 && size_t(length) < sizeof(rc_name) ? OpenInputFile(rc_name) : nullptr;
  if (rc_file && PushInputStream(rc_file)) {
    do {
      if (ReadInputLine(1, input_line) < 0) break;
      char line[kInputLineSize];
      snprintf(line, sizeof(line), "%s", input_line);
      if (InterpretCommand(main_block) == 0)
        printf("ERROR \"%s\" is unknown rc-file option\n", line);
    } while (input_stream != stdin);
  }
  while (LeaveInputStream()) {
  }

  int threads = max_threads > 0 ? max_threads : 1;
  LogPrint(128, "\nMalvox v%s (%d cpus)\n\n", version_text, threads);
  if (ics_mode) printf("*whisper Hello from Malvox v%s! (%d cpus)\n", version_text, threads);
  ResetForNewGame(1);
}

// Reads the next line into input_line, with the prompt at the console and the log copy; at the end
// of standard input runs "end", which does not return.
static void ReadGameLine() {
  if (!xboard_mode && !ics_mode) {
    printf("%s(%d): ", wtm ? "White" : "Black", move_number);
    fflush(stdout);
  }
  FILE* stream = input_stream;
  int result = ReadInputLine(1, input_line);
  if (log_file) {
    fprintf(log_file, "%s(%d): %s\n", wtm ? "White" : "Black", move_number, input_line);
    fflush(log_file);
  }
  if (result < 0 && stream == stdin) {
    snprintf(input_line, sizeof(input_line), "end");
    InterpretCommand(search_blocks[0]);
    EndProgram(0);
  }
}

void Main(int argc, char** argv) {
  StartUp(argc, argv);
  SearchBlock* main_block = search_blocks[0];
  for (;;) {
    if (new_game_pending) ResetForNewGame(0);
    turn_start_time = ReadTimer(1);
    interrupt_state = 0;
    saved_position = main_block->pos;
    if (xboard_mode) {
      IgnoreInterruptSignal();
      if (!xboard_done) {
        xboard_done = 1;
        LogPrint(128, "feature done=1\n");
      }
    }
    int ponder_result = 0;
    int turn_value = 0;
    // One pass per line until a move is played or the engine is told to think.
    for (;;) {
      if (ping_value) {
        LogPrint(4095, "pong %s\n", ping_word);
        ping_value = 0;
      }
      saved_position = main_block->pos;
      bool line_waiting = false;
      if (ponder_result != 2 && !(move_number == 1 && wtm)) {
        ponder_result = ThinkOnOpponentTime(wtm);
        if (ponder_result == 1) {
          PlayGameTurn(main_block, ponder_move, 1, previous_root_score);
          break;
        }
        if (ponder_result == 2) turn_value = ponder_value;
        line_waiting = ponder_result == 3;
      }
      if (!line_waiting) ReadGameLine();
      input_time = ReadTimer(1);
      int result = InterpretCommand(main_block);
      if (result == 0) {
        arg_count = TokenizeLine(input_line, arg_words, " \t;");
        MoveWord move = arg_count ? ParseSanMove(main_block, arg_words[0], 0, wtm, 0, 0) : 0;
        if (move) {
          // A move typed during pondering was relayed when it arrived.
          if (auto232 && ponder_result != 3) RelayMoveToAuto232(move, wtm);
          PlayGameTurn(main_block, move, ponder_result, turn_value);
          break;
        }
        result = 1;  // an illegal move was reported by the parser
      }
      if (result == -1) {
        interrupt_state = 0;
        main_block->ply_states[1] = main_block->ply_states[0];
        PlayGameTurn(main_block, 0, ponder_result, turn_value);
        break;
      }
      interrupt_state = 0;
      if (result == 3 || ponder_result != 2) ponder_result = 0;
    }
  }
}

int main(int argc, char** argv) {
  // Line-buffered output, so a driving program on a pipe sees each line as it is printed.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Main(argc, argv);
}
