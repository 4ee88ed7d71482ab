// Book learning: the value of the line the engine played from its book, spread over the book
// moves of the game in book.bin and appended with the line to book.lrn.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "book.h"
#include "driver.h"
#include "learning.h"
#include "platform.h"
#include "search.h"

int learn_values[11];
int learn_depths[11];

void SaveGamePosition(GamePositionSnapshot* snapshot) {
  const SearchBlock* block = search_blocks[0];
  snapshot->pos = block->pos;
  memcpy(snapshot->ply_states, block->ply_states, sizeof(snapshot->ply_states));
  memcpy(snapshot->position_stack, block->position_stack, sizeof(snapshot->position_stack));
  memcpy(snapshot->hash_key_stack, block->hash_key_stack, sizeof(snapshot->hash_key_stack));
  memcpy(snapshot->pawn_key_stack, block->pawn_key_stack, sizeof(snapshot->pawn_key_stack));
  memcpy(snapshot->repetition_keys, block->repetition_keys, sizeof(snapshot->repetition_keys));
  snapshot->repetition_base = block->repetition_base;
  snapshot->wtm = wtm;
  snapshot->move_number = move_number;
  snapshot->opening_phase = opening_phase;
  snapshot->middle_game_phase = middle_game_phase;
  snapshot->end_game_phase = end_game_phase;
  snapshot->lazy_eval_margin = lazy_eval_margin;
  snapshot->lazy_eval_margin2 = lazy_eval_margin2;
}

void RestoreGamePosition(const GamePositionSnapshot* snapshot) {
  SearchBlock* block = search_blocks[0];
  block->pos = snapshot->pos;
  memcpy(block->ply_states, snapshot->ply_states, sizeof(snapshot->ply_states));
  memcpy(block->position_stack, snapshot->position_stack, sizeof(snapshot->position_stack));
  memcpy(block->hash_key_stack, snapshot->hash_key_stack, sizeof(snapshot->hash_key_stack));
  memcpy(block->pawn_key_stack, snapshot->pawn_key_stack, sizeof(snapshot->pawn_key_stack));
  memcpy(block->repetition_keys, snapshot->repetition_keys, sizeof(snapshot->repetition_keys));
  block->repetition_base = snapshot->repetition_base;
  wtm = snapshot->wtm;
  move_number = snapshot->move_number;
  opening_phase = snapshot->opening_phase;
  middle_game_phase = snapshot->middle_game_phase;
  end_game_phase = snapshot->end_game_phase;
  lazy_eval_margin = snapshot->lazy_eval_margin;
  lazy_eval_margin2 = snapshot->lazy_eval_margin2;
}

int ComputeLearnValue(int score, int depth, int rating_difference, int negative) {
  static constexpr float kGoodLine[11] = {0.25f,  0.2f,   0.15f,  0.1f,   0.05f, 0.025f,
                                          0.012f, 0.006f, 0.003f, 0.001f, 0.0f};
  static constexpr float kBadLine[11] = {0.00625f, 0.0125f, 0.025f, 0.05f, 0.075f, 0.1f,
                                         0.15f,    0.2f,    0.25f,  0.3f,  0.35f};
  if (depth < 0) depth = 0;
  if (depth > 19) depth = 19;
  int r = rating_difference / 200;
  if (r < -5) r = -5;
  if (r > 5) r = 5;
  const float factor = negative ? kBadLine[r + 5] : kGoodLine[r + 5];
  if (score < -600) score = -600;
  if (score > 600) score = 600;
  return int(float(score) * (factor * float(depth)));
}

int StoreBookLearnValue(SearchBlock* block, int side, MoveWord move, float share) {
  static BookCluster cluster;
  // Nothing is written unless the whole cluster was read and passed its checks.
  if (!book_file || !std::isfinite(share)) return 0;
  if (ReadBookCluster(book_file, block->pos.hash_key, &cluster) <= 0) return 0;
  const int at = FindBookEntry(cluster, BookMoveKey(block, 1, move, side));
  if (at < 0) return 0;
  float& learned = cluster.entries[at].learned_value;
  // A value that is no number (a foreign file) counts as none.
  learned = learned == 0.0f || !std::isfinite(learned) ? share : (learned + share) * 0.5f;
  return WriteBookCluster(book_file, cluster) ? 1 : -1;
}

namespace {

// The moves of the game as its record holds them, from the start position.
struct LearnedLine {
  int count = 0;               // slots read and understood
  char text[kLearnSlots][16];  // each slot's text ("pass" included)
  MoveWord move[kLearnSlots];  // 0 for a pass
};

// The side to move of the position games start from.
int StartSide() {
  if (!initial_fen[0]) return 1;
  const char* side = strchr(initial_fen, ' ');
  return !(side && side[1] == 'b');
}

// Reads and replays the slots of the game played so far; a slot that cannot be read or names no
// move ends the line there.
void ReadLearnedLine(SearchBlock* block, LearnedLine* line) {
  int slots = 2 * move_number - 1 - wtm;
  if (slots > kLearnSlots) slots = kLearnSlots;
  wtm = StartSide();
  SetStartPosition(&block->ply_states[0]);
  int side = 1;
  line->count = 0;
  for (int slot = 0; slot < slots; slot++) {
    char* text = line->text[slot];
    if (!ReadGameSlot(slot, text, sizeof(line->text[slot]))) break;
    MoveWord move = 0;
    if (strcmp(text, "pass")) {
      move = ParseSanMove(block, text, 0, side, 1, 0);
      if (!move) break;
      ApplyGameMove(block, move, side);
    }
    line->move[slot] = move;
    line->count++;
    side = !side;
  }
}

// Positions of the line, from the start: calls visit(slot, side) before each move is made.
template <typename Visit>
void WalkLearnedLine(SearchBlock* block, const LearnedLine& line, Visit visit) {
  wtm = StartSide();
  SetStartPosition(&block->ply_states[0]);
  int side = 1;
  for (int slot = 0; slot < line.count; slot++) {
    if (line.move[slot]) {
      block->ply_states[1] = block->ply_states[0];
      visit(slot, side);
      ApplyGameMove(block, line.move[slot], side);
    }
    side = !side;
  }
}

// Book moves of side at the block's position whose learned value is acceptable.
int AcceptableBookMoves(SearchBlock* block, int side) {
  static BookCluster cluster;
  if (ReadBookCluster(book_file, block->pos.hash_key, &cluster) <= 0) return 0;
  MoveWord list[kMaxPseudoMoves];
  MoveWord* end = GenerateCaptureMoves(block, 1, side, list);
  end = GenerateQuietMoves(block, 1, side, end);
  int acceptable = 0;
  for (MoveWord* m = list; m < end; m++) {
    const uint64_t key = BookMoveKey(block, 1, *m, side);
    for (int i = 0; i < cluster.count; i++) {
      const BookEntry& entry = cluster.entries[i];
      if (entry.book_key == key && double(entry.learned_value) > -0.8) acceptable++;
    }
  }
  return acceptable;
}

// The value learned from the line: the highest of the recorded values when it comes at or after
// the first occurrence of the lowest, else the lowest; with the deepest search that gave it.
void ChooseLearnedValue(int n, int depth, int* value, int* value_depth) {
  int high = learn_values[1], low = learn_values[1], first_low = 1;
  for (int i = 2; i <= n; i++) {
    if (learn_values[i] > high) high = learn_values[i];
    if (learn_values[i] < low) {
      low = learn_values[i];
      first_low = i;
    }
  }
  *value = low;
  for (int i = first_low; i <= n; i++)
    if (learn_values[i] == high) *value = high;
  *value_depth = depth;
  for (int i = 1; i <= n; i++)
    if (learn_values[i] == *value && learn_depths[i] > *value_depth) *value_depth = learn_depths[i];
}

// Appends text to a buffer of size bytes, cut at its end.
void Append(char* buffer, size_t size, size_t* used, const char* text) {
  const int added = snprintf(buffer + *used, size - *used, "%s", text);
  if (added > 0) *used = std::min(size - 1, *used + size_t(added));
}

// The book.lrn record: the tag lines, the moves up to the last position with a choice of book
// moves (lines broken once they pass 60 characters), and the result, depth and rating difference.
void WriteBookLearnRecord(const LearnedLine& line, int last, int result, int depth) {
  if (!book_lrn_file) return;
  static char record[kLearnSlots * 12 + 4 * kLearnLineSize];
  FormatLearnTags(record, sizeof(record), white_player, black_player);
  size_t used = strlen(record);
  char moves[2 * kLearnLineSize] = "";
  size_t moves_used = 0;
  for (int slot = 0; slot <= last && slot < line.count; slot++) {
    char word[20];
    snprintf(word, sizeof(word), " %s", line.text[slot]);
    Append(moves, sizeof(moves), &moves_used, word);
    if (moves_used > 60) {
      Append(record, sizeof(record), &used, moves);
      Append(record, sizeof(record), &used, "\n");
      moves[0] = 0;
      moves_used = 0;
    }
  }
  char closing[2 * kLearnLineSize];
  snprintf(closing, sizeof(closing), "%s {%d %d %d}\n", moves, result, depth,
           own_rating - opponent_rating);
  Append(record, sizeof(record), &used, closing);
  if (!AppendWholeOrNothing(book_lrn_file, record, int64_t(used)))
    LogPrint(4095, "ERROR.  unable to write book.lrn.\n");
}

}  // namespace

void LearnBook(SearchBlock* block, int, int value, int depth, int value_as_given, int mode) {
  if (!book_file) return;
  if (!(learning_flags & (mode == 2 ? 4 : 1))) return;
  const int out_of_book = moves_out_of_book;
  if (out_of_book <= 10) {
    if (mode == 0) {
      if (out_of_book) {
        learn_values[out_of_book] = value;
        learn_depths[out_of_book] = depth;
      }
      return;
    }
    if (out_of_book == 0) return;
  } else if (mode == 0 && out_of_book != 11) {
    return;
  }
  LogPrint(128, "LearnBook() executed\n");
  learning_flags &= mode == 2 ? ~4 : ~1;
  const int n = out_of_book < 10 ? out_of_book : 10;
  if (n < 2) return;

  int chosen, chosen_depth;
  ChooseLearnedValue(n, depth, &chosen, &chosen_depth);
  int result = value;
  if (!value_as_given) {
    result = ComputeLearnValue(chosen, chosen_depth, own_rating - opponent_rating, chosen < 0);
    if (engine_side == 0) result = -result;  // White's point of view
  }

  // The main block serves as scratch (a search may be waiting below a command that learns).
  static GamePositionSnapshot game;
  SaveGamePosition(&game);
  static LearnedLine line;
  ReadLearnedLine(block, &line);
  static int choices[kLearnSlots];
  memset(choices, 0, sizeof(choices));
  int last = -1, choice_positions = 0;
  WalkLearnedLine(block, line, [&](int slot, int side) {
    choices[slot] = AcceptableBookMoves(block, side);
    if (choices[slot]) last = slot;
    if (choices[slot] > 1) choice_positions++;
  });
  // Without a position that offered a choice there is nothing to share out.
  if (choice_positions) {
    const float unit = float(result) / 100.0f;
    int reached = 0, failed = 0;
    WalkLearnedLine(block, line, [&](int slot, int side) {
      if (choices[slot] > 1) reached++;
      const float share = float(reached) * unit / float(choice_positions);
      failed |= StoreBookLearnValue(block, side, line.move[slot], share) < 0;
    });
    if (failed) LogPrint(4095, "ERROR.  unable to write book.bin, the line is not learned.\n");
  }
  WriteBookLearnRecord(line, last, result, chosen_depth);
  RestoreGamePosition(&game);
}
