// The driver's game state and settings with their load-time values.
#include <cstdio>

#include "driver.h"

// game and turn state
int wtm = 1;
int move_number = 1;
int engine_side = 0;
int force_mode = 0;
int game_over = 0;
char game_result[32] = "*";
int new_game_pending = 0;
int game_in_progress = 0;
int previous_value = 500;
int last_value = 0;
int last_mate_score = 0;
MoveWord ponder_move = 0;
MoveWord last_opponent_move = 0;
int moves_out_of_book = 0;
int book_move = 0;
int predicted = 0;
int8_t draw_offer_pending = 0;
int interrupt_state = 0;
// Nonzero makes Main print "pong" with ping_word before it ponders or reads the next line; Main
// then clears it.
int ping_value = 0;
char ping_word[kArgWordSize] = "";
int xboard_done = 0;
int args_processed = 0;
// Main refreshes this copy from the first search block at the start of each turn and again before
// each line is handled.
BoardState saved_position;
char kibitz_text[512] = "";
char book_hint_text[512] = "";
char hint_text[512] = "none";
MoveWord ponder_replies[kPonderReplyRoom];
int ponder_reply_count = 0;

// search activity flags
std::atomic<int8_t> thinking{0};
std::atomic<int8_t> pondering{0};
std::atomic<int8_t> puzzling{0};

// clocks and time control
int moves_per_control = 60;
// Clock values are in hundredths of a second, so 180000 is 30 minutes for the first 60 moves.
int control_time = 180000;
int secondary_moves = 30;
int secondary_time = 90000;
int increment = 0;
int sudden_death = 0;
int engine_time_left = 180000;
int opponent_time_left = 180000;
int moves_to_control = 60;
int64_t turn_start_time = 0;
int64_t input_time = 0;
int opponent_time_used = 0;
int move_time_used = 0;

// modes and output settings
int xboard_mode = 0;
int ics_mode = 0;
int post_mode = 0;
int ponder_enabled = 1;
int analyze_mode = 0;
int batch_mode = 0;
int tournament_mode = 0;
// LogPrint shows a text when its mask shares a bit with this value. 0xcff leaves bits 256 and 512
// off, so a text with just those bits can reach the log but not the console.
int display_options = 0xcff;
int console_colors = 1;
int8_t alarm_char = 7;
int kibitz_mode = 0;
int tell_target_number = 0;
char tell_target_name[32] = "";
int auto232 = 0;
int auto232_delay = 0;
FILE* auto232_stream = nullptr;
char version_text[8] = "19.3";
char white_player[64] = "unknown";
char black_player[64] = "Malvox 19.3";

// draw and resignation settings
int accept_draws = 1;
int offer_draws = 1;
int8_t resign_pawns = 9;
int8_t resign_count = 5;
int8_t draw_count = 10;
int draw_score_setting = 0;
int draw_score[2] = {0, 0};
int8_t losing_score_count = 0;
int8_t drawish_score_count = 0;

// files and input
FILE* input_stream = stdin;
FILE* log_file = nullptr;
FILE* game_file = nullptr;
// OpenNextLogFiles looks for the next free pair from one past this number, or rewrites this
// number's game record when no log is open.
int log_number = 1;
char book_path[kPathSize] = ".";
char log_path[kPathSize] = ".";
char tb_path[kPathSize] = "./TB";
char rc_path[kPathSize] = ".";
// Commands the program gives itself pass through here too: StartUp copies command-line words in,
// and OpenLogFiles writes a "read" line, before InterpretCommand runs.
char input_line[kInputLineSize] = "";
char arg_words[kArgWordCount][kArgWordSize];
int arg_count = 0;
// Holds bytes already read but not yet handed out as lines. It must stay zero-terminated, since
// the input code measures and searches it with strlen and strchr.
char pending_input[kInputLineSize] = "";

// defaults of new games: the settings' own load-time values until start-up saves them
int default_book_width = 5;
int default_kibitz_mode = 0;
int default_tell_target_number = 0;
int8_t default_resign_pawns = 9;
int8_t default_resign_count = 5;
int8_t default_draw_count = 10;
int default_accept_draws = 1;
int default_learning_flags = 7;

// search: threads, clocks, time control, root set-up
int max_threads = 0;
int time_target = 100;
int64_t move_start_time = 0;
int64_t move_end_time = 0;
int ponder_value = 0;
int previous_root_score = 0;
int best_move_iteration = 0;
int cpu_percent = 0;
int usage_level = 0;
int computer_opponent = 0;
int trojan_check = 0;

// search: transposition and pawn hash tables (allocated at start-up)
void* hash_block = nullptr;
TranspositionBucket* hash_table = nullptr;
uint64_t hash_bucket_count = 65536;
// Base-2 logarithm of the bucket count: 2 to the 16th is 65536. The pawn table pairs 15 with 32768
// in the same way, so the two values of a pair must change together.
int hash_log2 = 16;
uint64_t hash_index_mask = 0;
void* pawn_hash_block = nullptr;
PawnScoreEntry* pawn_hash_table = nullptr;
uint64_t pawn_hash_entries = 32768;
int pawn_hash_log2 = 15;
uint64_t pawn_hash_mask = 0;

// book and learning
int book_width = 5;
int learning_flags = 7;
FILE* book_file = nullptr;
FILE* books_file = nullptr;
FILE* active_books_file = nullptr;
FILE* bookc_file = nullptr;
FILE* book_lrn_file = nullptr;
FILE* position_bin_file = nullptr;
FILE* position_lrn_file = nullptr;
