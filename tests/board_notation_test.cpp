// Move text: SAN and coordinate round trips over perft trees, the short forms and their
// disambiguation, the spellings the reader accepts and the messages it gives.
#include <gtest/gtest.h>

#include <string>

#include "board_positions.h"

using board_test::MainBlock;
using board_test::SetFen;

namespace {

// A move of block 0's game position given in coordinate form (it must be legal).
MoveWord Move(const char* coordinates) {
  // The side comes from the global wtm, so SetFen has to run first. The 1 keeps the parser silent.
  // A move that is not found is reported but does not stop the caller, which then goes on with 0.
  MoveWord move = ParseCoordinateMove(MainBlock(), coordinates, 0, wtm, 1, 0);
  EXPECT_NE(move, 0u) << coordinates;
  return move;
}

// What ParseSanMove (not silent) prints, and its result.
std::string ParseLoudly(const char* text, MoveWord* move) {
  // GoogleTest holds one stdout capture at a time, so each start is paired with the read below.
  // The move goes out through the pointer because the return value carries the printed text.
  testing::internal::CaptureStdout();
  *move = ParseSanMove(MainBlock(), text, 0, wtm, 0, 0);
  return testing::internal::GetCapturedStdout();
}

TEST(Notation, RoundTripsEveryMoveOfPerftTreesWithTrueCheckMarks) {
  SearchBlock* block = MainBlock();
  for (const auto& c : board_test::kPerftCases) {
    ASSERT_EQ(SetFen(c.fen), 1) << c.fen;
    // Deeper cases are cut to three plies to limit the number of moves formatted and parsed.
    int depth = c.depth < 3 ? c.depth : 3;
    // WalkTree hands over each move before it is made, so the visitor can format and parse it in
    // the position it belongs to. An ASSERT inside the lambda leaves this one visit, and the walk
    // goes on.
    auto visit = [&](SearchBlock* b, int ply, int side, MoveWord m, bool legal) {
      if (!legal) return;
      long_algebraic = 0;
      std::string san = FormatSanMove(b, m, ply, side);
      ASSERT_EQ(ParseSanMove(b, san.c_str(), ply, side, 1, 0), m) << c.fen << " " << san;
      // The mark from an independent count of the replies.
      ApplyMove(b, ply, m, side);
      // After the move the king to test is the opponent's, and the attacker is the side that just
      // moved. The replies are counted at the next ply, and only if there is a check, so stalemate
      // does not count as mate.
      bool check = IsSquareAttacked(b, board_test::KingOf(b, 1 - side), side);
      bool mate = check && board_test::LegalMoveCount(b, ply + 1, 1 - side) == 0;
      // The move is taken back before the remaining parses, which need the position in which it
      // can be played.
      UndoMove(b, ply, m, side);
      char last = san.back();
      EXPECT_EQ(last == '+' || last == '#', check) << c.fen << " " << san;
      EXPECT_EQ(last == '#', mate) << c.fen << " " << san;
      // The long form names the origin square, so it is at least as long as the short one;
      // castling gives equal lengths. The flag is global and goes back to 0 before anything else
      // is formatted.
      long_algebraic = 1;
      std::string long_form = FormatSanMove(b, m, ply, side);
      long_algebraic = 0;
      ASSERT_EQ(ParseSanMove(b, long_form.c_str(), ply, side, 1, 0), m) << long_form;
      ASSERT_GE(long_form.size(), san.size());
      std::string coordinates = FormatCoordinateMove(m);
      ASSERT_EQ(ParseCoordinateMove(b, coordinates.c_str(), ply, side, 1, 0), m) << coordinates;
      // The SAN reader must also take plain coordinate text and find the same move.
      ASSERT_EQ(ParseSanMove(b, coordinates.c_str(), ply, side, 1, 0), m) << coordinates;
    };
    // For a case cut down from more than 3 plies its own leaf count no longer applies. 2812 is the
    // three-ply total of the one such position this expects, so another deep case with a different
    // total at ply 3 would fail here.
    EXPECT_EQ(board_test::WalkTree(block, 0, wtm, depth, visit), c.depth <= 3 ? c.leaves : 2812u)
        << c.fen;
  }
}

// The origin is added only when another piece of the same kind can reach the target: the file if
// that settles it, else the rank, else both. With knights on b1, b3 and f3 going to d2, f3 has its
// file to itself (Nfd2), b1 shares the b-file but not its rank (N1d2), and b3 shares its file with
// b1 and its rank with f3 (Nb3d2). Pawn captures give their file even without a rival.
TEST(Notation, FormatsTheShortestUnambiguousText) {
  struct Case {
    const char* fen;
    const char* move;
    const char* san;
    const char* long_form;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/1N2KN2 w - -", "b1d2", "Nbd2", "Nb1d2"},
      {"4k3/8/8/8/8/8/8/1N2KN2 w - -", "f1d2", "Nfd2", "Nf1d2"},
      {"4k3/8/8/8/8/1N6/8/1N2K3 w - -", "b1d2", "N1d2", "Nb1d2"},
      {"4k3/8/8/8/8/1N6/8/1N2K3 w - -", "b3d2", "N3d2", "Nb3d2"},
      {"4k3/8/8/8/8/1N3N2/8/1N2K3 w - -", "b1d2", "N1d2", "Nb1d2"},
      {"4k3/8/8/8/8/1N3N2/8/1N2K3 w - -", "b3d2", "Nb3d2", "Nb3d2"},
      {"4k3/8/8/8/8/1N3N2/8/1N2K3 w - -", "f3d2", "Nfd2", "Nf3d2"},
      {"4k3/8/8/8/8/1N3N2/3p4/1N5K w - -", "b1d2", "N1xd2", "Nb1xd2"},
      {"4k3/8/8/8/8/1N3N2/3p4/1N5K w - -", "b3d2", "Nb3xd2", "Nb3xd2"},
      {"4k3/8/8/8/8/1N3N2/3p4/1N5K w - -", "f3d2", "Nfxd2", "Nf3xd2"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", "c4d5", "cxd5", "c4xd5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", "e4d5", "exd5", "e4xd5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", "c4c5", "c5", "c4c5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", "e4e5", "e5", "e4e5"},
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", "a1a8", "Ra8#", "Ra1a8#"},
      {"6k1/5pp1/8/8/8/8/8/R5K1 w - -", "a1a8", "Ra8+", "Ra1a8+"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "O-O", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", "O-O-O", "O-O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", "O-O", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", "O-O-O", "O-O-O"},
      {"5k2/8/8/8/8/8/8/R3K3 w Q -", "e1c1", "O-O-O", "O-O-O"},
      {"3k4/8/8/8/8/8/8/R3K3 w Q -", "e1c1", "O-O-O+", "O-O-O+"},
      {"4k3/2P5/8/8/8/8/8/4K3 w - -", "c7c8q", "c8=Q+", "c7c8=Q+"},
      {"4k3/2P5/8/8/8/8/8/4K3 w - -", "c7c8n", "c8=N", "c7c8=N"},
      {"1n2k3/2P5/8/8/8/8/8/4K3 w - -", "c7b8r", "cxb8=R+", "c7xb8=R+"},
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6", "d5e6", "dxe6", "d5xe6"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "e1f2", "Kf2", "Ke1f2"},
      {"4k3/8/8/8/8/8/5PPP/5nK1 w - -", "g1f1", "Kxf1", "Kg1xf1"},
      {"7k/8/8/8/8/8/6q1/7K w - -", "h1g2", "Kxg2", "Kh1xg2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    // The position is set before Move, which looks the coordinates up among its legal moves.
    ASSERT_EQ(SetFen(c.fen), 1);
    MoveWord move = Move(c.move);
    long_algebraic = 0;
    EXPECT_STREQ(FormatSanMove(MainBlock(), move, 0, wtm), c.san) << c.move;
    long_algebraic = 1;
    EXPECT_STREQ(FormatSanMove(MainBlock(), move, 0, wtm), c.long_form) << c.move;
    // The flag outlives the test, so it is put back for whatever runs next.
    long_algebraic = 0;
  }
  EXPECT_STREQ(FormatSanMove(MainBlock(), 0, 0, 1), "null");
  // The formatter writes the promotion piece as a capital, while the reader also takes "c7c8q" in
  // lower case. With four arguments after the origin, the fourth of MakeMove is the piece taken
  // and the fifth the promotion.
  EXPECT_STREQ(FormatCoordinateMove(MakeMove(C7, B8, kPawn, kKnight, kKnight)), "c7b8N");
  EXPECT_STREQ(FormatCoordinateMove(MakeMove(E1, G1, kKing)), "e1g1");
}

TEST(Notation, ReadsEverySpellingAndReportsIllegalOrAmbiguousText) {
  // Marks differ in weight here. A trailing "+" is a claim that is tested, so "e4+" is refused
  // because e4 gives no check, and an "x" needs a real capture, so "Nxf3" is refused too. Signs
  // such as "!" and "?!" are ignored. Empty text finds no move and prints nothing.
  const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  // The pawn on c4 and the knight on c3 can both take on d5. Hence "xd5" is ambiguous, while "cd"
  // is enough for the pawn, since two files already describe its capture.
  const char* kQueensGambit = "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4";
  // A missing promotion piece is refused in two ways: "c8" fits all four promotions and is
  // ambiguous, whereas the coordinate form "c7c8" is simply illegal.
  const char* kPromotion = "1n2k3/2P5/8/8/8/8/8/4K3 w - -";
  // Castling may be written with the letter O in either case or with zeros. A check mark after it
  // is accepted without being tested: "0-0+" is read although the rook on f1 gives no check.
  const char* kCastling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
  struct Case {
    const char* fen;
    const char* text;
    const char* move;     // coordinates of the move found; "" none
    const char* message;  // what is printed
  } cases[] = {
      {kStart, "e4", "e2e4", ""},
      {kStart, "e2e4", "e2e4", ""},
      {kStart, "e2-e4", "e2e4", ""},
      {kStart, "Pe4", "e2e4", ""},
      {kStart, "pe4", "e2e4", ""},
      {kStart, "Nf3", "g1f3", ""},
      {kStart, "nf3", "g1f3", ""},
      {kStart, "Ng1f3", "g1f3", ""},
      {kStart, "Ng1-f3", "g1f3", ""},
      {kStart, "N1f3", "g1f3", ""},
      {kStart, "Ngf3", "g1f3", ""},
      {kStart, "e4!", "e2e4", ""},
      {kStart, "Nf3?!", "g1f3", ""},
      {kStart, "e4!!", "e2e4", ""},
      {kStart, "e4??", "e2e4", ""},
      {kStart, "e4!?", "e2e4", ""},
      {kStart, "e4?", "e2e4", ""},
      {kStart, "", "", ""},
      {kStart, "N", "", "Illegal move (ambiguous): N\n"},
      {kStart, "Nxf3", "", "Illegal move: Nxf3\n"},
      {kStart, "xx", "", "Illegal move: xx\n"},
      {kStart, "e4+", "", "Illegal move: e4+\n"},
      {kStart, "e5", "", "Illegal move: e5\n"},
      {kStart, "Zf3", "", "Illegal move: Zf3\n"},
      {kStart, "e2e5", "", "Illegal move: e2e5\n"},
      {kQueensGambit, "cxd5", "c4d5", ""},
      {kQueensGambit, "cd5", "c4d5", ""},
      {kQueensGambit, "cd", "c4d5", ""},
      {kQueensGambit, "cxd", "c4d5", ""},
      {kQueensGambit, "Nxd5", "c3d5", ""},
      {kQueensGambit, "Ncxd5", "c3d5", ""},
      {kQueensGambit, "xd5", "", "Illegal move (ambiguous): xd5\n"},
      {kQueensGambit, "Bg5", "c1g5", ""},
      {kQueensGambit, "bb5", "", "Illegal move: bb5\n"},  // the bishop on f1 is blocked
      {kQueensGambit, "b3", "b2b3", ""},
      {kPromotion, "c8=Q", "c7c8q", ""},
      {kPromotion, "c8=q", "c7c8q", ""},
      {kPromotion, "c8=Q+", "c7c8q", ""},
      {kPromotion, "c8=N", "c7c8n", ""},
      {kPromotion, "c8=N+", "", "Illegal move: c8=N+\n"},
      {kPromotion, "cxb8=N", "c7b8n", ""},
      {kPromotion, "cb8=R", "c7b8r", ""},
      {kPromotion, "c8", "", "Illegal move (ambiguous): c8\n"},
      {kPromotion, "c8=K", "", "Illegal move: c8=K\n"},
      {kPromotion, "c8=X", "", "Illegal move: c8=X\n"},
      {kPromotion, "c7c8", "", "Illegal move: c7c8\n"},
      {kPromotion, "c7c8q", "c7c8q", ""},
      {kPromotion, "c7c8=N", "c7c8n", ""},
      {kPromotion, "c7c8 q", "", "Illegal move: c7c8 q\n"},
      {kPromotion, "c7c8x", "", "Illegal move: c7c8x\n"},
      {kCastling, "O-O", "e1g1", ""},
      {kCastling, "o-o", "e1g1", ""},
      {kCastling, "0-0", "e1g1", ""},
      {kCastling, "0-0+", "e1g1", ""},
      {kCastling, "O-O#", "e1g1", ""},
      {kCastling, "O-O!", "e1g1", ""},
      {kCastling, "O-O-O", "e1c1", ""},
      {kCastling, "0-0-0", "e1c1", ""},
      {kCastling, "o-o-o+", "e1c1", ""},
      {kCastling, "O-O-O#", "e1c1", ""},
      {kCastling, "e1g1", "e1g1", ""},
      {kCastling, "Kg1", "e1g1", ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "O-O-O", "e8c8", ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "O-O", "", "Illegal move: O-O\n"},
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6", "dxe6", "d5e6", ""},
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6", "de", "d5e6", ""},
      {"4k3/8/8/8/8/8/8/R3K2R w - -", "Rd1", "a1d1", ""},
      {"4k3/8/8/8/8/8/8/R3K2R w - -", "Rf1", "h1f1", ""},
      {"4k3/8/8/8/8/8/8/R4R1K w - -", "Rc1", "", "Illegal move (ambiguous): Rc1\n"},
      {"4k3/8/8/8/8/8/8/R4R1K w - -", "Rac1", "a1c1", ""},
      {"4r1k1/8/8/8/8/8/4N3/4K3 w - -", "Nc3", "", "Illegal move: Nc3\n"},  // pinned
      {"4k3/8/8/8/8/8/8/R3K3 w - -", "Ra8+", "a1a8", ""},
      {"4k3/8/8/8/8/8/8/R3K3 w - -", "Ra8#", "a1a8", ""},  // the mate mark asks nothing
      {"4k3/8/8/8/8/8/8/R3K3 w - -", "Ra7+", "", "Illegal move: Ra7+\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " : " + c.text);
    ASSERT_EQ(SetFen(c.fen), 1);
    MoveWord move;
    EXPECT_EQ(ParseLoudly(c.text, &move), c.message);
    // Move reports a failure on text it cannot find, so it is called only for cases that expect a
    // move; the others expect 0.
    EXPECT_EQ(move, c.move[0] ? Move(c.move) : 0u);
    // SanMovePiece must agree with the full parse: the moving piece when there is a move, and 0
    // when the text is illegal, ambiguous or empty.
    EXPECT_EQ(SanMovePiece(MainBlock(), c.text, 0, wtm), move ? int(MovePiece(move)) : 0);
  }
}

// With auto232 set the promotion letter is overruled: "c7c8n" gives a queen, and so does "c7c8"
// with no letter. The SAN reader follows the same rule for coordinate text, and a king move gets
// no promotion.
TEST(Notation, Auto232ReadsEveryCoordinatePromotionAsAQueen) {
  ASSERT_EQ(SetFen("1n2k3/2P5/8/8/8/8/8/4K3 w - -"), 1);
  MoveWord queen = MakeMove(C7, C8, kPawn, 0, kQueen);
  auto232 = 1;
  MoveWord plain = ParseCoordinateMove(MainBlock(), "c7c8", 0, 1, 1, 0);
  MoveWord knight = ParseCoordinateMove(MainBlock(), "c7c8n", 0, 1, 1, 0);
  MoveWord capture = ParseSanMove(MainBlock(), "c7b8", 0, 1, 1, 0);
  MoveWord king = ParseCoordinateMove(MainBlock(), "e1d2", 0, 1, 1, 0);
  // The flag is cleared before the results are compared, so no later parse in this process sees it
  // set.
  auto232 = 0;
  EXPECT_EQ(plain, queen);
  EXPECT_EQ(knight, queen);
  EXPECT_EQ(capture, MakeMove(C7, B8, kPawn, kKnight, kQueen));
  EXPECT_EQ(king, MakeMove(E1, D2, kKing));
}

TEST(Notation, PonderListTextMatchesOnlyTheSavedReplies) {
  ASSERT_EQ(SetFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"), 1);
  SearchBlock* block = MainBlock();
  ponder_replies[0] = MakeMove(E7, E5, kPawn);
  ponder_replies[1] = MakeMove(G8, F6, kKnight);
  // The count bounds the part of ponder_replies that is searched, so the entries are filled before
  // any lookup with the last argument 1.
  ponder_reply_count = 2;
  EXPECT_EQ(ParseSanMove(block, "e5", 0, 0, 1, 1), ponder_replies[0]);
  EXPECT_EQ(ParseSanMove(block, "Nf6", 0, 0, 1, 1), ponder_replies[1]);
  EXPECT_EQ(ParseSanMove(block, "Nf6+", 0, 0, 1, 1), ponder_replies[1]);  // the mark is not tested
  EXPECT_EQ(ParseSanMove(block, "d5", 0, 0, 1, 1), 0u);                   // legal, not saved
  EXPECT_EQ(ParseSanMove(block, "g8f6", 0, 0, 1, 1), ponder_replies[1]);
  // With the last argument 0 the same text is looked up among the legal moves of the position,
  // which is why d5 is found now.
  EXPECT_EQ(ParseSanMove(block, "d5", 0, 0, 1, 0), MakeMove(D7, D5, kPawn));
  // An empty list keeps these two replies from matching in later tests.
  ponder_reply_count = 0;
}

TEST(Notation, LongTextIsRefusedAndTheScratchPlyIsTheOnlyOneTouched) {
  ASSERT_EQ(SetFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"), 1);
  SearchBlock* block = MainBlock();
  BoardState before = block->pos;
  // The copy covers plies 0 up to but not including kScratchPly, so a change of the scratch entry
  // itself goes unnoticed by design of the comparison, while a write to an earlier ply fails the
  // test.
  PlyState states[kScratchPly];
  memcpy(states, block->ply_states, sizeof(states));
  // At 603 characters the text is far longer than any move. It must be refused and still be
  // printed whole, not cut.
  std::string text = "Nf3" + std::string(300, '!') + std::string(300, 'x');
  MoveWord move;
  EXPECT_EQ(ParseLoudly(text.c_str(), &move), "Illegal move: " + text + "\n");
  EXPECT_EQ(move, 0u);
  // Length alone is no reason to refuse: 200 trailing spaces after a coordinate move still parse.
  std::string spaced = "e1g1" + std::string(200, ' ');
  EXPECT_EQ(ParseSanMove(block, spaced.c_str(), 0, 1, 1, 0), MakeMove(E1, G1, kKing));
  for (const char* san : {"O-O", "Qxf6", "Nxf7", "Bxa6", "d6", "Kf1"}) {
    MoveWord m = ParseSanMove(block, san, 0, 1, 1, 0);
    ASSERT_NE(m, 0u) << san;
    // Each move is formatted as well as parsed, so the memory comparison below covers both
    // directions.
    EXPECT_STREQ(FormatSanMove(block, m, 0, 1), san);
  }
  EXPECT_EQ(memcmp(&before, &block->pos, sizeof(before)), 0);
  EXPECT_EQ(memcmp(states, block->ply_states, sizeof(states)), 0);
}

}  // namespace
