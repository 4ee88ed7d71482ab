// Test helpers of the board tests: positions from FEN text, FEN text of a position at any ply (for
// failure messages and stockfish), move text, and the legal moves of a position.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "block.h"
#include "board.h"
#include "board_positions.h"
#include "driver.h"

using board_test::MainBlock;

// Sets block 0 from FEN text through the engine's reader, with no earlier game positions for the
// repetition list and ply 1 ready for a move; returns the side to move (1 White, 0 Black), or -1
// when the reader refuses the text.
inline int SetTestFen(const char* fen) {
  SearchBlock* block = MainBlock();
  if (!ReadFenOnMainBlock(fen)) {
    ADD_FAILURE() << "the FEN reader refused " << fen;
    return -1;
  }
  block->repetition_base = -1;
  block->ply_states[1] = block->ply_states[0];
  block->list_end[0] = block->move_buffer;
  return wtm;
}

inline std::string SquareText(int sq) {
  return std::string(1, char('a' + FileOf(sq))) + char('1' + RankOf(sq));
}

// Coordinate text as stockfish writes it: "e2e4", "e1g1", "b7a8q".
inline std::string MoveText(MoveWord m) {
  std::string text = SquareText(MoveFrom(m)) + SquareText(MoveTo(m));
  if (MovePromote(m)) text += " pnk brq"[MovePromote(m)];
  return text;
}

inline std::string TestFen(const SearchBlock* block, int ply, int side) {
  std::string fen;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      int code = block->pos.board[rank * 8 + file];
      if (!code) {
        empty++;
        continue;
      }
      if (empty) fen += char('0' + empty), empty = 0;
      char letter = " PNK BRQ"[code < 0 ? -code : code];
      fen += code < 0 ? char(tolower(letter)) : letter;
    }
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  const PlyState& s = block->ply_states[ply];
  int white = s.castle_rights[0] > 0 ? s.castle_rights[0] : 0;
  int black = s.castle_rights[1] > 0 ? s.castle_rights[1] : 0;
  std::string castling;
  if (white & 1) castling += 'K';
  if (white & 2) castling += 'Q';
  if (black & 1) castling += 'k';
  if (black & 2) castling += 'q';
  fen += side ? " w " : " b ";
  fen += castling.empty() ? "-" : castling;
  fen += ' ';
  fen += s.ep_square ? SquareText(s.ep_square) : "-";
  return fen + " 0 1";
}

inline std::vector<MoveWord> PseudoLegalMoves(SearchBlock* block, int ply, int side) {
  MoveWord list[512];
  MoveWord* end = GenerateCaptureMoves(block, ply, side, list);
  end = GenerateQuietMoves(block, ply, side, end);
  return std::vector<MoveWord>(list, end);
}

// Pseudo-legal moves that do not leave the mover's king attacked.
inline std::vector<MoveWord> LegalMoves(SearchBlock* block, int ply, int side) {
  std::vector<MoveWord> legal;
  for (MoveWord m : PseudoLegalMoves(block, ply, side))
    if (board_test::LegalByMake(block, ply, side, m)) legal.push_back(m);
  return legal;
}

inline std::vector<std::string> MoveTexts(const MoveWord* first, const MoveWord* last) {
  std::vector<std::string> texts;
  for (; first < last; first++) texts.push_back(MoveText(*first));
  return texts;
}
