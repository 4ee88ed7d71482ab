// What the kit's own files share: the position record and the operations on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "epdkit.h"

namespace epdkit {

struct Position {
  uint8_t cell[64];
  int colour;    // 0 White, 1 Black to move
  int castling;  // flags 1, 2, 4, 8
  int ep;        // -1 none
  int halfmove;
  int fullmove;
};

constexpr int kMaxMoves = 256;  // no legal position has more than 218 moves

inline int CellColour(int cell) {
  return cell < 6 ? 0 : 1;
}
inline int CellKind(int cell) {
  return cell % 6;
}
inline int MakeCell(int colour, int kind) {
  return colour * 6 + kind;
}

void SetInitial(Position& p);
// Pseudo-legal moves are filtered; with flags the notation flags are computed too.
int GenerateLegal(const Position& p, EPDMove* moves, bool with_flags);
void MakeMove(Position& p, const EPDMove& m);
int SquareAttacked(const Position& p, int square, int by_colour);
int InCheck(const Position& p, int colour);
// Drops an en-passant square that no pawn of the side to move could capture onto.
void NormaliseEnPassant(Position& p);
int PositionLegal(const Position& p);
// Drops castling flags whose king or rook is not on its home square.
void DropImpossibleCastling(Position& p);
// The four EPD position fields.
std::string PositionText(const Position& p);
// Reads the four fields; 0 with why set on bad text.
int ParsePositionFields(const char* placement, const char* side, const char* castling,
                        const char* ep, Position& p, std::string& why);
void SanText(const Position& p, const EPDMove& m, char* buffer);
// The legal move text names in p, 0 when none or more than one.
int FindMoveByText(const Position& p, const char* text, EPDMove* found);
int SameMove(const EPDMove& a, const EPDMove& b);

// The kit's current position.
extern Position current;

char* DuplicateText(const std::string& text);

}  // namespace epdkit

struct EPDOperand {
  std::string text;
  bool quoted = false;
};
struct EPDOperation {
  int opcode = 0;
  std::vector<EPDOperand*> operands;
  ~EPDOperation();
};
struct EPDRecord {
  epdkit::Position position{};
  std::vector<EPDOperation*> operations;
  ~EPDRecord();
};
