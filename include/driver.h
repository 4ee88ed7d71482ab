// Game driver: game state, settings, printing and the command interpreter.
// (The driver's globals and their load-time values are defined in driver/globals.cpp.)
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "block.h"

// ---- game and turn state ----
extern int wtm;               // side to move in the game position: 1 White, 0 Black
extern int move_number;       // number of the current full move
extern int engine_side;       // side the engine plays, set when it starts its own search
extern int force_mode;        // moves are entered but the engine does not think
extern int game_over;         // the engine found itself mated or stalemated
extern char game_result[32];  // "1-0", "0-1", "1/2-1/2" or "*"
extern int new_game_pending;  // a new game was asked for while a search ran
extern int game_in_progress;  // a move was written to the game-record file since the last reset
extern int previous_value;    // the engine's last search value, from its own side
extern int last_value;        // value stored with last_pv; the next search's window centre
extern int last_mate_score;
extern MoveWord ponder_move;  // the opponent's move the engine ponders on; 0 none
extern MoveWord last_opponent_move;
extern int moves_out_of_book;
extern int book_move;  // the last search ended with a book move
extern int predicted;  // correctly predicted opponent moves
extern int8_t draw_offer_pending;
extern int interrupt_state;  // why a search ended early: 1 predicted move arrived, 2 other input
extern int ping_value;       // "ping" number to answer after the engine's move; 0 none
extern char ping_word[128];  // that number as it was sent, for the answer
extern int xboard_done;      // "feature done=1" has been sent
extern int args_processed;   // command-line passes are over; lines go to the EPD command set first
extern BoardState saved_position;  // the game position, copied before each line and search
extern char kibitz_text[512];
extern char book_hint_text[512];
extern char hint_text[512];  // the ponder move shown by "hint"; "none" when there is none
// The opponent's replies saved when pondering began: room for every pseudo-legal move of any board
// (no man has more than 27), set-ups with extra men included.
constexpr int kPonderReplyRoom = 64 * 27;
extern MoveWord ponder_replies[kPonderReplyRoom];
extern int ponder_reply_count;

// ---- search activity flags: read by the helper thread's time test, hence atomic ----
extern std::atomic<int8_t> thinking;   // a search for the engine's own move runs
extern std::atomic<int8_t> pondering;  // a search on the opponent's time (or analyze) runs
extern std::atomic<int8_t> puzzling;   // the short search for a move to ponder runs

// ---- clocks and time control (centiseconds) ----
extern int moves_per_control;  // 1000 for sudden death
extern int control_time;
extern int secondary_moves;
extern int secondary_time;
extern int increment;
extern int sudden_death;  // 0 none, 1 current control, 2 the secondary control will be
extern int engine_time_left;
extern int opponent_time_left;
extern int moves_to_control;
extern int64_t turn_start_time;  // clock readings are 64-bit: a long uptime must not wrap
extern int64_t input_time;
extern int opponent_time_used;
extern int move_time_used;

// ---- modes and output settings ----
extern int xboard_mode;
extern int ics_mode;
extern int post_mode;
extern int ponder_enabled;  // think on the opponent's time ("hard"/"easy", "ponder")
extern int analyze_mode;
extern int batch_mode;  // no input test during searches
extern int tournament_mode;
extern int display_options;  // message classes shown on the console (kDisplay* bits)
extern int console_colors;
extern int8_t alarm_char;  // printed before the engine's move at the console; 0 none
extern int kibitz_mode;    // bits 0-3 level, bit 4 whisper instead of kibitz
extern int tell_target_number;
extern char tell_target_name[32];
extern int auto232;
extern int auto232_delay;  // milliseconds before each relayed move
extern FILE* auto232_stream;
extern char version_text[8];
extern char white_player[64];
extern char black_player[64];

// ---- draw and resignation settings ----
extern int accept_draws;
extern int offer_draws;
extern int8_t resign_pawns;  // 0 never resign
extern int8_t resign_count;
extern int8_t draw_count;
extern int draw_score_setting;
extern int draw_score[2];  // by side to move, set by the search from draw_score_setting
extern int8_t losing_score_count;
extern int8_t drawish_score_count;

// ---- files and input ----
extern FILE* input_stream;  // standard input, the start-up file, or an "input" file
extern FILE* log_file;
extern FILE* game_file;
extern int log_number;  // number of the open log and game-record pair
constexpr int kPathSize = 128;
extern char book_path[kPathSize];
extern char log_path[kPathSize];
extern char tb_path[kPathSize];
extern char rc_path[kPathSize];
constexpr int kInputLineSize = 512;
constexpr int kArgWordCount = 32;
constexpr int kArgWordSize = 128;
extern char input_line[kInputLineSize];
extern char arg_words[kArgWordCount][kArgWordSize];
extern int arg_count;
extern char pending_input[kInputLineSize];  // bytes read and not yet cut into lines

// ---- defaults every new game restores (saved once at the end of start-up) ----
extern int default_book_width;
extern int default_kibitz_mode;
extern int default_tell_target_number;
extern int8_t default_resign_pawns;
extern int8_t default_resign_count;
extern int8_t default_draw_count;
extern int default_accept_draws;
extern int default_learning_flags;

// ---- settings of other subsystems that start-up and the new-game reset touch ----
// (defined in driver/globals.cpp until their own subsystems take them over)
// search: threads, clocks, time control, root set-up
extern int max_threads;  // 0 at load: one thread
extern int time_target;  // the current move's time target
extern int64_t move_start_time;
extern int64_t move_end_time;
extern int ponder_value;         // value the ponder search returned
extern int previous_root_score;  // root score of the last completed iteration
extern int best_move_iteration;
extern int cpu_percent;
extern int usage_level;        // percent added to or taken from the time target
extern int computer_opponent;  // the opponent is a computer
extern int trojan_check;
// search: transposition and pawn hash tables
struct TranspositionBucket;
extern void* hash_block;  // the allocation (AllocateTableMemory); hash_table starts it
extern TranspositionBucket* hash_table;
extern uint64_t hash_bucket_count;
extern int hash_log2;
extern uint64_t hash_index_mask;
extern void* pawn_hash_block;
extern PawnScoreEntry* pawn_hash_table;
extern uint64_t pawn_hash_entries;
extern int pawn_hash_log2;
extern uint64_t pawn_hash_mask;
constexpr int kTranspositionBucketBytes = 48;
// The pawn hash slot of a pawn key: its low 32 bits under the mask.
inline uint64_t PawnHashSlotIndex(uint64_t pawn_key) {
  return (pawn_key & 0xffffffffu) & pawn_hash_mask;
}
// Starts loading the pawn hash slot of a key (24 bytes: up to two cache lines); a hint only.
inline void PrefetchPawnHashSlot(uint64_t pawn_key) {
  const uintptr_t slot = uintptr_t(pawn_hash_table) + uintptr_t(PawnHashSlotIndex(pawn_key)) * 24;
  __builtin_prefetch(reinterpret_cast<const void*>(slot));
  __builtin_prefetch(reinterpret_cast<const void*>(slot + 23));
}
// After a move: the child's evaluation reads the pawn hash table when its pawns are not the
// ones the block last scored, so that slot is asked for now.
inline void PrefetchPawnSlotOfChild(const SearchBlock* block) {
  if (block->pos.pawn_hash_key != block->pawn_score_cache.pawn_key)
    PrefetchPawnHashSlot(block->pos.pawn_hash_key);
}
// The bucket of a transposition key: its low 32 bits under the index mask.
inline uint64_t HashBucketIndex(uint64_t key) {
  return (key & 0xffffffffu) & hash_index_mask;
}
// Starts loading the bucket of a key the search is about to probe, both cache lines a 48-byte
// bucket may span; a hint only, harmless without a table.
inline void PrefetchHashBucket(uint64_t key) {
  const uintptr_t bucket =
      uintptr_t(hash_table) + uintptr_t(HashBucketIndex(key)) * kTranspositionBucketBytes;
  __builtin_prefetch(reinterpret_cast<const void*>(bucket));
  __builtin_prefetch(reinterpret_cast<const void*>(bucket + kTranspositionBucketBytes - 1));
}
// book and learning
extern int book_width;
extern int learning_flags;  // bit 0 book learning, bit 1 position learning, bit 2 result learning
extern FILE* book_file;
extern FILE* books_file;
extern FILE* active_books_file;
extern FILE* bookc_file;
extern FILE* book_lrn_file;
extern FILE* position_bin_file;
extern FILE* position_lrn_file;
// Closes book.bin, books.bin, bookc.bin and the selection book in use, emptying every variable
// that named one of them (book/files.cpp).
void CloseBookFiles();
// Makes file the selection book the probe reads; a special opening book read until now is closed.
void SetActiveBooksFile(FILE* file);
// 1 when the selection book is a special opening book of its own (opened by "name").
int SpecialOpeningBookActive();
// Weights of the book-move choice (book/weights.cpp) and their listing, as "bookw" shows them.
extern double book_weight_freq;
extern double book_weight_eval;
extern double book_weight_learn;
extern double book_weight_cap;
void ShowBookWeights();
// endgame tables
extern uint64_t egtb_cache_size;  // bytes of the table cache

// ---- printing (driver/output.cpp) ----
// Display classes of display_options.
enum : int {
  kDisplayTime = 1,
  kDisplayChanges = 2,
  kDisplayVariation = 4,
  kDisplayStats = 8,
  kDisplayExtStats = 16,
  kDisplayMoves = 32,
  kDisplayMoveNum = 64,
  kDisplayGeneral = 128,
  kDisplayNodes = 256,
  kDisplayPly1 = 512,
  kDisplayAll = 4095
};
void LogPrint(int mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintBoardDiagram(FILE* file, BoardState position);
void LogMoveFields(const char* label, MoveWord move);
void PrintBitboardPair(Bitboard a, Bitboard b);
void PrintSquareTables(const int8_t white_table[64], const int8_t black_table[64]);
// Text formatters; each returns its own static buffer, overwritten by its next call.
const char* FormatScore(int score, int wtm);        // 7 characters, White's view
const char* FormatScoreSigned(int score, int wtm);  // unpadded, explicit sign
const char* FormatTime(unsigned cs);                // "m:ss" from a minute on, else seconds
const char* FormatTimeShort(unsigned cs);
const char* FormatHours(unsigned cs);  // "h:mm"
const char* FormatMemorySize(uint64_t bytes);
// Highlight of the engine's move at the console; each returns "" to print in place.
const char* ConsoleHighlightOn();
const char* ConsoleHighlightOff();

// ---- input (driver/input.cpp) ----
// Appends raw bytes of input_stream to pending_input: 1 bytes added, 0 end of that stream (a file
// stream is then closed and standard input becomes the stream again).
int ReadInputChunk();
// Moves one line (without its line feed) into destination (kInputLineSize bytes): 1 a line, 0 no
// whole line yet (only without waiting), -1 end of standard input (only with waiting).
int ReadInputLine(int wait, char* destination);
int IsInputPending();
// 1 once standard input has reached its end (input files given to "input" do not count).
int StandardInputEnded();
void ClearPendingInput();
void DelayMilliseconds(int ms);
// 1 only when the line being run was typed at an interactive console: input_stream is standard
// input, standard input is a terminal, and neither xboard_mode nor ics_mode is set.
int LineFromInteractiveConsole();
// Command files ("input", the start-up file): file becomes input_stream, and the stream read until
// now waits beneath it with its buffered lines, to be read on when file ends or is left. 0 when
// files are nested too deep (nothing changes).
constexpr int kMaxInputNesting = 16;
int PushInputStream(FILE* file);
// Closes the command file being read, dropping its unread lines, and reads on from the stream
// beneath it; 0 when standard input is being read.
int LeaveInputStream();
// 1 when path names the file being read, or one waiting beneath it.
int InputFileBeingRead(const char* path);

// ---- the engine's own open files (driver/ownfiles.cpp) ----
// What the engine keeps in the file that path names ("the opening book", "the log", ...), or
// nullptr when it holds no such file open.
const char* EngineFileNamed(const char* path);
// 1, with a message, when a command must not write the file path names: the engine holds it.
int OutputFileRefused(const char* path);
// 1, with a message, when path names the log: a reader whose lines or messages are logged would
// read them back for ever.
int LogReadRefused(const char* path);

// ---- start-up, new games and the log files (driver/main.cpp, startup.cpp, logfiles.cpp) ----
// The program: start-up, then the input loop; does not return.
[[noreturn]] void Main(int argc, char** argv);
// Builds the board's start-up tables in their fixed order (InitializeProgram runs it first).
void InitializeStartupTables();
void InitializeProgram(int continue_flag);
// save_only != 0: record the current settings as the new-game defaults; 0: start a new game.
void ResetForNewGame(int save_only);
// Opens the first free log/game-record pair, or (continue_flag) reopens the last one and replays
// it.
void OpenLogFiles(int continue_flag);
// Closes the pair of the game just played and opens the next free one (driver/logfiles.cpp).
void OpenNextLogFiles();
// Builds "<dir>/<name>.NNN" into buffer; 0 when it does not fit (nothing usable is left in it).
int BuildNumberedPath(char* buffer, size_t size, const char* dir, const char* name, int number);
// Copies text into a 128-byte path setting; refused (0, with a message) when it does not fit.
int SetPathSetting(char* setting, const char* text, const char* what);
constexpr int kMaxLogNumber = 299;
// Allocates both hash tables at their current sizes and clears them; 0 when memory is short.
int AllocateHashTables();

// ---- hooks into later parts of the program (stubs until those land) ----
// Thinks on the opponent's time: 0 no pondering, 1 predicted move played, 2 ponder search ended by
// itself, 3 a line waits in input_line (driver/ponder.cpp).
int ThinkOnOpponentTime(int wtm);
// One turn of the game (driver/turn.cpp): the opponent's move (0: think now, as after "go") with
// the ponder result of that pass of the loop and the value of the turn.
void PlayGameTurn(SearchBlock* block, MoveWord move, int ponder_result, int value);
// The engine plays side (1 White) from now on: its name goes to that side of the PGN record, the
// opponent's to the other (driver/commands/game.cpp).
void PutOwnNameOnSide(int side);
// The EPD command set (driver/epd/): start-up; 1 when the line's first word is one of its 26
// command words (exactly); runs such a line (its handler's 1 or 0).
void EPDGlueInit();
int EPDGlueIsCommand(const char* line);
int EPDGlueDispatch(const char* line);
void LearnBook(SearchBlock* block, int wtm, int value, int depth, int value_as_given,
               int mode);  // book/learn.cpp
void RecordLearnedPosition(SearchBlock* block, int wtm, int previous_value,
                           int value);  // book/poslearn.cpp

// ---- rules of the game turn, pondering, resign and draw decisions ----
// (driver/gamerules.cpp, driver/turn.cpp, driver/ponder.cpp, driver/resign.cpp)
// 2 fifty moves without capture or pawn move, 1 the position stands for the third time, else 0.
int GameDrawByRule(const SearchBlock* block);
// 2 insufficient material, 1 equal piece material; 0 unless pawnless and value is the draw score.
int MaterialDraw(const SearchBlock* block, int value);
// 1 when neither side can ever mate (bare kings, one minor piece, bishops of one colour only).
int NoMatePossible(const SearchBlock* block);
// Charges a move's time to the opponent's clock (opponent_flag != 0) or to the engine's.
void UpdateClocksAfterMove(int time_used, int opponent_flag);
void ConsiderResignAndDrawOffer(SearchBlock* block, int value);
// The reply to the opponent's draw offer, with the value of the engine's search.
void AnswerDrawOffer(int value);
// Relays a move in coordinate form to the auto232 device (white: it is White's move).
void RelayMoveToAuto232(MoveWord move, int white);
// A command that must end the engine's own search (result 3) stopped it: the turn plays no move
// and carries the command out instead.
extern int search_stopped_by_command;
extern char stopping_command[kInputLineSize];

// ---- word splitting (driver/commands/interpreter.cpp) ----
// Splits line at runs of the separator characters into word buffers of 128 bytes; returns the
// count.
int TokenizeLine(const char* line, char words[][128], const char* separators);

// ---- perft (driver/perft.cpp) ----
extern uint64_t perft_leaves;
// Adds the legal leaves depth plies below the block's position at ply (side wtm to move).
void PerftCount(SearchBlock* block, int ply, int depth, int wtm);
// Deepest perft that fits the move buffer and the plies from ply on (its list starts at
// list_end[ply - 1]); PerftCount refuses anything deeper with a message and counts nothing.
int PerftDepthLimit(const SearchBlock* block, int ply);

// ---- the analysis modes (driver/analyze.cpp, annotate.cpp, testsuite.cpp, bench.cpp) ----
// Analyze mode: searches the game position until input arrives; moves, "back" and commands walk
// through the game until "exit" or the end of input.
void RunAnalyzeMode();
// 1 when analyze mode runs and line is its "exit" (the search stops and the loop ends the mode).
int AnalyzeExitRequested(const char* line);
int CommandAnalyze(SearchBlock* block);
// Annotation of the games of a PGN file as text (".can") or an HTML page (".html").
void AnnotateGames(SearchBlock* block);
int CommandAnnotate(SearchBlock* block);  // "annotate", "annotateh"
// The evaluation mark of a score (side to move's view): "+=" and the like with symbols set, the
// numeric glyph ("$14") without.
const char* AnnotationSymbol(int score, int wtm, int symbols);
// A decimal number of pawns as centipawns, digits past the second decimal cut off ("0.29" is 29,
// "-1.5" is -150); 0 when the text is no such number.
int ParseCentipawns(const char* text, int* centipawns);
void HtmlWriteHeader(const char* title, FILE* file);
void HtmlWriteFooter(FILE* file);
void HtmlWriteBoard(const BoardState& position, int wtm, FILE* file);
// Test suites in the line-command format (first line holds "title") or as EPD lines with "bm" or
// "am"; the evaluation test prints the static score of each position of a file.
void RunTestSuite(const char* filename);
void RunEpdTestSuite(const char* filename);
void RunEvalTest(const char* filename);
// Word index of input_line split at the separators, whole (a word buffer keeps only 127
// characters); 0 when there is no such word or, with a message, when it does not fit in size.
int CommandWordText(int index, const char* separators, char* text, size_t size);
int CommandTest(SearchBlock* block);
int CommandEvtest(SearchBlock* block);
// The fixed benchmark: six positions to fixed depths, then the node and time totals.
void RunBenchmark();
// The four total lines of the benchmark for its node total and its search time.
void PrintBenchmarkTotals(uint64_t nodes, int64_t centiseconds);
int CommandBench(SearchBlock* block);

// ---- ending the program (driver/shutdown.cpp) ----
// Flushes and closes what must be closed, then exits with status.
[[noreturn]] void EndProgram(int status);

// ---- the command interpreter and its commands (driver/commands/) ----
// Runs input_line as a command: 0 no command (maybe a move), 1 done, 2 refused while a search or
// pondering runs, 3 new game / end the running search, -1 think now.
int InterpretCommand(SearchBlock* block);
int CountSlashes(const char* text);
// 1 when typed equals command or is a leading part of it (case-sensitive).
int CommandMatches(const char* command, const char* typed);
constexpr int kCommandEntryCount = 118;
// Test hook: the 1-based table entry that line selects (0 none, -1 empty line or comment), with
// the command word that matched.
int SelectCommandEntry(const char* line, const char** word);
// A word's decimal value; a word that is no number reads as 0.
int WordNumber(const char* word);
// The rest of input_line after the command word, trimmed (file names may hold '/'); 0, with a
// message, when it does not fit in size.
int CommandFileName(char* name, size_t size);
// The piece-placement field of FEN for a board (at most 71 characters and the terminating zero).
constexpr int kPlacementSize = 72;
void FormatBoardPlacement(const int8_t board[64], char* text);
// FEN text of the main block's ply-0 position and wtm (no move counters); 0 when it does not fit.
int FormatPositionFen(const SearchBlock* block, char* text, size_t size);
// Game-record slots: ten bytes per half-move, White's move n at slot 2n - 2, Black's at 2n - 1.
int ReadGameSlot(int slot, char* text, size_t size);  // 1 when the slot holds a word
void WriteGameSlot(int slot, const char* text);
// Writes a null move for the side to move (or takes back a pass just made) and switches sides;
// the en-passant square of the side that passes goes (the caller has checked that it may pass).
void RecordPass();
// 1 when the side to move is not in check and may pass; else 0 with a message.
int SidePassAllowed(SearchBlock* block);
// The stored start of the game is initial_fen (empty: the normal start) at initial_move_number; the
// record's slots before RecordFirstSlot() hold its passes (a start with Black to move, or at a
// later move number), and undo, remove and reset never go back past them.
extern int initial_move_number;
int RecordFirstSlot();
// Makes block 0's position (and wtm) the stored start at move number number, with a record that
// holds nothing but the start's passes; the predicted line is forgotten. Every command that sets a
// position calls it.
void StartRecordAtPosition(SearchBlock* block, int number);
// Cuts the game record after its first slots slots.
void TruncateGameRecord(int slots);
// A null move in the game position: the en-passant square goes, the repetition list restarts.
void PassInGamePosition(SearchBlock* block);
// Sets up the stored start and replays the record's first slots slots onto it; 1 done, 0 when a
// recorded move is illegal (reported; the position and counters are then as they were before).
int ReplayGameRecord(SearchBlock* block, int slots);
// The record's slot count half_moves half-moves before slots (pairs of passes are no half-moves),
// never below RecordFirstSlot().
int SlotsBack(int slots, int half_moves);
// "reset" to the position after the record's first slots slots (at least its start's passes).
void ResetGameToSlots(SearchBlock* block, int slots);
// "mn": the game goes on at move number number; 0 (with a message) when moves after the start are
// recorded beyond it.
int SetGameMoveNumber(SearchBlock* block, int number);
// 1, with a message, when name is the open game-record or log file (which must not be overwritten).
int GameFileNamed(const char* name);
int CommandSetboard(SearchBlock* block);
int CommandImplicitSetup(SearchBlock* block);
int CommandSavepos(SearchBlock* block);
int CommandPerft(SearchBlock* block);
int CommandEnd(SearchBlock* block);  // does not return
// Position and game-record commands (driver/commands/position.cpp, gamerecord.cpp).
constexpr int kMaxMoveNumber = 9999;  // "mn" and "reset" stay inside the game record's range
int CommandReset(SearchBlock* block);
int CommandFlip(SearchBlock* block);
int CommandFlop(SearchBlock* block);
int CommandLoad(SearchBlock* block);
int CommandSavegame(SearchBlock* block);
int CommandTags(SearchBlock* block);
int CommandPgn(SearchBlock* block);
int CommandRead(SearchBlock* block);  // "read", "reada"
int CommandHistory(SearchBlock* block);
int CommandMoveNumber(SearchBlock* block);  // "mn"
// The PGN tag settings (driver/pgn.cpp); white_player and black_player are above.
extern char pgn_event[32];
extern char pgn_site[32];
extern char pgn_round[32];
extern char pgn_date[32];
extern char pgn_white_elo[32];
extern char pgn_black_elo[32];
// ---- the PGN reader (driver/pgn.cpp); one file at a time ----
extern int pgn_play_value;  // the "play" number in a comment after the last move token
// file nullptr resets. Mode -2: the line count; -1: drop the rest of the line, then as 0; 0 the
// next item; 1 also a letter word of a comment or variation (result 2). Results: -1 end of file,
// 1 a tag line, 0 a movetext token (both in input_line).
int ReadPgnToken(FILE* file, int mode);
// 1 (at load): a FEN tag sets the position up through "setboard" and is not reported; 0: it is
// reported as a tag line like any other (book building sets each game up itself).
extern int pgn_fen_setup;
// The exact name (cut to name_size) and the value (start and length, between the first pair of
// double quotes) of a tag line; 0 when the line is no tag line with a value.
int PgnTagParts(const char* line, char* name, size_t name_size, const char** value, size_t* length);
// The move a token names at ply for wtm; 0 no move, -1 "exit".
int ParseMoveToken(SearchBlock* block, const char* text, int ply, int wtm);
int ReadMoveToken(SearchBlock* block, FILE* file, int wtm);  // -1 end of file or "exit"
// Book words (driver/commands/book.cpp).
int CommandBook(SearchBlock* block);
int CommandBookWeights(SearchBlock* block);  // "bookw"
int CommandShow(SearchBlock* block);         // "show book"
// Clock and time-control commands (driver/commands/clock.cpp).
extern int flag_enabled;  // announce the opponent's time forfeit ("flag")
// Groups of digits separated by ':', each ':' a factor of 60 ("1:30" is 90).
int ParseClockText(const char* text);
int CommandTime(SearchBlock* block);
int CommandOtime(SearchBlock* block);
int CommandTimeleft(SearchBlock* block);
int CommandLevel(SearchBlock* block);
// The control of "level" (and of the command-line words): moves (0 or fewer: the whole game) and
// minutes (or minutes:seconds) into the primary and secondary controls and the engine's clock.
void SetControlWords(const char* moves_word, const char* base_word);
int CommandSettc(SearchBlock* block);
int CommandClock(SearchBlock* block);
int CommandOperator(SearchBlock* block);
int CommandSurplus(SearchBlock* block);
int CommandUsage(SearchBlock* block);
int CommandSt(SearchBlock* block);
int CommandTt(SearchBlock* block);
int CommandFlag(SearchBlock* block);
int CommandMode(SearchBlock* block);
// Search, hash-table and thread settings (driver/commands/searchset.cpp).
extern int64_t adaptive_nps;  // 0: adaptive hashing off
extern uint64_t adaptive_hash_min;
extern uint64_t adaptive_hash_max;
extern uint64_t adaptive_hashp_min;
extern uint64_t adaptive_hashp_max;
// A size word: bytes, 'K'/'k' times 1024 and 'M'/'m' times 1048576; saturates, negative is 0.
uint64_t ParseSizeWord(const char* word);
int CommandSearchDepth(SearchBlock* block);  // "sd", "depth"
int CommandSearchNodes(SearchBlock* block);  // "sn"
int CommandNoise(SearchBlock* block);
int CommandSelective(SearchBlock* block);
int CommandExtensions(SearchBlock* block);
int CommandSearchMove(SearchBlock* block);  // "search"
int CommandTrace(SearchBlock* block);
int CommandHash(SearchBlock* block);
int CommandHashp(SearchBlock* block);
int CommandAdaptive(SearchBlock* block);
// Thread settings (driver/commands/threads.cpp).
int CommandSmpMt(SearchBlock* block);  // "smpmt", "mt"
int CommandSmpGroup(SearchBlock* block);
int CommandSmpMin(SearchBlock* block);
int CommandSmpRoot(SearchBlock* block);
// Endgame-table commands (driver/commands/tables.cpp).
// Sets the tables up from tb_path: registration, the cache, the messages ("egtb", "tbpath").
void SetUpEndgameTables(int cache_message_mask);
int CommandEgtb(SearchBlock* block);
int CommandCache(SearchBlock* block);
int CommandSwindle(SearchBlock* block);
// Game flow and xboard protocol commands (driver/commands/game.cpp).
int CommandXboard(SearchBlock* block);
int CommandProtover(SearchBlock* block);
int CommandAccepted(SearchBlock* block);
int CommandRejected(SearchBlock* block);
int CommandNew(SearchBlock* block);
int CommandForce(SearchBlock* block);
int CommandGo(SearchBlock* block);
int CommandSP(SearchBlock* block);
int CommandVariant(SearchBlock* block);
int CommandWhite(SearchBlock* block);
int CommandBlack(SearchBlock* block);
int CommandPlayother(SearchBlock* block);
int CommandUndo(SearchBlock* block);
int CommandRemove(SearchBlock* block);
int CommandPing(SearchBlock* block);
int CommandHint(SearchBlock* block);
int CommandBk(SearchBlock* block);
int CommandResult(SearchBlock* block);
int CommandResign(SearchBlock* block);
int CommandDraw(SearchBlock* block);
int CommandPost(SearchBlock* block);
int CommandNopost(SearchBlock* block);
int CommandEasy(SearchBlock* block);
int CommandHard(SearchBlock* block);
int CommandPonder(SearchBlock* block);
int CommandMoveNow(SearchBlock* block);  // "?"
int CommandStatus(SearchBlock* block);   // "."
int CommandIgnored(SearchBlock* block);  // "eot", "echo", "title"

// ---- settings, display, chess server, editor and help (driver/commands/, driver/editor.cpp) ----
// Evaluation and path settings (evalset.cpp).
int CommandEvaluation(SearchBlock* block);
int CommandDrawscore(SearchBlock* block);
int CommandPath(SearchBlock* block);  // "logpath", "bookpath", "tbpath"
// Display and console settings (display.cpp), "info" (info.cpp).
// 1 when word selects one of the display options of "display" (not a table).
int DisplayWordIsOption(const char* word);
int CommandDisplay(SearchBlock* block);
int CommandOutput(SearchBlock* block);
int CommandScore(SearchBlock* block);
int CommandAlarm(SearchBlock* block);
int CommandAnsi(SearchBlock* block);
int CommandBatch(SearchBlock* block);
int CommandPerf(SearchBlock* block);
int CommandInfo(SearchBlock* block);
// The log and command files (logging.cpp, commandfile.cpp).
int CommandLog(SearchBlock* block);
int CommandInput(SearchBlock* block);
int CommandExit(SearchBlock* block);
// Chess server and opponents (ics.cpp, opponents.cpp).
extern int own_rating;
extern int opponent_rating;
extern char auto232_device[kPathSize];  // where "auto232" relays moves
int CommandIcs(SearchBlock* block);
int CommandChannel(SearchBlock* block);
int CommandKibitz(SearchBlock* block);
int CommandWhisper(SearchBlock* block);
int CommandWild(SearchBlock* block);
int CommandComputer(SearchBlock* block);
int CommandRating(SearchBlock* block);
int CommandAuto232(SearchBlock* block);  // "auto232", "DR"
int CommandDelay(SearchBlock* block);
int CommandName(SearchBlock* block);
int CommandList(SearchBlock* block);
// The board editor (driver/editor.cpp): 1 the edited position was set up, 0 it was refused and
// the old one stands.
int RunBoardEditor();
int CommandEdit(SearchBlock* block);
// Help (help.cpp, helptopics.cpp). A page is a list of lines; kHelpPageBreak in it pauses for a
// line, which is read and dropped.
extern const char kHelpPageBreak[];
void HelpPageBreak();
void PrintHelpPage(const char* const* lines, int count);
int PrintHelpTopic(const char* word);  // 0: no topic page for word
int CommandHelp(SearchBlock* block);
