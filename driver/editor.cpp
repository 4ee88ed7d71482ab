// The board editor ("edit"): pieces are placed on a copy of the board, square by square, and the
// position is set up from it when editing ends, through the same checks as a FEN record.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "search.h"

namespace {

// Position in this text, divided by 2, is the piece code placed ("**" names no piece).
constexpr char kEditPieceLetters[] = "xXPpNnKk**BbRrQq";

bool RankFull(const int8_t board[64], int rank) {
  for (int file = 0; file < 8; file++)
    if (!board[MakeSquare(file, rank)]) return false;
  return true;
}

// Castling rights of a board whose men may have moved: a king on its square keeps the rights of
// the rooks in its corners; with all four outer ranks filled only the initial arrangement does.
void DeriveCastleRights(const int8_t board[64], int rights[2]) {
  rights[0] = rights[1] = 0;
  if (RankFull(board, 0) && RankFull(board, 1) && RankFull(board, 6) && RankFull(board, 7)) {
    static constexpr int8_t kBackRank[8] = {kRook, kKnight, kBishop, kQueen,
                                            kKing, kBishop, kKnight, kRook};
    for (int file = 0; file < 8; file++)
      if (board[MakeSquare(file, 0)] != kBackRank[file] ||
          board[MakeSquare(file, 7)] != -kBackRank[file])
        return;
    rights[0] = rights[1] = 3;
    return;
  }
  if (board[E1] == kKing) rights[0] = (board[A1] == kRook ? 2 : 0) | (board[H1] == kRook ? 1 : 0);
  if (board[E8] == -kKing)
    rights[1] = (board[A8] == -kRook ? 2 : 0) | (board[H8] == -kRook ? 1 : 0);
}

// Sets the game position up from the edited board; 0 when the FEN checks refuse it (the old
// position then stands).
int FinishEditing(const int8_t board[64]) {
  int rights[2];
  DeriveCastleRights(board, rights);
  char words[3][kArgWordSize];
  FormatBoardPlacement(board, words[0]);
  snprintf(words[1], sizeof(words[1]), "%s", wtm ? "w" : "b");
  snprintf(words[2], sizeof(words[2]), "%s%s%s%s", rights[0] & 1 ? "K" : "",
           rights[0] & 2 ? "Q" : "", rights[1] & 1 ? "k" : "", rights[1] & 2 ? "q" : "");
  if (!words[2][0]) snprintf(words[2], sizeof(words[2]), "-");
  return SetPositionFromFen(&search_blocks[0]->ply_states[0], 3, words, 0);
}

// The square a word names from its character at; -1 off the board.
int EditSquare(const char* at) {
  const unsigned file = unsigned(at[0]) - 'a';
  const unsigned rank = unsigned(at[1]) - '1';
  return file < 8 && rank < 8 ? int(MakeSquare(int(file), int(rank))) : -1;
}

}  // namespace

int RunBoardEditor() {
  SearchBlock* block = search_blocks[0];
  int8_t board[64];
  memcpy(board, block->pos.board, sizeof(board));
  int white = 1;
  for (;;) {
    if (input_stream == stdin && !xboard_mode) printf("edit(%s): ", white ? "white" : "black");
    fflush(stdout);
    char line[kInputLineSize];
    // The end of input finishes the edit as "end" would.
    if (ReadInputLine(1, line) < 0) break;
    char words[kArgWordCount][kArgWordSize];
    if (TokenizeLine(line, words, " \t;") == 0) continue;
    const char* word = words[0];
    if (xboard_mode) LogPrint(128, "edit.command:%s\n", word);
    if (!strcmp(word, "white")) {
      white = 1;
    } else if (!strcmp(word, "black")) {
      white = 0;
    } else if (!strcmp(word, "#")) {
      memset(board, 0, sizeof(board));
    } else if (!strcmp(word, "c")) {
      white = !white;
    } else if (!strcmp(word, "end") || !strcmp(word, ".")) {
      break;
    } else if (!strcmp(word, "d")) {
      BoardState shown = block->pos;
      memcpy(shown.board, board, sizeof(board));
      PrintBoardDiagram(stdout, shown);
    } else if (strlen(word) == 3 || strlen(word) == 2) {
      int code = kPawn;
      if (strlen(word) == 3) {
        const char* letter = word[0] != '*' ? strchr(kEditPieceLetters, word[0]) : nullptr;
        if (!letter) {
          printf("unrecognized piece %s\n", word);
          continue;
        }
        code = int(letter - kEditPieceLetters) / 2;
      }
      const int square = EditSquare(word + strlen(word) - 2);
      if (square < 0) {
        printf("unrecognized square %s\n", word);
        continue;
      }
      board[square] = int8_t(white ? code : -code);
    } else {
      printf("unrecognized piece %s\n", word);
    }
  }
  return FinishEditing(board);
}

int CommandEdit(SearchBlock* block) {
  if (!RunBoardEditor()) return 1;
  move_number = 1;
  if (!wtm) {
    // The record starts with a White pass so that Black's first move lands in its slot.
    wtm = 1;
    RecordPass();
  }
  ponder_move = 0;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
  snprintf(input_line, kInputLineSize, "savepos *");
  InterpretCommand(block);
  return 1;
}
