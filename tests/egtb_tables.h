// Endgame tables for the tests: small sets made by the generator in the test program itself (in a
// private directory, once per program), the larger sets the test run makes before the table tests
// (MALVOX_TB_FIXTURE), and positions probed through the engine's own FEN reader.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "board.h"
#include "driver.h"
#include "egtb.h"
#include "egtb/compressed_format.h"
#include "egtb/tbgen/tbgen.h"
#include "fen_position.h"
#include "search.h"

namespace egtb_test {

// A directory of our own, removed when the program ends. A death test's child runs the exit
// handlers too, and must not take the tables away from the program that made them.
inline std::string PrivateDirectory(const char* what) {
  static std::vector<std::string>* made = nullptr;
  static pid_t owner = 0;
  if (!made) {
    made = new std::vector<std::string>;
    owner = getpid();
    atexit([] {
      if (getpid() != owner) return;
      for (const std::string& dir : *made) {
        std::string remove = "rm -rf '" + dir + "'";
        if (system(remove.c_str())) {
        }
      }
    });
  }
  std::string pattern = std::string("/tmp/malvox-") + what + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (!mkdtemp(name.data())) return "";
  made->push_back(name.data());
  return name.data();
}

// Writes the tables named and those they need into dir, plain or compressed.
inline bool WriteTables(const std::string& dir, const std::vector<std::string>& names,
                        bool compressed) {
  EgtbBuildIndexTables();
  tbgen::thread_count = 2;
  tbgen::Generator generator(dir, stderr);
  for (const std::string& name : names)
    if (!generator.Solve(name.c_str())) return false;
  for (const tbgen::Solved* s : generator.Tables())
    for (int side = 0; side < 2; side++) {
      std::vector<int8_t> entries;
      if (s->m.symmetric && side == 1) continue;
      if (!tbgen::LayOut(*s, side, &entries, stderr)) return false;
      std::string path = dir + "/" + s->m.signature + (side ? ".nbb" : ".nbw");
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(entries.data());
      if (compressed) {
        std::vector<uint8_t> file = tbgen::CompressTable(bytes, entries.size());
        if (!tbgen::WriteFileBytes(path + ".emd", file.data(), file.size())) return false;
      } else if (!tbgen::WriteFileBytes(path, bytes, entries.size())) {
        return false;
      }
    }
  return true;
}

// The five three-man tables, made once per program.
inline const std::string& ThreeManTables(bool compressed = false) {
  static std::string dirs[2];
  std::string& dir = dirs[compressed];
  if (dir.empty()) {
    dir = PrivateDirectory(compressed ? "tb3c" : "tb3");
    if (!WriteTables(dir, {"kpk", "knk", "kbk", "krk", "kqk"}, compressed)) dir = "/nonexistent";
  }
  return dir;
}

// The larger sets made by the test run before the table tests (tests/tables/make_fixture.sh).
inline std::string FixtureDirectory(const char* set) {
  const char* root = getenv("MALVOX_TB_FIXTURE");
  return root ? std::string(root) + "/" + set : std::string();
}

inline void InitializeOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!search_blocks[0]) search_blocks[0] = AllocateSearchBlock();
  InitializeStartupTables();
}

// Sets the tables of the directory list up as "tbpath" does, with a cache of `cache_bytes`;
// returns the number of men of the largest table found.
inline int UseTables(const std::string& list, uint64_t cache_bytes = 1 << 20) {
  InitializeOnce();
  static std::vector<uint8_t> memory;
  EgtbSetupCache(nullptr, 0);  // before its memory changes
  egtb_max_pieces = EgtbInitialize(list.c_str());
  memory.assign(cache_bytes, 0);
  EgtbSetupCache(memory.data(), cache_bytes);
  egtb_initialized = egtb_max_pieces > 0;
  return egtb_max_pieces;
}

// No tables in use any more, as before the first "egtb": the searches and commands of later tests
// must not find these.
inline void ForgetTables() {
  EgtbSetupCache(nullptr, 0);
  EgtbInitialize("");
  egtb_max_pieces = 0;
  egtb_initialized = 0;
}

// Block 0 at the position of the FEN (through the engine's reader), ready for a probe at ply 1.
inline bool SetUpFen(const std::string& fen) {
  InitializeOnce();
  if (!ReadFenOnMainBlock(fen.c_str())) return false;
  SearchBlock* block = search_blocks[0];
  block->ply_states[1] = block->ply_states[0];
  return true;
}

// The table's score of the position from the side to move's view; false when there is none.
inline bool Probe(const std::string& fen, int* score) {
  if (!SetUpFen(fen)) return false;
  return EgtbLookupScore(search_blocks[0], 1, wtm, score) != 0;
}

// What a sample's value text means as a probe score: mate in n moves scores 32768 - 2n, being
// mated in n moves 2n - 32768, a draw the draw score (0 in the tests).
inline int ScoreOfValue(const std::string& value) {
  if (value == "draw") return 0;
  int moves = atoi(value.c_str() + value.find(' ') + 1);
  return value.rfind("win", 0) == 0 ? 32768 - 2 * moves : 2 * moves - 32768;
}

struct Sample {
  std::string fen;
  std::string value;
  bool longest;
};

// The positions a generator run wrote with --samples.
inline std::vector<Sample> ReadSamples(const std::string& path) {
  std::vector<Sample> samples;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    bool longest = line.rfind("longest ", 0) == 0;
    samples.push_back(
        {line.substr(longest ? 8 : 0, bar - (longest ? 8 : 0)), line.substr(bar + 1), longest});
  }
  return samples;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// ---- hand-made compressed files ----

inline uint32_t BigEndian32(const std::string& f, size_t at) {
  return uint32_t(uint8_t(f[at])) << 24 | uint32_t(uint8_t(f[at + 1])) << 16 |
         uint32_t(uint8_t(f[at + 2])) << 8 | uint8_t(f[at + 3]);
}

inline void PutBigEndian32(std::string* f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) (*f)[at + size_t(i)] = char(v >> (24 - 8 * i));
}

// Rewrites bit field `field` of the packed header fields (the block sizes, the last block's
// size, then the 24 distances) and the header's CRC.
inline void PatchField(std::string* f, uint64_t field, uint32_t value) {
  const uint64_t n = BigEndian32(*f, kEgtbBlockCountAt), h = BigEndian32(*f, kEgtbHeaderLengthAt);
  uint64_t bit = (kEgtbHeaderFixedBytes + 8 * n) * 8 + kEgtbBlockLog2 * field;
  for (int i = kEgtbBlockLog2 - 1; i >= 0; i--, bit++) {
    char& byte = (*f)[bit / 8];
    const char mask = char(0x80 >> (bit % 8));
    byte = (value >> i) & 1 ? char(byte | mask) : char(byte & ~mask);
  }
  PutBigEndian32(f, h - 4, EgtbCrc(reinterpret_cast<const uint8_t*>(f->data()), h - 4));
}

// A compressed file of `length` bytes in which every block is stored as it is (zeros), except
// those given: their stored bytes, and when shorter than the block a compressed block that no
// code decodes (the file's code has no symbols). The zeros are left as holes of a sparse file.
inline bool WriteSparseCompressed(const std::string& path, uint64_t length,
                                  const std::map<uint64_t, std::string>& stored,
                                  int log2 = kEgtbBlockLog2) {
  const uint64_t block = uint64_t(1) << log2;
  const uint64_t n = (length + block - 1) / block;
  auto block_length = [&](uint64_t i) { return i + 1 == n ? length - i * block : block; };
  std::string header(kEgtbHeaderFixedBytes + 8 * n, '\0');
  memcpy(&header[0], kEgtbBanner, 64);
  header[kEgtbBlockLog2At] = char(log2);
  header[kEgtbDistanceCountAt] = char(kEgtbMatchDistances);
  PutBigEndian32(&header, kEgtbBlockCountAt, uint32_t(n));
  memcpy(&header[kEgtbMagicAt], kEgtbMagic, 4);
  std::string bits;
  auto put = [&](uint32_t v) {
    for (int i = log2 - 1; i >= 0; i--) bits += char('0' + ((v >> i) & 1));
  };
  std::vector<uint64_t> size(n);
  for (uint64_t i = 0; i < n; i++) {
    auto at = stored.find(i);
    size[i] = at == stored.end() ? block_length(i) : at->second.size();
    put(uint32_t(size[i] % block));
  }
  put(uint32_t(block_length(n - 1) % block));
  for (int d = 1; d <= kEgtbMatchDistances; d++) put(uint32_t(d));
  while (bits.size() % 8) bits += '0';
  bits += "10000000";  // the code lengths: all 0
  for (size_t i = 0; i < bits.size(); i += 8)
    header += char(std::stoi(bits.substr(i, 8), nullptr, 2));
  const uint64_t h = header.size() + 4;
  PutBigEndian32(&header, kEgtbHeaderLengthAt, uint32_t(h));
  header += std::string(4, '\0');
  PutBigEndian32(&header, h - 4, EgtbCrc(reinterpret_cast<const uint8_t*>(header.data()), h - 4));
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(header.data(), 1, header.size(), f) == header.size();
  uint64_t offset = h;
  for (uint64_t i = 0; i < n; i++) {
    auto at = stored.find(i);
    if (at != stored.end()) {
      ok = ok && fseeko(f, off_t(offset), SEEK_SET) == 0 &&
           fwrite(at->second.data(), 1, at->second.size(), f) == at->second.size();
    }
    offset += size[i];
  }
  ok = fflush(f) == 0 && ok && ftruncate(fileno(f), off_t(offset)) == 0;
  return fclose(f) == 0 && ok;
}

// A plain file of `length` bytes of zeros (a hole) with the bytes given at their offsets.
inline bool WriteSparsePlain(const std::string& path, uint64_t length,
                             const std::map<uint64_t, std::string>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = ftruncate(fileno(f), off_t(length)) == 0;
  for (const auto& [offset, data] : bytes)
    ok = ok && fseeko(f, off_t(offset), SEEK_SET) == 0 &&
         fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

}  // namespace egtb_test
