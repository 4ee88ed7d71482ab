// The block-compressed table file: fixed header fields and the symbol alphabet, shared by the
// reader (egtb/decode.cpp) and the generator's writer.
#pragma once

#include <cstdint>

constexpr int kEgtbBlockLog2 = 13;
constexpr uint32_t kEgtbBlockBytes = 1u << kEgtbBlockLog2;
constexpr int kEgtbMaxBlockLog2 = 16;
constexpr int kEgtbMatchDistances = 24;
constexpr int kEgtbAlphabet = 1024;       // 256 literals, then 24 distances x 32 length codes
constexpr int kEgtbNestedAlphabet = 128;  // two 64-symbol codes for the code lengths
constexpr int kEgtbMaxCodeLength = 31;
constexpr int kEgtbHeaderFixedBytes = 80;
constexpr int kEgtbCrcBytes = 4;

// Header offsets (big-endian numbers).
constexpr int kEgtbHeaderLengthAt = 64;
constexpr int kEgtbBlockLog2At = 70;
constexpr int kEgtbDistanceCountAt = 71;
constexpr int kEgtbBlockCountAt = 72;
constexpr int kEgtbMagicAt = 76;
constexpr uint8_t kEgtbMagic[4] = {0, 64, 1, 245};

// 29 characters of the format's name, 29 of our own, CR LF and four NUL bytes.
inline constexpr char kEgtbBanner[] =
    "Compressed by TARNVOLD v 1.0 Malvox endgame table, blocks \r\n\0\0\0\0";
static_assert(sizeof(kEgtbBanner) == 65, "the banner fills the first 64 bytes");

// Bytes the bit reader may look at past a block's data: the input buffer is padded with zeros.
constexpr int kEgtbInputPad = 8;

// Fewest header bytes for n blocks of 2^b bytes: the fixed part, the per-block entries, the
// packed sizes and distances, and the CRC (the code lengths take at least one more bit).
constexpr uint64_t EgtbMinimumHeader(uint64_t n, int b) {
  return kEgtbHeaderFixedBytes + 8 * n + (uint64_t(b) * (n + 25) + 7) / 8 + kEgtbCrcBytes;
}

// Match length of a length code c and its extra bits: c + 1 for c < 15, else 2^k + extra + 14
// with k = c - 14 extra bits.
constexpr int EgtbExtraBits(int c) {
  return c < 15 ? 0 : c - 14;
}
constexpr uint32_t EgtbMatchBase(int c) {
  return c < 15 ? uint32_t(c + 1) : (1u << (c - 14)) + 14;
}

uint32_t EgtbCrc(const uint8_t* bytes, uint64_t count);
