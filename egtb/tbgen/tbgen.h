// The table generator: a retrograde solver on dense arrays of its own, and the writers that lay its
// values out in the engine's table files (plain and block-compressed).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace tbgen {

// Kinds of men, in the order of the signature letters p n b r q, then the king.
enum Kind : int8_t { kPawnKind, kKnightKind, kBishopKind, kRookKind, kQueenKind, kKingKind };
constexpr int kMaxMen = 6;

// Solver values, one byte per position: 0 draw (or not yet known while solving), 255 not a legal
// position, else plies to mate + 1; an odd number of plies is a win for the side to move, an even
// number a loss (1 = checkmated).
constexpr uint8_t kIllegal = 255;
constexpr int kMaxPlies = 253;

// The men of one table; White is the table's first side. Man 0 is the White king, man 1 the Black
// king, then the first side's men in signature order, then the second side's.
struct Material {
  char signature[8];
  int table;  // registry number
  int men;
  int8_t colour[kMaxMen];  // 0 White, 1 Black
  int8_t kind[kMaxMen];
  bool pawns;  // any pawn: only the file mirror is a symmetry; else all eight
  bool ep;     // pawns on both sides: en-passant positions exist
  bool symmetric;
  uint32_t radix[kMaxMen];
  uint64_t size;  // dense positions per side to move
};

// A solved table: its values by side to move and dense index.
struct Solved {
  Material m;
  const uint8_t* val[2];
  // En-passant positions: the base position (side, dense index), the file of the pawn that has
  // just stepped two squares (in the base's orientation) and the value; only those where a pawn
  // can really capture, sorted by key.
  std::vector<uint64_t> ep_keys;
  std::vector<uint8_t> ep_val;
  // Positions lost in 127 moves (value 0 in val): no 8-bit entry holds them.
  std::vector<uint64_t> long_losses[2];
  double seconds;  // time the solver took (the smaller tables it needed not counted)
  void* mapping;   // the work file holding val, mapped read-only
  size_t mapping_bytes;
};

// Builds the material of a registry signature; false when it has no table number or is larger than
// the solver handles.
bool MakeMaterial(const char* signature, Material* m);

// Squares of the men in index order: decode and encode dense indexes, turn a position into the
// solver's orientation (White king on files a-d, and for tables without pawns in a1-d1-d4 and,
// on the diagonal, the lower of the two mirror images).
void DecodeSquares(const Material& m, uint64_t index, int* sq);
uint64_t EncodeSquares(const Material& m, const int* sq);
// Orient gives one position of each set of symmetric images; Oriented tells whether a position is
// that one (the others are kept as no position).
void Orient(const Material& m, int* sq);
bool Oriented(const Material& m, const int* sq);
// The symmetric images of a position that the table's index must map to one entry (8 or 2).
int SymmetryCount(const Material& m);
void ApplySymmetry(const Material& m, int g, const int* sq, int* out);

// Threads of the solver and the writers (1 runs everything on the calling thread).
extern int thread_count;

// Runs f(begin, end) over pieces of [0, size) on thread_count threads; returns when all are done.
template <typename F>
void ParallelFor(uint64_t size, uint64_t piece, F f) {
  if (thread_count <= 1 || size <= piece) {
    if (size) f(uint64_t(0), size);
    return;
  }
  std::atomic<uint64_t> next{0};
  auto run = [&] {
    for (uint64_t begin; (begin = next.fetch_add(piece)) < size;)
      f(begin, std::min(size, begin + piece));
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < thread_count; t++) threads.emplace_back(run);
  run();
  for (std::thread& t : threads) t.join();
}

// Pieces of 2^16 positions.
template <typename F>
void ParallelFor(uint64_t size, F f) {
  ParallelFor(size, uint64_t(1) << 16, f);
}

// En-passant key of a base position.
inline uint64_t EpKey(int side, uint64_t index, int file) {
  return (uint64_t(side) << 63) | (index << 3) | uint64_t(file);
}

// Solves tables and everything they need; keeps the solved tables in work files under work_dir.
class Generator {
 public:
  explicit Generator(const std::string& work_dir, FILE* log) : work_dir_(work_dir), log_(log) {}
  ~Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;
  // nullptr when the signature cannot be solved (message on the log).
  const Solved* Solve(const char* signature);
  // Every table solved so far, in the order solved.
  const std::vector<Solved*>& Tables() const { return solved_; }

 private:
  const Solved* Find(int table) const;
  std::string work_dir_;
  FILE* log_;
  std::vector<Solved*> solved_;
};

// The value of a position of a solved table (squares in index order, any orientation).
uint8_t LookUp(const Solved& s, const int* sq, int side);

// ---- file writers (writer.cpp, compress.cpp) ----

// FEN text of a position (squares in index order; ep square or -1).
std::string FenOf(const Material& m, const int* sq, int side, int ep);

// The 8-bit entry of a solver value (0 draw, 1..126 and -128 wins, -1..-127 losses, 127 none).
int EntryOf(uint8_t value);

// Lays a solved table side out in the engine's index order: entries[i] for every index below the
// side's entry count; 127 where no legal position has that index. False (message on the log) when
// the index code maps a legal position outside the side or two positions of different value to
// one entry.
bool LayOut(const Solved& s, int side, std::vector<int8_t>* entries, FILE* log);

// Block-compressed form of a table side's bytes; block sizes of 8192.
std::vector<uint8_t> CompressTable(const uint8_t* data, uint64_t length);

// Writes one file whole (through a temporary name); false on any failure.
bool WriteFileBytes(const std::string& path, const uint8_t* data, uint64_t length);

// Sample positions of a table with their values, one per line: "<fen>|win 10", "|loss 9",
// "|draw"; the longest wins first ("longest <fen>|win n").
bool WriteSamples(const Solved& s, int per_side, const std::string& path);

}  // namespace tbgen
