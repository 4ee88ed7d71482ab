// The program's pseudo-random generator and the hash-key tables drawn from it at start-up.
#include "board.h"

uint64_t piece_square_keys[2][6][64];
uint64_t ep_square_keys[65];
uint64_t castle_keys[2][2];
uint64_t book_side_keys[2];

// Fixed seed words. Every hash key is drawn from them, and the opening-book and
// position-learning files store those keys: changing a single word makes existing files
// unreadable by this build (and files of this build unreadable by the old one).
const uint32_t random_seed_words[54] = {
    0xca65e68e, 0x09b581c6, 0x1672f071, 0x20344159, 0x3083bb80, 0xd4b33637, 0x74e2b554, 0x079abede,
    0xf28e3598, 0xaa261742, 0x8c431cea, 0x160f8ad1, 0x79f5418e, 0xada89a66, 0x7e2dddfd, 0xd22f0d5d,
    0xb71eb239, 0xe91c6b26, 0xea61e758, 0xf5ea3fd4, 0x846424e6, 0x3737557d, 0x05cffc0f, 0x25155a1a,
    0xd9490114, 0x73bc0d0e, 0x46775d5e, 0x7e0dfa71, 0xb3b3fd4e, 0x2e89f4a0, 0x93ff6801, 0x8ca03c8e,
    0x4ded4400, 0xea63ce43, 0x7e4a8290, 0xfee48829, 0x6756ecbe, 0x76917373, 0x281b0e94, 0xc0ae9dc1,
    0x9729058d, 0x5976084d, 0xeb7daf95, 0xa213543e, 0x0950655d, 0x58e9b5e3, 0x238b3d81, 0x5ec4347c,
    0x6b5ba725, 0xba7618b3, 0x3464a306, 0x44f8faa6, 0xf99b0400, 0x59f6e0e8,
};
const uint32_t random_seed_last = 0xfc97e842;

namespace {
uint32_t random_state[55];
int random_i, random_j;
bool random_unseeded = true;
}  // namespace

// Additive lagged Fibonacci generator, lags 55 and 24; seeded on first use, never reseeded.
uint32_t NextRandomNumber() {
  if (random_unseeded) {
    random_unseeded = false;
    for (int k = 0; k < 54; k++) random_state[k] = random_seed_words[k];
    random_state[54] = random_seed_last;
    random_i = 54;
    random_j = 23;
  }
  uint32_t result = random_state[random_i] += random_state[random_j];
  if (--random_j < 0) random_j = 54;
  if (--random_i < 0) random_i = 54;
  return result;
}

uint64_t NextRandomKey64() {
  uint64_t low = NextRandomNumber();
  uint64_t high = NextRandomNumber();
  return low | (high << 32);
}

// The drawing order is part of the key format (see the seed words). A second call draws nothing:
// the keys must not change under positions that already hold them.
void InitializeRandomKeys() {
  static bool drawn = false;
  if (drawn) return;
  drawn = true;
  for (int sq = 0; sq < 64; sq++) {
    for (int type = 0; type < 6; type++) {  // pawn, knight, bishop, rook, queen, king
      piece_square_keys[0][type][sq] = NextRandomKey64();
      piece_square_keys[1][type][sq] = NextRandomKey64();
    }
  }
  castle_keys[0][0] = NextRandomKey64();
  castle_keys[1][0] = NextRandomKey64();
  castle_keys[0][1] = NextRandomKey64();
  castle_keys[1][1] = NextRandomKey64();
  ep_square_keys[0] = 0;
  for (int sq = 1; sq <= 64; sq++) ep_square_keys[sq] = NextRandomKey64();
  book_side_keys[0] = NextRandomKey64();
  book_side_keys[1] = NextRandomKey64();
}
