// Learning: book learning (the learned values of book.bin and the lines of book.lrn), position
// learning (position.bin and position.lrn, loaded into the transposition table before a search),
// the import of learning data, and the "learn", "store" and "import" commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "block.h"

// ---- the text files book.lrn and position.lrn ----
// One limit for the lines learning writes and the lines the import reads (EPD lines of CAP data
// included): each fits in this many bytes with its line end; a longer line read is damaged input.
constexpr int kLearnLineSize = 512;
// The three tag lines of a learned record, with today's date, into text; the names are cut to
// the 63 characters that the player names hold.
void FormatLearnTags(char* text, size_t size, const char* white, const char* black);

// ---- position learning (book/poslearn.cpp) ----
constexpr int kLearnRingSize = 65536;  // records position.bin keeps, the newest overwriting
constexpr int kLearnHeaderBytes = 8;
constexpr int kLearnRecordBytes = 16;
// A learned position in transposition-table form: an exact entry of age 0, and the position's
// key (complemented when Black is to move).
struct LearnRecord {
  uint64_t data_word;
  uint64_t key;
};
struct LearnFileHeader {
  int32_t record_count;
  int32_t last_slot;  // -1 in a new file
};
// The header of position.bin with its count cut to the records the file holds, and last_slot
// made the slot before the one the next record goes to: 1 read; 0 the file is no position file
// of ours or cannot be read (reported once for each open file; nothing is then read or written).
int ReadLearnFileHeader(FILE* file, LearnFileHeader* header);
// Called when position.bin is closed: a damaged file opened after it is reported again, even when
// its FILE record takes the closed one's address.
void ForgetLearnFileReport();
// 1 when value, depth and move fit the fields of a learned entry: a score of the search, a depth
// below the mark of endgame-table values, and a move word of 21 bits.
int LearnFieldsValid(int value, int depth, MoveWord move);
uint64_t LearnDataWord(int value, int depth, MoveWord move);
// 1 when a data word read from position.bin is one that learning writes (exact, age 0).
int LearnDataWordValid(uint64_t data_word);
// Appends a record to position.bin: the record first, then the header that counts it, so a write
// that fails or a program stopped in between leaves the file as it was. 1 written and counted.
int AppendLearnRecord(FILE* file, const LearnRecord& record);
// Called, when set, after a record is on the file and before its header is written (tests stop
// the program there).
extern void (*learn_record_written_hook)();
// "setboard " and the position of the block's game state with wtm to move, as position.lrn holds
// it (every rank closed by '/', "-" when no side may castle).
void FormatLearnSetboard(const SearchBlock* block, int wtm, char* text, size_t size);
// Appends the five lines of a position record to position.lrn in one piece: 1 written.
int AppendPositionLrnRecord(FILE* file, const char* white, const char* black, const char* setboard,
                            int value, MoveWord move, int depth);
// Learns the block's position (side to move) with its value, depth and move into both files,
// reporting what could not be written: 1 when position.bin holds it.
int LearnPosition(SearchBlock* block, int side, int value, int depth, MoveWord move,
                  const char* white, const char* black);

// ---- book learning (book/learn.cpp; LearnBook is declared in driver.h) ----
constexpr int kLearnSlots = 512;  // half-moves of a game record that book learning reads
extern int learn_values[11];  // entries 1-10: the search values of the 1st to 10th move out of book
extern int learn_depths[11];
int ComputeLearnValue(int score, int depth, int rating_difference, int negative);
// Adds share to the learned value of the book entry of move (side wtm, from the block's position):
// 1 stored, 0 no entry (or a cluster that is damaged), -1 book.bin could not be written.
int StoreBookLearnValue(SearchBlock* block, int wtm, MoveWord move, float share);

// The game position of the main block and what setting up and replaying positions changes beside
// it; learning and the import work on the main block and put the game back afterwards.
struct GamePositionSnapshot {
  BoardState pos;
  PlyState ply_states[kMaxPlyStates];
  BoardState position_stack[kMaxPlyStates];
  uint64_t hash_key_stack[kMaxPlyStates];
  uint64_t pawn_key_stack[kMaxPlyStates];
  uint64_t repetition_keys[kRepetitionSize];
  int repetition_base;
  int wtm;
  int move_number;
  int opening_phase, middle_game_phase, end_game_phase;
  int lazy_eval_margin, lazy_eval_margin2;
};
void SaveGamePosition(GamePositionSnapshot* snapshot);
void RestoreGamePosition(const GamePositionSnapshot* snapshot);

// ---- the import (book/import.cpp) ----
// words[0] the file name, words[1] optionally "clear".
void ImportLearning(SearchBlock* block, int count, char words[][128]);

// ---- the commands (driver/commands/learning.cpp) ----
int CommandLearn(SearchBlock* block);
int CommandStore(SearchBlock* block);
int CommandImport(SearchBlock* block);
