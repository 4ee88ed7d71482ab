// Move text: SAN and coordinate output, and the readers that turn either form back into the one
// legal move it names. Candidates are generated and tried at the scratch ply.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "block.h"
#include "board.h"
#include "driver.h"

int long_algebraic = 0;

namespace {

// Longest move text read; anything longer names no move.
constexpr int kMoveTextSize = 32;
constexpr int kAnyPromotion = -1;  // SAN without "=": every promotion of the move matches
constexpr int kQueenOrNone = -2;   // auto232: coordinate text always means a queen

struct MoveFilter {
  int piece = 0;  // 0: any piece
  int from_file = -1, from_rank = -1, to_file = -1, to_rank = -1;
  int promote = kAnyPromotion;
  bool capture = false;  // the move must capture
  bool check = false;    // the move must give check
};

bool IsFile(char c) {
  return c >= 'a' && c <= 'h';
}
bool IsRank(char c) {
  return c >= '1' && c <= '8';
}

// Promotion letter, either case; 0 when the letter names no piece.
int PromotionCode(char c) {
  static const char kLetters[] = "  PpNnKk  BbRrQq";
  if (c == ' ' || c == 0) return 0;
  const char* at = strchr(kLetters, c);
  return at ? int(at - kLetters) / 2 : 0;
}

// Leading piece letter; a lower-case b is the b-file, never a bishop.
int PieceLetterCode(char c) {
  switch (c) {
    case 'P':
    case 'p':
      return kPawn;
    case 'N':
    case 'n':
      return kKnight;
    case 'B':
      return kBishop;
    case 'R':
    case 'r':
      return kRook;
    case 'Q':
    case 'q':
      return kQueen;
    case 'K':
    case 'k':
      return kKing;
    default:
      return 0;
  }
}

bool MatchesText(MoveWord m, const MoveFilter& f) {
  int from = MoveFrom(m), to = MoveTo(m), promote = MovePromote(m);
  if (f.piece && MovePiece(m) != f.piece) return false;
  if (f.from_file >= 0 && FileOf(from) != f.from_file) return false;
  if (f.from_rank >= 0 && RankOf(from) != f.from_rank) return false;
  if (f.to_file >= 0 && FileOf(to) != f.to_file) return false;
  if (f.to_rank >= 0 && RankOf(to) != f.to_rank) return false;
  if (f.capture && !MoveCaptured(m)) return false;
  if (f.promote == kQueenOrNone) return promote == 0 || promote == kQueen;
  return f.promote == kAnyPromotion || promote == f.promote;
}

// The moves that fit the filter: *count of them, and the last one found.
MoveWord FindMatchingMove(SearchBlock* block, int ply, int wtm, const MoveFilter& f,
                          int use_ponder_list, int* count) {
  MoveWord found = 0;
  *count = 0;
  if (use_ponder_list) {
    // The saved replies were legal when pondering began.
    int n = ponder_reply_count < kPonderReplyRoom ? ponder_reply_count : kPonderReplyRoom;
    for (int i = 0; i < n; i++) {
      if (!MatchesText(ponder_replies[i], f)) continue;
      found = ponder_replies[i];
      ++*count;
    }
    return found;
  }
  MoveWord list[kMaxPseudoMoves];
  block->ply_states[kScratchPly] = block->ply_states[ply];
  MoveWord* end = GenerateCaptureMoves(block, kScratchPly, wtm, list);
  end = GenerateQuietMoves(block, kScratchPly, wtm, end);
  for (MoveWord* m = list; m < end; m++) {
    if (!MatchesText(*m, f)) continue;
    ApplyMove(block, kScratchPly, *m, wtm);
    const BoardState& p = block->pos;
    bool legal = !IsSquareAttacked(block, wtm ? p.white_king : p.black_king, 1 - wtm);
    if (legal && f.check) legal = IsSquareAttacked(block, wtm ? p.black_king : p.white_king, wtm);
    UndoMove(block, kScratchPly, *m, wtm);
    if (!legal) continue;
    found = *m;
    ++*count;
  }
  return found;
}

MoveWord ReportMatch(MoveWord found, int count, const char* text, int silent) {
  if (count == 1) return found;
  if (!silent) {
    if (count == 0)
      LogPrint(4095, "Illegal move: %s\n", text);
    else
      LogPrint(4095, "Illegal move (ambiguous): %s\n", text);
  }
  return 0;
}

bool IsCastlingText(const char* t, bool* long_side) {
  static const char* const kShort[] = {"o-o", "o-o+", "O-O", "O-O+", "0-0", "0-0+"};
  static const char* const kLong[] = {"o-o-o", "o-o-o+", "O-O-O", "O-O-O+", "0-0-0", "0-0-0+"};
  for (const char* s : kShort) {
    if (!strcmp(t, s)) {
      *long_side = false;
      return true;
    }
  }
  for (const char* s : kLong) {
    if (!strcmp(t, s)) {
      *long_side = true;
      return true;
    }
  }
  return false;
}

// Reads the SAN text t (already cut at '#') into f; false when it can name no move.
bool ReadSanText(char* t, MoveFilter* f) {
  if (t[0] == 'b' && t[1] == 'b') t[0] = 'B';
  size_t len = strlen(t);
  if (len && t[len - 1] == '+') {
    f->check = true;
    t[--len] = 0;
  }
  if (len >= 2 && t[len - 2] == '=') {
    f->promote = PromotionCode(t[len - 1]);
    if (!f->promote) return false;
    len -= 2;
  }
  if (len && IsRank(t[len - 1])) f->to_rank = t[--len] - '1';
  if (len && IsFile(t[len - 1])) f->to_file = t[--len] - 'a';
  size_t start = 0;
  if (len && PieceLetterCode(t[0])) {
    f->piece = PieceLetterCode(t[0]);
    start = 1;
  } else if (len == 0) {
    f->piece = kPawn;
  }
  if (len > start && t[len - 1] == 'x') {
    f->capture = true;
    len--;
  } else if (len > start && t[len - 1] == '-') {
    len--;  // "e2-e4", "Ng1-f3"
  }
  size_t n = len - start;
  const char* part = t + start;
  if (n == 1 && IsFile(part[0])) {
    f->from_file = part[0] - 'a';
  } else if (n == 1 && IsRank(part[0])) {
    f->from_rank = part[0] - '1';
  } else if (n == 2 && IsFile(part[0]) && IsRank(part[1])) {
    f->from_file = part[0] - 'a';
    f->from_rank = part[1] - '1';
  } else if (n != 0) {
    return false;
  }
  // "cxd5", "ed": without a piece letter a lone from-file is a pawn's (a knight on c3 could reach
  // d5 too, and the text would read as ambiguous).
  if (!f->piece && f->from_file >= 0 && f->from_rank < 0) f->piece = kPawn;
  return true;
}

// The check mark for a move already known to be playable: "+", "#" or "".
const char* CheckMark(SearchBlock* block, MoveWord move, int ply, int wtm) {
  block->ply_states[kScratchPly] = block->ply_states[ply];
  ApplyMove(block, kScratchPly, move, wtm);
  const BoardState& p = block->pos;
  const char* mark = "";
  int their_king = wtm ? p.black_king : p.white_king;
  if (IsSquareAttacked(block, their_king, wtm)) {
    mark = "#";
    MoveWord list[kMaxPseudoMoves];
    MoveWord* end = GenerateEvasions(block, kScratchPly + 1, 1 - wtm, list);
    if (end != list) mark = "+";
  }
  UndoMove(block, kScratchPly, move, wtm);
  return mark;
}

}  // namespace

MoveWord ParseSanMove(SearchBlock* block, const char* text, int ply, int wtm, int silent,
                      int use_ponder_list) {
  if (!text || !text[0]) return 0;
  if (IsFile(text[0]) && IsRank(text[1]) && IsFile(text[2]) && IsRank(text[3]))
    return ParseCoordinateMove(block, text, ply, wtm, silent, use_ponder_list);
  size_t length = strnlen(text, kMoveTextSize);
  if (length >= size_t(kMoveTextSize)) return ReportMatch(0, 0, text, silent);
  char t[kMoveTextSize];
  memcpy(t, text, length);
  t[length] = 0;
  if (char* mate = strchr(t, '#')) *mate = 0;
  // Annotation marks ("!", "?!", ...) say nothing about the move.
  for (size_t n = strlen(t); n && (t[n - 1] == '!' || t[n - 1] == '?'); n--) t[n - 1] = 0;

  MoveFilter f;
  bool long_side;
  if (IsCastlingText(t, &long_side)) {
    f.piece = kKing;
    f.from_file = 4;
    f.from_rank = f.to_rank = wtm ? 0 : 7;
    f.to_file = long_side ? 2 : 6;
  } else if (!ReadSanText(t, &f)) {
    return ReportMatch(0, 0, text, silent);
  }
  int count;
  MoveWord found = FindMatchingMove(block, ply, wtm, f, use_ponder_list, &count);
  return ReportMatch(found, count, text, silent);
}

MoveWord ParseCoordinateMove(SearchBlock* block, const char* text, int ply, int wtm, int silent,
                             int use_ponder_list) {
  if (!text || !(IsFile(text[0]) && IsRank(text[1]) && IsFile(text[2]) && IsRank(text[3])))
    return ReportMatch(0, 0, text ? text : "", silent);
  MoveFilter f;
  f.from_file = text[0] - 'a';
  f.from_rank = text[1] - '1';
  f.to_file = text[2] - 'a';
  f.to_rank = text[3] - '1';
  char letter = text[4] == '=' ? text[5] : text[4];
  if (auto232) {
    f.promote = kQueenOrNone;
  } else if (letter == 0 || letter == ' ' || letter == '+' || letter == '#') {
    // The long SAN form of a checking pawn move ("g2g3+") reads as coordinates too.
    f.promote = 0;
  } else {
    f.promote = PromotionCode(letter);
    if (!f.promote) return ReportMatch(0, 0, text, silent);
  }
  int count;
  MoveWord found = FindMatchingMove(block, ply, wtm, f, use_ponder_list, &count);
  return ReportMatch(found, count, text, silent);
}

int SanMovePiece(SearchBlock* block, const char* text, int ply, int wtm) {
  MoveWord move = ParseSanMove(block, text, ply, wtm, 1, 0);
  return move ? MovePiece(move) : 0;
}

const char* FormatSanMove(SearchBlock* block, MoveWord move, int ply, int wtm) {
  static char san[16];
  if (move == 0) {
    snprintf(san, sizeof(san), "null");
    return san;
  }
  int from = MoveFrom(move), to = MoveTo(move), piece = MovePiece(move);
  char letter = kPieceLetters[piece];
  char to_part[8], promo[3] = "";
  snprintf(to_part, sizeof(to_part), "%s%c%c", MoveCaptured(move) ? "x" : "", 'a' + FileOf(to),
           '1' + RankOf(to));
  if (MovePromote(move)) snprintf(promo, sizeof(promo), "=%c", kPieceLetters[MovePromote(move)]);
  char text[16];
  if (piece == kKing && std::abs(FileOf(to) - FileOf(from)) == 2) {
    snprintf(text, sizeof(text), "%s", FileOf(to) == 6 ? "O-O" : "O-O-O");
  } else {
    char from_file = char('a' + FileOf(from)), from_rank = char('1' + RankOf(from));
    const char prefix[2] = {piece == kPawn ? '\0' : letter, '\0'};
    snprintf(text, sizeof(text), "%s%c%c%s%s", prefix, from_file, from_rank, to_part, promo);
    if (!long_algebraic) {
      char trial[16];
      const bool pawn = piece == kPawn;
      bool done = false;
      if (pawn && !MoveCaptured(move)) {
        snprintf(trial, sizeof(trial), "%s%s", to_part, promo);
        done = SanMovePiece(block, trial, ply, wtm) != 0;
      }
      if (!done && pawn) {
        snprintf(trial, sizeof(trial), "%c%s%s", from_file, to_part, promo);
        done = SanMovePiece(block, trial, ply, wtm) != 0;
      }
      if (!pawn) {
        snprintf(trial, sizeof(trial), "%c%s", letter, to_part);
        done = SanMovePiece(block, trial, ply, wtm) != 0;
        if (!done) {
          snprintf(trial, sizeof(trial), "%c%c%s", letter, from_file, to_part);
          done = SanMovePiece(block, trial, ply, wtm) != 0;
        }
        if (!done) {
          snprintf(trial, sizeof(trial), "%c%c%s", letter, from_rank, to_part);
          done = SanMovePiece(block, trial, ply, wtm) != 0;
        }
      }
      if (done) memcpy(text, trial, sizeof(text));
    }
  }
  // A move that does not fit the position is shown but never made.
  const char* mark = MoveIsPlayable(block, ply, wtm, move) ? CheckMark(block, move, ply, wtm) : "";
  snprintf(san, sizeof(san), "%s%s", text, mark);
  return san;
}

const char* FormatCoordinateMove(MoveWord move) {
  static char text[6];
  if (move == 0) {
    snprintf(text, sizeof(text), "null");
    return text;
  }
  int from = MoveFrom(move), to = MoveTo(move);
  const char promo[2] = {MovePromote(move) ? kPieceLetters[MovePromote(move)] : '\0', '\0'};
  snprintf(text, sizeof(text), "%c%c%c%c%s", 'a' + FileOf(from), '1' + RankOf(from),
           'a' + FileOf(to), '1' + RankOf(to), promo);
  return text;
}
