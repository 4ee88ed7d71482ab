// The endgame-table index functions: worked indexes, the symmetries they must respect, input that
// has no index, and random legal 5- and 6-man positions against the entry counts.
#include <gtest/gtest.h>

#include <random>

#include "egtb.h"
#include "tests/egtb_test_positions.h"

namespace {

using namespace egtb_test;

class EgtbIndex : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EgtbBuildIndexTables(); }
};

// first/second: the men of the signature's first and second side in board coordinates.
struct Worked {
  const char* signature;
  const char* first;
  const char* second;
  int side;
  const char* ep;
  int reversed;
  uint64_t index;
};

uint64_t IndexOfWorked(const Worked& w) {
  Position p;
  AddMen(&p, 0, w.first);
  AddMen(&p, 1, w.second);
  return IndexOf(TableNumber(w.signature), w.side, p, w.ep ? SquareAt(w.ep) : kEgtbNoEnPassant,
                 w.reversed);
}

TEST_F(EgtbIndex, WorkedIndexes) {
  const Worked cases[] = {
      {"kpk", "Ke1 Pe2", "Ke8", 0, nullptr, 0, 10487},
      {"kpk", "Ke1 Pe2", "Ke8", 1, nullptr, 0, 10854},
      {"kpk", "Ke8 Pe7", "Ke1", 0, nullptr, 1, 10487},  // the same with colours exchanged
      {"krk", "Kg6 Ra1", "Kh8", 0, nullptr, 0, 13919},
      {"krk", "Kg6 Ra1", "Kh8", 1, nullptr, 0, 433},
      {"kqkr", "Kc3 Qd5", "Kf7 Ra8", 0, nullptr, 0, 1259535},
      {"knnk", "Kb3 Nc4 Ng1", "Kh2", 1, nullptr, 0, 146475},
      {"knnk", "Kb3 Ng1 Nc4", "Kh2", 1, nullptr, 0, 146475},
      {"kbnk", "Kb6 Bc7 Ne5", "Ka8", 0, nullptr, 0, 792620},
      // En passant: 81664 x 47 + 229 x 14 + 5.
      {"kpkp", "Ke1 Pb5", "Ke8 Pc5", 0, "c6", 0, 3841419},
      {"kppkp", "Kc3 Pe5 Ph2", "Kg7 Pd5", 0, "d6", 0, 83485807},
      {"kppkp", "Kc3 Ph2 Pe5", "Kg7 Pd5", 0, "d6", 0, 83485807},
      {"kppkp", "Kc3 Pe4 Ph2", "Kg7 Pd4", 1, "e3", 0, 89158435},
  };
  for (const Worked& w : cases)
    EXPECT_EQ(IndexOfWorked(w), w.index) << w.signature << " " << w.first << " / " << w.second;
}

// En-passant positions are numbered after every ordinary index of the side: for kppkp with the
// second side to move, 81664 placements of the kings and its pawn x C(47, 2) for the other two.
TEST_F(EgtbIndex, EnPassantIndexesFollowTheOrdinaryOnes) {
  int t = TableNumber("kppkp");
  Position p;
  AddMen(&p, 0, "Kb1 Pe4 Ph2");
  AddMen(&p, 1, "Kg7 Pd4");
  uint64_t ordinary_range = 81664ull * (47 * 46 / 2);
  EXPECT_LT(IndexOf(t, 1, p), ordinary_range);
  uint64_t ep = IndexOf(t, 1, p, SquareAt("e3"));
  EXPECT_GE(ep, ordinary_range);
  EXPECT_LT(ep, Entries(t, 1));
}

// The last entry of a side with pawns on both sides is an en-passant position; with three pawns
// against one the count is one more than the largest index of the two-pawn rule, and with a bishop
// and knight against a pawn the knight's digit counts the bishop.
TEST_F(EgtbIndex, LargestEnPassantIndexesEndTheirSides) {
  const Worked cases[] = {
      {"kpppkp", "Ke8 Pa7 Pc7 Pc5", "Ka8 Pb5", 0, "b6", 0, 0},
      {"kpppkp", "Ka8 Pa4 Pa7 Pb7", "Ke8 Pb4", 1, "a3", 0, 0},
      {"kbnpkp", "Ke8 Bb8 Nc8 Pb5", "Ka8 Pa5", 0, "a6", 0, 0},
      {"kbnpkp", "Ka8 Bb8 Nc8 Pa4", "Ke8 Pb4", 1, "a3", 0, 0},
      {"kppkp", "Ke8 Pa7 Pc5", "Ka8 Pb5", 0, "b6", 0, 0},
  };
  for (const Worked& w : cases)
    EXPECT_EQ(IndexOfWorked(w) + 1, Entries(TableNumber(w.signature), w.side))
        << w.signature << " side " << w.side;
}

// Two of the mover's pawns beside the captured one: the one on the lower file (in the plain
// orientation) captures.
TEST_F(EgtbIndex, LowerFilePawnCapturesWhenTwoCould) {
  int t = TableNumber("kppkp");
  Position p;
  AddMen(&p, 0, "Ka1 Pc5 Pe5");
  AddMen(&p, 1, "Kh8 Pd5");
  uint64_t index = IndexOf(t, 0, p, SquareAt("d6"));
  // Ordinary indexes: 1806671 placements of the kings and two pawns x 46 for the other pawn.
  uint64_t ordinary = 1806671ull * 46;
  ASSERT_GE(index, ordinary);
  EXPECT_EQ((index - ordinary) % 14,
            2u + 7u);  // c5 captures toward the higher file
  // Mirrored, the king on h1 turns the board back: the f5 pawn (c5 in the plain view) captures.
  Position mirrored = Transform(p, [](int sq) { return sq ^ 7; });
  EXPECT_EQ(IndexOf(t, 0, mirrored, SquareAt("e6")), index);
}

// The mover's bishop pair comes before its single knight: kbbnk = O(3, 3, 2) + pair x avail(2) +
// knight, the ranks skipping the squares next to the king on h8 and the own king on b1.
TEST_F(EgtbIndex, MoversGroupsComeBeforeItsSingleMen) {
  Worked w{"kbbnk", "Kb1 Bc4 Be4 Nf3", "Kh8", 0, nullptr, 0, 0};
  uint64_t offset =
      egtb_pair_offsets[kEgtbPairs462][EgtbCombo(3, 3, 2)][egtb_king_pairs_462[B1][H8]];
  // Bishops c4 and e4 rank 25 and 27 (b1 below): 25 + C(27, 2) = 376; the knight on f3 ranks 20 out
  // of 61 - 1 knight squares.
  EXPECT_EQ(IndexOfWorked(w) - offset, 376u * 60 + 20);
}

// Without pawns the other side's single pieces are placed before its groups, but the digits go
// queens first: kqqnkn with the second side to move ends in (qq x 61) + n, where the knight's rank
// skips the kings and the mover's knight (n = 61) and the queens' ranks also skip the other knight
// (n = 60).
TEST_F(EgtbIndex, OtherSidesSinglesArePlacedBeforeItsGroups) {
  Worked w{"kqqnkn", "Kh8 Qa3 Qa8 Ne4", "Kb1 Nc1", 1, nullptr, 0, 0};
  uint64_t index = IndexOfWorked(w);
  EXPECT_EQ(index % 61, 28u - 2);  // e4 less b1 and c1
  // a3 less b1 and c1 is 14; a8 less b1, c1 and e4 is 53; 14 + C(53, 2) = 1392.
  EXPECT_EQ(index / 61 % 1770, 1392u);
}

TEST_F(EgtbIndex, MenOfOneKindInAnyOrder) {
  std::mt19937_64 rng(11);
  const char* signatures[] = {"knnk", "kbbnk", "kqqqk", "kpppk", "krrkbb", "kpppkp", "kbbpkq"};
  for (const char* sig : signatures) {
    int t = TableNumber(sig);
    for (int side = 0; side < 2; side++)
      for (int n = 0; n < 50; n++) {
        Position p = RandomLegal(sig, side, rng);
        Position swapped = p;
        // Reverse the order of the men (kings stay in their own slot).
        for (int i = 2, j = p.count - 1; i < j; i++, j--) std::swap(swapped.men[i], swapped.men[j]);
        ASSERT_EQ(IndexOf(t, side, p), IndexOf(t, side, swapped)) << sig << " " << side;
      }
  }
}

int Mirror(int sq) {
  return sq ^ 7;
}
int Flip(int sq) {
  return sq ^ 56;
}
int Transpose(int sq) {
  return (sq & 7) * 8 + (sq >> 3);
}
int AntiTranspose(int sq) {
  return 63 - Transpose(sq);
}

bool OnLongDiagonalTogether(int a, int b) {
  auto main = [](int sq) { return (sq & 7) == (sq >> 3); };
  auto anti = [](int sq) { return (sq & 7) + (sq >> 3) == 7; };
  return (main(a) && main(b)) || (anti(a) && anti(b));
}

// Without pawns every one of the eight board symmetries gives the same index, except that with both
// kings on the mover's long diagonal the reflection in it is left unresolved.
TEST_F(EgtbIndex, TablesWithoutPawnsUseTheEightSymmetries) {
  std::mt19937_64 rng(3);
  int (*symmetries[])(int) = {Mirror, Flip, Transpose, AntiTranspose};
  int tested = 0;
  for (int t = 1; t < kEgtbTableCount; t++) {
    const char* sig = egtb_signatures[t].signature;
    if (strchr(sig, 'p')) continue;
    for (int side = 0; side < 2; side++)
      for (int n = 0; n < 20; n++) {
        Position p = RandomLegal(sig, side, rng);
        int mover_king = KingOf(p, side), other_king = KingOf(p, side ^ 1);
        if (OnLongDiagonalTogether(mover_king, other_king)) continue;
        uint64_t index = IndexOf(t, side, p);
        for (auto f : symmetries) ASSERT_EQ(IndexOf(t, side, Transform(p, f)), index) << sig;
        ASSERT_EQ(IndexOf(t, side, p, E3, 1), index) << sig;  // ep and reversed are ignored
        tested++;
      }
  }
  EXPECT_GT(tested, 5000);
}

// With pawns: the file mirror, and the same position with colours exchanged (ranks flipped and the
// reversed flag set), for ordinary and en-passant positions.
TEST_F(EgtbIndex, TablesWithPawnsMirrorFilesAndColours) {
  std::mt19937_64 rng(5);
  int ep_tested = 0;
  for (int t = 1; t < kEgtbTableCount; t++) {
    const char* sig = egtb_signatures[t].signature;
    if (!strchr(sig, 'p')) continue;
    for (int side = 0; side < 2; side++)
      for (int n = 0; n < 20; n++) {
        Position p = RandomLegal(sig, side, rng);
        uint64_t index = IndexOf(t, side, p);
        ASSERT_EQ(IndexOf(t, side, Transform(p, Mirror)), index) << sig;
        ASSERT_EQ(IndexOf(t, side, FlipRanks(p), kEgtbNoEnPassant, 1), index) << sig;
        int eps[2];
        for (int i = 0, k = EnPassantSquares(p, side, 0, eps); i < k; i++) {
          uint64_t ep = IndexOf(t, side, p, eps[i]);
          ASSERT_EQ(IndexOf(t, side, Transform(p, Mirror), Mirror(eps[i])), ep) << sig;
          ASSERT_EQ(IndexOf(t, side, FlipRanks(p), Flip(eps[i]), 1), ep) << sig;
          ep_tested++;
        }
      }
  }
  EXPECT_GT(ep_tested, 0);
}

TEST_F(EgtbIndex, SymmetricTablesServeTheSecondSideWithTheFirstSidesIndex) {
  std::mt19937_64 rng(7);
  int tables = 0;
  for (int t = 1; t < kEgtbTableCount; t++) {
    const EgtbSignatureRecord& r = egtb_signatures[t];
    if (!(r.table_flags & kEgtbSymmetric)) continue;
    tables++;
    for (int n = 0; n < 100; n++) {
      Position p = RandomLegal(r.signature, 1, rng);
      Lists l = ListsOf(p);
      ASSERT_EQ(r.index_btm(l.side[0], l.side[1], kEgtbNoEnPassant, 0),
                r.index_wtm(l.side[1], l.side[0], kEgtbNoEnPassant, 0))
          << r.signature;
    }
  }
  EXPECT_EQ(tables, 14);
}

// Input no legal position produces gets no index instead of reading outside a table.
TEST_F(EgtbIndex, InputOutsideThePreconditionsHasNoIndex) {
  struct Case {
    const char* what;
    const char* signature;
    const char* first;
    const char* second;
    int side;
    const char* ep;
  } cases[] = {
      {"kings on one square", "krk", "Ke4 Ra1", "Ke4", 0, nullptr},
      {"kings touching", "krk", "Ke4 Ra1", "Kf5", 0, nullptr},
      {"kings touching, pawns", "kpk", "Ke4 Pa2", "Ke5", 1, nullptr},
      {"pawn on rank 1", "kpk", "Ke1 Pa1", "Ke8", 0, nullptr},
      {"pawn on rank 8", "kpk", "Ke1 Pa8", "Ke3", 1, nullptr},
      {"other side's pawn on rank 8", "krkp", "Ke1 Ra1", "Ke8 Ph8", 0, nullptr},
      {"two men on one square", "kqkr", "Kc3 Qd5", "Kf7 Rd5", 0, nullptr},
      {"man on a king", "kbnk", "Kb6 Bc7 Nb6", "Ka8", 0, nullptr},
      {"rook touching the king not to move", "krk", "Ke1 Rd8", "Ke8", 0, nullptr},
      {"pawn checking the king not to move", "kpk", "Ke1 Pd7", "Ke8", 0, nullptr},
      {"ep square with no double step behind it", "kpkp", "Ke1 Pb5", "Ke8 Pc5", 0, "d6"},
      {"ep square on the wrong rank", "kpkp", "Ke1 Pb4", "Ke8 Pc4", 0, "c5"},
      {"ep square occupied", "kppkp", "Ke1 Pb5 Pc6", "Ke8 Pc5", 0, "c6"},
      {"ep origin occupied", "kppkp", "Ke1 Pb5 Pc7", "Ke8 Pc5", 0, "c6"},
      {"ep with no pawn beside", "kpkp", "Ke1 Pe5", "Ke8 Pc5", 0, "c6"},
      {"ep square off the board", "kpkp", "Ke1 Pb5", "Ke8 Pc5", 0, "c9"},
  };
  for (const Case& c : cases) {
    Worked w{c.signature, c.first, c.second, c.side, c.ep, 0, 0};
    EXPECT_EQ(IndexOfWorked(w), kEgtbNoIndex) << c.what;
  }
  // Squares off the board, tables and sides that do not exist, a bad reversed flag.
  Position p;
  AddMen(&p, 0, "Ke1 Ra1");
  AddMen(&p, 1, "Ke8");
  int krk = TableNumber("krk");
  Lists l = ListsOf(p);
  EXPECT_NE(EgtbTableIndex(krk, 0, l.side[0], l.side[1], kEgtbNoEnPassant, 0), kEgtbNoIndex);
  for (int bad : {-1, 64, 1000}) {
    Lists off = l;
    off.side[0][kEgtbRookSlot] = bad;
    EXPECT_EQ(EgtbTableIndex(krk, 0, off.side[0], off.side[1], kEgtbNoEnPassant, 0), kEgtbNoIndex);
    off = l;
    off.side[1][kEgtbKingSlot] = bad;
    EXPECT_EQ(EgtbTableIndex(krk, 1, off.side[0], off.side[1], kEgtbNoEnPassant, 0), kEgtbNoIndex);
  }
  EXPECT_EQ(EgtbTableIndex(0, 0, l.side[0], l.side[1], kEgtbNoEnPassant, 0), kEgtbNoIndex);
  EXPECT_EQ(EgtbTableIndex(kEgtbTableCount, 0, l.side[0], l.side[1], kEgtbNoEnPassant, 0),
            kEgtbNoIndex);
  EXPECT_EQ(EgtbTableIndex(krk, 2, l.side[0], l.side[1], kEgtbNoEnPassant, 0), kEgtbNoIndex);
  EXPECT_EQ(EgtbTableIndex(krk, 0, l.side[0], l.side[1], kEgtbNoEnPassant, 2), kEgtbNoIndex);
  EXPECT_EQ(EgtbTableIndex(krk, 0, nullptr, l.side[1], kEgtbNoEnPassant, 0), kEgtbNoIndex);
}

// Only the signature's slots are read: anything in the other slots changes nothing.
TEST_F(EgtbIndex, SlotsBeyondTheSignatureAreNotRead) {
  Position p;
  AddMen(&p, 0, "Kc3 Qd5");
  AddMen(&p, 1, "Kf7 Ra8");
  Lists l = ListsOf(p);
  for (int slot = 0; slot < kEgtbKingSlot; slot++) {
    if (slot != kEgtbQueenSlot) l.side[0][slot] = 99999;
    if (slot != kEgtbRookSlot) l.side[1][slot] = -99999;
  }
  EXPECT_EQ(egtb_signatures[TableNumber("kqkr")].index_wtm(l.side[0], l.side[1], 7, 0), 1259535u);
}

// A distant check on the king not to move is not legal but still gets an index.
TEST_F(EgtbIndex, DistantCheckStillGetsAnIndex) {
  Worked w{"krk", "Ke1 Ra8", "Kh8", 0, nullptr, 0, 0};
  EXPECT_NE(IndexOfWorked(w), kEgtbNoIndex);
}

// Random legal positions of every 5- and 6-man table side, en-passant ones included, stay below the
// side's entry count.
TEST_F(EgtbIndex, RandomFiveAndSixManPositionsBelowTheirCounts) {
  std::mt19937_64 rng(1);
  for (int t = 36; t < kEgtbTableCount; t++) {
    const char* sig = egtb_signatures[t].signature;
    for (int side = 0; side < 2; side++) {
      uint64_t entries = Entries(t, side);
      for (int n = 0; n < 300; n++) {
        int reversed = n & 1;
        Position p = RandomLegal(sig, side, rng, reversed);
        uint64_t index = IndexOf(t, side, p, kEgtbNoEnPassant, reversed);
        ASSERT_LT(index, entries) << sig << " side " << side;
        int eps[2];
        for (int i = 0, k = EnPassantSquares(p, side, reversed, eps); i < k; i++)
          ASSERT_LT(IndexOf(t, side, p, eps[i], reversed), entries) << sig << " ep";
      }
    }
  }
}

}  // namespace
