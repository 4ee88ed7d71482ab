// Move selection by phases (hash move, captures, killers, history picks, the
// rest), the evasion selector, and the history and killer updates.
#include <atomic>
#include <climits>
#include <cstdio>

#include "driver.h"
#include "search.h"

namespace {

constexpr int kHashMoveKey = -999999;

// Captures that win material by value alone skip the exchange evaluation.
int OrderingKey(SearchBlock* block, MoveWord move, int wtm) {
  int moving = piece_values[MovePiece(move)];
  int captured = piece_values[MoveCaptured(move)];
  if (moving < captured) return captured - moving;
  return ComputeStaticExchange(block, MoveFrom(move), MoveTo(move), wtm);
}

// Stable insertion sort of moves by key, highest first.
void SortByKey(MoveWord* moves, int32_t* keys, int count) {
  for (int i = 1; i < count; i++) {
    MoveWord move = moves[i];
    int32_t key = keys[i];
    int j = i - 1;
    while (j >= 0 && keys[j] < key) {
      moves[j + 1] = moves[j];
      keys[j + 1] = keys[j];
      j--;
    }
    moves[j + 1] = move;
    keys[j + 1] = key;
  }
}

// Keys the ply's list into order_scores and sorts it; the hash move leaves the
// list. Returns the number of entries whose key is not negative.
int KeyAndSort(SearchBlock* block, int ply, int wtm, int clear_table_move) {
  MoveWord* start = block->list_end[ply - 1];
  int count = int(block->list_end[ply] - start);
  if (count > int(sizeof(block->order_scores) / sizeof(block->order_scores[0])))
    count = int(sizeof(block->order_scores) / sizeof(block->order_scores[0]));
  int good = 0;
  for (int i = 0; i < count; i++) {
    if (start[i] != 0 && start[i] == block->table_move[ply]) {
      block->order_scores[i] = kHashMoveKey;
      start[i] = 0;
      if (clear_table_move) block->table_move[ply] = 0;
      continue;
    }
    block->order_scores[i] = OrderingKey(block, start[i], wtm);
    if (block->order_scores[i] >= 0) good++;
  }
  SortByKey(start, block->order_scores, count);
  return good;
}

// Either search thread may print it: under the print lock.
void PrintBadTableMove(int ply) {
  AcquireLock(lock_io);
  LogPrint(128, "bad move from hash table, ply=%d\n", ply);
  ReleaseLock(lock_io);
}

int HasRoom(const SearchBlock* block, const MoveWord* at) {
  return block->move_buffer + kMoveBufferSize - at >= move_list_room;
}

// The history counters are shared by the search threads without a lock: each
// counter is read and written whole, and an update lost to a race only weakens
// the ordering.
inline int32_t LoadCounter(int32_t& counter) {
  return std::atomic_ref<int32_t>(counter).load(std::memory_order_relaxed);
}

// History updates so far, over all threads. While the count stands still no counter has changed
// (they are aged and cleared only between searches), so a node's next history picks are the ones
// its last scan put in order.
OwnCacheLine<uint64_t> history_updates{0};

// One pass over the list: the first entry with the highest positive history counter, or nullptr,
// and the up to `follow` entries the next picks would take in turn while no counter changes
// (counter highest first, the first of equal ones first), noted in the ply's status. The first
// pick also clears the moves already searched (the hash move, the killers) in the same pass.
template <bool kClearSearched>
MoveWord* BestHistoryEntries(SearchBlock* block, int ply, int wtm, int follow) {
  NextStatus& status = block->next_status[ply];
  status.history_stamp = history_updates.load(std::memory_order_relaxed);
  int32_t* history = wtm ? history_white : history_black;
  const MoveWord table = block->table_move[ply];
  const MoveWord killer0 = block->killer_moves[ply][0], killer1 = block->killer_moves[ply][1];
  const int wanted = 1 + follow;
  MoveWord* top[4];
  int32_t top_score[4];
  int found = 0;
  // A cleared entry (0) scores 0, which never enters the order.
  int32_t floor = 0;
  for (MoveWord* m = block->list_end[ply - 1]; m < block->list_end[ply]; m++) {
    MoveWord move = *m;
    if (kClearSearched && (move == table || move == killer0 || move == killer1)) *m = move = 0;
    const int32_t score = LoadCounter(history[move & 4095]) & -int32_t(move != 0);
    if (score <= floor) continue;
    int j = found < wanted ? found++ : wanted - 1;
    for (; j > 0 && top_score[j - 1] < score; j--) {
      top[j] = top[j - 1];
      top_score[j] = top_score[j - 1];
    }
    top[j] = m;
    top_score[j] = score;
    if (found == wanted) floor = top_score[wanted - 1];
  }
  status.history_order_count = found > 1 ? found - 1 : 0;
  for (int i = 1; i < found; i++) status.history_order[i - 1] = top[i];
  return found ? top[0] : nullptr;
}

// The next history pick from the order the last scan noted, or a new scan when a counter may
// have changed since.
MoveWord* NextHistoryEntry(SearchBlock* block, int ply, int wtm) {
  NextStatus& status = block->next_status[ply];
  const int follow = 3 - status.history_picks;
  if (status.history_stamp != history_updates.load(std::memory_order_relaxed))
    return BestHistoryEntries<false>(block, ply, wtm, follow);
  if (status.history_order_count == 0) return nullptr;
  MoveWord* best = status.history_order[0];
  status.history_order_count--;
  for (int i = 0; i < status.history_order_count; i++)
    status.history_order[i] = status.history_order[i + 1];
  return best;
}

int HandOutRest(SearchBlock* block, int ply) {
  NextStatus& status = block->next_status[ply];
  while (status.list_cursor < block->list_end[ply]) {
    MoveWord move = *status.list_cursor;
    *status.list_cursor++ = 0;
    if (move) {
      block->searched_move[ply] = move;
      return 10;
    }
  }
  return 0;
}

void EnterRestPhase(SearchBlock* block, int ply) {
  block->next_status[ply].phase = 10;
  block->next_status[ply].list_cursor = block->list_end[ply - 1];
}

}  // namespace

int SelectNextMove(SearchBlock* block, int ply, int wtm) {
  NextStatus& status = block->next_status[ply];
  switch (status.phase) {
    case 1:
      status.phase = 2;
      if (block->table_move[ply]) {
        block->searched_move[ply] = block->table_move[ply];
        if (MoveIsPlayable(block, ply, wtm, block->table_move[ply])) return 1;
        PrintBadTableMove(ply);
      }
      [[fallthrough]];
    case 2: {
      status.phase = 3;
      MoveWord* start = block->list_end[ply - 1];
      // A path that would overrun the move buffer gets no further moves here.
      block->list_end[ply] =
          HasRoom(block, start) ? GenerateCaptureMoves(block, ply, wtm, start) : start;
      status.history_picks = KeyAndSort(block, ply, wtm, 1);
      status.list_cursor = start;
    }
      [[fallthrough]];
    case 3:
      if (status.history_picks > 0) {
        block->searched_move[ply] = *status.list_cursor;
        *status.list_cursor++ = 0;
        if (--status.history_picks == 0) status.phase = 4;
        return 3;
      }
      status.phase = 4;
      [[fallthrough]];
    case 4: {
      MoveWord killer = block->killer_moves[ply][0];
      status.phase = 5;
      if (killer && killer != block->table_move[ply] && MoveIsPlayable(block, ply, wtm, killer)) {
        block->searched_move[ply] = killer;
        return 4;
      }
    }
      [[fallthrough]];
    case 5: {
      MoveWord killer = block->killer_moves[ply][1];
      status.phase = 6;
      if (killer && killer != block->table_move[ply] && MoveIsPlayable(block, ply, wtm, killer)) {
        block->searched_move[ply] = killer;
        return 5;
      }
    }
      [[fallthrough]];
    case 6: {
      MoveWord* end = block->list_end[ply];
      if (HasRoom(block, block->list_end[ply - 1]))
        block->list_end[ply] = GenerateQuietMoves(block, ply, wtm, end);
      // First history pick: the hash move and the killers have been searched
      // already.
      status.history_picks = 1;
      status.phase = 9;
      MoveWord* best = BestHistoryEntries<true>(block, ply, wtm, 3);
      if (best) {
        block->searched_move[ply] = *best;
        *best = 0;
        return 8;
      }
      EnterRestPhase(block, ply);
      return HandOutRest(block, ply);
    }
    case 9: {
      MoveWord* best = NextHistoryEntry(block, ply, wtm);
      if (best) {
        block->searched_move[ply] = *best;
        *best = 0;
        if (++status.history_picks > 3) EnterRestPhase(block, ply);
        return 9;
      }
      EnterRestPhase(block, ply);
      return HandOutRest(block, ply);
    }
    case 10:
      return HandOutRest(block, ply);
    default:
      LogPrint(4095, "oops!  next_status.phase is bad! [normal %d]\n", status.phase);
      return 0;
  }
}

int SelectNextEvasion(SearchBlock* block, int ply, int wtm) {
  NextStatus& status = block->next_status[ply];
  switch (status.phase) {
    case 1: {
      MoveWord* start = block->list_end[ply - 1];
      block->list_end[ply] =
          HasRoom(block, start) ? GenerateEvasions(block, ply, wtm, start) : start;
      MoveWord table = block->table_move[ply];
      if (table) {
        status.phase = 7;
        block->searched_move[ply] = table;
        // The evasion list is legal: a hash move outside it (a key collision) is
        // not searched.
        int listed = 0;
        for (MoveWord* m = start; m < block->list_end[ply]; m++) listed |= (*m == table);
        if (listed && MoveIsPlayable(block, ply, wtm, table)) return 1;
        PrintBadTableMove(ply);
      }
    }
      [[fallthrough]];
    case 7:
      status.phase = 10;
      KeyAndSort(block, ply, wtm, 0);
      status.list_cursor = block->list_end[ply - 1];
      [[fallthrough]];
    case 10:
      while (status.list_cursor < block->list_end[ply]) {
        MoveWord move = *status.list_cursor++;
        if (move) {
          block->searched_move[ply] = move;
          return 10;
        }
      }
      return 0;
    default:
      std::printf("oops!  next_status.phase is bad! [evasion %d]\n", status.phase);
      return 0;
  }
}

void UpdateHistoryAndKillers(SearchBlock* block, int ply, int depth, int wtm, MoveWord move) {
  if (move == 0 || MoveCaptured(move) || MovePromote(move)) return;
  int32_t& counter = (wtm ? history_white : history_black)[move & 4095];
  // Counters saturate rather than overflow in long analyses.
  int64_t raised = int64_t(LoadCounter(counter)) + int64_t(depth) * depth;
  std::atomic_ref<int32_t>(counter).store(raised > INT32_MAX ? INT32_MAX : int32_t(raised),
                                          std::memory_order_relaxed);
  history_updates.fetch_add(1, std::memory_order_relaxed);
  if (block->killer_moves[ply][0] != move) {
    block->killer_moves[ply][1] = block->killer_moves[ply][0];
    block->killer_moves[ply][0] = move;
  }
}
