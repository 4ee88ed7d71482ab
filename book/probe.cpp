// The book probe: the book moves of the root position, screened and weighted by how often they
// were played, their annotations, learned values, CAP scores and evaluation, then chosen at
// random by weight or by a short search among them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "book.h"
#include "driver.h"
#include "evaluate.h"
#include "search.h"

// Outside puzzling, in tournament mode 1, Book lets a search choose when the last move under
// consideration was played fewer times than this, unless the set is forced.
int book_trigger = 20;
// Zero makes Book choose by search instead of at random, except while puzzling, and also switches
// off the rarity test in ScreenCandidates.
int book_random = 1;
int book_accept_mask = int(0xFFFFFFFCu);
// In the probe this mask affects the Y or N of the listing; the moves themselves are dropped by
// IsBad, whatever the mask holds.
int book_reject_mask = 3;
int show_book = 0;

namespace {

constexpr int kMaxCandidates = 256;  // every root move could be a book move
constexpr int kResultBits = kBookBlackWon | kBookDrawn | kBookWhiteWon;
constexpr int kAnnotationBits =
    kBookBlunder | kBookMistake | kBookEqual | kBookGood | kBookBrilliant;

// One root move found in the book. learn is in hundredths and score is the evaluation without
// material, both seen from the side to move. percent is the selection book's count for the move,
// zero if it has none, and outranks the other measures. sort_value starts as a sum of weighted
// terms and becomes the weight of the random pick.
struct BookCandidate {
  MoveWord move;
  int played;
  int status;
  int percent;
  int learn;
  int cap;
  int score;
  float sort_value;
};

// The probe's buffers live for the run: the two clusters and the candidates.
BookCluster book_bucket_records;
BookCluster selection_records;
BookEntry selection_matches[kMaxCandidates];
BookCandidate candidates[kMaxCandidates];

int IsGood(int status) {
  return status & (kBookGood | kBookBrilliant);
}
// A move can be good and bad at once: ScreenCandidates adds the good bit to a move with a
// percentage without clearing its bad bits.
int IsBad(int status) {
  return status & (kBookBlunder | kBookMistake);
}

// After a root move made at ply 1: 1 when it reaches a fifty-move draw or a position of the game
// with the same side to move, which ends the probe.
int ReachesDrawnPosition(const SearchBlock* block) {
  // The move was made at ply 1, so its counter stands in the state of ply 2; 100 half-moves make
  // the draw.
  if (block->ply_states[2].fifty_count > 99) return 1;
  for (int i = block->repetition_base - 1; i >= 0; i -= 2)
    if (block->repetition_keys[i] == block->pos.hash_key) return 1;
  return 0;
}

// "??", "? ", "= ", "! ", "!!" by the lowest annotation bit, "  " with none.
const char* FlagText(int status) {
  static const char* const kTexts[] = {"??", "? ", "= ", "! ", "!!"};
  for (int bit = 0; bit < 5; bit++)
    if (status & (1 << bit)) return kTexts[bit];
  return "  ";
}

const char* AnnotationText(int status) {
  static const char* const kTexts[] = {"??", "?", "=", "!", "!!"};
  for (int bit = 0; bit < 5; bit++)
    if (status & (1 << bit)) return kTexts[bit];
  return "";
}

// Whole percent, rounded down: 3 of 8 gives 37. The lower bound of 1 keeps an empty total from
// dividing by zero.
int Share(int played, int total_played) {
  return played * 100 / std::max(total_played, 1);
}

// Decides just the last column of the listing. The second test turns away a move with any masked
// bit that failed the first, so with the default masks, which cover all bits between them, the
// exceptions and the win bit matter for a status of zero alone.
int ShownAsPlayable(const BookCandidate& c, int win_bit, int with_exceptions) {
  if ((c.status & book_accept_mask) && !(c.status & book_reject_mask)) return 1;
  if (c.status & (book_accept_mask | book_reject_mask)) return 0;
  if (with_exceptions && (c.percent || IsGood(c.status))) return 1;
  return (c.status & win_bit) != 0;
}

void PrintCandidateLine(SearchBlock* block, const BookCandidate& c, int wtm, int total_played,
                        int win_bit, int full) {
  LogPrint(128, "%6s", FormatSanMove(block, c.move, 1, wtm));
  LogPrint(128, "%s", FlagText(c.status));
  LogPrint(128, "   %6d", c.played);
  LogPrint(128, "  %3d", Share(c.played, total_played));
  LogPrint(128, "%s", FormatScore(c.score, wtm));
  if (full) {
    LogPrint(128, "%9.2f", c.learn / 100.0);
    LogPrint(128, "%9.2f", c.cap / 100.0);
  }
  LogPrint(128, " %9.1f", double(c.sort_value));
  LogPrint(128, " %3d", c.percent);
  LogPrint(128, "%s\n", ShownAsPlayable(c, win_bit, full) ? "  Y" : "  N");
}

// The caller's head must open the brace that is closed here.
void PrintMoveList(SearchBlock* block, const char* head, const BookCandidate* list, int count,
                   int wtm) {
  LogPrint(128, "%s", head);
  for (int i = 0; i < count; i++)
    LogPrint(128, "%s%s", i ? ", " : "", FormatSanMove(block, list[i].move, 1, wtm));
  LogPrint(128, "}\n");
}

// The selection book's entries for the root moves (step one of the probe); -1 when a root move
// reaches a drawn position.
int CollectSelectionMatches(SearchBlock* block, int wtm) {
  if (!active_books_file) return 0;
  const int read = ReadBookCluster(active_books_file, block->pos.hash_key, &selection_records);
  // The buffer outlives the probe, so after a failed or empty read its count is cleared, or
  // entries of an earlier position could match.
  if (read <= 0) selection_records.count = 0;
  int matches = 0;
  for (int i = 0; i < root_move_count; i++) {
    const MoveWord move = root_move_list[i].root_move;
    const uint64_t position_key = block->pos.hash_key;
    ApplyMove(block, 1, move, wtm);
    const int drawn = ReachesDrawnPosition(block);
    // A book key is built from the hash keys before and after the move, so it has to be taken
    // while the move is still on the board.
    const uint64_t key = BookKey(position_key, block->pos.hash_key, wtm);
    UndoMove(block, 1, move, wtm);
    // Tested after UndoMove, so that the board is restored on this way out too.
    if (drawn) return -1;
    const int at = FindBookEntry(selection_records, key);
    if (at >= 0 && matches < kMaxCandidates)
      selection_matches[matches++] = selection_records.entries[at];
  }
  return matches;
}

// Adds the selection entries that book.bin lacks to its cluster, with their status only.
int AppendSelectionOnlyEntries(int matches) {
  BookCluster& c = book_bucket_records;
  int missing = 0;
  for (int i = 0; i < matches; i++) missing += FindBookEntry(c, selection_matches[i].book_key) < 0;
  if (c.count + missing > c.capacity) {
    void* grown = realloc(c.entries, size_t(c.count + missing) * sizeof(BookEntry));
    // When realloc fails, the old array is still valid and still belongs to the cluster; the probe
    // is given up with nothing changed.
    if (!grown) return 0;
    c.entries = static_cast<BookEntry*>(grown);
    c.capacity = c.count + missing;
  }
  // The search for duplicates stops at the entries that were there at the start, as the count of
  // missing ones did. The number appended therefore agrees with the room made above.
  const int present = c.count;
  for (int i = 0; i < matches; i++) {
    BookEntry entry = selection_matches[i];
    bool found = false;
    for (int j = 0; j < present && !found; j++) found = c.entries[j].book_key == entry.book_key;
    if (found) continue;
    // The count in a selection entry is used as a percentage, so it is cleared here, or it would
    // pass for games played. CollectCandidates reads the percentage from selection_matches
    // instead.
    entry.status_count &= ~kBookCountMask;
    c.entries[c.count++] = entry;
  }
  return 1;
}

// The book moves among the root moves; -1 when a root move reaches a drawn position.
int CollectCandidates(SearchBlock* block, int wtm, int matches, int* total_played) {
  int count = 0;
  *total_played = 0;
  for (int i = 0; i < root_move_count; i++) {
    const MoveWord move = root_move_list[i].root_move;
    const uint64_t position_key = block->pos.hash_key;
    ApplyMove(block, 1, move, wtm);
    if (ReachesDrawnPosition(block)) {
      UndoMove(block, 1, move, wtm);
      return -1;
    }
    const uint64_t key = BookKey(position_key, block->pos.hash_key, wtm);
    const int at = FindBookEntry(book_bucket_records, key);
    if (at >= 0 && count < kMaxCandidates) {
      const BookEntry& entry = book_bucket_records.entries[at];
      BookCandidate& c = candidates[count++];
      c.move = move;
      // While puzzling, one is added, so that a move known from the selection book alone, with a
      // count of zero, still has some frequency.
      c.played = BookEntryCount(entry) + (puzzling ? 1 : 0);
      c.status = BookEntryStatus(entry);
      // The stored value has White's sign, so it is turned round for Black: 0.75 becomes 75 with
      // White to move and -75 with Black.
      c.learn = int(entry.learned_value * 100);
      if (!wtm) c.learn = -c.learn;
      c.cap = entry.cap_value;
      block->searched_move[1] = move;
      // Material is taken out of the evaluation, so that a move is compared by its positional part
      // and not by what it wins or gives up.
      const int material = wtm ? block->pos.material_evaluation : -block->pos.material_evaluation;
      c.score = EvaluatePosition(block, 2, wtm, -999999, 999999) - material;
      c.percent = 0;
      for (int m = 0; m < matches; m++) {
        if (selection_matches[m].book_key != key) continue;
        c.percent = BookEntryCount(selection_matches[m]);
        // Annotations of both books are joined, so a mark in either one counts in the screening.
        c.status |= BookEntryStatus(selection_matches[m]);
        break;
      }
      c.sort_value = 0;
      *total_played += c.played;
    }
    UndoMove(block, 1, move, wtm);
  }
  return count;
}

// Adds marks to the candidates and removes none. The order matters: a mistake mark set by an early
// test blocks the good marks for learning and CAP further down, while a percentage overrides it at
// the end.
void ScreenCandidates(SearchBlock* block, int wtm, int count, int max_played) {
  // With 250 games for the most played move the threshold is 25, so a move played 24 times is rare
  // and one played 25 times is not. Below 10 games it is zero and no move is rare.
  const int threshold = max_played / 10;
  const int win_bit = wtm ? kBookWhiteWon : kBookBlackWon;
  for (int i = 0; i < count; i++) {
    BookCandidate& c = candidates[i];
    if (c.learn <= -80 && !c.percent && !IsGood(c.status)) c.status |= kBookMistake;
    // Without a recorded win for the side to move, a move needs a percentage or a good mark to
    // escape the mistake mark.
    if (!(c.status & win_bit) && !c.percent && !IsGood(c.status)) c.status |= kBookMistake;
    if (!c.percent && c.played < threshold && book_random && !IsGood(c.status) &&
        c.cap == kNoCapValue)
      c.status |= kBookMistake;
    if (c.learn >= 100 && !IsBad(c.status)) c.status |= kBookGood;
    if (c.cap >= 150 && !IsBad(c.status))
      c.status |= kBookGood;
    else if (c.cap <= -100 && c.cap != kNoCapValue && !IsBad(c.status))
      c.status |= kBookMistake;
    // Set even on a move already marked bad: a percentage in the selection book is an explicit
    // wish to play the move, and Book keeps such moves when it drops the bad ones.
    if (c.percent) c.status |= kBookGood;
    // Comes last because the good marks given above, the one for a percentage included, exempt a
    // move from the castling veto.
    if (!(c.status & kBookGood) && BookCastleVeto(block, wtm, c.move)) c.status |= kBookMistake;
  }
}

// Adds up frequency, learning, CAP and evaluation, each scaled to about 1000 times its weight.
// Moves marked as mistakes get a value too but do not stretch the ranges.
void ComputeSortValues(int count, int max_played) {
  int min_learn = 999999, max_learn = -999999;
  int min_cap = 999999, max_cap = -999999;
  int min_score = 999999, max_score = -999999;
  for (int i = 0; i < count; i++) {
    const BookCandidate& c = candidates[i];
    if (c.status & kBookMistake) continue;
    min_learn = std::min(min_learn, c.learn);
    max_learn = std::max(max_learn, c.learn);
    if (c.cap != kNoCapValue) {
      min_cap = std::min(min_cap, c.cap);
      max_cap = std::max(max_cap, c.cap);
    }
    min_score = std::min(min_score, c.score);
    max_score = std::max(max_score, c.score);
  }
  // Also covers the case of no CAP score at all, where max_cap still has its starting value. With
  // scores from -80 to -20 the range runs up to 0 and is 80.
  if (max_cap < 0) max_cap = 0;
  const float cap_range = float(std::max(max_cap - min_cap, 50));
  // The floor of 50 keeps tiny differences small: two moves 10 apart differ by 10 / 50 * 1000 *
  // 0.5 = 100 at the default weight, not by 500.
  const float score_range = float(std::max(max_score - min_score, 50));
  for (int i = 0; i < count; i++) {
    BookCandidate& c = candidates[i];
    // The 1 in the divisor prevents a division by zero, and the 1 at the end gives an unplayed
    // move some weight. 200 games with a maximum of 200 give 200 / 201 * 1000 + 1, about 996, at
    // weight 1.
    float v = float(c.played) / float(max_played + 1) * 1000.0f * float(book_weight_freq) + 1.0f;
    // False when all values are equal and when no move entered the range, so the divisor below is
    // above zero.
    if (min_learn < max_learn)
      v += float(c.learn - min_learn) / float(max_learn - min_learn) * 1000.0f *
           float(book_weight_learn);
    if (c.cap != kNoCapValue)
      v += float(c.cap - min_cap) / cap_range * 1000.0f * float(book_weight_cap);
    if (min_score < max_score)
      v += float(c.score - min_score) / score_range * 1000.0f * float(book_weight_eval);
    c.sort_value = v;
  }
  bool any_good = false;
  for (int i = 0; i < count; i++) any_good = any_good || IsGood(candidates[i].status);
  // With no good move the bonuses are left out, since 4000 for every move that is not bad would
  // flatten their relative weights. Otherwise a good move gains 12000, or 8000 if also bad, and a
  // neutral one 4000.
  if (!any_good) return;
  for (int i = 0; i < count; i++)
    if (IsGood(candidates[i].status)) candidates[i].sort_value += 8000;
  for (int i = 0; i < count; i++)
    if (!IsBad(candidates[i].status)) candidates[i].sort_value += 4000;
}

// kibitz_text: the playable moves with their shares; a list too long for it is cut.
void BuildKibitzText(SearchBlock* block, int count, int wtm, int total_played) {
  kibitz_text[0] = 0;
  if (count == 0) return;
  constexpr char kEnd[] = ")\n";
  // Keeps back room for the closing text and its terminator, so the final memcpy fits even after a
  // cut.
  const size_t room = sizeof(kibitz_text) - sizeof(kEnd);
  size_t used = size_t(snprintf(kibitz_text, room, "book moves ("));
  for (int i = 0; i < count && used < room; i++) {
    const int n = snprintf(kibitz_text + used, room - used, "%s%s %d%%", i ? ", " : "",
                           FormatSanMove(block, candidates[i].move, 1, wtm),
                           Share(candidates[i].played, total_played));
    // snprintf returns the length it wanted, not the length written, so the position is held to
    // the last byte of the room; an error ends the loop.
    used = n < 0 ? room : std::min(room - 1, used + size_t(n));
  }
  memcpy(kibitz_text + used, kEnd, sizeof(kEnd));
}

// Chooses the set of moves the book may play (step 13); *forced when no search may overrule it.
int ChooseSet(BookCandidate* set, int count, int* forced) {
  *forced = 0;
  // Copies the candidates with any of the bits to the front of set, in sorted order. Each call
  // starts again at the front, so a class that yields nothing leaves nothing behind.
  auto take = [&](int bits) {
    int n = 0;
    for (int i = 0; i < count; i++)
      if (candidates[i].status & bits) set[n++] = candidates[i];
    return n;
  };
  int n = 0;
  // The strongest accepted annotation that occurs supplies the whole set, and weaker ones are not
  // mixed in. While puzzling this preference is skipped and all the candidates are taken.
  if (!puzzling) {
    if ((book_accept_mask & kBookBrilliant) && (n = take(kBookBrilliant))) {
      *forced = 1;
      return n;
    }
    if ((book_accept_mask & kBookGood) && (n = take(kBookGood))) {
      *forced = 1;
      return n;
    }
    if ((book_accept_mask & kBookEqual) && (n = take(kBookEqual))) return n;
    if ((n = take(book_accept_mask))) return n;
  }
  std::copy(candidates, candidates + count, set);
  return count;
}

// Leaves the move as a one-move variation of depth zero in the ply-1 record, the place from which
// the caller takes the result.
void PlayBookMove(SearchBlock* block, MoveWord move) {
  PvRecord& pv = block->pv_stack[1];
  pv.pv_moves[1] = move;
  pv.pathl = 1;
  pv.pv_depth = 0;
}

// Runs the search over the root list as it stands, for the book's own choice; its value.
int SearchAmongMoves(int wtm) {
  last_pv.pv_depth = 0;
  book_move_search = 1;
  const int value = IterativeSearch(wtm, 1, 1);
  book_move_search = 0;
  // A stop raised during this search must not carry over into the next one.
  stop_search = 0;
  // The caller copies the ply-1 record into the result: it must hold the search's variation.
  search_blocks[0]->pv_stack[1] = search_blocks[0]->pv_stack[0];
  return value;
}

int RandomChoice(SearchBlock* block, int wtm, const BookCandidate* considered, int n,
                 int total_played) {
  if (n <= 0) return 0;
  uint32_t r = NextRandomNumber();
  // The timer adds up to 12 draws, so that the same generator state need not give the same choice:
  // a reading of 4567 gives 45 % 13 = 6 more.
  for (int k = (ReadTimer(1) / 100) % 13; k > 0; k--) r = NextRandomNumber();
  int64_t weights[kMaxCandidates];
  // Moves with a percentage are sorted first, so the first one tells whether there are any. Their
  // weights then stay linear to keep the percentages true; otherwise squaring favours the better
  // moves, and 2000 against 1000 becomes 4 to 1.
  const bool linear = considered[0].percent != 0;
  for (int i = 0; i < n; i++) {
    const int64_t v = int64_t(considered[i].sort_value);
    weights[i] = linear ? v : v * v;
  }
  const BookCandidate& chosen = considered[BookWeightedPick(weights, n, r)];
  PlayBookMove(block, chosen.move);
  char san[16];
  snprintf(san, sizeof(san), "%s", FormatSanMove(block, chosen.move, 1, wtm));
  char reply_san[16] = "";
  if (tournament_mode != 1) {
    ApplyMove(block, 1, chosen.move, wtm);
    // The reply is looked up and formatted while the chosen move is on the board, and becomes the
    // second move of the variation.
    const MoveWord reply = BookMostPlayedReply(block, !wtm);
    if (reply) {
      snprintf(reply_san, sizeof(reply_san), "%s", FormatSanMove(block, reply, 2, !wtm));
      block->pv_stack[1].pv_moves[2] = reply;
      block->pv_stack[1].pathl = 2;
    }
    UndoMove(block, 1, chosen.move, wtm);
  }
  LogPrint(128, "               book   0.0s    %3d%%   ", Share(chosen.played, total_played));
  LogPrint(128, " %s", san);
  // The accept mask also filters what is printed, so by default a "?" is not shown beside the
  // chosen move.
  LogPrint(128, "%s", AnnotationText(chosen.status & book_accept_mask & ~kResultBits));
  if (reply_san[0]) LogPrint(128, " %s", reply_san);
  LogPrint(128, "\n");
  return 1;
}

// Tournament play while looking for a move to ponder: the moves that are not in the book.
int SearchNonBookMoves(SearchBlock* block, int wtm, const BookCandidate* considered, int n) {
  PrepareRootMoves(wtm);
  int kept = 0;
  for (int i = 0; i < root_move_count; i++) {
    bool in_book = false;
    for (int j = 0; j < n && !in_book; j++)
      in_book = considered[j].move == root_move_list[i].root_move;
    // Compacts the list in place; kept is at most i, so no entry is overwritten before it has been
    // read.
    if (!in_book) root_move_list[kept++] = root_move_list[i];
  }
  root_move_count = kept;
  LogPrint(128, "               moves considered {only non-book moves}\n");
  // A search is worth running with two or more moves left. With fewer, the first book move is
  // taken, and the single remaining move only if there is no book move.
  if (kept > 1) {
    SearchAmongMoves(wtm);
  } else if (n > 0) {
    PlayBookMove(block, considered[0].move);
  } else if (kept == 1) {
    PlayBookMove(block, root_move_list[0].root_move);
  }
  return 1;
}

}  // namespace

// Picks an index with a chance proportional to its weight. For weights 100, 300, 50 and r = 1000,
// the total is 450 and pick is 100; subtracting 100 leaves 0, subtracting 300 goes below zero, so
// index 1 is chosen. Negative weights count as zero in both loops, which must agree.
int BookWeightedPick(const int64_t* weights, int count, uint32_t r) {
  int64_t total = 0;
  for (int i = 0; i < count; i++) total += std::max<int64_t>(weights[i], 0);
  if (total < 1) total = 1;
  // r as a signed 32-bit number; its magnitude as a 64-bit one, so that INT_MIN has one.
  int64_t pick = std::llabs(int64_t(int32_t(r))) % total;
  for (int i = 0; i < count; i++) {
    pick -= std::max<int64_t>(weights[i], 0);
    if (pick < 0) return i;
  }
  // Reached when no weight is above zero. A count of zero would give -1, which RandomChoice rules
  // out beforehand.
  return count - 1;
}

// Returns 1 when the probe has settled the move and 0 when the book offers none. The steps depend
// on each other: selection entries must be merged before the candidates are collected, and
// screening must precede the sort values, which depend on its marks.
int Book(SearchBlock* block, int wtm, int root_list_ready) {
  if (moves_out_of_book > 3) return 0;
  if (!root_list_ready) PrepareRootMoves(wtm);
  const int matches = CollectSelectionMatches(block, wtm);
  if (matches < 0) return 0;
  if (!book_file || ReadBookCluster(book_file, block->pos.hash_key, &book_bucket_records) <= 0 ||
      book_bucket_records.count == 0)
    return 0;
  if (!AppendSelectionOnlyEntries(matches)) return 0;
  int total_played;
  const int count = CollectCandidates(block, wtm, matches, &total_played);
  if (count <= 0) return 0;

  // Taken before screening, which needs it for its rarity threshold. Moves already marked as
  // mistakes are left out, so a popular bad move does not make the others look rare.
  int max_played = 0;
  for (int i = 0; i < count; i++)
    if (!(candidates[i].status & kBookMistake))
      max_played = std::max(max_played, candidates[i].played);
  ScreenCandidates(block, wtm, count, max_played);
  ComputeSortValues(count, max_played);
  // Percentages come first, as RandomChoice relies on; the stable sort keeps the order of the root
  // list among equals.
  std::stable_sort(candidates, candidates + count,
                   [](const BookCandidate& a, const BookCandidate& b) {
                     if (a.percent != b.percent) return a.percent > b.percent;
                     return a.sort_value > b.sort_value;
                   });
  const int win_bit = wtm ? kBookWhiteWon : kBookBlackWon;
  if (show_book) {
    LogPrint(128, "  after screening, the following moves can be played\n");
    LogPrint(128, "  move     played    %%  score    learn     CAP     sortv   P%%  P\n");
    for (int i = 0; i < count; i++)
      PrintCandidateLine(block, candidates[i], wtm, total_played, win_bit, 1);
  }
  int remaining = 0;
  for (int i = 0; i < count; i++) {
    // Bad moves go, unless the selection book gives them a percentage. total_played still includes
    // the dropped moves, so the shares shown later need not add up to 100.
    if (IsBad(candidates[i].status) && !candidates[i].percent) continue;
    candidates[remaining] = candidates[i];
    candidates[remaining].sort_value = float(int(candidates[remaining].sort_value));
    remaining++;
  }
  if (!puzzling) BuildKibitzText(block, remaining, wtm, total_played);

  static BookCandidate set[kMaxCandidates];
  int forced;
  const int set_size = ChooseSet(set, remaining, &forced);
  if (set_size == 0) return 0;
  PrintMoveList(block, "               book moves {", set, set_size, wtm);
  int good = 0;
  for (int i = 0; i < set_size; i++) good += (set[i].status & kBookGood) != 0;
  // The width limits the choice but does not cut below the number of good moves: 5 good moves in a
  // set of 8 with a width of 3 give 5.
  const int n = std::max(good, std::min(set_size, book_width));
  if (show_book) PrintMoveList(block, "               moves considered {", set, n, wtm);

  float unweighted = 0;
  int percent_total = 0;
  for (int i = 0; i < n; i++) {
    if (!set[i].percent) unweighted += set[i].sort_value;
    percent_total += set[i].percent;
  }
  // If all the moves have percentages, any positive base will do, as just their ratios count.
  if (unweighted == 0) unweighted = 1000;
  // Stopping at 99 keeps the divisor below from reaching zero.
  percent_total = std::min(percent_total, 99);
  // Scales the moves with percentages so that the others share the rest. With 3000 for the others
  // and percentages of 25 and 15, the whole is 3000 / 0.6 = 5000, and the two get 1250 and 750.
  for (int i = 0; i < n; i++)
    if (set[i].percent)
      set[i].sort_value = unweighted / (1 - percent_total / 100.0f) * set[i].percent / 100.0f;
  if (show_book) {
    LogPrint(128, "  move     played    %%  score     sortv  P%%  P\n");
    for (int i = 0; i < n; i++) PrintCandidateLine(block, set[i], wtm, total_played, win_bit, 0);
  }

  if (puzzling && tournament_mode == 1) {
    if (auto232) return RandomChoice(block, wtm, set, n, total_played);
    return SearchNonBookMoves(block, wtm, set, n);
  }
  if (n == 0) return 0;  // a width below one and no "!" move: nothing to choose from
  if (!puzzling &&
      (book_random == 0 || (tournament_mode == 1 && set[n - 1].played < book_trigger))) {
    // A set chosen for "!!" or "!" is played without a search, its first move being the best by
    // the sort.
    if (forced) {
      PlayBookMove(block, set[0].move);
      return 1;
    }
    for (int i = 0; i < n; i++) root_move_list[i] = RootMoveEntry{0, set[i].move, 0};
    root_move_count = n;
    // A value below -50 rejects the book's moves, and the depth is cleared so that this search's
    // variation is not taken as a result. The root list was replaced by the considered moves and
    // is not restored here.
    if (SearchAmongMoves(wtm) < -50) {
      last_pv.pv_depth = 0;
      return 0;
    }
    return 1;
  }
  return RandomChoice(block, wtm, set, n, total_played);
}

// Expects the ply-1 move to be on the board and wtm to be the side replying. Returns 0 when no
// legal reply is in the book. It reads into its own cluster, so the probe's buffers stay intact.
MoveWord BookMostPlayedReply(SearchBlock* block, int wtm) {
  if (!book_file) return 0;
  static BookCluster cluster;
  if (ReadBookCluster(book_file, block->pos.hash_key, &cluster) <= 0) return 0;
  MoveWord moves[kMaxPseudoMoves];
  MoveWord* end = GenerateCaptureMoves(block, 2, wtm, moves);
  end = GenerateQuietMoves(block, 2, wtm, end);
  MoveWord best = 0;
  // Starting below zero lets a reply with a count of zero be chosen; among equal counts the first
  // one generated stays.
  int best_count = -1;
  const uint64_t position_key = block->pos.hash_key;
  for (MoveWord* m = moves; m < end; m++) {
    ApplyMove(block, 2, *m, wtm);
    const int at = FindBookEntry(cluster, BookKey(position_key, block->pos.hash_key, wtm));
    // The generated moves may leave the king in check, so the mover's own king is tested after the
    // move and before it is undone.
    const int legal =
        !IsSquareAttacked(block, wtm ? block->pos.white_king : block->pos.black_king, !wtm);
    UndoMove(block, 2, *m, wtm);
    if (at < 0 || !legal || BookEntryCount(cluster.entries[at]) <= best_count) continue;
    best = *m;
    best_count = BookEntryCount(cluster.entries[at]);
  }
  return best;
}

// Vetoes castling to either wing when enemy pawns stand on both the d and f files of the fourth
// rank from the enemy side and the own e-pawn has moved one step at most. White pieces are
// positive on the board and Black's negative. The move must not have been made yet.
int BookCastleVeto(SearchBlock* block, int wtm, MoveWord move) {
  if (MovePiece(move) != kKing) return 0;
  const int8_t* board = block->pos.board;
  const int from = MoveFrom(move), to = MoveTo(move);
  if (wtm) {
    if (from != E1 || (to != C1 && to != G1)) return 0;
    return board[D5] == -kPawn && board[F5] == -kPawn && (board[E2] == kPawn || board[E3] == kPawn);
  }
  if (from != E8 || (to != C8 && to != G8)) return 0;
  return board[D4] == kPawn && board[F4] == kPawn && (board[E6] == -kPawn || board[E7] == -kPawn);
}
