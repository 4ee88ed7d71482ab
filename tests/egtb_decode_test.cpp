// Compressed table files: the format's CRC, round trips through the generator's writer and the
// engine's reader, and the checks that keep damaged headers and blocks from being read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "egtb.h"
#include "egtb/compressed_format.h"
#include "egtb/tbgen/tbgen.h"
#include "egtb_tables.h"

namespace {

using egtb_test::PatchField;

// The header of the file and every block decoded into buffers of exactly the block's length.
struct Decoded {
  int header = -1;        // EgtbReadCompressedHeader's result
  int failed_block = -1;  // first block that failed to read or decode
  int block_code = 0;
  std::string data;
};

Decoded DecodeFile(const std::string& bytes) {
  Decoded d;
  std::string dir = egtb_test::PrivateDirectory("decode");
  std::string path = dir + "/t.emd";
  egtb_test::WriteFile(path, bytes);
  FILE* f = fopen(path.c_str(), "rb");
  EgtbDecoder* decoder = nullptr;
  d.header = EgtbReadCompressedHeader(&decoder, f);
  if (d.header == 0) {
    EgtbDecodeState* state = nullptr;
    EXPECT_EQ(EgtbAllocDecodeBlock(&state, 8192), 0);
    for (uint64_t i = 0; i < EgtbDecoderBlockCount(decoder); i++) {
      const uint32_t length = EgtbBlockLength(decoder, i);
      std::vector<uint8_t> out(length);  // exactly the block: a write past it shows under ASan
      int code = EgtbInitDecodeBlock(state, 8192, out.data());
      if (!code) code = EgtbReadBlock(state, decoder, f, i);
      if (!code) code = EgtbDecodeBlock(state, decoder, length);
      if (code) {
        d.failed_block = int(i);
        d.block_code = code;
        break;
      }
      d.data.append(out.begin(), out.end());
    }
    EgtbFreeDecodeBlock(state);
  }
  EgtbFreeDecoder(decoder);
  fclose(f);
  return d;
}

std::string Compress(const std::string& data) {
  std::vector<uint8_t> file =
      tbgen::CompressTable(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  return std::string(file.begin(), file.end());
}

// Bytes like a table's: long runs of draws, stretches of slowly changing values, some noise.
std::string TableLike(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  std::string data;
  while (data.size() < length) {
    switch (random() % 4) {
      case 0:
        data.append(random() % 3000, '\0');
        break;
      case 1:
        for (int i = 0, v = int(random() % 60); i < int(random() % 400); i++)
          data += char(v + int(random() % 3));
        break;
      case 2:
        for (int i = 0; i < 64; i++) data += char(random());
        break;
      default: {
        size_t back = 1 + random() % std::min<size_t>(data.size() + 1, 2000);
        for (size_t i = 0, n = random() % 200; i < n && back <= data.size(); i++)
          data += data[data.size() - back];
      }
    }
  }
  data.resize(length);
  return data;
}

TEST(EgtbDecode, CrcIsTheFormatsVariant) {
  // T[0], T[255] and the CRC of "abc" of this variant (the polynomial goes in on a 0 bit).
  const uint8_t zero = 0, ff = 255;
  EXPECT_EQ(EgtbCrc(&zero, 1), 0x2D02EF8Du);
  EXPECT_EQ(EgtbCrc(&ff, 1), 0u);
  EXPECT_EQ(EgtbCrc(reinterpret_cast<const uint8_t*>("abc"), 3), 0xCADBBEC2u);
}

TEST(EgtbDecode, RoundTripsGiveTheBytesBack) {
  std::mt19937 random(7);
  std::string noise(20000, '\0');
  for (char& c : noise) c = char(random());
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"table-like, many blocks", TableLike(200000, 1)},
      {"last block of 100 bytes", TableLike(8192 * 3 + 100, 2)},
      {"last block exactly 8192 bytes", TableLike(8192 * 4, 3)},
      {"one short block", TableLike(1000, 4)},
      {"a single byte", std::string(1, '\x7f')},
      {"one symbol in the whole file", std::string(50000, '\0')},
      {"noise: stored blocks", noise},
      {"one value repeated at distance 1", std::string(8192, '\x05') + TableLike(9000, 5)},
  };
  for (const Case& c : cases) {
    std::string file = Compress(c.data);
    Decoded d = DecodeFile(file);
    ASSERT_EQ(d.header, 0) << c.what;
    EXPECT_EQ(d.failed_block, -1) << c.what << ": code " << d.block_code;
    EXPECT_TRUE(d.data == c.data) << c.what;
  }
}

TEST(EgtbDecode, BlockSizeFieldsOfTheLastBlock) {
  // A last block of 100 bytes is written with its size; one of exactly 8192 with 0.
  for (size_t last : {100u, 8192u}) {
    std::string file = Compress(TableLike(8192 + last, 9));
    const uint64_t n = egtb_test::BigEndian32(file, kEgtbBlockCountAt);
    ASSERT_EQ(n, 2u);
    uint64_t bit = (kEgtbHeaderFixedBytes + 8 * n) * 8 + kEgtbBlockLog2 * n;
    uint32_t field = 0;
    for (int i = 0; i < kEgtbBlockLog2; i++, bit++)
      field = field << 1 | ((uint8_t(file[bit / 8]) >> (7 - bit % 8)) & 1);
    EXPECT_EQ(field, last % 8192) << last;
  }
}

TEST(EgtbDecode, DamagedHeadersAreRefusedByKind) {
  const std::string good = Compress(TableLike(30000, 11));
  ASSERT_EQ(DecodeFile(good).header, 0);
  const uint32_t h = egtb_test::BigEndian32(good, kEgtbHeaderLengthAt);
  struct Case {
    const char* what;
    std::string file;
    int kind;
  } cases[] = {
      {"banner altered in one byte", good, kEgtbReadError},
      {"byte 71 not 24", good, kEgtbFileBroken},
      {"magic bytes altered", good, kEgtbFileBroken},
      {"header length below its fields", good, kEgtbFileBroken},
      {"header length past the file", good, kEgtbFileBroken},
      {"block count whose entries overflow 32 bits", good, kEgtbFileBroken},
      {"CRC wrong", good, kEgtbFileBroken},
      {"file cut inside the header", good.substr(0, 60), kEgtbReadError},
      {"file cut inside the blocks", good.substr(0, good.size() - 5), kEgtbFileBroken},
      {"bytes after the last block", good + "xyz", kEgtbFileBroken},
      {"random bytes", TableLike(5000, 12), kEgtbReadError},
  };
  cases[0].file[10] ^= 1;
  cases[1].file[71] = 25;
  cases[2].file[79] = 0;
  egtb_test::PutBigEndian32(&cases[3].file, kEgtbHeaderLengthAt, 84);
  egtb_test::PutBigEndian32(&cases[4].file, kEgtbHeaderLengthAt, uint32_t(good.size() + 1));
  egtb_test::PutBigEndian32(&cases[5].file, kEgtbBlockCountAt, 0x20000001);
  cases[6].file[h - 1] ^= 0x40;
  for (const Case& c : cases) {
    Decoded d = DecodeFile(c.file);
    EXPECT_NE(d.header, 0) << c.what;
    EXPECT_EQ(EgtbFailureKind(d.header), c.kind) << c.what;
  }
}

TEST(EgtbDecode, CodeLengthsMustFormACompleteCode) {
  // Hand-made headers of one stored block whose code lengths are given as 1024 values: the
  // nested 128 lengths written 5 bits each (no zero runs), then one code A symbol per length.
  // Lengths {1, 1} for two symbols are complete; {1, 2} are not; one symbol of length 2 is an
  // error.
  auto file_with_lengths = [](const std::vector<int>& used_lengths) {
    std::string f = Compress(std::string(8192, '\x11') + std::string(100, '\x22'));
    const uint64_t n = egtb_test::BigEndian32(f, kEgtbBlockCountAt);
    const uint64_t start = ((kEgtbHeaderFixedBytes + 8 * n) * 8 + 13 * (n + 25) + 7) / 8;
    // Code A: symbols 0..31 for a length each, all of length 5 (32 symbols: complete). Code B
    // unused. Then the 1024 lengths: the used ones first, zeros after.
    std::string bits = "0";  // not all zero
    bits += "0";             // nested: not all zero
    bits += "00101";         // width 5
    for (int s = 0; s < 128; s++) {
      const int len = s < 32 ? 5 : 0;
      for (int i = 4; i >= 0; i--) bits += char('0' + ((len >> i) & 1));
      if (len == 0) bits += "0000";  // no further zeros
    }
    for (int s = 0; s < 1024; s++) {
      int len = s < int(used_lengths.size()) ? used_lengths[size_t(s)] : 0;
      for (int i = 4; i >= 0; i--) bits += char('0' + ((len >> i) & 1));
    }
    while (bits.size() % 8) bits += '0';
    std::string head = f.substr(0, start);
    for (size_t i = 0; i < bits.size(); i += 8)
      head += char(std::stoi(bits.substr(i, 8), nullptr, 2));
    // Both blocks stored as they are: the code is only checked, never used.
    std::string blocks = std::string(8192, '\x11') + std::string(100, '\x22');
    const uint32_t h = uint32_t(head.size() + 4);
    egtb_test::PutBigEndian32(&head, kEgtbHeaderLengthAt, h);
    head += std::string(4, '\0');
    std::string out = head + blocks;
    PatchField(&out, 0, 0);    // block 0 stored: 8192 bytes
    PatchField(&out, 1, 100);  // block 1 stored: 100 bytes
    return out;
  };
  EXPECT_EQ(DecodeFile(file_with_lengths({1, 1})).header, 0);
  EXPECT_EQ(DecodeFile(file_with_lengths({1})).header, 0);  // one symbol of length 1
  EXPECT_EQ(EgtbFailureKind(DecodeFile(file_with_lengths({1, 2})).header), kEgtbFileBroken);
  EXPECT_EQ(EgtbFailureKind(DecodeFile(file_with_lengths({2})).header), kEgtbFileBroken);
  EXPECT_EQ(DecodeFile(file_with_lengths({2, 2, 2, 2})).header, 0);
}

TEST(EgtbDecode, DamagedBlocksAreUnreadableNotMisread) {
  const std::string data = std::string(4096, '\x03') + TableLike(30000, 21);
  const std::string good = Compress(data);
  ASSERT_EQ(DecodeFile(good).data, data);
  const uint64_t n = egtb_test::BigEndian32(good, kEgtbBlockCountAt);
  // Every distance 0, then every distance reaching before the block's start (a match at the
  // block's first bytes): the first block that uses a match fails.
  for (uint32_t distance : {0u, 8191u}) {
    std::string bad = good;
    for (int d = 0; d < kEgtbMatchDistances; d++) PatchField(&bad, n + 1 + uint64_t(d), distance);
    Decoded d = DecodeFile(bad);
    ASSERT_EQ(d.header, 0);
    EXPECT_EQ(d.failed_block, 0) << "distance " << distance;
    EXPECT_EQ(EgtbFailureKind(d.block_code), kEgtbFileBroken);
  }
  // A block cut short (its size one byte less, the next one's one more): its bits end before its
  // bytes do, and the reader does not run on into the next block.
  std::string cut = good;
  uint64_t bit = (kEgtbHeaderFixedBytes + 8 * n) * 8;
  auto field = [&](uint64_t i) {
    uint32_t v = 0;
    for (uint64_t b = bit + 13 * i; b < bit + 13 * (i + 1); b++)
      v = v << 1 | ((uint8_t(cut[b / 8]) >> (7 - b % 8)) & 1);
    return v;
  };
  const uint32_t first = field(0), second = field(1);
  ASSERT_GT(first, 8u);
  ASSERT_LT(second, 8191u);
  PatchField(&cut, 0, first - 4);
  PatchField(&cut, 1, second + 4);
  Decoded d = DecodeFile(cut);
  ASSERT_EQ(d.header, 0);
  EXPECT_EQ(d.failed_block, 0);
}

}  // namespace
