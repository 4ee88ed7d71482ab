// The driver's game state and settings with their load-time values.
#include "driver.h"

int wtm = 1;
int move_number = 1;
int moves_out_of_book = 0;
int last_mate_score = 0;
int auto232 = 0;
FILE* log_file = nullptr;
FILE* game_file = nullptr;
MoveWord ponder_replies[256];
int ponder_reply_count = 0;
int display_options = 0xcff;
int time_target = 0;
int engine_time_left = 180000;
