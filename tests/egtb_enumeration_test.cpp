// Every legal position of every 3- and 4-man table side, and every en-passant position of the 5-man
// tables with pawns on both sides, against the sides' entry counts: each gets an index below the
// count, and the largest index + 1 is the count. Sanitizer builds enumerate the 4-man tables on a
// sample of king squares.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "egtb.h"
#include "tests/egtb_test_positions.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define EGTB_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define EGTB_TEST_SANITIZED 1
#endif
#endif
#ifndef EGTB_TEST_SANITIZED
#define EGTB_TEST_SANITIZED 0
#endif

namespace {

using namespace egtb_test;

struct SideResult {
  std::atomic<uint64_t> positions{0};
  std::atomic<uint64_t> highest{0};
  std::atomic<uint64_t> out_of_range{0};
};

// One unit of work: a table side with its first king on one square (every legal position), or with
// one fixed en-passant capture (every position around it).
struct Task {
  int table, side;
  bool ep_only;
  int param;
  SideResult* result;
};

bool BothSidesHavePawns(const char* signature) {
  const char* second = strchr(signature + 1, 'k');
  const char* pawn = strchr(signature, 'p');
  return pawn && pawn < second && strchr(second, 'p');
}

bool Touching(int a, int b) {
  return std::abs((a & 7) - (b & 7)) <= 1 && std::abs((a >> 3) - (b >> 3)) <= 1;
}

class Enumerator {
 public:
  explicit Enumerator(const Task& task)
      : task_(task),
        entries_(Entries(task.table, task.side)),
        both_pawns_(BothSidesHavePawns(egtb_signatures[task.table].signature)) {}

  void Run() {
    p_ = MenOf(egtb_signatures[task_.table].signature);
    if (!task_.ep_only) {
      p_.men[0].sq = task_.param;
      occupied_ = uint64_t(1) << task_.param;
      Place(1);
    } else if (FixCapture()) {
      Place(2);
    }
    task_.result->positions += positions_;
    task_.result->out_of_range += out_of_range_;
    uint64_t h = task_.result->highest.load();
    while (positions_ > out_of_range_ && highest_ > h &&
           !task_.result->highest.compare_exchange_weak(h, highest_)) {
    }
  }

 private:
  void Record(uint64_t index) {
    positions_++;
    if (index >= entries_) {
      out_of_range_++;
      return;
    }
    highest_ = std::max(highest_, index);
  }

  void Leaf() {
    if (!Legal(p_, task_.side)) return;
    if (ep_ >= 0) return Record(IndexOf(task_.table, task_.side, p_, ep_));
    Record(IndexOf(task_.table, task_.side, p_));
    if (!both_pawns_) return;
    int eps[2];
    for (int i = 0, n = EnPassantSquares(p_, task_.side, 0, eps); i < n; i++)
      Record(IndexOf(task_.table, task_.side, p_, eps[i]));
  }

  void Place(int i) {
    if (i == p_.count) return Leaf();
    Man& m = p_.men[i];
    int other_king = -1;
    for (int j = 0; j < i; j++)
      if (p_.men[j].kind == kK) other_king = p_.men[j].sq;
    int low = m.kind == kP ? 8 : 0, high = m.kind == kP ? 55 : 63;
    for (int sq = low; sq <= high; sq++) {
      if (occupied_ >> sq & 1) continue;
      if (m.kind == kK && other_king >= 0 && Touching(sq, other_king)) continue;
      m.sq = sq;
      occupied_ |= uint64_t(1) << sq;
      Place(i + 1);
      occupied_ &= ~(uint64_t(1) << sq);
    }
  }

  // param = file of the captured pawn x 2 + direction: the other side's pawn has just moved two
  // squares and the mover's pawn beside it may take it. The two pawns go first, fixed; the squares
  // the captured pawn crossed stay empty.
  bool FixCapture() {
    int file = task_.param >> 1, capturer_file = file + ((task_.param & 1) ? 1 : -1);
    if (capturer_file < 0 || capturer_file > 7) return false;
    int captured = -1, capturing = -1;
    for (int i = 0; i < p_.count; i++) {
      if (p_.men[i].kind != kP) continue;
      if (p_.men[i].colour != task_.side && captured < 0) captured = i;
      if (p_.men[i].colour == task_.side && capturing < 0) capturing = i;
    }
    std::swap(p_.men[0], p_.men[captured]);
    if (capturing == 0) capturing = captured;
    std::swap(p_.men[1], p_.men[capturing]);
    int forward = Forward(task_.side, 0), fourth = forward > 0 ? 4 : 3;
    p_.men[0].sq = fourth * 8 + file;
    p_.men[1].sq = fourth * 8 + capturer_file;
    ep_ = p_.men[0].sq + forward;
    occupied_ = (uint64_t(1) << p_.men[0].sq) | (uint64_t(1) << p_.men[1].sq) |
                (uint64_t(1) << ep_) | (uint64_t(1) << (ep_ + forward));
    return true;
  }

  Task task_;
  uint64_t entries_;
  bool both_pawns_;
  Position p_;
  uint64_t occupied_ = 0;
  int ep_ = -1;
  uint64_t positions_ = 0, highest_ = 0, out_of_range_ = 0;
};

void RunAll(std::vector<Task>& tasks) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < tasks.size();) Enumerator(tasks[i]).Run();
  };
  unsigned n = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < n; i++) threads.emplace_back(work);
  for (auto& t : threads) t.join();
}

class EgtbEnumeration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EgtbBuildIndexTables(); }
};

TEST_F(EgtbEnumeration, EveryLegalThreeAndFourManPositionFitsItsTableSide) {
  SideResult results[36][2];
  std::vector<Task> tasks;
  int stride_4man = EGTB_TEST_SANITIZED ? 7 : 1;
  for (int t = 1; t <= 35; t++)
    for (int side = 0; side < 2; side++)
      for (int king = 0; king < 64; king += t <= 5 ? 1 : stride_4man)
        tasks.push_back({t, side, false, king, &results[t][side]});
  RunAll(tasks);
  for (int t = 1; t <= 35; t++)
    for (int side = 0; side < 2; side++) {
      const SideResult& r = results[t][side];
      SCOPED_TRACE(::testing::Message() << egtb_signatures[t].signature << " side " << side);
      EXPECT_GT(r.positions.load(), 0u);
      EXPECT_EQ(r.out_of_range.load(), 0u);
      if (t <= 5 || stride_4man == 1) {
        EXPECT_EQ(r.highest.load() + 1, Entries(t, side));
      }
    }
}

TEST_F(EgtbEnumeration, EveryFiveManEnPassantPositionFitsItsTableSide) {
  static SideResult results[146][2];
  std::vector<Task> tasks;
  std::vector<int> tables;
  for (int t = 36; t <= 145; t++)
    if (BothSidesHavePawns(egtb_signatures[t].signature)) tables.push_back(t);
  ASSERT_EQ(tables.size(), 5u);  // kppkp, knpkp, kbpkp, krpkp, kqpkp
  for (int t : tables)
    for (int side = 0; side < 2; side++)
      for (int capture = 0; capture < 16; capture++)
        tasks.push_back({t, side, true, capture, &results[t][side]});
  RunAll(tasks);
  for (int t : tables)
    for (int side = 0; side < 2; side++) {
      const SideResult& r = results[t][side];
      SCOPED_TRACE(::testing::Message() << egtb_signatures[t].signature << " side " << side);
      EXPECT_GT(r.positions.load(), 0u);
      EXPECT_EQ(r.out_of_range.load(), 0u);
      // The en-passant indexes come last, so they reach the end of the side.
      EXPECT_EQ(r.highest.load() + 1, Entries(t, side));
    }
}

}  // namespace
