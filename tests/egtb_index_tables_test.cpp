// The endgame-table index lookup tables: fixed symmetry and king-pair tables, square maps and
// counts, and the pair offsets with their totals.
#include <gtest/gtest.h>

#include <cstdlib>

#include "egtb.h"

namespace {

class EgtbIndexTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EgtbBuildIndexTables(); }
};

bool Touching(int a, int b) {
  return std::abs((a & 7) - (b & 7)) <= 1 && std::abs((a >> 3) - (b >> 3)) <= 1;
}

TEST(EgtbFixedTables, SymmetryTablesFollowTheirRules) {
  for (int sq = 0; sq < 64; sq++) {
    int file = sq & 7, rank = sq >> 3;
    SCOPED_TRACE(sq);
    EXPECT_EQ(egtb_symmetry_xor[sq], (file >= 4 ? 7 : 0) + (rank >= 4 ? 56 : 0));
    EXPECT_EQ(egtb_in_triangle[sq], file <= 3 && rank <= file);
    EXPECT_EQ(egtb_off_diagonal[sq], rank != file);
    EXPECT_EQ(egtb_on_or_below_diagonal[sq], rank <= file);
    EXPECT_EQ(egtb_transpose[sq], file * 8 + rank);
    EXPECT_EQ(egtb_file_mirror[sq], file >= 4 ? 7 : 0);
    // Every symmetry lands the square in the a1-d4 quadrant (or files a-d).
    EXPECT_LE((sq ^ egtb_symmetry_xor[sq]) & 7, 3);
    EXPECT_LE((sq ^ egtb_symmetry_xor[sq]) >> 3, 3);
    EXPECT_LE((sq ^ egtb_file_mirror[sq]) & 7, 3);
  }
  int triangle = 0;
  for (int sq = 0; sq < 64; sq++) triangle += egtb_in_triangle[sq];
  EXPECT_EQ(triangle, 10);
  EXPECT_EQ(egtb_colour_flip[0], 0);
  EXPECT_EQ(egtb_colour_flip[1], 56);
}

TEST(EgtbFixedTables, KingPairsNumberTheirSetsInSquareOrder) {
  struct Case {
    const EgtbPairTable* pairs;
    int size;
  } cases[] = {{&egtb_king_pairs_462, 462}, {&egtb_king_pairs_1806, 1806}};
  for (const Case& c : cases) {
    int next = 0;
    for (int a = 0; a < 64; a++)
      for (int b = 0; b < 64; b++) {
        int p = (*c.pairs)[a][b];
        if (p == kEgtbNoPair) continue;
        ASSERT_EQ(p, next++) << a << " " << b;
        EXPECT_FALSE(Touching(a, b)) << a << " " << b;  // includes a == b
        EXPECT_LE(a & 7, 3);
      }
    EXPECT_EQ(next, c.size);
  }
}

TEST(EgtbFixedTables, KingPairTellingRows) {
  EXPECT_EQ(egtb_king_pairs_462[A1][C1], 0);
  EXPECT_EQ(egtb_king_pairs_462[A1][D1], 1);
  EXPECT_EQ(egtb_king_pairs_462[A1][H1], 5);
  EXPECT_EQ(egtb_king_pairs_462[A1][C2], 6);
  EXPECT_EQ(egtb_king_pairs_462[D4][H8], 461);
  EXPECT_EQ(egtb_king_pairs_1806[A1][C1], 0);
  EXPECT_EQ(egtb_king_pairs_1806[D1][D8], 229);
  EXPECT_EQ(egtb_king_pairs_1806[D8][H8], 1805);
  // Outside the sets: a king off the triangle, above the diagonal, on files e-h.
  EXPECT_EQ(egtb_king_pairs_462[E1][A8], kEgtbNoPair);
  EXPECT_EQ(egtb_king_pairs_462[A1][A8], kEgtbNoPair);
  EXPECT_EQ(egtb_king_pairs_462[B1][A8],
            83);  // off the diagonal any square apart will do
  EXPECT_EQ(egtb_king_pairs_1806[E4][A8], kEgtbNoPair);
  EXPECT_EQ(egtb_king_pairs_1806[C5][C5], kEgtbNoPair);
  EXPECT_EQ(egtb_king_pairs_1806[C5][D6], kEgtbNoPair);

  struct PerKing {
    int a, pairs;
  } per_king[] = {{A1, 33}, {B1, 58}, {C1, 58}, {D1, 58}, {B2, 30},
                  {C2, 55}, {D2, 55}, {C3, 30}, {D3, 55}, {D4, 30}};
  for (const PerKing& k : per_king) {
    int n = 0;
    for (int b = 0; b < 64; b++) n += egtb_king_pairs_462[k.a][b] != kEgtbNoPair;
    EXPECT_EQ(n, k.pairs) << k.a;
  }
}

TEST_F(EgtbIndexTables, SquareCountsByOtherKing) {
  const int kings[] = {A1, E1, A2, E4, H8};
  const int counts[6][5] = {{48, 48, 47, 47, 48}, {48, 48, 47, 45, 47}, {61, 59, 60, 55, 61},
                            {62, 61, 61, 59, 62}, {61, 60, 60, 59, 61}, {60, 58, 58, 55, 60}};
  for (int kind = 0; kind < kEgtbMapKinds; kind++)
    for (int i = 0; i < 5; i++)
      EXPECT_EQ(egtb_square_count[kind][kings[i]], counts[kind][i]) << kind << " " << kings[i];
  for (int k = 0; k < 64; k++) {
    bool pawn_square = k >= A2 && k <= H7;
    EXPECT_EQ(egtb_square_count[0][k], pawn_square ? 47 : 48) << k;
  }
}

TEST_F(EgtbIndexTables, SquareMapsRankTheAllowedSquares) {
  const uint8_t* rook = egtb_square_map[4][A1];
  EXPECT_EQ(rook[A1], kEgtbNoRank);
  EXPECT_EQ(rook[B1], kEgtbNoRank);
  EXPECT_EQ(rook[C1], 0);
  EXPECT_EQ(rook[D1], 1);
  EXPECT_EQ(rook[H1], 5);
  EXPECT_EQ(rook[A2], kEgtbNoRank);
  EXPECT_EQ(rook[B2], 6);
  EXPECT_EQ(rook[H8], 60);  // a distant check is allowed
  const uint8_t* pawn = egtb_square_map[1][E4];
  EXPECT_EQ(pawn[D3], kEgtbNoRank);
  EXPECT_EQ(pawn[F3], kEgtbNoRank);
  EXPECT_EQ(pawn[E3], 11);
  EXPECT_EQ(pawn[E1], kEgtbNoRank);
  EXPECT_EQ(pawn[A8], kEgtbNoRank);
  // A pawn on the a- or h-file does not wrap round the board: a2 attacks b3 only.
  EXPECT_NE(egtb_square_map[1][H2][A2], kEgtbNoRank);
  EXPECT_EQ(egtb_square_map[1][B3][A2], kEgtbNoRank);
  EXPECT_NE(egtb_square_map[1][A4][H2], kEgtbNoRank);
  // Ranks count up through the allowed squares and end at the count.
  for (int kind = 0; kind < kEgtbMapKinds; kind++)
    for (int k = 0; k < 64; k++) {
      int next = 0;
      for (int q = 0; q < 64; q++)
        if (egtb_square_map[kind][k][q] != kEgtbNoRank) {
          ASSERT_EQ(egtb_square_map[kind][k][q], next++);
        }
      EXPECT_EQ(next, egtb_square_count[kind][k]);
      EXPECT_EQ(egtb_square_map[kind][k][k], kEgtbNoRank);
    }
}

// The own king may stand where the map excludes (nothing is then subtracted) only for kinds 0-2;
// bishops, rooks and queens are excluded only next to the other king, where no king can be.
TEST_F(EgtbIndexTables, OwnKingExcludedOnlyForPawnsAndKnights) {
  bool excluded[kEgtbMapKinds] = {};
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      if (Touching(a, b)) continue;
      for (int kind = 0; kind < kEgtbMapKinds; kind++)
        excluded[kind] |= egtb_square_map[kind][b][a] == kEgtbNoRank;
    }
  EXPECT_TRUE(excluded[0] && excluded[1] && excluded[2]);
  EXPECT_FALSE(excluded[3] || excluded[4] || excluded[5]);
}

TEST_F(EgtbIndexTables, PairTotals) {
  struct Case {
    int numbering, t1, t2, t3;
    int32_t total;
  } cases[] = {
      {kEgtbPairs1806, 0, -1, -1, 84012},  {kEgtbPairs1806, 1, -1, -1, 81664},
      {kEgtbPairs1806, 2, -1, -1, 102748}, {kEgtbPairs1806, 0, 0, -1, 1912372},
      {kEgtbPairs1806, 1, 1, -1, 1806671}, {kEgtbPairs1806, 2, 1, -1, 4648581},
      {kEgtbPairs1806, 0, 0, 0, 28388716}, {kEgtbPairs1806, 1, 1, 1, 26061704},
      {kEgtbPairs462, 2, -1, -1, 26282},   {kEgtbPairs462, 3, -1, -1, 27243},
      {kEgtbPairs462, 4, -1, -1, 27036},   {kEgtbPairs462, 5, -1, -1, 25635},
      {kEgtbPairs462, 2, 2, -1, 735304},   {kEgtbPairs462, 5, 5, -1, 699072},
      {kEgtbPairs462, 2, 2, 2, 13486227},  {kEgtbPairs462, 5, 4, 3, 88558020},
  };
  for (const Case& c : cases)
    EXPECT_EQ(egtb_pair_total[c.numbering][EgtbCombo(c.t1, c.t2, c.t3)], c.total)
        << c.numbering << ": " << c.t1 << " " << c.t2 << " " << c.t3;
}

// Exactly the listed combinations exist; offsets start at 0 and grow by each pair's block.
TEST_F(EgtbIndexTables, PairOffsetsOfEveryCombination) {
  int built[2] = {};
  for (int numbering = 0; numbering < 2; numbering++) {
    const EgtbPairTable& pairs =
        numbering == kEgtbPairs462 ? egtb_king_pairs_462 : egtb_king_pairs_1806;
    int lowest = numbering == kEgtbPairs462 ? 2 : 1;
    for (int t1 = 0; t1 < 6; t1++)
      for (int t2 = -1; t2 <= t1; t2++)
        for (int t3 = -1; t3 <= (t2 < 0 ? -1 : t2); t3++) {
          const int32_t* offsets = egtb_pair_offsets[numbering][EgtbCombo(t1, t2, t3)];
          bool pawns_alone = numbering == kEgtbPairs1806 && t1 == 0 && t2 <= 0 && t3 <= 0;
          bool listed =
              pawns_alone || (t1 >= lowest && (t2 < 0 || t2 >= lowest) && (t3 < 0 || t3 >= lowest));
          ASSERT_EQ(offsets != nullptr, listed) << numbering << ": " << t1 << t2 << t3;
          if (!offsets) continue;
          built[numbering]++;
          EXPECT_EQ(offsets[0], 0);
          int32_t last = -1;
          for (int a = 0; a < 64; a++)
            for (int b = 0; b < 64; b++)
              if (pairs[a][b] != kEgtbNoPair) {
                EXPECT_GE(offsets[pairs[a][b]], last);
                last = offsets[pairs[a][b]];
              }
          EXPECT_GE(egtb_pair_total[numbering][EgtbCombo(t1, t2, t3)], last);
        }
  }
  EXPECT_EQ(built[kEgtbPairs1806], 58);
  EXPECT_EQ(built[kEgtbPairs462], 34);
  // The first block: two knights with the kings on a1 and c1, the own king's square taken off.
  const int32_t* knights = egtb_pair_offsets[kEgtbPairs462][EgtbCombo(2, 2)];
  int avail = egtb_square_count[2][C1] - (egtb_square_map[2][C1][A1] != kEgtbNoRank);
  EXPECT_EQ(knights[1] - knights[0], avail * (avail - 1) / 2);
}

TEST_F(EgtbIndexTables, BuildingAgainKeepsTheTables) {
  int32_t total = egtb_pair_total[kEgtbPairs462][EgtbCombo(5, 4, 3)];
  const int32_t* offsets = egtb_pair_offsets[kEgtbPairs462][EgtbCombo(5, 4, 3)];
  EgtbBuildIndexTables();
  EXPECT_TRUE(egtb_index_tables_built);
  EXPECT_EQ(egtb_pair_offsets[kEgtbPairs462][EgtbCombo(5, 4, 3)], offsets);
  EXPECT_EQ(egtb_pair_total[kEgtbPairs462][EgtbCombo(5, 4, 3)], total);
}

}  // namespace
