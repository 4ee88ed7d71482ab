// One-time set-up of the program (tables, files, memory) and the reset that starts each new game.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book.h"
#include "driver.h"
#include "evaluate.h"
#include "platform.h"
#include "search.h"

// Returns 1 when the path was stored and 0 when it was refused, in which case the setting is
// untouched. The function gets no buffer size, so setting must point to an array of at least
// kPathSize bytes. The longest text accepted has kPathSize - 1 characters, leaving one byte for
// the terminator.
int SetPathSetting(char* setting, const char* text, const char* what) {
  // A cut path would name another directory: refuse it and keep the old one.
  if (strlen(text) >= size_t(kPathSize)) {
    printf("ERROR.  %s is longer than %d characters, keeping \"%s\".\n", what, kPathSize - 1,
           setting);
    return 0;
  }
  snprintf(setting, kPathSize, "%s", text);
  return 1;
}

// Opens "<book_path>/<name>" with mode; nullptr when the name does not fit or the file won't open.
static FILE* OpenBookDirectoryFile(const char* name, const char* mode) {
  // A directory of kPathSize - 1 characters plus the slash and the terminator leaves 31 characters
  // for the name.
  char path[kPathSize + 32];
  int length = snprintf(path, sizeof(path), "%s/%s", book_path, name);
  if (length < 0 || size_t(length) >= sizeof(path)) return nullptr;
  return fopen(path, mode);
}

static void OpenBookFiles() {
  book_file = OpenBookDirectoryFile("book.bin", "rb+");
  // The update mode "rb+" fails on a file that may only be read, so a second try with "rb" still
  // makes the book usable for play.
  if (!book_file) {
    book_file = OpenBookDirectoryFile("book.bin", "rb");
    if (book_file) {
      printf("unable to open book file [%s/book.bin] for \"write\".\n", book_path);
      printf("learning is disabled\n");
    } else {
      printf("unable to open book file [%s/book.bin].\n", book_path);
      printf("book is disabled\n");
    }
  }
  books_file = OpenBookDirectoryFile("books.bin", "rb");
  // This is a second pointer to the same stream, not a second open file: it must be closed once,
  // and both pointers cleared together.
  active_books_file = books_file;
  if (!books_file) printf("unable to open book file [%s/books.bin].\n", book_path);
  bookc_file = OpenBookDirectoryFile("bookc.bin", "rb");
  if (bookc_file) printf("found computer opening book file [%s/bookc.bin].\n", book_path);
  if (book_file) {
    // A refused book.bin takes books.bin down with it, and all three pointers become null so that
    // none refers to a closed stream. bookc.bin stays open.
    if (!BookVersionAcceptable(book_file)) {
      LogPrint(4095, "\nERROR!  book.bin not made by version 17.0 or later\n");
      fclose(book_file);
      if (books_file) fclose(books_file);
      book_file = books_file = active_books_file = nullptr;
    }
  }
}

static void OpenLearningFiles() {
  book_lrn_file = OpenBookDirectoryFile("book.lrn", "ab");
  if (!book_lrn_file) {
    printf("unable to open book learning file [%s/book.lrn].\n", book_path);
    printf("learning disabled.\n");
    // Clears bits 1 and 4 and leaves bit 2, which governs the position files below: flags of 7
    // become 2, and position learning still goes on.
    learning_flags &= ~5;
  }
  if (!(learning_flags & 2)) return;
  position_bin_file = OpenBookDirectoryFile("position.bin", "rb+");
  if (position_bin_file) {
    fseek(position_bin_file, 0, SEEK_END);
    // An empty file, or one whose size can't be told (ftell gives -1), counts as absent, so the
    // branch below creates it anew with a header. A file with content must not get there, because
    // "wb+" truncates it.
    if (ftell(position_bin_file) <= 0) {
      fclose(position_bin_file);
      position_bin_file = nullptr;
    }
  }
  if (!position_bin_file) {
    position_bin_file = OpenBookDirectoryFile("position.bin", "wb+");
    if (position_bin_file) {
      // Header: record count 0, last slot -1 (little-endian).
      static const unsigned char kEmptyHeader[8] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
      fwrite(kEmptyHeader, 1, sizeof(kEmptyHeader), position_bin_file);
      fflush(position_bin_file);
    } else {
      printf("unable to open position learning file [%s/position.bin].\n", book_path);
      printf("learning disabled.\n");
      learning_flags &= ~2;
    }
  }
  // Opening with "rb" only tests whether the file exists, since "ab" would create it silently.
  // That way the "position" heading is written just once, at the top of a new file.
  position_lrn_file = OpenBookDirectoryFile("position.lrn", "rb");
  if (position_lrn_file) {
    fclose(position_lrn_file);
    position_lrn_file = OpenBookDirectoryFile("position.lrn", "ab");
  } else {
    position_lrn_file = OpenBookDirectoryFile("position.lrn", "ab");
    if (position_lrn_file) {
      fprintf(position_lrn_file, "position\n");
      fflush(position_lrn_file);
    }
  }
}

// Rounds down: 1024 gives 10, 1000 gives 9, and both 0 and 1 give 0.
static int Log2(uint64_t count) {
  int log2 = 0;
  while (count > 1) {
    count >>= 1;
    log2++;
  }
  return log2;
}

// Sizes both tables from hash_bucket_count and pawn_hash_entries, which the caller sets
// beforehand. It can be called again after a size change: the old blocks are freed first, so their
// contents are lost even if the new allocation fails. Returns 1 on success, 0 with no tables at
// all.
int AllocateHashTables() {
  free(hash_block);
  free(pawn_hash_block);
  hash_block = AllocateTableMemory(hash_bucket_count * kTranspositionBucketBytes);
  pawn_hash_block = AllocateTableMemory(pawn_hash_entries * sizeof(PawnScoreEntry));
  if (!hash_block || !pawn_hash_block) {
    printf("malloc() failed, not enough memory.\n");
    // Either block may be the one that failed; free accepts null. Clearing the pointers keeps the
    // next call from freeing a block twice, and the zero sizes and masks match the missing tables.
    free(hash_block);
    free(pawn_hash_block);
    hash_block = pawn_hash_block = nullptr;
    hash_bucket_count = pawn_hash_entries = 0;
    hash_log2 = pawn_hash_log2 = 0;
    hash_table = nullptr;
    pawn_hash_table = nullptr;
    hash_index_mask = pawn_hash_mask = 0;
    return 0;
  }
  hash_table = static_cast<TranspositionBucket*>(hash_block);
  pawn_hash_table = static_cast<PawnScoreEntry*>(pawn_hash_block);
  hash_log2 = Log2(hash_bucket_count);
  pawn_hash_log2 = Log2(pawn_hash_entries);
  ClearHashTables();
  // The masks cover the largest power of two that fits the count, so an index stays inside the
  // table. With 1000 buckets the log is 9 and the mask 511, leaving the last 488 buckets
  // unreached; 1024 buckets use them all.
  hash_index_mask = (uint64_t(1) << hash_log2) - 1;
  pawn_hash_mask = (uint64_t(1) << pawn_hash_log2) - 1;
  return 1;
}

// The start-up tables of the board, built once in this fixed order before any position exists
// (each builder reads what the earlier ones made).
void InitializeStartupTables() {
  InitializeZeroMasks();
  ClearLockWords();
  InitializeSquareMasks();
  InitializeRandomKeys();
  InitializeAttackTables();
  InitializeDerivedMasks();
  InitializePieceMasks();
}

// Block 0 must exist before the call; the loop adds the others, and a failed allocation ends the
// program. The tables come before the start position, which is built with them.
void InitializeProgram(int continue_flag) {
  SearchBlock* main_block = search_blocks[0];
  for (int i = 1; i < kMaxBlocks; i++) {
    search_blocks[i] = AllocateSearchBlock();
    if (!search_blocks[i]) {
      printf("malloc() failed, not enough memory.\n");
      EndProgram(1);
    }
    search_blocks[i]->in_use = 0;
  }
  main_block->parent_block = nullptr;

  InitializeStartupTables();
  SetStartPosition(&main_block->ply_states[0]);

  EPDGlueInit();
  main_block->list_end[0] = main_block->move_buffer;
  main_block->list_end[1] = main_block->move_buffer;
  OpenBookFiles();
  OpenLearningFiles();
  OpenLogFiles(continue_flag);
  AllocateHashTables();
  // Black reads every square table of the evaluation rank-mirrored, from its own copy.
  InitializeBlackSquareTables();
  BuildPawnSquareValues();
}

// Settings every new game restores to what the command line and the start-up file made them.
void ResetForNewGame(int save_only) {
  // Called with save_only set, it records the current settings as defaults and leaves the game
  // alone; otherwise it restores them. The saving call must therefore come first, once the
  // settings are final.
  new_game_pending = 0;
  if (save_only) {
    default_book_width = book_width;
    default_kibitz_mode = kibitz_mode;
    default_tell_target_number = tell_target_number;
    default_resign_pawns = resign_pawns;
    default_resign_count = resign_count;
    default_draw_count = draw_count;
    default_accept_draws = accept_draws;
    default_learning_flags = learning_flags;
    return;
  }
  SearchBlock* main_block = search_blocks[0];
  // Learning from the old game has to happen here, before moves_out_of_book, previous_value and
  // the position are reset below. The value changes sign when engine_side is 0: 150 is then passed
  // as -150.
  if ((learning_flags & 1) && moves_out_of_book)
    LearnBook(main_block, engine_side, engine_side ? previous_value : -previous_value, 0, 0, 1);
  int threads = max_threads > 0 ? max_threads : 1;
  if (ics_mode) printf("*whisper Hello from Malvox v%s !\n", version_text);
  if (xboard_mode) printf("tellicsnoalias set 1 Malvox v%s (%d cpus)\n", version_text, threads);

  game_over = 0;
  snprintf(game_result, sizeof(game_result), "*");
  draw_offer_pending = 0;
  moves_out_of_book = 0;
  // The ponder move and the last variation belong to the old position and would be wrong in the
  // new one.
  ponder_move = 0;
  previous_value = 0;
  last_pv.pv_depth = 0;
  last_pv.pathl = 0;
  initial_fen[0] = 0;
  initial_move_number = 1;
  SetStartPosition(&main_block->ply_states[0]);
  ClearHashTables();
  SetActiveBooksFile(books_file);
  engine_time_left = opponent_time_left = control_time;
  moves_to_control = moves_per_control;
  force_mode = 0;
  trojan_check = 0;
  computer_opponent = 0;
  draw_score[0] = draw_score[1] = 0;
  wtm = 1;
  move_number = 1;

  // Reads game_in_progress before it is cleared further down: a game that was under way keeps its
  // files and the next one gets new ones.
  if (game_in_progress)
    OpenNextLogFiles();
  else
    TruncateGameRecord(0);  // the same file: nothing of a set-up (its passes) is left over

  book_width = default_book_width;
  kibitz_mode = default_kibitz_mode;
  tell_target_number = default_tell_target_number;
  resign_pawns = default_resign_pawns;
  resign_count = default_resign_count;
  draw_count = default_draw_count;
  accept_draws = default_accept_draws;
  learning_flags = default_learning_flags;
  lazy_eval_margin = 200;
  lazy_eval_margin2 = 300;
  game_in_progress = 0;
  main_block->node_count = 0;
  main_block->fail_highs = 0;
  main_block->first_move_fail_highs = 0;
  losing_score_count = 0;
  drawish_score_count = 0;
  usage_level = 0;
  predicted = 0;
  best_move_iteration = 0;
  cpu_percent = 0;
  kibitz_text[0] = 0;
}
