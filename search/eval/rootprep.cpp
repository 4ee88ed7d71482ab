// Root evaluation set-up: the game phase, and the evaluation tables rebuilt before each search
// from the current settings and the side the engine plays.
#include <algorithm>

#include "board.h"
#include "driver.h"
#include "evaluate.h"
#include "search.h"

// Brings the evaluation into line with the root position and the settings. PrepareRootEvaluation
// settles the game phase, refills the pawn, king danger, tropism and pawn-ram tables from their
// scales, and looks for the trojan pattern. It then compares side, phase and pattern with what the
// previous call remembered, and resets stored hash scores when they differ. The tables are plain
// globals written without a lock, so no search thread may read them meanwhile.
int king_safety_scale = 100;
int eval_asymmetry = -40;
int tropism_scale = 100;
int blocked_pawn_scale = 100;

int8_t pawn_square_values[64];
int8_t pawn_square_values_black[64];
int32_t king_danger_white[64];
int32_t king_danger_black[64];
KingDangerSpan king_danger_span{0, 0, 0, 0};
int32_t tropism_curve[128];
int32_t pawn_ram_values[9];

int last_root_side = 0;
int last_trojan_check = 0;
int last_opening_phase = 0;
int last_middle_game_phase = 0;
int last_end_game_phase = 0;
int last_clear_move = 0;

namespace {

constexpr int8_t kPawnFileBase[8] = {0, 3, 6, 9, 9, 6, 3, 0};
constexpr int kPawnRamBase[9] = {0, 0, 6, 24, 40, 64, 80, 94, 96};

}  // namespace

const int32_t king_danger_base[64] = {
    0,   4,   15,  24,  36,  42,  54,  72,  81,  90,  99,  108, 117, 126, 135, 144,
    148, 152, 156, 160, 164, 168, 172, 175, 180, 180, 180, 180, 180, 180, 180, 180,
    180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180,
    180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180};
const int32_t tropism_base[128] = {
    -25, -25, -20, -20, -15, -15, -10, -5,  0,   2,   5,   12,  15,  20,  30,  40,  50,  60,  70,
    80,  90,  100, 110, 120, 125, 125, 130, 130, 135, 135, 140, 145, 150, 160, 170, 180, 180, 180,
    180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180,
    180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180,
    180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180,
    180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180,
    180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180};

// Nothing here sets opening_phase back to 1. The opening ends at move 26, or earlier once neither
// side has castling rights at ply 1. The piece test runs second and overrides that result, so with
// both sides below 15 the opening can pass straight to the end game.
void UpdateGamePhase() {
  const SearchBlock* block = search_blocks[0];
  const int before_middle = middle_game_phase;
  const int before_end = end_game_phase;
  if (opening_phase) {
    const PlyState& root = block->ply_states[1];
    if (move_number >= 26 || (root.castle_rights[0] <= 0 && root.castle_rights[1] <= 0)) {
      opening_phase = 0;
      middle_game_phase = 1;
      end_game_phase = 0;
    }
  }
  if (block->pos.white_pieces < 15 && block->pos.black_pieces < 15) {
    opening_phase = 0;
    middle_game_phase = 0;
    end_game_phase = 1;
  }
  if (end_game_phase && !before_end)
    LogPrint(128, "end-game phase\n");
  else if (middle_game_phase && !before_middle)
    LogPrint(128, "middle-game phase\n");
}

void BuildPawnSquareValues() {
  for (int sq = 0; sq < 64; sq++) {
    const int rank = RankOf(sq);
    int v = 0;
    // The first and last ranks stay 0, as no pawn can stand there. On a centre file, rank index 3
    // gives 9 + 3 * 2 = 15, index 6 gives 9 + 15 + 10 = 34, and E2 gives 9 + 0 - 16 = -7, which
    // favours moving the pawn.
    if (rank >= 1 && rank <= 6) v = kPawnFileBase[FileOf(sq)] + 3 * (rank - 1);
    if (rank == 5 || rank == 6) v += 10;
    if (sq == D2 || sq == E2) v -= 16;
    pawn_square_values[sq] = int8_t(v);
  }
  // XOR with 56 flips the rank and keeps the file, so black reads white's values mirrored.
  for (int sq = 0; sq < 64; sq++) pawn_square_values_black[sq] = pawn_square_values[sq ^ 56];
}

namespace {

int HasMinorOn(const BoardState& p, int white, int sq) {
  const Bitboard bit = square_bit[sq];
  return white ? ((p.w_knight | p.w_bishop) & bit) != 0 : ((p.b_knight | p.b_bishop) & bit) != 0;
}

// A knight or bishop posted next to a pawn-ram in front of the castled king, with a queen and a
// rook behind it: the king is in more danger than the usual terms see.
int TrojanPattern(const BoardState& p) {
  auto pawn = [&](int white, int sq) {
    return ((white ? p.w_pawn : p.b_pawn) & square_bit[sq]) != 0;
  };
  // The queen and rook need only be on the board; their squares are not tested. With a white king
  // on G1, a black minor on G4 faces the H3 pawn: if that pawn takes, the H5 pawn recaptures and
  // the h-file opens.
  if (p.b_queen && p.b_rook) {
    if ((p.white_king == G1 || p.white_king == H1) && HasMinorOn(p, 0, G4) && pawn(1, H3) &&
        pawn(0, H5))
      return 1;
    if ((p.white_king == A1 || p.white_king == B1) && HasMinorOn(p, 0, B4) && pawn(1, A3) &&
        pawn(0, A5))
      return 1;
  }
  if (p.w_queen && p.w_rook) {
    if ((p.black_king == G8 || p.black_king == H8) && HasMinorOn(p, 1, G5) && pawn(0, H6) &&
        pawn(1, H4))
      return 1;
    if ((p.black_king == A8 || p.black_king == B8) && HasMinorOn(p, 1, B5) && pawn(0, A6) &&
        pawn(1, A4))
      return 1;
  }
  return 0;
}

// What a pawn entry depends on besides the pawns themselves.
struct PawnEntryInputs {
  int root_to_move, pawn_scale, blocked_pawn_scale, root_bias_terms, computer_opponent;
  bool operator==(const PawnEntryInputs&) const = default;
};
// A root_to_move of -1 matches neither side, so the first call finds a difference and clears the
// pawn table.
PawnEntryInputs last_pawn_entry_inputs{-1, 0, 0, 0, 0};

}  // namespace

void PrepareRootEvaluation(SearchBlock* block, int side) {
  UpdateGamePhase();
  BuildPawnSquareValues();
  // The engine's own king keeps the base curve; the opponent's is weighted by the asymmetry.
  int32_t* own = side ? king_danger_white : king_danger_black;
  int32_t* other = side ? king_danger_black : king_danger_white;
  for (int i = 0; i < 64; i++) {
    const int base = king_danger_base[i];
    own[i] = base * king_safety_scale / 100;
    // Integer division truncates at each step. With the default scales a base of 180 becomes 180 -
    // 72 = 108 here, while the own curve keeps 180.
    other[i] = (base + eval_asymmetry * base / 100) * king_safety_scale / 100;
  }
  king_danger_span = {king_danger_white[0], king_danger_white[0], king_danger_black[0],
                      king_danger_black[0]};
  // The whole curve is scanned because it need not rise: an asymmetry below -100 or a negative
  // scale turns it downward.
  for (int i = 1; i < 64; i++) {
    king_danger_span.white_low = std::min(king_danger_span.white_low, king_danger_white[i]);
    king_danger_span.white_high = std::max(king_danger_span.white_high, king_danger_white[i]);
    king_danger_span.black_low = std::min(king_danger_span.black_low, king_danger_black[i]);
    king_danger_span.black_high = std::max(king_danger_span.black_high, king_danger_black[i]);
  }
  for (int i = 0; i < 128; i++) tropism_curve[i] = tropism_base[i] * tropism_scale / 100;
  trojan_check = 0;
  for (int n = 0; n < 9; n++) pawn_ram_values[n] = blocked_pawn_scale * kPawnRamBase[n] / 100;
  if (TrojanPattern(block->pos)) trojan_check = 1;

  // Scores stored under another side, phase or pattern do not compare with new ones. The test
  // needs the previous call's values, so they are overwritten only at the end of the function.
  if (!test_mode &&
      (side != last_root_side || trojan_check != last_trojan_check ||
       opening_phase != last_opening_phase || middle_game_phase != last_middle_game_phase ||
       end_game_phase != last_end_game_phase)) {
    if (trojan_check) LogPrint(128, "              trojan check enabled\n");
    LogPrint(128, "              clearing hash tables\n");
    ResetHashScores(1);
    last_clear_move = move_number;
  }
  const int fifty = block->ply_states[0].fifty_count;
  // Scores stored at a lower fifty-move count can hide a coming draw. Up to 90 the reset also
  // waits for more than 10 moves since last_clear_move: after a clear at move 40, move 51 is the
  // first to qualify. The argument 0 keeps the pawn table's entries.
  if (fifty > 50 && (move_number - 10 > last_clear_move || fifty > 90)) {
    ResetHashScores(0);
    LogPrint(128, "              clearing hash tables (50 moves fix)\n");
  }
  // Stored pawn entries carry the side's bias terms and the scales: when these changed, drop them
  // even where the clearing above did not run (test mode, a new "pscale" or "bscale").
  const PawnEntryInputs inputs{root_to_move, pawn_scale, blocked_pawn_scale, root_bias_terms,
                               computer_opponent};
  if (!(inputs == last_pawn_entry_inputs)) ClearPawnHashTable();
  last_pawn_entry_inputs = inputs;
  // The tables were rebuilt: no block keeps a pawn score from before.
  InvalidatePawnScoreCaches();
  last_opening_phase = opening_phase;
  last_middle_game_phase = middle_game_phase;
  last_end_game_phase = end_game_phase;
  last_root_side = side;
  last_trojan_check = trojan_check;
}
