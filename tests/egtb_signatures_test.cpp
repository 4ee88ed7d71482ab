// The registry's fixed data: table numbers, signatures in their families, flags and entry counts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "egtb.h"
#include "tests/egtb_test_positions.h"

namespace {

using egtb_test::TableNumber;

// Men of each side, and whether the letters of each side stand in the order q r b n p.
struct Shape {
  // Kings are left out of these counts, and pawns count both as men and as pawns.
  int first = 0, second = 0, first_pawns = 0, second_pawns = 0;
  bool ordered = true;
};

// Each 'k' opens the next side, so the letters up to the second king belong to the first side. For
// "kqrkb" this gives first 2, second 1, ordered true.
Shape ShapeOf(const char* signature) {
  Shape s;
  const char* order = "qrbnp";
  int side = -1;
  const char* last = order;
  for (const char* c = signature; *c; c++) {
    if (*c == 'k') {
      side++;
      // The order starts afresh for each side; otherwise the queen in "krkq" would count as out of
      // order after the rook.
      last = order;
      continue;
    }
    const char* at = strchr(order, *c);
    // Equal positions pass, so doubled pieces as in "kqqk" are in order. A letter outside the list
    // clears the flag but still counts as a man.
    if (!at || at < last) s.ordered = false;
    if (at) last = at;
    (side == 0 ? s.first : s.second)++;
    if (*c == 'p') (side == 0 ? s.first_pawns : s.second_pawns)++;
  }
  return s;
}

TEST(EgtbSignatures, RecordsAreNumberedAndWellFormed) {
  // Number 0 is no real table: a material class of 0 means none was found, and a negative one
  // means colours exchanged. The loops over tables therefore start at 1.
  EXPECT_STREQ(egtb_signatures[0].signature, "kk");
  EXPECT_EQ(egtb_signatures[0].index_wtm, nullptr);
  EXPECT_EQ(egtb_signatures[0].positions_wtm, 0u);
  std::set<std::string> seen;
  for (int t = 1; t < kEgtbTableCount; t++) {
    const EgtbSignatureRecord& r = egtb_signatures[t];
    SCOPED_TRACE(r.signature);
    EXPECT_EQ(r.table_number, t);
    // The insert reports false for a signature already seen, so a duplicate fails here.
    EXPECT_TRUE(seen.insert(r.signature).second);
    EXPECT_NE(r.index_wtm, nullptr);
    EXPECT_NE(r.index_btm, nullptr);
    // Even symmetric tables have a separate index function for each side to move.
    EXPECT_NE(r.index_wtm, r.index_btm);
    Shape s = ShapeOf(r.signature);
    EXPECT_TRUE(s.ordered);
    // The first side is the stronger or equal one.
    EXPECT_GE(s.first, s.second);
    // The 2 stands for the kings, which the shape leaves out.
    int men = 2 + s.first + s.second;
    int expected_men = t <= 5 ? 3 : t <= 35 ? 4 : t <= 145 ? 5 : 6;
    EXPECT_EQ(men, expected_men);
    EXPECT_GT(r.positions_wtm, 0u);
    EXPECT_GT(r.positions_btm, 0u);
  }
}

TEST(EgtbSignatures, FamiliesInRegistryOrder) {
  // Both ends are inclusive and the ranges join without gaps from 1 to 375. Numbers 36 to 110 are
  // 75 tables: 15 pairs of men against 5 single ones.
  struct Family {
    int first, last;
    const char *first_signature, *last_signature;
  } families[] = {
      {1, 5, "kpk", "kqk"},           {6, 20, "kpkp", "kqkq"},
      {21, 35, "kppk", "kqqk"},       {36, 110, "kppkp", "kqqkq"},
      {111, 145, "kpppk", "kqqqk"},   {146, 200, "knnknn", "kqrkqb"},
      {201, 280, "knnnkn", "kqrbkq"}, {281, 315, "kpppkp", "kqqqkp"},
      {316, 375, "kpppkn", "kqqpkq"},
  };
  for (const Family& f : families) {
    EXPECT_STREQ(egtb_signatures[f.first].signature, f.first_signature);
    EXPECT_STREQ(egtb_signatures[f.last].signature, f.last_signature);
    Shape s = ShapeOf(f.first_signature);
    for (int t = f.first; t <= f.last; t++) {
      Shape u = ShapeOf(egtb_signatures[t].signature);
      EXPECT_EQ(u.first, s.first) << egtb_signatures[t].signature;
      EXPECT_EQ(u.second, s.second) << egtb_signatures[t].signature;
    }
  }
}

// Names come back as a sorted set, so comparisons do not depend on registry order.
std::set<std::string> Flagged(int32_t flag) {
  std::set<std::string> out;
  for (int t = 1; t < kEgtbTableCount; t++)
    if (egtb_signatures[t].table_flags & flag) out.insert(egtb_signatures[t].signature);
  return out;
}

TEST(EgtbSignatures, Flags) {
  EXPECT_EQ(
      Flagged(kEgtbSymmetric),
      (std::set<std::string>{"knkn", "kbkb", "krkr", "kqkq", "knnknn", "kbbkbb", "krrkrr", "kqqkqq",
                             "kbnkbn", "krnkrn", "krbkrb", "kqnkqn", "kqbkqb", "kqrkqr"}));
  EXPECT_EQ(Flagged(kEgtbWideEntries),
            (std::set<std::string>{"krnknn", "krnkbb", "krbknn", "kqnkrr", "krnkbn", "kbppkr",
                                   "kbnpkr", "kbbpkr", "krrpkq"}));
  // Splitting does not follow from size alone: kbnkbn has 5489194800 entries in a single file.
  std::set<std::string> split = Flagged(kEgtbSplitFiles);
  EXPECT_EQ(split.size(), 93u);
  for (const char* sig : {"krnkbn", "krbkbn", "kqbnkq", "knppkp", "kqqpkq", "kbbpkr"})
    EXPECT_TRUE(split.count(sig)) << sig;
  for (const char* sig : {"krbkrn", "kpppkp", "kqqqkp", "kpppkq", "krbnkq"})
    EXPECT_FALSE(split.count(sig)) << sig;
  for (int t = 1; t < kEgtbTableCount; t++) {
    const EgtbSignatureRecord& r = egtb_signatures[t];
    if (r.table_flags & kEgtbSymmetric) {
      // One file answers for both sides to move, so its length must suit both.
      EXPECT_EQ(r.positions_wtm, r.positions_btm) << r.signature;
      Shape s = ShapeOf(r.signature);
      EXPECT_EQ(s.first, s.second) << r.signature;
    }
    // No bit outside the three known flags may be set.
    EXPECT_EQ(r.table_flags & ~(kEgtbSymmetric | kEgtbWideEntries | kEgtbSplitFiles), 0);
  }
  // kpkp has the same material on both sides but is not served by one file.
  EXPECT_FALSE(egtb_signatures[TableNumber("kpkp")].table_flags & kEgtbSymmetric);
}

TEST(EgtbSignatures, EntryCounts) {
  // Counts need 64 bits: 18096480000 is well past 2^32. With 8-bit entries they are also the plain
  // file's length, 25629 bytes for kqk.nbw.
  struct Case {
    const char* signature;
    uint64_t first, second;
  } cases[] = {
      {"kpk", 81664, 84012},
      {"kqk", 25629, 28644},
      {"krk", 27030, 28644},
      {"kpkp", 3863492, 3863492},
      {"kqrrk", 43157690, 52418520},
      {"kpppkp", 1196632735, 1349124426},
      {"kbnpkb", 16186823401, 18096480000},
      {"kqrkqr", 5312269140, 5312269140},
      {"kqqpkq", 7297961576, 8514011520},
  };
  for (const Case& c : cases) {
    const EgtbSignatureRecord& r = egtb_signatures[TableNumber(c.signature)];
    EXPECT_EQ(r.positions_wtm, c.first) << c.signature;
    EXPECT_EQ(r.positions_btm, c.second) << c.signature;
  }
  uint64_t largest = 0, smallest = ~uint64_t(0);
  std::set<std::string> at_largest;
  for (int t = 1; t < kEgtbTableCount; t++)
    for (uint64_t n : {egtb_signatures[t].positions_wtm, egtb_signatures[t].positions_btm}) {
      // The names are cleared before the maximum rises, so only holders of the new maximum remain.
      // A later equal count adds its name without clearing, and a table reaching it on both sides
      // is listed once.
      if (n > largest) at_largest.clear();
      largest = std::max(largest, n);
      smallest = std::min(smallest, n);
      if (n == largest) at_largest.insert(egtb_signatures[t].signature);
    }
  EXPECT_EQ(largest, 18096480000u);
  EXPECT_EQ(at_largest,
            (std::set<std::string>{"kbnpkb", "krnpkb", "krbpkb", "kqnpkb", "kqbpkb", "kqrpkb"}));
  EXPECT_EQ(smallest, 25629u);
}

}  // namespace
