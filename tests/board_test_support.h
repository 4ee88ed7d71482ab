// Test helpers of the board tests: table set-up, FEN in and out (independent of the engine's own
// FEN code), move text, and the legal moves of a position.
#pragma once

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "block.h"
#include "board.h"
#include "driver.h"

inline SearchBlock* MainBlock() {
  static bool ready = [] {
    InitializeStartupTables();
    if (!search_blocks[0]) search_blocks[0] = AllocateSearchBlock();
    return true;
  }();
  (void)ready;
  return search_blocks[0];
}

// Fills board[] and the ply-0 state from FEN text and derives the rest; returns the side to move
// (1 White, 0 Black), or -1 when the text is not a FEN position.
inline int SetTestFen(const char* fen) {
  SearchBlock* block = MainBlock();
  int8_t board[64] = {};
  const char* c = fen;
  int rank = 7, file = 0;
  for (; *c && *c != ' '; c++) {
    if (*c == '/') {
      rank--, file = 0;
    } else if (isdigit((unsigned char)*c)) {
      file += *c - '0';
    } else {
      const char* letter = strchr(" PNK BRQ", toupper((unsigned char)*c));
      if (!letter || *c == ' ' || rank < 0 || file > 7) return -1;
      int code = int(letter - " PNK BRQ");
      board[rank * 8 + file++] = int8_t(isupper((unsigned char)*c) ? code : -code);
    }
  }
  while (*c == ' ') c++;
  int side = *c == 'b' ? 0 : 1;
  if (*c) c++;
  while (*c == ' ') c++;
  PlyState state = {0, {0, 0}, 0};
  for (; *c && *c != ' '; c++) {
    if (*c == 'K') state.castle_rights[0] |= 1;
    if (*c == 'Q') state.castle_rights[0] |= 2;
    if (*c == 'k') state.castle_rights[1] |= 1;
    if (*c == 'q') state.castle_rights[1] |= 2;
  }
  while (*c == ' ') c++;
  if (*c >= 'a' && *c <= 'h' && c[1] >= '1' && c[1] <= '8')
    state.ep_square = uint8_t((c[0] - 'a') + 8 * (c[1] - '1'));
  memcpy(block->pos.board, board, sizeof(board));
  block->ply_states[0] = state;
  block->ply_states[1] = state;
  block->list_end[0] = block->move_buffer;
  DeriveBitboards(&block->ply_states[0]);
  wtm = side;
  return side;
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
  for (MoveWord m : PseudoLegalMoves(block, ply, side)) {
    ApplyMove(block, ply, m, side);
    int king = side ? block->pos.white_king : block->pos.black_king;
    if (!IsSquareAttacked(block, king, !side)) legal.push_back(m);
    UndoMove(block, ply, m, side);
  }
  return legal;
}

inline std::vector<std::string> MoveTexts(const MoveWord* first, const MoveWord* last) {
  std::vector<std::string> texts;
  for (; first < last; first++) texts.push_back(MoveText(*first));
  return texts;
}
