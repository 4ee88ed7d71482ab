// From the solver's dense values to the engine's table files: every legal position, in each of its
// symmetric images, is put where the engine's index puts it, and the index is checked on the way.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "egtb.h"
#include "egtb/tbgen/geometry.h"
#include "egtb/tbgen/tbgen.h"

namespace tbgen {

namespace {

constexpr int kSlotOfKind[6] = {kEgtbPawnSlot, kEgtbKnightSlot, kEgtbBishopSlot,
                                kEgtbRookSlot, kEgtbQueenSlot,  kEgtbKingSlot};

// The engine's piece lists of a position: White's men first (the table's first side).
void ListsOf(const Material& m, const int* sq, int32_t lists[2][kEgtbListSize]) {
  int filled[2][6] = {};
  for (int c = 0; c < 2; c++)
    for (int s = 0; s < kEgtbListSize; s++) lists[c][s] = -1;
  for (int i = 0; i < m.men; i++) {
    int c = m.colour[i], k = m.kind[i];
    lists[c][kSlotOfKind[k] + filled[c][k]++] = sq[i];
  }
}

}  // namespace

std::string FenOf(const Material& m, const int* sq, int side, int ep) {
  static const char kLetters[] = "pnbrqk";
  char board[64];
  memset(board, 0, sizeof(board));
  for (int i = 0; i < m.men; i++) {
    char c = kLetters[m.kind[i]];
    board[sq[i]] = m.colour[i] == 0 ? char(c - 'a' + 'A') : c;
  }
  std::string fen;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      char c = board[rank * 8 + file];
      if (!c) {
        empty++;
        continue;
      }
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  fen += side == 0 ? " w - " : " b - ";
  if (ep >= 0) {
    fen += char('a' + FileOf(ep));
    fen += char('1' + RankOf(ep));
  } else {
    fen += '-';
  }
  return fen + " 0 1";
}

namespace {

// The en-passant square of a base position in which pawn `i` has just stepped two squares and a
// pawn of the side to move stands beside it; -1 when it is no such position.
int EpSquareOf(const Material& m, const int* sq, uint64_t occ, int side, int i) {
  if (m.colour[i] == side || !JustStepped(m, sq, occ, i) || !PawnBeside(m, sq, i)) return -1;
  return m.colour[i] == 0 ? sq[i] - 8 : sq[i] + 8;
}

uint8_t EpValue(const Solved& s, int side, uint64_t x, int ep) {
  uint64_t key = EpKey(side, x, FileOf(ep));
  auto at = std::lower_bound(s.ep_keys.begin(), s.ep_keys.end(), key);
  if (at != s.ep_keys.end() && *at == key) return s.ep_val[size_t(at - s.ep_keys.begin())];
  return s.val[side][x];  // no capture is really possible: the base position's value
}

// Puts positions' values where the index puts them; several threads at once: an entry goes from
// 127 (no value) to its value once, and a second position at one entry must agree with it.
struct Placer {
  const Solved& s;
  int side;
  uint64_t count;
  bool check_only;  // symmetric table, second side: compare with the first side's entries
  std::vector<int8_t>* entries;
  FILE* log;
  std::atomic<bool> ok{true};
  std::mutex log_lock;

  Placer(const Solved& solved, int table_side, uint64_t entry_count, bool check,
         std::vector<int8_t>* out, FILE* log_file)
      : s(solved),
        side(table_side),
        count(entry_count),
        check_only(check),
        entries(out),
        log(log_file) {}

  void Report(const char* what, const int* sq, int ep, uint64_t index, int entry, int held) {
    ok = false;
    std::lock_guard<std::mutex> hold(log_lock);
    fprintf(log, "malvox-tbgen: %s: %s (value %d) %s %" PRIu64 " (holding %d)\n", s.m.signature,
            FenOf(s.m, sq, side, ep).c_str(), entry, what, index, held);
  }

  void Put(const int* sq, int ep, uint8_t value) {
    int32_t lists[2][kEgtbListSize];
    ListsOf(s.m, sq, lists);
    uint64_t index =
        EgtbTableIndex(s.m.table, side, lists[0], lists[1], ep < 0 ? kEgtbNoEnPassant : ep, 0);
    const int8_t entry = int8_t(EntryOf(value));
    if (index >= count) return Report("has an index beyond its side:", sq, ep, index, entry, 0);
    std::atomic_ref<int8_t> slot((*entries)[index]);
    int8_t held = 127;
    if (!check_only && slot.compare_exchange_strong(held, entry, std::memory_order_relaxed)) return;
    held = slot.load(std::memory_order_relaxed);
    if (held != entry)
      Report("disagrees with another position at entry", sq, ep, index, entry, held);
  }
};

}  // namespace

int EntryOf(uint8_t value) {
  if (value == 0) return 0;
  if (value == kIllegal) return 127;
  int plies = value - 1;
  if (plies % 2) {
    int moves = (plies + 1) / 2;
    return moves <= 126 ? 127 - moves : -128;
  }
  int moves = plies / 2;
  return moves <= 125 ? moves - 126 : -127;
}

bool LayOut(const Solved& s, int side, std::vector<int8_t>* entries, FILE* log) {
  const Material& m = s.m;
  const EgtbSignatureRecord& record = egtb_signatures[m.table];
  Placer p(s, side, side == 0 ? record.positions_wtm : record.positions_btm,
           m.symmetric && side == 1, entries, log);
  if (!p.check_only) entries->assign(p.count, 127);
  ParallelFor(m.size, [&](uint64_t begin, uint64_t end) {
    int sq[kMaxMen], image[kMaxMen];
    for (uint64_t x = begin; x < end && p.ok; x++) {
      uint8_t value = s.val[side][x];
      if (value == kIllegal) continue;
      DecodeSquares(m, x, sq);
      uint64_t occ = 0;
      for (int i = 0; i < m.men; i++) occ |= Bit(sq[i]);
      if (value == 0 &&
          std::binary_search(s.long_losses[side].begin(), s.long_losses[side].end(), x)) {
        // Left as no value: the probe has these entries of its own.
        std::lock_guard<std::mutex> hold(p.log_lock);
        fprintf(log, "malvox-tbgen: %s: %s is lost in 127 moves, beyond the entries\n", m.signature,
                FenOf(m, sq, side, -1).c_str());
        continue;
      }
      for (int g = 0; g < SymmetryCount(m); g++) {
        ApplySymmetry(m, g, sq, image);
        p.Put(image, -1, value);
      }
      if (!m.ep) continue;
      for (int i = 0; i < m.men; i++) {
        int ep = EpSquareOf(m, sq, occ, side, i);
        if (ep < 0) continue;
        uint8_t ep_value = EpValue(s, side, x, ep);
        for (int g = 0; g < SymmetryCount(m); g++) {
          ApplySymmetry(m, g, sq, image);
          p.Put(image, g & 1 ? ep ^ 7 : ep, ep_value);
        }
      }
    }
  });
  return p.ok;
}

bool WriteFileBytes(const std::string& path, const uint8_t* data, uint64_t length) {
  std::string temporary = path + ".part";
  FILE* f = fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  while (ok && length) {
    size_t n = fwrite(data, 1, size_t(std::min<uint64_t>(length, 1 << 20)), f);
    ok = n > 0;
    data += n;
    length -= n;
  }
  ok = fclose(f) == 0 && ok;
  if (ok) ok = rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

bool WriteSamples(const Solved& s, int per_side, const std::string& path) {
  const Material& m = s.m;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  auto describe = [](uint8_t value) -> std::string {
    if (value == 0) return "draw";
    int plies = value - 1;
    return plies % 2 ? "win " + std::to_string((plies + 1) / 2)
                     : "loss " + std::to_string(plies / 2);
  };
  std::mt19937_64 random(uint64_t(m.table) * 7919);
  int sq[kMaxMen], image[kMaxMen];
  for (int side = 0; side < 2; side++) {
    // The longest win of the side, in its first position by index.
    uint64_t longest = 0;
    uint8_t best = 0;
    for (uint64_t x = 0; x < m.size; x++) {
      uint8_t v = s.val[side][x];
      if (v != kIllegal && v > best && (v - 1) % 2 == 1) best = v, longest = x;
    }
    if (best) {
      DecodeSquares(m, longest, sq);
      fprintf(f, "longest %s|%s\n", FenOf(m, sq, side, -1).c_str(), describe(best).c_str());
    }
    std::vector<std::pair<uint64_t, int>> ep_positions;  // base index, ep square
    for (int n = 0, tries = 0; n < per_side && tries < per_side * 1000; tries++) {
      uint64_t x = random() % m.size;
      uint8_t v = s.val[side][x];
      if (v == kIllegal) continue;
      DecodeSquares(m, x, sq);
      ApplySymmetry(m, int(random() % uint64_t(SymmetryCount(m))), sq, image);
      fprintf(f, "%s|%s\n", FenOf(m, image, side, -1).c_str(), describe(v).c_str());
      n++;
    }
    if (!m.ep) continue;
    for (uint64_t x = 0; x < m.size; x++) {
      if (s.val[side][x] == kIllegal) continue;
      DecodeSquares(m, x, sq);
      uint64_t occ = 0;
      for (int i = 0; i < m.men; i++) occ |= Bit(sq[i]);
      for (int i = 0; i < m.men; i++) {
        int ep = EpSquareOf(m, sq, occ, side, i);
        if (ep >= 0) ep_positions.push_back({x, ep});
      }
    }
    for (int n = 0; n < per_side / 4 && !ep_positions.empty(); n++) {
      auto [x, ep] = ep_positions[random() % ep_positions.size()];
      DecodeSquares(m, x, sq);
      int g = int(random() % 2);
      ApplySymmetry(m, g, sq, image);
      fprintf(f, "%s|%s\n", FenOf(m, image, side, g ? ep ^ 7 : ep).c_str(),
              describe(EpValue(s, side, x, ep)).c_str());
    }
  }
  return fclose(f) == 0;
}

}  // namespace tbgen
