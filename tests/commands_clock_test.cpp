// Clock and time-control commands and the search, hash-table settings, through the interpreter and
// through the program on a pipe.
#include <climits>
#include <cstdlib>
#include <string>

#include "command_fixture.h"
#include "engine_run.h"

// Every clock, control and search setting a test may change, put back afterwards; the hash tables
// of other tests are set aside, so the commands here allocate their own.
class SettingsTest : public CommandTest {
 protected:
  // The snapshot is taken before anything is changed. With the pointers null, a "hash" command
  // cannot release or reuse the tables set aside. The counts and masks still describe those
  // tables, so a test has to run "hash" before it stores or probes an entry.
  void SetUp() override {
    CommandTest::SetUp();
    saved = Snapshot();
    saved_display = display_options;
    display_options = 0xcff;
    hash_block = pawn_hash_block = nullptr;
    hash_table = nullptr;
    pawn_hash_table = nullptr;
  }
  // The test's own blocks are freed before Restore overwrites the pointers to them; the other
  // order would leak them and free the tables of other tests. Freeing null is harmless when no
  // hash command ran.
  void TearDown() override {
    free(hash_block);
    free(pawn_hash_block);
    Restore(saved);
    display_options = saved_display;
    CommandTest::TearDown();
  }

  // A plain copy of the globals; the pointers are borrowed, not owned. A new setting needs a
  // member here, a value at the same place in Snapshot and an assignment in Restore.
  struct Settings {
    int moves_per_control, control_time, secondary_moves, secondary_time, increment, sudden_death;
    int engine_time_left, opponent_time_left, moves_to_control, operator_time, time_surplus;
    int usage_level, fixed_move_time, clock_kind, flag_enabled, tournament_mode, engine_side;
    int time_target, time_ceiling, ponder_enabled, search_depth_limit, noise_level, trace_level;
    uint64_t search_node_limit;
    int null_depth_min, null_depth_max, ext[5], forced_root_move;
    int64_t adaptive_nps;
    uint64_t adaptive[4];
    void *hash_block, *pawn_hash_block;
    TranspositionBucket* hash_table;
    PawnScoreEntry* pawn_hash_table;
    uint64_t hash_bucket_count, hash_index_mask, pawn_hash_entries, pawn_hash_mask;
    int hash_log2, pawn_hash_log2;
  };
  // The values are matched to the members of Settings by position alone. Two neighbouring ints in
  // the wrong order would still compile and would be restored into each other's globals.
  static Settings Snapshot() {
    return {moves_per_control,
            control_time,
            secondary_moves,
            secondary_time,
            increment,
            sudden_death,
            engine_time_left,
            opponent_time_left,
            moves_to_control,
            operator_time,
            time_surplus,
            usage_level,
            fixed_move_time,
            clock_kind,
            flag_enabled,
            tournament_mode,
            engine_side,
            time_target,
            time_ceiling,
            ponder_enabled,
            search_depth_limit,
            noise_level,
            trace_level,
            search_node_limit,
            null_depth_min,
            null_depth_max,
            {ext_check, ext_onerep, ext_pushpp, ext_recapture, ext_mate},
            forced_root_move,
            adaptive_nps,
            {adaptive_hash_min, adaptive_hash_max, adaptive_hashp_min, adaptive_hashp_max},
            hash_block,
            pawn_hash_block,
            hash_table,
            pawn_hash_table,
            hash_bucket_count,
            hash_index_mask,
            pawn_hash_entries,
            pawn_hash_mask,
            hash_log2,
            pawn_hash_log2};
  }
  static void Restore(const Settings& s) {
    moves_per_control = s.moves_per_control;
    control_time = s.control_time;
    secondary_moves = s.secondary_moves;
    secondary_time = s.secondary_time;
    increment = s.increment;
    sudden_death = s.sudden_death;
    engine_time_left = s.engine_time_left;
    opponent_time_left = s.opponent_time_left;
    moves_to_control = s.moves_to_control;
    operator_time = s.operator_time;
    time_surplus = s.time_surplus;
    usage_level = s.usage_level;
    fixed_move_time = s.fixed_move_time;
    clock_kind = s.clock_kind;
    flag_enabled = s.flag_enabled;
    tournament_mode = s.tournament_mode;
    engine_side = s.engine_side;
    time_target = s.time_target;
    time_ceiling = s.time_ceiling;
    ponder_enabled = s.ponder_enabled;
    search_depth_limit = s.search_depth_limit;
    noise_level = s.noise_level;
    trace_level = s.trace_level;
    search_node_limit = s.search_node_limit;
    null_depth_min = s.null_depth_min;
    null_depth_max = s.null_depth_max;
    // The indexes follow the order in which Snapshot fills ext: check, onerep, pushpp, recapture,
    // mate.
    ext_check = s.ext[0];
    ext_onerep = s.ext[1];
    ext_pushpp = s.ext[2];
    ext_recapture = s.ext[3];
    ext_mate = s.ext[4];
    forced_root_move = s.forced_root_move;
    adaptive_nps = s.adaptive_nps;
    adaptive_hash_min = s.adaptive[0];
    adaptive_hash_max = s.adaptive[1];
    adaptive_hashp_min = s.adaptive[2];
    adaptive_hashp_max = s.adaptive[3];
    // Pointers, counts, masks and logarithms go back together: a mask left over from a larger
    // table would index past the end of a smaller one.
    hash_block = s.hash_block;
    pawn_hash_block = s.pawn_hash_block;
    hash_table = s.hash_table;
    pawn_hash_table = s.pawn_hash_table;
    hash_bucket_count = s.hash_bucket_count;
    hash_index_mask = s.hash_index_mask;
    pawn_hash_entries = s.pawn_hash_entries;
    pawn_hash_mask = s.pawn_hash_mask;
    hash_log2 = s.hash_log2;
    pawn_hash_log2 = s.pawn_hash_log2;
  }

  Settings saved;
  int saved_display = 0;
};

// A colon multiplies what was read so far by 60, so "2:00:00" is (2 x 60 + 0) x 60 + 0 = 7200, and
// an empty first group counts as 0. A bad character brings the complaint and leaves the number
// read up to it, 1 for "1a". Too large a number stands at INT_MAX.
TEST_F(SettingsTest, ClockTextReadsGroupsOfSixty) {
  struct Case {
    const char* text;
    int value;
    bool complaint;
  } cases[] = {{"1:30", 90, false},
               {"2:00:00", 7200, false},
               {"", 0, false},
               {"45", 45, false},
               {"1a", 1, true},
               {":30", 30, false},
               {"99999999999999999999", INT_MAX, false}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParseClockText(c.text), c.value) << c.text;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.complaint ? "illegal character in time, please re-enter\n" : "") << c.text;
  }
}

// Minutes are stored in hundredths of a second, 6000 to the minute. A second control that is not
// given repeats the first, and a bare "time" means 60 moves in 30 minutes. In the sudden column 1
// marks the first control as the rest of the game and 2 the second. The fifth number is an
// increment in seconds, so 5 becomes 500.
TEST_F(SettingsTest, ConsoleTimeSetsBothControls) {
  struct Case {
    const char* line;
    int moves, minutes, second_moves, second_minutes, sudden, increment;
  } cases[] = {
      {"time 40/30", 40, 30, 40, 30, 0, 0},
      {"tim sd/5", 1000, 5, 1000, 5, 1, 0},
      {"time 60/30/sd/30", 60, 30, 1000, 30, 2, 0},
      {"time", 60, 30, 60, 30, 0, 0},
      {"time 40/30/20/10/5", 40, 30, 20, 10, 0, 500},
      // no moves in a control is no count of moves: the rest of the game
      {"time 0 30", 1000, 30, 1000, 30, 1, 0},
      {"time 40 30 0 10", 40, 30, 1000, 10, 2, 0},
      {"time 40 -30", 40, 0, 40, 0, 0, 0},
  };
  for (const Case& c : cases) {
    RunCaptured(c.line);
    EXPECT_EQ(moves_per_control, c.moves) << c.line;
    EXPECT_EQ(moves_to_control, c.moves) << c.line;
    EXPECT_EQ(control_time, c.minutes * 6000) << c.line;
    EXPECT_EQ(engine_time_left, c.minutes * 6000) << c.line;
    EXPECT_EQ(opponent_time_left, c.minutes * 6000) << c.line;
    EXPECT_EQ(secondary_moves, c.second_moves) << c.line;
    EXPECT_EQ(secondary_time, c.second_minutes * 6000) << c.line;
    EXPECT_EQ(sudden_death, c.sudden) << c.line;
    EXPECT_EQ(increment, c.increment) << c.line;
    // The surplus starts as a sixth of the control: 30 minutes are 180000 and give 30000.
    EXPECT_EQ(time_surplus, c.minutes * 1000) << c.line;
    // the allocation divides by these counts
    AllocateMoveTime(1);
    // This must hold even for "time 40 -30", which leaves no time on the clock at all.
    EXPECT_GE(time_target, 1) << c.line;
  }
  EXPECT_EQ(
      RunCaptured("time 40/30"),
      "40 moves/30 minutes primary time control\n40 moves/30 minutes secondary time control\n");
  // A game that is sudden death from the start has no second control to print.
  EXPECT_EQ(RunCaptured("time sd/5"), " game/5 minutes primary time control\n");
  EXPECT_EQ(RunCaptured("time cpu"), "using cpu time\n");
  EXPECT_EQ(clock_kind, 0);
  EXPECT_EQ(RunCaptured("time elapsed"), "using elapsed time\n");
  EXPECT_EQ(clock_kind, 1);
  EXPECT_EQ(RunCaptured("time fast"), "usage:  time cpu|elapsed|<controls>\n");
}

TEST_F(SettingsTest, LevelTakesMinutesOrMinutesAndSeconds) {
  struct Case {
    const char* line;
    int moves, clock, sudden, increment;
  } cases[] = {
      {"level 0 5 3", 1000, 30000, 1, 300}, {"level 40 30 0", 40, 180000, 0, 0},
      {"level 40 0:30 0", 40, 3000, 0, 0},  {"level 0 2:30 1", 1000, 15000, 1, 100},
      {"lev 0 1 0.5", 1000, 6000, 1, 50},   {"level 0 0 0", 1000, 0, 1, 0},
      {"level -3 1 -2", 1000, 6000, 1, 0},
  };
  for (const Case& c : cases) {
    RunCaptured(c.line);
    EXPECT_EQ(moves_per_control, c.moves) << c.line;
    EXPECT_EQ(moves_to_control, c.moves) << c.line;
    EXPECT_EQ(secondary_moves, c.moves) << c.line;
    EXPECT_EQ(control_time, c.clock) << c.line;
    EXPECT_EQ(secondary_time, c.clock) << c.line;
    EXPECT_EQ(engine_time_left, c.clock) << c.line;
    EXPECT_EQ(opponent_time_left, c.clock) << c.line;
    EXPECT_EQ(sudden_death, c.sudden) << c.line;
    EXPECT_EQ(increment, c.increment) << c.line;
    AllocateMoveTime(1);
    EXPECT_GE(time_target, 1) << c.line;
  }
  EXPECT_EQ(RunCaptured("level 0 5 3"),
            " game/5 minutes primary time control\nincrement 3 seconds.\n");
  // All three numbers are required; with two the command prints its usage.
  EXPECT_EQ(RunCaptured("level 40 5"), "usage:  level <nmoves> <stime> <inc>\n");
}

// The units differ from word to word. "settc" and "clock" read hours and minutes, so 1:30 is 90
// minutes or 540000. "operator" reads the same text as 90 seconds or 9000. "surplus" takes minutes
// and "st" seconds, with 2.5 stored as 250. "usage" is held between -50 and 50.
TEST_F(SettingsTest, ClockSettingsStoreSaneValues) {
  struct Case {
    const char* line;
    int* setting;
    int value;
  } cases[] = {
      {"settc 20 1:30 45", &moves_to_control, 20},
      {"settc 20 1:30 45", &engine_time_left, 90 * 6000},
      {"settc 20 1:30 45", &opponent_time_left, 45 * 6000},
      // the control is at least one move away
      {"settc 0 10 10", &moves_to_control, 1},
      {"usage 80", &usage_level, 50},
      {"usage -80", &usage_level, -50},
      {"st 2.5", &fixed_move_time, 250},
      {"st -1", &fixed_move_time, 0},
      {"operator 1:30", &operator_time, 9000},
      {"surplus 5", &time_surplus, 30000},
      {"clock 20 1:00", &engine_time_left, 120000},
      {"clock 20 1:00", &opponent_time_left, 360000},
      {"flag on", &flag_enabled, 1},
      {"flag off", &flag_enabled, 0},
      {"mode tournament", &tournament_mode, 1},
      {"mode normal", &tournament_mode, 0},
  };
  for (const Case& c : cases) {
    RunCaptured(c.line);
    EXPECT_EQ(*c.setting, c.value) << c.line;
  }
  // The allocation now runs on what the rows left behind, among them a usage of -50, one move to
  // go and an operator reserve.
  AllocateMoveTime(1);
  EXPECT_GE(time_target, 1);
  EXPECT_EQ(RunCaptured("settc 5 1"), "usage:  settc <moves> <ctime> <otime>\n");
  // The unknown word changes nothing: the usage is followed by the mode still in force, set by the
  // last row.
  EXPECT_EQ(RunCaptured("mode fast"), "usage:  mode normal|tournament\nnormal mode.\n");
  EXPECT_EQ(RunCaptured("flag"), "usage:  flag on|off\n");
}

// "clock 1" leaves one minute, 6000, exactly the reserve. Equality already counts as too little,
// so the error is printed and the reserve dropped to 0.
TEST_F(SettingsTest, ClockAtTheOperatorReserveResetsTheReserve) {
  operator_time = 6000;
  std::string out = RunCaptured("clock 1");
  EXPECT_NE(out.find("ERROR:  remaining time less than operator time\n"), std::string::npos);
  EXPECT_NE(out.find("ERROR:  use \"operator n\" command to correct after time control\n"),
            std::string::npos);
  EXPECT_EQ(operator_time, 0);
  moves_to_control = 12;
  opponent_time_left = 6000;
  // The display is in hours and minutes: 6000 hundredths show as 0:01.
  EXPECT_EQ(RunCaptured("clock"),
            "time remaining   0:01 (Malvox)    0:01 (opponent).\n"
            "12 moves to next time control (Malvox)\n");
}

TEST_F(SettingsTest, XboardClocksAndForfeit) {
  xboard_mode = 1;
  flag_enabled = 1;
  engine_side = kWhite;
  // Under xboard the number is taken as hundredths of a second and stored unchanged, unlike the
  // console form with its minutes.
  RunCaptured("time 12345");
  EXPECT_EQ(engine_time_left, 12345);
  EXPECT_EQ(RunCaptured("otime 0"), "1-0 {Black ran out of time}\n");
  EXPECT_EQ(opponent_time_left, 0);
  engine_side = kBlack;
  // A single hundredth left is already claimed as a loss on time, while 500 is not. The result
  // follows engine_side: the side that loses is the engine's opponent.
  EXPECT_EQ(RunCaptured("otime 1"), "0-1 {White ran out of time}\n");
  EXPECT_EQ(RunCaptured("otime 500"), "");
  RunCaptured("timeleft 700 800");
  // With the engine playing Black, the first number goes to the opponent and the second to the
  // engine.
  EXPECT_EQ(engine_time_left, 800);
  EXPECT_EQ(opponent_time_left, 700);
  // a word missing changes no clock
  RunCaptured("time");
  EXPECT_EQ(engine_time_left, 800);
  EXPECT_EQ(RunCaptured("otime"), "usage:  otime <time(unit=.01 secs))>\n");
  EXPECT_EQ(opponent_time_left, 700);
  // the console form of "time" is refused during a search, the xboard form is not
  thinking = 1;
  // Result 1 means the line was carried out during the search; 2 means it was put off, and the
  // clock must then be unchanged.
  EXPECT_EQ(Run("time 900"), 1);
  EXPECT_EQ(engine_time_left, 900);
  xboard_mode = 0;
  EXPECT_EQ(Run("time 40/30"), 2);
  EXPECT_EQ(engine_time_left, 900);
}

TEST_F(SettingsTest, CommandsThatReplaceTablesOrChargeClocksWaitForTheSearch) {
  for (const char* line : {"tt", "hash 1M", "hashp 1M", "settc 10 10 10", "search e4", "reset 1",
                           "read", "load x y", "flip"}) {
    for (int ponder : {0, 1}) {
      // The two rounds set exactly one of the flags, so a command that looked at thinking alone
      // would be caught while pondering.
      thinking = !ponder;
      pondering = ponder;
      EXPECT_EQ(Run(line), 2) << line;
    }
  }
  thinking = pondering = 0;
  // SetUp made this null, so it shows that "hash 1M" was really put off and allocated nothing.
  EXPECT_EQ(hash_table, nullptr);
}

// A bucket takes 48 bytes and a pawn entry 24. "hash 4M" has room for 87381 buckets, rounded down
// to 65536, which is 3M; "hashp 16K" has room for 682 entries, rounded down to 512, which is 12K.
// The refused sizes expect the count of the row before, since the old table must stay.
TEST_F(SettingsTest, HashSizesRoundDownToAPowerOfTwo) {
  struct Case {
    const char* line;
    uint64_t* count;
    uint64_t expected;
    const char* out;
  } cases[] = {
      {"hash 3M", &hash_bucket_count, 65536, "hash table memory =    3M bytes.\n"},
      {"hash 4M", &hash_bucket_count, 65536, "hash table memory =    3M bytes.\n"},
      {"hash 100K", &hash_bucket_count, 2048, "hash table memory =   96K bytes.\n"},
      {"hash 40K", &hash_bucket_count, 2048, "ERROR.  Minimum hash table size is 48K bytes.\n"},
      {"hash -1M", &hash_bucket_count, 2048, "ERROR.  Minimum hash table size is 48K bytes.\n"},
      {"hash=48M", &hash_bucket_count, 1048576, "hash table memory =   48M bytes.\n"},
      {"hash", &hash_bucket_count, 1048576, "hash table memory =   48M bytes.\n"},
      {"hashp 16K", &pawn_hash_entries, 512, "pawn hash table memory =   12K bytes.\n"},
      {"hashp 1M", &pawn_hash_entries, 32768, "pawn hash table memory =  768K bytes.\n"},
      {"hashp 15K", &pawn_hash_entries, 32768,
       "ERROR.  Minimum pawn hash table size is 16K bytes.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunCaptured(c.line), c.out) << c.line;
    EXPECT_EQ(*c.count, c.expected) << c.line;
  }
  // The mask is the count less one, which selects a valid index only because the count is a power
  // of two: 1048576 is 2^20 and 32768 is 2^15.
  EXPECT_EQ(hash_index_mask, 1048575u);
  EXPECT_EQ(hash_log2, 20);
  EXPECT_EQ(pawn_hash_mask, 32767u);
  EXPECT_EQ(pawn_hash_log2, 15);
  EXPECT_EQ(uintptr_t(hash_table) % 64, 0u);
  EXPECT_EQ(uintptr_t(pawn_hash_table) % 64, 0u);
  // The table is emptied and in use: an entry stored is found again.
  block->pos.hash_key = 0x123456789abcdefull;
  StoreHashEntry(block, 1, 300, 1, kHashExact, 55, 0);
  int alpha = -100, beta = 100, threat = 0;
  // The score 55 lies inside the window of -100 to 100 and comes back through alpha, so the
  // caller's bound is overwritten by a hit.
  EXPECT_EQ(ProbeHashEntry(block, 1, 300, 1, &alpha, &beta, &threat), 3);
  EXPECT_EQ(alpha, 55);
}

// 4096M is 2^32 bytes, which 32 bits would turn into 0. Suffixes multiply one after another, so
// "1Mk" is 1048576 x 1024. Negative or unreadable words give 0, and a product too large stands at
// the top of the range.
TEST_F(SettingsTest, SizeWordsAreReadInSixtyFourBits) {
  struct Case {
    const char* word;
    uint64_t bytes;
  } cases[] = {{"4096M", 4294967296ull},
               {"48k", 49152},
               {"2m", 2097152},
               {"1Mk", 1073741824ull},
               {"-5M", 0},
               {"x", 0},
               {"70000000M", 73400320000000ull},
               {"99999999999999999999M", UINT64_MAX}};
  for (const Case& c : cases) EXPECT_EQ(ParseSizeWord(c.word), c.bytes) << c.word;
}

TEST_F(SettingsTest, AdaptiveHashingSizesTheTablesForTheControl) {
  // The pawn table's two bounds are needed as well, so three values are refused.
  EXPECT_EQ(RunCaptured("adaptive 100K 16M 64M"), "usage:  adaptive NPS min max\n");
  RunCaptured("adaptive 100K 1M 8M 64K 512K");
  // The K of the node rate is a decimal thousand, while the M and K of the table sizes are powers
  // of two.
  EXPECT_EQ(adaptive_nps, 100000);
  EXPECT_EQ(adaptive_hash_min, 1048576u);
  EXPECT_EQ(adaptive_hashp_max, 524288u);
  // 40 moves in 40 minutes: a minute a move, far more than the largest table needs
  ponder_enabled = 1;
  // Settings that bend the allocation are cleared, so the sizes chosen depend on the control given
  // next.
  usage_level = operator_time = time_surplus = fixed_move_time = 0;
  RunCaptured("level 40 40 0");
  // 8M has room for 174762 buckets, rounded down to 131072, and 131072 x 48 is 6291456.
  EXPECT_EQ(hash_bucket_count * 48, 6291456u);  // 8M rounded down to buckets
  EXPECT_GE(pawn_hash_entries * 24, 65536u);
  // Equal bounds give the pawn table its minimum, without dividing by their difference.
  RunCaptured("adaptive 1K 1M 1M 64K 512K");
  RunCaptured("level 0 0 0");
  // 1M has room for 21845 buckets, rounded down to 16384; the pawn minimum of 64K has room for
  // 2730 entries, rounded down to 2048.
  EXPECT_EQ(hash_bucket_count, 16384u);
  EXPECT_EQ(pawn_hash_entries, 2048u);
  adaptive_nps = 0;
}

// Depths and extensions are stored in sixtieths of a ply: 0.5 becomes 30, and an extension is held
// between 0 and 60, so 2 gives 60 and -1 gives 0. "selective" stores one ply more than it is told,
// 1 as 120 and 3 as 240. A negative minimum or an absent value leaves the setting as it was.
TEST_F(SettingsTest, SearchLimitsAndExtensions) {
  struct Case {
    const char* line;
    int (*setting)();
    int value;
  } cases[] = {
      {"sd 7", [] { return int(search_depth_limit); }, 7},
      {"depth 9", [] { return int(search_depth_limit); }, 9},
      {"sd -2", [] { return int(search_depth_limit); }, 0},
      {"noise 5000", [] { return int(noise_level); }, 5000},
      {"selective 1 3", [] { return int(null_depth_min); }, 120},
      {"selective 1 3", [] { return int(null_depth_max); }, 240},
      {"selective -5 3", [] { return int(null_depth_min); }, 120},
      {"extensions check 0.5", [] { return int(ext_check); }, 30},
      {"extensions mate 2", [] { return int(ext_mate); }, 60},
      {"extensions c -1", [] { return int(ext_check); }, 0},
      {"extensions re 0.25", [] { return int(ext_recapture); }, 15},
      {"extensions onerep", [] { return int(ext_onerep); }, 45},
      {"trace 3", [] { return int(trace_level); }, 3},
  };
  ext_onerep = 45;
  for (const Case& c : cases) {
    RunCaptured(c.line);
    EXPECT_EQ(c.setting(), c.value) << c.line;
  }
  EXPECT_EQ(RunCaptured("selective 1 3"), "null depth set to 1/3 (min/max)\n");
  ponder_enabled = 1;
  EXPECT_EQ(RunCaptured("sn 1000"), "search nodes set to 1000.\n");
  EXPECT_EQ(search_node_limit, 1000u);
  // A node limit also switches pondering off.
  EXPECT_EQ(ponder_enabled, 0);
  // "extensions" alone shows the five values and changes none
  int before[5] = {ext_check, ext_onerep, ext_pushpp, ext_recapture, ext_mate};
  // The values are the stored numbers divided by 60, such as 45 as 0.75. The in-check line shows
  // 0.00 because of the "extensions c -1" row.
  EXPECT_EQ(RunCaptured("extensions"),
            "one-reply extension..................0.75\n"
            "in-check extension...................0.00\n"
            "recapture extension..................0.25\n"
            "pushpp extension.....................0.75\n"
            "mate thrt extension..................1.00\n");
  int after[5] = {ext_check, ext_onerep, ext_pushpp, ext_recapture, ext_mate};
  EXPECT_EQ(memcmp(before, after, sizeof(before)), 0);
  EXPECT_EQ(RunCaptured("sd"), "usage:  sd <depth>\n");
  EXPECT_EQ(RunCaptured("depth"), "usage:  depth <n>\n");
  EXPECT_EQ(
      RunCaptured("trace"),
      "Sorry, but I can't display traces unless compiled with -DTRACE\nusage:  trace <depth>\n");
}

// A move of the side not to move would leave the root nothing to search: it restricts nothing.
TEST_F(SettingsTest, SearchTakesOnlyAMoveOfTheSideToMove) {
  RunCaptured("search e4");
  EXPECT_EQ(forced_root_move, int(MakeMove(E2, E4, kPawn)));
  EXPECT_EQ(RunCaptured("search Nf6"),  // only Black has it
            "Nf6 is not a move of the side to move: every move is searched.\n");
  // The refused move also clears the restriction to e4 set before; leaving it would contradict the
  // message that every move is searched.
  EXPECT_EQ(forced_root_move, 0);
  EXPECT_EQ(RunCaptured("search Ke4"), "illegal move.\n");
  EXPECT_EQ(forced_root_move, 0);
}

TEST_F(SettingsTest, TimeAllocationTestLoopChargesBothClocks) {
  moves_to_control = 40;
  engine_time_left = opponent_time_left = 180000;
  sudden_death = 0;
  increment = 0;
  move_number = 1;
  // The loop takes its answers from the pending input: 1000 is a time used and -1 ends the loop.
  snprintf(pending_input, kInputLineSize, "1000\n-1\n");
  std::string out = RunCaptured("tt");
  EXPECT_EQ(Occurrences(out, "time used? "), 2u) << out;
  // The one time entered is charged to both sides: 180000 - 1000.
  EXPECT_EQ(engine_time_left, 179000);
  EXPECT_EQ(opponent_time_left, 179000);
  // The round ended by -1 charges no time but still counts as a move, so both counters have moved
  // by two.
  EXPECT_EQ(moves_to_control, 38);
  EXPECT_EQ(move_number, 3);
  // Neither teardown clears this buffer, and text left in it could be read by a later test as its
  // input.
  pending_input[0] = 0;
}

TEST(SettingsOnAPipe, FailedHashAllocationKeepsTheTable) {
  EngineRun run = RunEngine("",
                            "hash 1M\nhash 1000000000M\nhash\nhashp 1M\nhashp 1000000000M\n"
                            "hashp\nquit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Occurrences(run.output, "malloc() failed, not enough memory.\n"), 2u) << run.output;
  // the pawn table's lines end the same way
  EXPECT_EQ(Occurrences(run.output, "hash table memory =  768K bytes.\n"), 6u) << run.output;
  EXPECT_EQ(Occurrences(run.output, "pawn hash table memory =  768K bytes.\n"), 3u) << run.output;
}

// The command-line control reads its numbers as "level" does: a count beyond int is the most moves
// a control has (1000), not a count that wraps to -1. 1000 moves in 5 minutes leave a surplus of
// 30000 - 60 x 30 centiseconds over the 60 moves to go.
TEST(SettingsOnAPipe, CommandLineControlReadsLikeLevel) {
  EngineRun run = RunEngine("4294967295 5", "tt\n-1\nquit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  // The 1000 moves get 30000 / 1000 = 30 hundredths each, so 28200 are left over, which is 282
  // seconds or 4:42.
  EXPECT_NE(run.output.find("              time surplus   4:42  time limit "), std::string::npos)
      << run.output;
}

TEST(SettingsOnAPipe, ZeroMoveControlFromTheCommandLineDividesByNothing) {
  EngineRun run =
      RunEngine("0 5", "tt\n100\n\n-1\nlevel 0 0 0\ntt\n-1\nsettc 0 0 0\ntt\n-1\nquit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  // The first "tt" asks three times, for 100, for the empty line and for -1; the two later ones
  // are ended at their first question. The zero controls set before them must still give the
  // allocation a divisor other than 0, or the program would not reach "quit".
  EXPECT_EQ(Occurrences(run.output, "time used? "), 5u) << run.output;
}
