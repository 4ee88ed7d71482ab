// Pawn structure: the pawn score and the pawn hash entry (files, passers,
// candidates, shelters, outside passers), the program-side pawn terms, the
// scales and the probing form.
#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "evaluate.h"
#include "fen_position.h"
#include "search_fixture.h"

using namespace search_test;

namespace {

// Settings at their load values with the program-side terms off; the root
// tables built.
class PawnStructure : public testing::Test {
 protected:
  void SetUp() override {
    saved_test_mode_ = test_mode;
    test_mode = 1;  // no hash clearing messages from the root set-up
    root_bias_terms = 0;
    computer_opponent = 0;
    root_to_move = 1;
    pawn_scale = 100;
    blocked_pawn_scale = 100;
    Rebuild();
  }
  void TearDown() override {
    root_bias_terms = 1;
    root_to_move = 1;
    pawn_scale = 100;
    blocked_pawn_scale = 100;
    Rebuild();
    test_mode = saved_test_mode_;
  }
  static void Rebuild() {
    SetPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    PrepareRootEvaluation(search_blocks[0], root_to_move);
  }
  static const PawnScoreEntry& Score(const char* fen, int* score) {
    SetPosition(fen);
    *score = ScorePawnStructure(search_blocks[0], nullptr);
    return search_blocks[0]->pawn_score_cache;
  }
  static int ScoreOf(const char* fen) {
    int score;
    Score(fen, &score);
    return score;
  }
  int saved_test_mode_ = 0;
};

TEST_F(PawnStructure, ConstantTablesHoldTheListedValues) {
  const int32_t passed[8] = {0, 8, 16, 32, 60, 120, 160, 0};
  const int32_t hidden[8] = {0, 0, 0, 0, 0, 16, 24, 0};
  const int doubled[8] = {0, 0, 5, 10, 20, 25, 30, 0};
  const int isolated[9] = {0, 12, 24, 56, 66, 80, 90, 100, 110};
  const int isolated_open[9] = {0, 5, 10, 15, 20, 25, 30, 35, 40};
  const int open[4] = {0, 8, 13, 16}, half_open[4] = {0, 3, 7, 9};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(passed_pawn_values[i], passed[i]) << i;
    EXPECT_EQ(hidden_passer_values[i], hidden[i]) << i;
    EXPECT_EQ(doubled_pawn_values[i], doubled[i]) << i;
  }
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(isolated_pawn_values[i], isolated[i]) << i;
    EXPECT_EQ(isolated_open_values[i], isolated_open[i]) << i;
  }
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(shelter_open_values[i], open[i]) << i;
    EXPECT_EQ(shelter_half_open_values[i], half_open[i]) << i;
  }
}

TEST_F(PawnStructure, ScoresAndDescribesTheStructure) {
  struct Case {
    const char* what;
    const char* fen;
    int score;
    int white_passers, black_passers, white_candidates, black_candidates, outside;
  } cases[] = {
      // 3 x 8 passers + 3 x 2 duos + square values 0 + 3 + 6.
      {"a2 b2 c2 alone: passed duos", "4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", 39, 0xe0, 0, 0, 0, 0x01},
      // e5 18 - isolated open 17; d7 -7 and isolated open +17.
      {"e5 against d7: isolated, not passed", "4k3/3p4/8/4P3/8/8/8/4K3 w - - 0 1", 25, 0, 0, 0, 0,
       0},
      // a2 and c2 meet b7's attack on a6 / c6 where b5 can defend.
      {"a2 b2 c2 against b7: candidates", "4k3/1p6/8/8/8/8/PPP5/4K3 w - - 0 1", 24, 0, 0, 0xa0, 0,
       0x02},
      // c4 12 + passed 32; d3 12, backward (e5 hits d4, nothing can come to c3)
      // -12; e5 15 and
      // isolated open +17.
      {"backward d3", "4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1", 46, 0x20, 0, 0, 0, 0x01},
      // Squares 31 + 15, f5 backward -12, e6 a hidden passer +16; e7 -7 and
      // isolated +12.
      {"hidden passer e6 behind f5", "4k3/4p3/4P3/5P2/8/8/8/4K3 w - - 0 1", 69, 0, 0, 0, 0, 0},
      // Squares 20, isolated open x3 -71, passers 32 + 16 + 8 less half for the
      // two with a
      // pawn behind: no doubled term for an isolated file.
      {"isolated tripled pawns", "4k3/8/8/8/3P4/3P4/3P4/4K3 w - - 0 1", -19, 0x10, 0, 0, 0, 0x01},
      // The same with a neighbour: squares 26, passers 40, doubled 3 x -10,
      // duos c2 d2 +4.
      {"tripled pawns with a neighbour", "4k3/8/8/8/3P4/3P4/2PP4/4K3 w - - 0 1", 40, 0x30, 0, 0, 0,
       0x01},
      // Every pawn rammed: both blocked terms (-36 and +36) cancel.
      {"eight rams each", "4k3/8/8/pppppppp/PPPPPPPP/8/8/4K3 w - - 0 1", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int score;
    const PawnScoreEntry& e = Score(c.fen, &score);
    EXPECT_EQ(score, c.score) << c.what;
    EXPECT_EQ(e.pawn_score, c.score) << c.what;
    EXPECT_EQ(e.pawn_key, search_blocks[0]->pos.pawn_hash_key) << c.what;
    EXPECT_EQ(e.white_passer_files, c.white_passers) << c.what;
    EXPECT_EQ(e.black_passer_files, c.black_passers) << c.what;
    EXPECT_EQ(e.white_candidate_files, c.white_candidates) << c.what;
    EXPECT_EQ(e.black_candidate_files, c.black_candidates) << c.what;
    EXPECT_EQ(e.outside_flags, c.outside) << c.what;
    EXPECT_EQ(e.pawnless_files, uint8_t(~(e.white_pawn_files | e.black_pawn_files))) << c.what;

    // Colours swapped: the score negates and the two sides' bytes trade places.
    const std::string mirrored = MirrorFen(c.fen);
    int mirrored_score;
    const PawnScoreEntry& m = Score(mirrored.c_str(), &mirrored_score);
    EXPECT_EQ(mirrored_score, -c.score) << c.what << " mirrored";
    EXPECT_EQ(m.black_passer_files, c.white_passers) << c.what << " mirrored";
    EXPECT_EQ(m.black_candidate_files, c.white_candidates) << c.what << " mirrored";
  }
}

TEST_F(PawnStructure, FileBytesAndOutsidePassers) {
  int score;
  const PawnScoreEntry& e = Score("4k3/p7/8/8/8/8/7P/4K3 w - - 0 1", &score);
  EXPECT_EQ(e.white_pawn_files, 0x01);
  EXPECT_EQ(e.black_pawn_files, 0x80);
  EXPECT_EQ(e.pawnless_files, 0x7e);
  // One passer each, each beyond the other's pawns, one pawn each: no
  // single-wing verdict, and the spreads are equal.
  EXPECT_EQ(e.outside_flags, 0);
  // Two white passers on both wings outside Black's only pawn.
  const PawnScoreEntry& both = Score("4k3/8/3p4/8/8/8/P6P/4K3 w - - 0 1", &score);
  EXPECT_EQ(both.white_passer_files, 0x81);
  EXPECT_EQ(both.outside_flags, 0x02);
}

TEST_F(PawnStructure, ShelterWeakness) {
  struct Case {
    const char* what;
    const char* fen;
    int white_kside, black_kside, white_qside, black_qside;
  } cases[] = {
      {"all at home", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0, 0, 0},
      // g3: moved 1 + 1 on the g-file.
      {"fianchetto", "rnbqkbnr/pppppppp/8/8/8/6P1/PPPPPP1P/RNBQKBNR w KQkq - 0 1", 2, 0, 0, 0},
      // h3 1 + g3 2 = 3, less 1 for the g3-h3 chain.
      {"g3 and h3", "rnbqkbnr/pppppppp/8/8/8/6PP/PPPPPP2/RNBQKBNR w KQkq - 0 1", 2, 0, 0, 0},
      // g4: moved 2 + 1 on the g-file; h4 2: Black's g- and h-files see
      // nothing.
      {"g4 and h4", "rnbqkbnr/pppppppp/8/8/6PP/8/PPPPPP2/RNBQKBNR w KQkq - 0 1", 5, 0, 0, 0},
      // The h-file open (8); g and f at home.
      {"open h-file", "4k3/5pp1/8/8/8/8/5PP1/4K3 w - - 0 1", 8, 8, 16, 16},
      // White lacks the g-pawn: half-open 3 for White, 3 >> 1 = 1 for Black.
      {"half-open g-file", "4k3/5ppp/8/8/8/8/5P1P/4K3 w - - 0 1", 3, 1, 16, 16},
      // The f-file is looked at only once something is wrong on g and h: f3
      // then counts 1.
      {"f3 behind a sound g and h", "4k3/5ppp/8/8/8/5P2/6PP/4K3 w - - 0 1", 0, 0, 16, 16},
      {"f3 with h3", "4k3/5ppp/8/8/8/5P1P/6P1/4K3 w - - 0 1", 2, 0, 16, 16},
  };
  for (const Case& c : cases) {
    int score;
    const PawnScoreEntry& e = Score(c.fen, &score);
    EXPECT_EQ(e.white_kside_weakness, c.white_kside) << c.what;
    EXPECT_EQ(e.black_kside_weakness, c.black_kside) << c.what;
    EXPECT_EQ(e.white_qside_weakness, c.white_qside) << c.what;
    EXPECT_EQ(e.black_qside_weakness, c.black_qside) << c.what;
    const PawnScoreEntry& m = Score(MirrorFen(c.fen).c_str(), &score);
    EXPECT_EQ(m.black_kside_weakness, c.white_kside) << c.what << " mirrored";
    EXPECT_EQ(m.white_kside_weakness, c.black_kside) << c.what << " mirrored";
  }
}

// The pawn terms know no files but through the structure, so a board turned a-h gives the same
// score, the file bytes reversed and the two wings' shelters traded (the outside-passer verdict
// reads tables of its own and is left out); colours swapped give the score negated. Random
// structures reach the edge files, the seventh ranks and the crowded files that the walk up the
// board and the neighbour tests must get right.
TEST_F(PawnStructure, TurnedBoardsGiveTheSameStructure) {
  auto reversed = [](uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; i++)
      if (b & (1 << i)) r |= uint8_t(0x80 >> i);
    return r;
  };
  auto fen_of = [](const char (&board)[8][8], bool turned) {
    std::string fen;
    for (int r = 7; r >= 0; r--) {
      for (int f = 0; f < 8; f++) {
        const char man = board[r][turned ? 7 - f : f];
        fen += man ? man : '1';
      }
      fen += r ? "/" : " w - - 0 1";
    }
    return fen;
  };
  std::mt19937 random(11);
  for (int n = 0; n < 4000; n++) {
    char board[8][8] = {};
    board[0][4] = 'K';
    board[7][4] = 'k';
    int white = 0, black = 0;
    const int density = 10 + n % 25;  // percent of the squares for each colour
    for (int r = 1; r < 7; r++) {
      for (int f = 0; f < 8; f++) {
        const int x = int(random() % 100);
        if (x < density && white < 8) board[r][f] = 'P', white++;
        else if (x >= 100 - density && black < 8) board[r][f] = 'p', black++;
      }
    }
    const std::string fen = fen_of(board, false);
    int score, turned_score, swapped_score;
    const PawnScoreEntry e = Score(fen.c_str(), &score);
    const PawnScoreEntry t = Score(fen_of(board, true).c_str(), &turned_score);
    const PawnScoreEntry m = Score(MirrorFen(fen).c_str(), &swapped_score);
    EXPECT_EQ(turned_score, score) << fen;
    EXPECT_EQ(swapped_score, -score) << fen;
    EXPECT_EQ(t.white_pawn_files, reversed(e.white_pawn_files)) << fen;
    EXPECT_EQ(t.white_passer_files, reversed(e.white_passer_files)) << fen;
    EXPECT_EQ(t.black_passer_files, reversed(e.black_passer_files)) << fen;
    EXPECT_EQ(t.white_candidate_files, reversed(e.white_candidate_files)) << fen;
    EXPECT_EQ(t.black_candidate_files, reversed(e.black_candidate_files)) << fen;
    EXPECT_EQ(t.white_kside_weakness, e.white_qside_weakness) << fen;
    EXPECT_EQ(t.black_qside_weakness, e.black_kside_weakness) << fen;
    EXPECT_EQ(m.black_passer_files, e.white_passer_files) << fen;
    EXPECT_EQ(m.white_candidate_files, e.black_candidate_files) << fen;
    if (HasFailure()) return;
  }
}

TEST_F(PawnStructure, BlockedPawnsFollowTheirScale) {
  // White's five pawns are rammed: only a4 and e4 (one attacker each) count as
  // mobile, so White pays (36 - 2 x 12) x bscale / 100; Black keeps five mobile
  // pawns and pays nothing.
  const char* fen = "4k3/5ppp/8/ppppp3/PPPPP3/8/8/4K3 w - - 0 1";
  blocked_pawn_scale = 0;
  const int unscaled = ScoreOf(fen);
  struct Case {
    int scale, term;
  } cases[] = {{100, -12}, {150, -18}, {33, -3}};
  for (const Case& c : cases) {
    blocked_pawn_scale = c.scale;
    EXPECT_EQ(ScoreOf(fen) - unscaled, c.term) << c.scale;
    EXPECT_EQ(ScoreOf(MirrorFen(fen).c_str()) + unscaled, -c.term) << c.scale << " mirrored";
  }
}

TEST_F(PawnStructure, PawnScaleTruncatesTowardZero) {
  const char* fen = "4k3/8/8/8/3P4/3P4/3P4/4K3 w - - 0 1";  // -19 at 100
  pawn_scale = 50;
  EXPECT_EQ(ScoreOf(fen), -9);
  pawn_scale = 200;
  EXPECT_EQ(ScoreOf(fen), -38);
}

TEST_F(PawnStructure, ProgramSideTermsWithRamsAboveAByte) {
  // Eight rams, all eight pawns each: the program's side pays 10 for keeping
  // all its pawns and wins the ram table's 96 x bscale / 100 when it plays
  // Black against a human.
  const char* rams = "4k3/8/8/pppppppp/PPPPPPPP/8/8/4K3 w - - 0 1";
  struct Case {
    int side, scale, computer, expected;
  } cases[] = {
      {0, 100, 0, 10 + 96},   {1, 100, 0, -10 - 96},
      {0, 150, 0, 10 + 144},                    // 144 does not fit a signed byte
      {1, 200, 0, -10 - 192}, {0, 150, 1, 10},  // no ram term against a computer
  };
  root_bias_terms = 1;
  for (const Case& c : cases) {
    root_to_move = c.side;
    blocked_pawn_scale = c.scale;
    computer_opponent = c.computer;
    Rebuild();
    EXPECT_EQ(ScoreOf(rams), c.expected) << c.side << " " << c.scale;
  }
  computer_opponent = 0;
}

TEST_F(PawnStructure, StonewallWeakensTheProgramsKingSide) {
  root_bias_terms = 1;
  root_to_move = 0;
  int score;
  const char* fen = "4k3/pppp1ppp/4p3/8/3P1P2/8/PPP1P1PP/4K3 w - - 0 1";
  const int plain = Score(fen, &score).black_kside_weakness;
  root_bias_terms = 0;
  EXPECT_EQ(Score(fen, &score).black_kside_weakness, plain - 7);
  root_bias_terms = 1;
  root_to_move = 1;  // the program plays White: the pattern aims at nobody
  EXPECT_EQ(Score(fen, &score).black_kside_weakness, plain - 7);
}

TEST_F(PawnStructure, ProbingFormUsesTheSlotOnly) {
  UseHashTables(8);
  SetPosition("4k3/3p4/8/4P3/8/8/8/4K3 w - - 0 1");
  SearchBlock* block = search_blocks[0];
  const uint64_t key = block->pos.pawn_hash_key;
  PawnScoreEntry& slot = pawn_hash_table[(key & 0xffffffffu) & pawn_hash_mask];
  const uint32_t probes = block->pawn_table_probes, hits = block->pawn_table_hits;

  EXPECT_EQ(ProbePawnStructure(block), 25);
  EXPECT_EQ(slot.pawn_key, key);
  EXPECT_EQ(slot.pawn_score, 25);
  EXPECT_EQ(block->pawn_table_hits, hits);

  // A hit copies the stored entry, even when the block's cache already holds
  // something else.
  slot.pawn_score = 77;
  block->pawn_score_cache.pawn_key = 0;
  EXPECT_EQ(ProbePawnStructure(block), 77);
  EXPECT_EQ(block->pawn_score_cache.pawn_score, 77);
  EXPECT_EQ(block->pawn_score_cache.pawn_key, key);
  EXPECT_EQ(block->pawn_table_hits, hits + 1);
  EXPECT_EQ(block->pawn_table_probes, probes);
  ClearHashTables();
}

// Two threads storing different entries in one slot while a third reads it: every copy read is
// one whole entry, never the key of one with the fields of the other.
TEST(PawnHashSlot, CopiesAreNeverTorn) {
  PawnScoreEntry slot{};
  PawnScoreEntry first{}, second{};
  first.pawn_key = 0x1111111111111111ull;
  first.pawn_score = 111;
  first.pawnless_files = 0x11;
  second.pawn_key = 0x2222222222222222ull;
  second.pawn_score = 222;
  second.pawnless_files = 0x22;
  WritePawnHashSlot(&slot, first);
  std::atomic<int> done{0};
  auto writer = [&](const PawnScoreEntry& entry) {
    for (int i = 0; i < 20000; i++) WritePawnHashSlot(&slot, entry);
    done++;
  };
  std::thread a(writer, std::cref(first)), b(writer, std::cref(second));
  int torn = 0;
  while (done.load() < 2) {
    PawnScoreEntry copy;
    if (!ReadPawnHashSlot(&slot, &copy)) continue;  // a writer was busy: a miss
    const PawnScoreEntry& expected = copy.pawn_key == first.pawn_key ? first : second;
    if (copy.pawn_score != expected.pawn_score || copy.pawnless_files != expected.pawnless_files)
      torn++;
  }
  a.join();
  b.join();
  EXPECT_EQ(torn, 0);
  PawnScoreEntry last;
  ASSERT_EQ(ReadPawnHashSlot(&slot, &last), 1);  // no writer left: the slot reads whole
  EXPECT_TRUE(last.pawn_key == first.pawn_key || last.pawn_key == second.pawn_key);
}

}  // namespace
