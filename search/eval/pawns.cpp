// Pawn structure and the pawn hash entry. For now the structure is only
// described (which files hold pawns) and scores 0; the pawn terms come later.
#include "evaluate.h"

int16_t ScorePawnStructure(SearchBlock* block, PawnScoreEntry* slot) {
  const BoardState& p = block->pos;
  PawnScoreEntry entry{};
  entry.pawn_key = p.pawn_hash_key;
  entry.pawnless_files = 0xff;
  for (int file = 0; file < 8; file++) {
    const uint8_t bit = uint8_t(0x80 >> file);
    if (p.w_pawn & file_squares[file]) entry.white_pawn_files |= bit;
    if (p.b_pawn & file_squares[file]) entry.black_pawn_files |= bit;
  }
  entry.pawnless_files = uint8_t(~(entry.white_pawn_files | entry.black_pawn_files));
  block->pawn_score_cache = entry;
  if (slot) *slot = entry;
  return entry.pawn_score;
}
