// Shared by the book tests: a private directory, a reader of book files that checks their layout
// on its own (not through the engine's reader), a writer of hand-made books, and the keys of
// moves computed from the rule, replaying SAN moves from the start.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"
#include "book.h"
#include "command_fixture.h"
#include "driver.h"

struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/malvox-book-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~TempDir() {
    if (path.empty()) return;
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << path;
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a directory, sorted.
inline std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  FILE* list = popen(("ls -A '" + dir + "'").c_str(), "r");
  char line[512];
  while (list && fgets(line, sizeof(line), list)) {
    line[strcspn(line, "\n")] = 0;
    names.push_back(line);
  }
  if (list) pclose(list);
  return names;
}

struct DecodedEntry {
  int status = 0;
  int count = 0;
  float learned = 0;
  int cap = 0;
};

// A book file read by its layout: every structural rule is checked (failures are reported), and
// the entries are returned by key.
struct DecodedBook {
  std::map<uint64_t, DecodedEntry> entries;
  int clusters = 0;
  uint32_t version = 0;
};

inline uint32_t Little32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

inline DecodedBook DecodeBookBytes(const std::string& b) {
  DecodedBook book;
  if (b.size() < 131072 + 4) {
    ADD_FAILURE() << "book of " << b.size() << " bytes is shorter than its index";
    return book;
  }
  size_t expected_size = 131072 + 4;
  size_t next_cluster = 131072;  // clusters follow one another in slot order
  for (int slot = 0; slot < 32768; slot++) {
    const int32_t offset = int32_t(Little32(b, 4 * size_t(slot)));
    if (offset == -1) continue;
    EXPECT_EQ(size_t(offset), next_cluster) << "slot " << slot;
    if (size_t(offset) + 4 > b.size()) return book;
    const uint32_t n = Little32(b, size_t(offset));
    book.clusters++;
    expected_size += 4 + 20 * size_t(n);
    next_cluster = size_t(offset) + 4 + 20 * size_t(n);
    if (next_cluster > b.size()) return book;
    uint64_t previous = 0;
    for (uint32_t i = 0; i < n; i++) {
      const size_t at = size_t(offset) + 4 + 20 * i;
      const uint64_t key = uint64_t(Little32(b, at)) | uint64_t(Little32(b, at + 4)) << 32;
      EXPECT_EQ(int(key >> 49), slot) << "key in the wrong cluster";
      if (i) {
        EXPECT_LT(previous, key) << "keys not sorted in the cluster of slot " << slot;
      }
      previous = key;
      const uint32_t status_count = Little32(b, at + 8);
      const uint32_t learned = Little32(b, at + 12);
      DecodedEntry e;
      e.status = int(status_count >> 24);
      e.count = int(status_count & 0xFFFFFF);
      memcpy(&e.learned, &learned, 4);
      e.cap = int32_t(Little32(b, at + 16));
      book.entries[key] = e;
    }
  }
  EXPECT_EQ(b.size(), expected_size);
  book.version = Little32(b, b.size() - 4);
  return book;
}

// Writes a book of the given entries in the file layout, clustered by slot and sorted.
inline void WriteBookFile(const std::string& path, std::vector<BookEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const BookEntry& a, const BookEntry& b) { return a.book_key < b.book_key; });
  std::string index(131072, '\xff'), body;
  auto put32 = [](std::string* s, uint32_t v) {
    for (int i = 0; i < 4; i++) s->push_back(char(v >> (8 * i)));
  };
  for (size_t i = 0; i < entries.size();) {
    const int slot = int(entries[i].book_key >> 49);
    size_t j = i;
    while (j < entries.size() && int(entries[j].book_key >> 49) == slot) j++;
    const uint32_t offset = uint32_t(131072 + body.size());
    for (int k = 0; k < 4; k++) index[4 * size_t(slot) + k] = char(offset >> (8 * k));
    put32(&body, uint32_t(j - i));
    for (; i < j; i++) {
      put32(&body, uint32_t(entries[i].book_key));
      put32(&body, uint32_t(entries[i].book_key >> 32));
      put32(&body, uint32_t(entries[i].status_count));
      uint32_t learned;
      memcpy(&learned, &entries[i].learned_value, 4);
      put32(&body, learned);
      put32(&body, uint32_t(entries[i].cap_value));
    }
  }
  put32(&body, 19 * 65536 + 3);
  WriteBytes(path, index + body);
}

// The key of the last of the SAN moves played from the position set up by fen ("" the start),
// from the rule: the top 16 bits of the position before it, the rest of the position after it
// with the mover's side key.
inline uint64_t KeyOfLastMove(SearchBlock* block, const std::string& fen,
                              const std::vector<std::string>& moves) {
  initial_fen[0] = 0;
  int side = 1;
  if (fen.empty()) {
    SetStartPosition(&block->ply_states[0]);
  } else {
    char words[32][128];
    int n = TokenizeLine(fen.c_str(), words, " ");
    testing::internal::CaptureStdout();
    SetPositionFromFen(&block->ply_states[0], n, words, 0);
    testing::internal::GetCapturedStdout();
    side = wtm;
  }
  uint64_t key = 0;
  for (const std::string& san : moves) {
    MoveWord move = ParseSanMove(block, san.c_str(), 0, side, 1, 0);
    EXPECT_NE(move, 0u) << san;
    const uint64_t before = block->pos.hash_key;
    ApplyMove(block, 0, move, side);
    block->ply_states[0] = block->ply_states[1];
    const uint64_t top16 = 0xFFFF000000000000ull;
    key = (before & top16) | ((block->pos.hash_key ^ book_side_keys[side]) & ~top16);
    side = !side;
  }
  initial_fen[0] = 0;
  SetStartPosition(&block->ply_states[0]);
  wtm = 1;
  return key;
}

// The probe's settings as the program starts.
inline void ResetBookSettings() {
  book_random = 1;
  book_trigger = 20;
  book_width = 5;
  book_accept_mask = int(0xFFFFFFFCu);
  book_reject_mask = 3;
  show_book = 0;
  book_weight_freq = 1.0;
  book_weight_eval = 0.5;
  book_weight_learn = 1.0;
  book_weight_cap = 0.7;
}

// Command tests with a private directory and the book files closed before and after.
class BookTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ASSERT_FALSE(dir.path.empty());
    CloseBookFiles();
    display_options = 4095;
  }
  void TearDown() override {
    CloseBookFiles();
    book_sort_capacity = 4000000;
    book_size_limit = INT32_MAX;
    CommandTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& text) {
    WriteBytes(dir / name, text);
    return dir / name;
  }
  // Runs "book create" (or another book line) and returns what it printed.
  std::string Book(const std::string& line) { return RunCaptured(line); }

  TempDir dir;
};

// pgn-extract's complaints about a PGN file (its progress counts left out): "" when it takes every
// game as legal; nullopt when it is not installed.
inline std::optional<std::string> PgnExtractComplaints(const std::string& path) {
  const char* program = access("/usr/games/pgn-extract", X_OK) == 0 ? "/usr/games/pgn-extract"
                        : access("/usr/bin/pgn-extract", X_OK) == 0 ? "/usr/bin/pgn-extract"
                                                                    : nullptr;
  if (!program) return std::nullopt;
  std::string said;
  FILE* run = popen((std::string(program) + " -s -o /dev/null '" + path + "' 2>&1").c_str(), "r");
  char buffer[4096];
  size_t n;
  while (run && (n = fread(buffer, 1, sizeof(buffer), run)) > 0) said.append(buffer, n);
  if (run && pclose(run) != 0) said += " (exit status not 0)";
  // "Games: 1000\r" and the like, every thousand games.
  for (size_t at; (at = said.find("Games: ")) != std::string::npos;)
    said.erase(at, said.find('\r', at) == std::string::npos ? std::string::npos
                                                            : said.find('\r', at) + 1 - at);
  return said;
}
