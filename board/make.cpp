// Making and taking back moves: make updates every derived field of the position incrementally
// and saves the position first, taking back copies it back; and the game-level move that keeps
// the repetition list.
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "block.h"
#include "board.h"
#include "driver.h"

namespace {

// Makes a move by XORing its changes into the piece sets, rotated occupancy and keys of one shared
// BoardState, and takes it back by toggling the same set bits again. What cannot be reversed that
// way is kept per ply: the state after the move goes to ply_states[ply + 1], and the two keys from
// before it go to the key stacks at ply. Moves must therefore be taken back in reverse order, with
// the same ply, move and side. ApplyGameMove runs a move at ply 0 and folds the result back into
// the root state. The tables here are indexed by piece code.
constexpr int kMaterial[8] = {0, 100, 300, 0, 0, 300, 500, 900};
// Pawns weigh 0 here because CountMaterial keeps them in a counter of their own.
constexpr int kPoints[8] = {0, 0, 3, 0, 0, 3, 5, 9};
constexpr int kMinors[8] = {0, 0, 1, 0, 0, 1, 0, 0};
// A queen counts as two majors, so a queen and a rook give 3.
constexpr int kMajors[8] = {0, 0, 0, 0, 0, 0, 1, 2};

// A square's bit from the table: without BMI2 a variable shift costs three instructions.
inline Bitboard Bit(int sq) {
  return square_bit[sq];
}

template <int side>
inline Bitboard& Occupied(BoardState& p) {
  return side ? p.white_occupied : p.black_occupied;
}

// XOR moves a man when mask holds both its squares, and adds or removes one when mask holds a
// single square. That works only if the sets agree with the move beforehand. A king matches none
// of the piece branches, so just the side's occupancy changes for it.
template <int side, int code>
inline void ToggleSets(BoardState& p, Bitboard mask) {
  if constexpr (code == kPawn) (side ? p.w_pawn : p.b_pawn) ^= mask;
  if constexpr (code == kKnight) (side ? p.w_knight : p.b_knight) ^= mask;
  if constexpr (code == kBishop) (side ? p.w_bishop : p.b_bishop) ^= mask;
  if constexpr (code == kRook) (side ? p.w_rook : p.b_rook) ^= mask;
  if constexpr (code == kQueen) (side ? p.w_queen : p.b_queen) ^= mask;
  Occupied<side>(p) ^= mask;
  if constexpr (code == kBishop || code == kQueen) p.bishops_queens ^= mask;
  if constexpr (code == kRook || code == kQueen) p.rooks_queens ^= mask;
}

// Calls `f` with the kind of a man known only at run time (captured and promoted men; never a
// king) as a compile-time constant, so the work itself runs with the kind known.
template <typename F>
inline void WithKind(int code, F&& f) {
  switch (code) {
    case kPawn:
      f(std::integral_constant<int, kPawn>{});
      break;
    case kKnight:
      f(std::integral_constant<int, kKnight>{});
      break;
    case kBishop:
      f(std::integral_constant<int, kBishop>{});
      break;
    case kRook:
      f(std::integral_constant<int, kRook>{});
      break;
    case kQueen:
      f(std::integral_constant<int, kQueen>{});
      break;
  }
}

template <int side>
inline void ToggleSetsOf(BoardState& p, int code, Bitboard mask) {
  WithKind(code, [&](auto kind) { ToggleSets<side, decltype(kind)::value>(p, mask); });
}

inline void ToggleRotated(BoardState& p, int sq) {
  const RotatedBits& bits = rotated_bits[sq];
  p.occupied_left90 ^= bits.left90;
  p.occupied_left45 ^= bits.left45;
  p.occupied_right45 ^= bits.right45;
}

// Both squares of a move that empties one and fills the other: one toggle of each board.
inline void ToggleRotatedPair(BoardState& p, int a, int b) {
  const RotatedBits &x = rotated_bits[a], &y = rotated_bits[b];
  p.occupied_left90 ^= x.left90 ^ y.left90;
  p.occupied_left45 ^= x.left45 ^ y.left45;
  p.occupied_right45 ^= x.right45 ^ y.right45;
}

template <int side>
inline uint64_t Key(int code, int sq) {
  // The key table puts White first, the reverse of the side value (1 is White).
  return piece_square_keys[side ? 0 : 1][kKeyIndex[code]][sq];
}

// A man of `code` joins (count +1) or leaves (count -1) the side's material.
template <int side>
inline void CountMaterial(BoardState& p, int code, int count) {
  // The balance is seen from White: when Black loses a pawn, side is 0 and count is -1, so it
  // rises by 100.
  p.material_evaluation += (side ? count : -count) * kMaterial[code];
  if (side) {
    p.white_pieces = int8_t(p.white_pieces + count * kPoints[code]);
    p.white_minors = int8_t(p.white_minors + count * kMinors[code]);
    p.white_majors = int8_t(p.white_majors + count * kMajors[code]);
    if (code == kPawn) p.white_pawns = int8_t(p.white_pawns + count);
  } else {
    p.black_pieces = int8_t(p.black_pieces + count * kPoints[code]);
    p.black_minors = int8_t(p.black_minors + count * kMinors[code]);
    p.black_majors = int8_t(p.black_majors + count * kMajors[code]);
    if (code == kPawn) p.black_pawns = int8_t(p.black_pawns + count);
  }
}

// A captured man leaves the board: one switch on its kind, the rest with the kind known.
template <int side, int code>
inline void CaptureOf(BoardState& p, int sq) {
  ToggleSets<side, code>(p, Bit(sq));
  p.hash_key ^= Key<side>(code, sq);
  if constexpr (code == kPawn) p.pawn_hash_key ^= Key<side>(kPawn, sq);
  CountMaterial<side>(p, code, -1);
}
template <int side>
inline void CaptureOf(BoardState& p, int code, int sq) {
  WithKind(code, [&](auto kind) { CaptureOf<side, decltype(kind)::value>(p, sq); });
}

// Drops one castling right when it is still held, putting its key into hash_key.
inline void DropRight(BoardState& p, int8_t& rights, int colour, int wing) {
  // The test for a positive value comes first because a negative one marks a side that has
  // castled, and its bits are not rights. A right already gone is skipped, since a second XOR
  // would put its key back. With rights 3, wing 0 leaves 2.
  if (rights > 0 && (rights & (1 << wing))) {
    rights = int8_t(rights & ~(1 << wing));
    p.hash_key ^= castle_keys[colour][wing];
  }
}

// A king can never be captured in a legal game; the move is reported and nothing changes.
[[gnu::cold, gnu::noinline]] void ReportKingCapture(SearchBlock* block, int ply, MoveWord move) {
  LogPrint(128, "captured a king\n");
  LogPrint(128, "piece=%d,from=%d,to=%d,captured=%d\n", MovePiece(move), MoveFrom(move),
           MoveTo(move), MoveCaptured(move));
  LogPrint(128, "ply=%d\n", ply);
  if (log_file) PrintBoardDiagram(log_file, block->pos);
}

// After a move is taken back its ply's slot holds the position, so the next move made there (a
// sibling) need not save it again; the key tells whether anything else changed the position in
// between (the null move's key change). Code that sets the position or the key stacks by other
// means sets restored_ply to -1.
inline bool SlotHoldsPosition(const SearchBlock* block, int ply) {
  return block->restored_ply == ply && block->position_stack[ply].hash_key == block->pos.hash_key;
}

template <int side, int code>
inline void MoveMan(BoardState& p, int from, int to) {
  ToggleSets<side, code>(p, Bit(from) | Bit(to));
  p.hash_key ^= Key<side>(code, from) ^ Key<side>(code, to);
}

template <int side>
void Apply(SearchBlock* block, int ply, MoveWord move) {
  constexpr int enemy = !side;
  constexpr int colour = side ? 0 : 1;  // castle_rights and castle_keys index
  constexpr int sign = side ? 1 : -1;
  BoardState& p = block->pos;
  if (!SlotHoldsPosition(block, ply)) {
    // The key stacks are written with the slot: a sibling finds them holding its keys too.
    block->position_stack[ply] = p;
    block->hash_key_stack[ply] = p.hash_key;
    block->pawn_key_stack[ply] = p.pawn_hash_key;
  }
  int from = MoveFrom(move), to = MoveTo(move), piece = MovePiece(move);
  int captured = MoveCaptured(move), promote = MovePromote(move);
  PlyState& next = block->ply_states[ply + 1];
  {
    // The next ply's state as one word: no ep square, one more half-move, saturating (a wrap
    // would read as a capture).
    static_assert(offsetof(PlyState, ep_square) == 0 && offsetof(PlyState, fifty_count) == 3);
    constexpr bool little = std::endian::native == std::endian::little;
    constexpr int ep_shift = little ? 0 : 24, fifty_shift = little ? 24 : 0;
    constexpr uint32_t ep_byte = 0xffu << ep_shift, fifty_full = 0xffu << fifty_shift;
    uint32_t state;
    memcpy(&state, &block->ply_states[ply], sizeof(state));
    if (state & ep_byte) p.hash_key ^= ep_square_keys[(state & ep_byte) >> ep_shift];
    state &= ~ep_byte;
    // (With the count in the high byte, "below full" is one comparison.)
    if (little ? state < fifty_full : (state & fifty_full) != fifty_full)
      state += 1u << fifty_shift;
    memcpy(&next, &state, sizeof(state));
  }
  // A capture leaves the target occupied, except en passant.
  const bool target_taken = p.board[to] != 0;
  if (target_taken)
    ToggleRotated(p, from);
  else
    ToggleRotatedPair(p, from, to);
  p.board[from] = 0;
  p.board[to] = int8_t(sign * (promote ? promote : piece));

  switch (piece) {
    case kPawn:
      next.fifty_count = 0;
      if (promote) {
        ToggleSets<side, kPawn>(p, Bit(from));
        ToggleSetsOf<side>(p, promote, Bit(to));
        p.hash_key ^= Key<side>(kPawn, from) ^ Key<side>(promote, to);
        p.pawn_hash_key ^= Key<side>(kPawn, from);
        CountMaterial<side>(p, kPawn, -1);
        CountMaterial<side>(p, promote, 1);
        break;
      }
      {
        // One key change for both keys (a store to one key could alias the table for the other).
        const uint64_t key = Key<side>(kPawn, from) ^ Key<side>(kPawn, to);
        ToggleSets<side, kPawn>(p, Bit(from) | Bit(to));
        p.hash_key ^= key;
        p.pawn_hash_key ^= key;
      }
      if (to - from == 16 * sign) {
        // Only a double step that an enemy pawn can answer leaves an ep square (and key).
        if (ep_neighbours[to] & (side ? p.b_pawn : p.w_pawn)) {
          next.ep_square = uint8_t((from + to) / 2);
          p.hash_key ^= ep_square_keys[next.ep_square];
        }
      } else if (captured && !target_taken) {  // en passant
        int behind = to - 8 * sign;
        ToggleSets<enemy, kPawn>(p, Bit(behind));
        ToggleRotated(p, behind);
        p.board[behind] = 0;
        p.hash_key ^= Key<enemy>(kPawn, behind);
        p.pawn_hash_key ^= Key<enemy>(kPawn, behind);
        CountMaterial<enemy>(p, kPawn, -1);
        p.TotalPieces--;
        return;
      }
      break;
    case kKnight:
      MoveMan<side, kKnight>(p, from, to);
      break;
    case kBishop:
      MoveMan<side, kBishop>(p, from, to);
      break;
    case kQueen:
      MoveMan<side, kQueen>(p, from, to);
      break;
    case kRook:
      MoveMan<side, kRook>(p, from, to);
      if (from == (side ? H1 : H8)) DropRight(p, next.castle_rights[colour], colour, 0);
      if (from == (side ? A1 : A8)) DropRight(p, next.castle_rights[colour], colour, 1);
      break;
    case kKing: {
      MoveMan<side, kKing>(p, from, to);
      (side ? p.white_king : p.black_king) = uint8_t(to);
      int8_t& rights = next.castle_rights[colour];
      bool castles = std::abs(to - from) == 2;
      if (rights > 0) {
        if (rights & 1) p.hash_key ^= castle_keys[colour][0];
        if (rights & 2) p.hash_key ^= castle_keys[colour][1];
        rights = int8_t(castles ? -ply : 0);
      }
      if (castles) {
        int rook_from = to > from ? from + 3 : from - 4, rook_to = (from + to) / 2;
        MoveMan<side, kRook>(p, rook_from, rook_to);
        ToggleRotatedPair(p, rook_from, rook_to);
        p.board[rook_from] = 0;
        p.board[rook_to] = int8_t(sign * kRook);
      }
      break;
    }
  }

  if (captured) {
    next.fifty_count = 0;
    p.TotalPieces--;
    CaptureOf<enemy>(p, captured, to);
    if (to == (side ? H8 : H1)) DropRight(p, next.castle_rights[1 - colour], 1 - colour, 0);
    if (to == (side ? A8 : A1)) DropRight(p, next.castle_rights[1 - colour], 1 - colour, 1);
  }
}

}  // namespace

void ApplyMove(SearchBlock* block, int ply, MoveWord move, int wtm) {
  // UndoMove refuses the same move, so a pair of calls leaves the position unchanged. On refusal
  // ply_states[ply + 1] is not written either.
  if (MoveCaptured(move) == kKing) [[unlikely]] {
    ReportKingCapture(block, ply, move);
    return;
  }
  // Choosing the instantiation here turns the side tests inside into compile-time constants.
  if (wtm)
    Apply<1>(block, ply, move);
  else
    Apply<0>(block, ply, move);
}

void UndoMove(SearchBlock* block, int ply, MoveWord move, [[maybe_unused]] int wtm) {
  if (MoveCaptured(move) == kKing) [[unlikely]] {
    ReportKingCapture(block, ply, move);
    return;
  }
  block->pos = block->position_stack[ply];
  block->restored_ply = ply;
}

void ApplyGameMove(SearchBlock* block, MoveWord move, int wtm) {
  ApplyMove(block, 0, move, wtm);
  if (MoveCaptured(move) == kKing) return;  // refused and reported: the game stands
  PlyState& state = block->ply_states[1];
  // A count of 0 means a pawn move or a capture, after which no earlier position can recur, so the
  // list restarts at index 0.
  int index = state.fifty_count ? block->repetition_base + 1 : 0;
  if (index > kRepetitionMaxBase) {
    // Keep the newest keys and the room the search needs above the game position.
    memmove(block->repetition_keys, block->repetition_keys + 1,
            kRepetitionMaxBase * sizeof(block->repetition_keys[0]));
    // After the shift the old keys fill the indices below this one, and the new key takes the last
    // slot.
    index = kRepetitionMaxBase;
  }
  // Negative castling marks belong to the search, so the game state stores them as no rights.
  for (int8_t& rights : state.castle_rights) {
    if (rights < 0) rights = 0;
  }
  block->ply_states[0] = state;
  block->repetition_base = index;
  block->repetition_keys[index] = block->pos.hash_key;
}
