// The retrograde solver: exact distance to mate for every position of a table, without the
// fifty-move rule, on dense arrays indexed by the men's squares (egtb/tbgen/material.cpp).
//
// Values grow one ply at a time. A position is won in n plies when a move reaches a position lost
// in n - 1; lost in n when every move reaches a win for the opponent and the longest of them takes
// n - 1. Moves that leave the table (captures, promotions, en-passant captures) take their values
// from the smaller tables, solved first.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "egtb.h"
#include "egtb/tbgen/geometry.h"
#include "egtb/tbgen/tbgen.h"

namespace tbgen {

namespace {

Geometry BuildGeometry() {
  Geometry g{};
  static const int kSteps[8][2] = {{0, 1}, {0, -1}, {1, 0},  {-1, 0},
                                   {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  static const int kJumps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                   {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (int sq = 0; sq < 64; sq++) {
    int f = FileOf(sq), r = RankOf(sq);
    for (int d = 0; d < 8; d++) {
      int nf = f + kSteps[d][0], nr = r + kSteps[d][1];
      if (nf >= 0 && nf < 8 && nr >= 0 && nr < 8) g.king[sq] |= Bit(nr * 8 + nf);
      nf = f + kJumps[d][0], nr = r + kJumps[d][1];
      if (nf >= 0 && nf < 8 && nr >= 0 && nr < 8) g.knight[sq] |= Bit(nr * 8 + nf);
      int n = 0;
      uint64_t passed = 0;
      for (nf = f + kSteps[d][0], nr = r + kSteps[d][1]; nf >= 0 && nf < 8 && nr >= 0 && nr < 8;
           nf += kSteps[d][0], nr += kSteps[d][1]) {
        int to = nr * 8 + nf;
        g.ray[d][sq][n++] = int8_t(to);
        g.between[sq][to] = passed;
        g.line[sq][to] = d < 4 ? 1 : 2;
        passed |= Bit(to);
      }
      g.ray[d][sq][n] = -1;
    }
  }
  return g;
}

const Geometry built_geometry = BuildGeometry();

constexpr uint8_t kSafe = 0x80;  // in the count byte: a move out of the table does not lose
constexpr uint64_t kEpTag = uint64_t(1) << 63;

// Where a move out of the table lands: the smaller table, whether its colours are the reverse of
// ours, and the slot of each of our men in it (-1: the man was captured).
struct Target {
  bool valid;
  bool kings_only;  // no men left: a draw unless the kings touch
  const Solved* table;
  bool reversed;
  int8_t slot[kMaxMen];
};

const char kLetterOf[] = "pnbrq";

// The signature of the men that remain, with White's men first or second; "" when none remain.
void SignatureOf(const int8_t* colour, const int8_t* kind, int men, int first, char* out) {
  int n = 0;
  for (int side = 0; side < 2; side++) {
    out[n++] = 'k';
    int c = side == 0 ? first : 1 - first;
    for (int k = kQueenKind; k >= kPawnKind; k--)
      for (int i = 0; i < men; i++)
        if (colour[i] == c && kind[i] == k) out[n++] = kLetterOf[k];
  }
  out[n] = 0;
}

int TableOf(const char* signature) {
  for (int t = 1; t < kEgtbTableCount; t++)
    if (!strcmp(egtb_signatures[t].signature, signature)) return t;
  return -1;
}

// The solver's working state for one table.
struct Work {
  Material m;
  std::vector<uint8_t> val[2], cnt[2], aux[2];
  // En-passant positions (keys sorted), with their own values, counts and pending levels.
  std::vector<uint64_t> ep_keys;
  std::vector<uint8_t> ep_val, ep_cnt, ep_aux;
  // Targets by (captured man + 1, promoted man + 1, promotion kind).
  Target targets[kMaxMen + 1][kMaxMen + 1][5];
  std::atomic<int> top{0};  // the largest value assigned or pending
  std::atomic<bool> overflow{false};
  std::mutex long_lock;
  std::vector<uint64_t> long_losses[2];
  void Raise(int value) {
    int t = top.load(std::memory_order_relaxed);
    while (value > t && !top.compare_exchange_weak(t, value, std::memory_order_relaxed)) {
    }
  }
};

// The value (side to move `side` there) of the position a move out of the table reaches.
uint8_t ExitValue(const Work& w, const int* sq, int captured, int promoted, int new_kind,
                  int side) {
  const Target& t = w.targets[captured + 1][promoted + 1][promoted >= 0 ? new_kind : 0];
  if (t.kings_only) return (geometry.king[sq[0]] & Bit(sq[1])) ? kIllegal : 0;
  int tsq[kMaxMen];
  for (int i = 0; i < w.m.men; i++)
    if (t.slot[i] >= 0) tsq[t.slot[i]] = t.reversed ? sq[i] ^ 56 : sq[i];
  return LookUp(*t.table, tsq, t.reversed ? 1 - side : side);
}

bool LegalPosition(const Material& m, const int* sq, int side) {
  uint64_t occ = 0;
  for (int i = 0; i < m.men; i++) {
    if (occ & Bit(sq[i])) return false;
    occ |= Bit(sq[i]);
  }
  if (geometry.king[sq[0]] & Bit(sq[1])) return false;
  return !Attacked(m, sq, occ, sq[side == 0 ? 1 : 0], side);
}

uint64_t Occupancy(const Material& m, const int* sq) {
  uint64_t occ = 0;
  for (int i = 0; i < m.men; i++) occ |= Bit(sq[i]);
  return occ;
}

// Index of the en-passant node of a base position, or -1.
int64_t FindEp(const Work& w, int side, uint64_t base, int file) {
  uint64_t key = EpKey(side, base, file);
  auto at = std::lower_bound(w.ep_keys.begin(), w.ep_keys.end(), key);
  return at != w.ep_keys.end() && *at == key ? at - w.ep_keys.begin() : -1;
}

// What the moves out of the table give a position: a move that does not lose (safe), the fastest
// win, the slowest loss; values as positions of ours would hold them.
struct ExitSummary {
  bool safe = false;
  uint8_t win = 0;   // fastest win, 0 none
  uint8_t loss = 0;  // slowest loss, 0 none
  int legal = 0;
  void Add(uint8_t u) {
    if (u == kIllegal) return;
    legal++;
    if (u == 0) {
      safe = true;
    } else if ((u - 1) % 2 == 0) {  // the opponent is lost: we win one ply later
      safe = true;
      if (!win || u + 1 < win) win = uint8_t(u + 1);
    } else if (u + 1 > loss) {
      loss = uint8_t(u + 1);
    }
  }
  uint8_t Aux() const { return safe ? win : loss; }
};

// The pawn of `colour` that stands on `sq` having stepped two squares may be taken en passant by
// a pawn of the other colour beside it; the summary of those captures.
ExitSummary EpCaptures(const Work& w, const int* sq, int stepped) {
  const Material& m = w.m;
  ExitSummary e;
  int colour = m.colour[stepped], p = sq[stepped];
  int behind = colour == 0 ? p - 8 : p + 8;
  for (int c = 0; c < m.men; c++) {
    if (m.colour[c] == colour || m.kind[c] != kPawnKind || RankOf(sq[c]) != RankOf(p)) continue;
    if (sq[c] != p - 1 && sq[c] != p + 1) continue;
    int after[kMaxMen];
    memcpy(after, sq, sizeof(after));
    after[c] = behind;
    e.Add(ExitValue(w, after, stepped, -1, 0, colour));
  }
  return e;
}

void BuildTargets(Work* w, Generator* gen, bool* ok) {
  const Material& m = w->m;
  for (int cap = -1; cap < m.men; cap++)
    for (int pro = -1; pro < m.men; pro++)
      for (int k = 0; k < 5; k++) {
        Target& t = w->targets[cap + 1][pro + 1][k];
        t = Target{};
        if (cap >= 0 && m.kind[cap] == kKingKind) continue;
        if (pro >= 0 && (m.kind[pro] != kPawnKind || pro == cap || k == kPawnKind)) continue;
        if (pro < 0 && k > 0) continue;
        if (cap < 0 && pro < 0) continue;
        int8_t colour[kMaxMen], kind[kMaxMen];
        int men = 0;
        for (int i = 0; i < m.men; i++) {
          if (i == cap) continue;
          colour[men] = m.colour[i];
          kind[men++] = i == pro ? int8_t(k) : m.kind[i];
        }
        t.valid = true;
        if (men == 2) {
          t.kings_only = true;
          continue;
        }
        char plain[16], turned[16];
        SignatureOf(colour, kind, men, 0, plain);
        SignatureOf(colour, kind, men, 1, turned);
        t.reversed = TableOf(plain) < 0;
        const char* name = t.reversed ? turned : plain;
        t.table = TableOf(name) < 0 ? nullptr : gen->Solve(name);
        if (!t.table) {
          *ok = false;
          return;
        }
        bool used[kMaxMen] = {};
        for (int i = 0; i < m.men; i++) {
          t.slot[i] = -1;
          if (i == cap) continue;
          int c = t.reversed ? 1 - m.colour[i] : m.colour[i];
          int kd = i == pro ? k : m.kind[i];
          for (int j = 0; j < t.table->m.men; j++)
            if (!used[j] && t.table->m.colour[j] == c && t.table->m.kind[j] == kd) {
              used[j] = true;
              t.slot[i] = int8_t(j);
              break;
            }
        }
      }
}

// Marks every position that no game reaches (men on one square, kings touching, the side not to
// move in check).
void MarkLegal(Work* w) {
  const Material& m = w->m;
  for (int side = 0; side < 2; side++)
    ParallelFor(m.size, [&](uint64_t begin, uint64_t end) {
      int sq[kMaxMen];
      for (uint64_t x = begin; x < end; x++) {
        DecodeSquares(m, x, sq);
        w->val[side][x] = Oriented(m, sq) && LegalPosition(m, sq, side) ? 0 : kIllegal;
      }
    });
}

// The en-passant positions in which a capture is really possible, with what those captures give.
void FindEpPositions(Work* w, std::vector<ExitSummary>* summaries) {
  const Material& m = w->m;
  int sq[kMaxMen];
  for (int side = 0; side < 2; side++)
    for (uint64_t x = 0; x < m.size; x++) {
      if (w->val[side][x] == kIllegal) continue;
      DecodeSquares(m, x, sq);
      uint64_t occ = Occupancy(m, sq);
      for (int i = 0; i < m.men; i++) {
        if (m.colour[i] == side || !JustStepped(m, sq, occ, i)) continue;
        ExitSummary e = EpCaptures(*w, sq, i);
        if (!e.legal) continue;
        w->ep_keys.push_back(EpKey(side, x, FileOf(sq[i])));
        summaries->push_back(e);
      }
    }
  // Built in key order already (side, then index, then the men's order; sort for the files).
  std::vector<size_t> order(w->ep_keys.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return w->ep_keys[a] < w->ep_keys[b]; });
  std::vector<uint64_t> keys(order.size());
  std::vector<ExitSummary> sums(order.size());
  for (size_t i = 0; i < order.size(); i++) {
    keys[i] = w->ep_keys[order[i]];
    sums[i] = (*summaries)[order[i]];
  }
  w->ep_keys.swap(keys);
  summaries->swap(sums);
  w->ep_val.assign(w->ep_keys.size(), 0);
  w->ep_cnt.assign(w->ep_keys.size(), 0);
  w->ep_aux.assign(w->ep_keys.size(), 0);
}

// Counts each position's moves inside the table and sums up its moves out of it.
void CountMovesOf(Work* w, int side, uint64_t x) {
  const Material& m = w->m;
  int sq[kMaxMen], nsq[kMaxMen];
  uint64_t keys[256];
  const int other = 1 - side;
  if (w->val[side][x] == kIllegal) return;
  DecodeSquares(m, x, sq);
  uint64_t occ = Occupancy(m, sq);
  int8_t at[64];
  memset(at, -1, sizeof(at));
  for (int i = 0; i < m.men; i++) at[sq[i]] = int8_t(i);
  ExitSummary exits;
  int n = 0;
  auto in_table = [&](int i, int to, bool double_step) {
    memcpy(nsq, sq, sizeof(nsq));
    nsq[i] = to;
    Orient(m, nsq);
    uint64_t y = EncodeSquares(m, nsq);
    if (w->val[other][y] == kIllegal) return;
    uint64_t key = y;
    if (double_step && m.ep) {
      int64_t e = FindEp(*w, other, y, FileOf(nsq[i]));
      if (e >= 0) key = kEpTag | uint64_t(e);
    }
    keys[n++] = key;
  };
  auto out_of_table = [&](int i, int to, int captured, bool promotes) {
    memcpy(nsq, sq, sizeof(nsq));
    nsq[i] = to;
    if (!promotes) {
      exits.Add(ExitValue(*w, nsq, captured, -1, 0, other));
      return;
    }
    for (int k = kKnightKind; k <= kQueenKind; k++)
      exits.Add(ExitValue(*w, nsq, captured, i, k, other));
  };
  for (int i = 0; i < m.men; i++) {
    if (m.colour[i] != side) continue;
    int from = sq[i];
    if (m.kind[i] == kPawnKind) {
      int step = side == 0 ? 8 : -8;
      int to = from + step;
      bool last = side == 0 ? RankOf(to) == 7 : RankOf(to) == 0;
      if (!(occ & Bit(to))) {
        if (last) {
          out_of_table(i, to, -1, true);
        } else {
          in_table(i, to, false);
          bool home = side == 0 ? RankOf(from) == 1 : RankOf(from) == 6;
          if (home && !(occ & Bit(to + step))) in_table(i, to + step, true);
        }
      }
      for (int df = -1; df <= 1; df += 2) {
        if (FileOf(from) + df < 0 || FileOf(from) + df > 7) continue;
        int c = to + df;
        if (at[c] >= 0 && m.colour[at[c]] != side) out_of_table(i, c, at[c], last);
      }
      continue;
    }
    uint64_t targets = PieceTargets(m.kind[i], from, occ);
    while (targets) {
      int to = __builtin_ctzll(targets);
      targets &= targets - 1;
      if (at[to] < 0)
        in_table(i, to, false);
      else if (m.colour[at[to]] != side)
        out_of_table(i, to, at[to], false);
    }
  }
  std::sort(keys, keys + n);
  n = int(std::unique(keys, keys + n) - keys);
  if (n == 0 && !exits.legal) {
    // No move: mate when in check, else stalemate (a draw, left at 0).
    if (Attacked(m, sq, occ, sq[side], other)) w->val[side][x] = 1;
    return;
  }
  w->cnt[side][x] = uint8_t(n | (exits.safe ? kSafe : 0));
  w->aux[side][x] = exits.Aux();
  w->Raise(exits.Aux());
}

void CountMoves(Work* w) {
  for (int side = 0; side < 2; side++)
    ParallelFor(w->m.size, [&](uint64_t begin, uint64_t end) {
      for (uint64_t x = begin; x < end; x++) CountMovesOf(w, side, x);
    });
}

// An en-passant position has its base position's moves and its captures.
void CountEpMoves(Work* w, const std::vector<ExitSummary>& captures) {
  for (size_t e = 0; e < w->ep_keys.size(); e++) {
    int side = int(w->ep_keys[e] >> 63);
    uint64_t base = (w->ep_keys[e] & ~kEpTag) >> 3;
    uint8_t c = w->cnt[side][base], a = w->aux[side][base];
    ExitSummary x = captures[e];
    bool safe = x.safe || (c & kSafe);
    uint8_t aux;
    if (safe) {
      uint8_t base_win = (c & kSafe) ? a : 0;
      aux = !base_win ? x.win : !x.win ? base_win : std::min(base_win, x.win);
    } else {
      aux = std::max(a, x.loss);
    }
    w->ep_cnt[e] = uint8_t((c & ~kSafe) | (safe ? kSafe : 0));
    w->ep_aux[e] = aux;
    w->Raise(aux);
  }
}

// One predecessor reached at level `plies` from a position of that value: a loss gives the
// predecessor a win; a win takes one of its moves away, and the last one makes it a loss.
// `side` and `x` name a position of the table, -1 an en-passant position.
void Update(Work* w, uint8_t* val, uint8_t* cnt, const uint8_t* aux, int plies, int side,
            int64_t x) {
  // Both threads of a level may reach one position: its value only ever goes from 0 to this
  // level's, and its count down by one per successor.
  std::atomic_ref<uint8_t> v(*val);
  if (v.load(std::memory_order_relaxed)) return;
  const int next = plies + 2;
  if (plies % 2 == 1) {
    std::atomic_ref<uint8_t> c(*cnt);
    if (c.load(std::memory_order_relaxed) & kSafe) return;
    if (c.fetch_sub(1, std::memory_order_relaxed) != 1) return;
    if (*aux > next) return;  // a move out of the table loses more slowly: resolved then
  }
  if (next > kMaxPlies + 1) {
    // A loss in 127 moves has no 8-bit entry (the probe knows where "kppkp" has them); anything
    // longer cannot be stored at all.
    if (next == kMaxPlies + 2 && plies % 2 == 1 && x >= 0) {
      std::lock_guard<std::mutex> hold(w->long_lock);
      w->long_losses[side].push_back(uint64_t(x));
    } else {
      w->overflow = true;
    }
    return;
  }
  uint8_t expected = 0;
  v.compare_exchange_strong(expected, uint8_t(next), std::memory_order_relaxed);
  w->Raise(next);
}

void UpdateWithEp(Work* w, int side, uint64_t x, int plies) {
  Update(w, &w->val[side][x], &w->cnt[side][x], &w->aux[side][x], plies, side, int64_t(x));
  if (!w->m.ep) return;
  auto at = std::lower_bound(w->ep_keys.begin(), w->ep_keys.end(), EpKey(side, x, 0));
  for (; at != w->ep_keys.end() && (*at & ~uint64_t(7)) == EpKey(side, x, 0); ++at) {
    size_t e = size_t(at - w->ep_keys.begin());
    Update(w, &w->ep_val[e], &w->ep_cnt[e], &w->ep_aux[e], plies, side, -1);
  }
}

// The positions from which the side that just moved reached (side, x); its value has `plies`.
void Predecessors(Work* w, int side, uint64_t x, int plies) {
  const Material& m = w->m;
  const int mover = 1 - side;  // the side that made the last move
  int sq[kMaxMen], psq[kMaxMen];
  DecodeSquares(m, x, sq);
  uint64_t occ = Occupancy(m, sq);
  uint64_t found[256];
  int n = 0;
  auto add = [&](int i, int from) {
    memcpy(psq, sq, sizeof(psq));
    psq[i] = from;
    Orient(m, psq);
    uint64_t y = EncodeSquares(m, psq);
    // Other threads may be giving this position its value; whether it is legal never changes.
    std::atomic_ref<uint8_t> value(w->val[mover][y]);
    if (value.load(std::memory_order_relaxed) != kIllegal) found[n++] = y;
  };
  for (int i = 0; i < m.men; i++) {
    if (m.colour[i] != mover) continue;
    int to = sq[i];
    if (m.kind[i] == kPawnKind) {
      int back = mover == 0 ? -8 : 8;
      int from = to + back;
      if (from < 8 || from > 55 || (occ & Bit(from))) continue;
      add(i, from);
      // A two-square step that allows a capture en passant led to the en-passant position.
      if (JustStepped(m, sq, occ, i) && (!m.ep || FindEp(*w, side, x, FileOf(to)) < 0))
        add(i, from + back);
      continue;
    }
    uint64_t sources = PieceTargets(m.kind[i], to, occ) & ~occ;
    while (sources) {
      add(i, __builtin_ctzll(sources));
      sources &= sources - 1;
    }
  }
  std::sort(found, found + n);
  n = int(std::unique(found, found + n) - found);
  for (int k = 0; k < n; k++) UpdateWithEp(w, mover, found[k], plies);
}

// The one predecessor move of an en-passant position: the two-square step.
void EpPredecessor(Work* w, size_t e, int plies) {
  const Material& m = w->m;
  int side = int(w->ep_keys[e] >> 63), file = int(w->ep_keys[e] & 7);
  uint64_t base = (w->ep_keys[e] & ~kEpTag) >> 3;
  int sq[kMaxMen];
  DecodeSquares(m, base, sq);
  const int mover = 1 - side;
  int target = mover == 0 ? 24 + file : 32 + file;
  for (int i = 0; i < m.men; i++) {
    if (m.colour[i] != mover || m.kind[i] != kPawnKind || sq[i] != target) continue;
    sq[i] = mover == 0 ? target - 16 : target + 16;
    uint64_t y = EncodeSquares(m, sq);
    if (w->val[mover][y] != kIllegal) UpdateWithEp(w, mover, y, plies);
    return;
  }
}

bool Resolves(uint8_t cnt, uint8_t aux, int plies) {
  return aux == plies + 1 && ((cnt & kSafe) || cnt == 0);
}

// Calls f(x) for every x with bytes[x] == value (a byte scan: most levels hold few positions).
template <typename F>
void ForEachByte(const uint8_t* bytes, uint64_t size, uint8_t value, F f) {
  const uint8_t* end = bytes + size;
  for (const uint8_t* p = bytes; p < end; p++) {
    p = static_cast<const uint8_t*>(memchr(p, value, size_t(end - p)));
    if (!p) return;
    f(uint64_t(p - bytes));
  }
}

void Iterate(Work* w) {
  const Material& m = w->m;
  w->Raise(1);
  for (int plies = 0; plies + 1 <= w->top && plies <= kMaxPlies; plies++) {
    const uint8_t level = uint8_t(plies + 1);
    for (int side = 0; side < 2; side++) {
      uint8_t* val = w->val[side].data();
      const uint8_t* cnt = w->cnt[side].data();
      // Positions whose moves out of the table decide them at this level first, then everything
      // that now has this value.
      ParallelFor(m.size, [&](uint64_t begin, uint64_t end) {
        ForEachByte(w->aux[side].data() + begin, end - begin, level, [&](uint64_t x) {
          if (val[begin + x] == 0 && Resolves(cnt[begin + x], level, plies)) val[begin + x] = level;
        });
      });
      ParallelFor(m.size, [&](uint64_t begin, uint64_t end) {
        ForEachByte(val + begin, end - begin, level,
                    [&](uint64_t x) { Predecessors(w, side, begin + x, plies); });
      });
    }
    for (size_t e = 0; e < w->ep_keys.size(); e++) {
      if (w->ep_val[e] == 0 && Resolves(w->ep_cnt[e], w->ep_aux[e], plies)) w->ep_val[e] = level;
      if (w->ep_val[e] == level) EpPredecessor(w, e, plies);
    }
  }
}

// Keeps a solved table's values in a work file and maps it back read-only.
bool Keep(const std::string& path, Work* w, Solved* s) {
  uint64_t bytes = w->m.size * 2;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (int side = 0; side < 2 && ok; side++) {
    const uint8_t* p = w->val[side].data();
    uint64_t left = w->m.size;
    while (ok && left) {
      ssize_t n = write(fd, p, left);
      ok = n > 0;
      if (ok) p += n, left -= uint64_t(n);
    }
  }
  void* map = ok ? mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  close(fd);
  unlink(path.c_str());  // the mapping keeps the data
  if (map == MAP_FAILED) return false;
  s->mapping = map;
  s->mapping_bytes = bytes;
  s->val[0] = static_cast<const uint8_t*>(map);
  s->val[1] = s->val[0] + w->m.size;
  return true;
}

}  // namespace

const Geometry& geometry = built_geometry;
int thread_count = 1;

Generator::~Generator() {
  for (Solved* s : solved_) {
    if (s->mapping) munmap(s->mapping, s->mapping_bytes);
    delete s;
  }
}

const Solved* Generator::Find(int table) const {
  for (const Solved* s : solved_)
    if (s->m.table == table) return s;
  return nullptr;
}

const Solved* Generator::Solve(const char* signature) {
  Material m;
  if (!MakeMaterial(signature, &m)) {
    fprintf(log_, "malvox-tbgen: no table can be built for \"%s\"\n", signature);
    return nullptr;
  }
  if (const Solved* done = Find(m.table)) return done;
  auto w = std::make_unique<Work>();
  w->m = m;
  bool ok = true;
  BuildTargets(w.get(), this, &ok);
  if (!ok) return nullptr;
  for (int side = 0; side < 2; side++) {
    w->val[side].assign(m.size, 0);
    w->cnt[side].assign(m.size, 0);
    w->aux[side].assign(m.size, 0);
  }
  const auto start = std::chrono::steady_clock::now();
  MarkLegal(w.get());
  std::vector<ExitSummary> ep_captures;
  if (m.ep) FindEpPositions(w.get(), &ep_captures);
  CountMoves(w.get());
  CountEpMoves(w.get(), ep_captures);
  Iterate(w.get());
  if (w->overflow || w->top > kMaxPlies + 1) {
    fprintf(log_, "malvox-tbgen: %s has mates too long for its entries\n", signature);
    return nullptr;
  }
  auto s = std::make_unique<Solved>();
  s->m = m;
  s->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s->ep_keys.swap(w->ep_keys);
  s->ep_val.swap(w->ep_val);
  for (int side = 0; side < 2; side++) {
    s->long_losses[side].swap(w->long_losses[side]);
    std::sort(s->long_losses[side].begin(), s->long_losses[side].end());
  }
  for (int side = 0; side < 2; side++) {
    w->cnt[side] = std::vector<uint8_t>();
    w->aux[side] = std::vector<uint8_t>();
  }
  if (!Keep(work_dir_ + "/" + signature + ".values", w.get(), s.get())) {
    fprintf(log_, "malvox-tbgen: cannot keep the values of %s in %s\n", signature,
            work_dir_.c_str());
    return nullptr;
  }
  solved_.push_back(s.release());
  return solved_.back();
}

}  // namespace tbgen
