// Block-compressed table files: the header with its block directory and code lengths, the
// canonical Huffman codes, and the decoder of one block (literals and matches at 24 distances).
// Every number read from a file is checked before it is used: a damaged file is refused or its
// block is unreadable, never a read or write outside a buffer.
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

#include "egtb.h"
#include "egtb/compressed_format.h"

namespace {

// Both EgtbCrc and EgtbReadCompressedHeader call EgtbBuildCrcTable first, which fills the table
// once and sets the flag last.
uint32_t crc_table[256];
bool crc_table_built = false;

// Codes up to this length resolve with one lookup in an 8192-entry table; longer ones fall back to
// the per-length search in DecodeSymbol.
constexpr int kFastBits = 13;

// A canonical code (RFC 1951 order), read most significant bit first.
struct HuffmanCode {
  bool empty;   // no symbol used: any use is an error
  bool single;  // one symbol, of length 1, read without any bit
  uint16_t single_symbol;
  // Symbols stay below 1024 and so fit the low 11 bits. A real entry has a length of at least 1,
  // so 0 is free to mean "longer code".
  uint16_t fast[1 << kFastBits];  // length << 11 | symbol for codes of up to 13 bits; 0 longer
  // For each length: the first code value, where its symbols start in sorted, and how many there
  // are. Symbols of equal length stand in sorted in rising order, so a code's distance from
  // first_code is its distance from first_index.
  uint32_t first_code[kEgtbMaxCodeLength + 1];
  uint32_t first_index[kEgtbMaxCodeLength + 1];
  uint32_t count[kEgtbMaxCodeLength + 1];
  uint16_t sorted[kEgtbAlphabet];
};

// Reads big-endian bit fields; the data must be readable for 8 bytes past the limit.
struct BitReader {
  const uint8_t* data;
  uint64_t limit;  // bits
  uint64_t pos;

  // The next 32 bits without moving pos. Loading 64 bits leaves at least 57 after dropping the 0
  // to 7 bits already used in the first byte, so 32 are always there.
  uint32_t Peek() const {
    uint64_t word;
    memcpy(&word, data + (pos >> 3), sizeof(word));
    word = __builtin_bswap64(word);  // the stream is big-endian
    return uint32_t((word << (pos & 7)) >> 32);
  }
  // n = 0..31 bits.
  uint32_t Read(int n) {
    // A shift by 32 would be undefined, so zero bits are answered here.
    if (n == 0) return 0;
    uint32_t v = Peek() >> (32 - n);
    pos += uint64_t(n);
    return v;
  }
  // Reading past the limit is not stopped but noticed afterwards: callers test this before they
  // trust what they read, and the padding keeps the few bytes looked at in between inside the
  // buffer.
  bool Overrun() const { return pos > limit; }
};

// Turns code lengths into decoding tables; false if they form no usable code. Symbols with length
// 0 do not occur.
bool BuildCode(const uint8_t* lengths, int n, HuffmanCode* code) {
  memset(code, 0, sizeof(*code));
  int used = 0, last = 0;
  for (int s = 0; s < n; s++) {
    if (lengths[s] > kEgtbMaxCodeLength) return false;
    if (lengths[s]) used++, last = s, code->count[lengths[s]]++;
  }
  if (used == 0) {
    code->empty = true;
    return true;
  }
  if (used == 1) {
    // One symbol must have length 1 and takes no bit at all.
    if (lengths[last] != 1) return false;
    code->single = true;
    code->single_symbol = uint16_t(last);
    return true;
  }
  // Each code of length len covers 2^(31 - len) of the 2^31 possible bit patterns, and together
  // they must cover exactly all of them. That also keeps the fills of fast below within its
  // bounds. The sum can pass 32 bits, hence the 64-bit type.
  uint64_t kraft = 0;
  for (int len = 1; len <= kEgtbMaxCodeLength; len++)
    kraft += uint64_t(code->count[len]) << (kEgtbMaxCodeLength - len);
  if (kraft != uint64_t(1) << kEgtbMaxCodeLength) return false;  // not a complete code
  uint32_t next[kEgtbMaxCodeLength + 1] = {}, c = 0, index = 0;
  for (int len = 1; len <= kEgtbMaxCodeLength; len++) {
    // Lengths 1, 2, 2 give first_code[1] = 0 and first_code[2] = (0 + 1) << 1 = 2, so the codes
    // are 0, 10 and 11. count[0] is 0 because unused symbols were not counted.
    c = (c + code->count[len - 1]) << 1;
    next[len] = code->first_code[len] = c;
    code->first_index[len] = index;
    index += code->count[len];
  }
  uint32_t fill[kEgtbMaxCodeLength + 1] = {};
  for (int s = 0; s < n; s++) {
    int len = lengths[s];
    if (!len) continue;
    code->sorted[code->first_index[len] + fill[len]++] = uint16_t(s);
    uint32_t bits = next[len]++;
    if (len <= kFastBits) {
      // A short code fills every slot that begins with its bits: code 10 of length 2 takes the
      // 2048 slots from 4096 on, whatever bits follow it.
      uint32_t first = bits << (kFastBits - len), span = 1u << (kFastBits - len);
      for (uint32_t i = 0; i < span; i++) code->fast[first + i] = uint16_t(len << 11 | s);
    }
  }
  return true;
}

// The next symbol, or -1 when the code cannot give one.
int DecodeSymbol(const HuffmanCode& code, BitReader* r) {
  // Nothing is consumed here, so a caller's loop must advance by its own output.
  if (code.single) return code.single_symbol;
  if (code.empty) return -1;
  uint32_t window = r->Peek();
  uint16_t f = code.fast[window >> (32 - kFastBits)];
  if (f) {
    r->pos += f >> 11;
    return f & 0x7ff;
  }
  for (int len = kFastBits + 1; len <= kEgtbMaxCodeLength; len++) {
    uint32_t c = window >> (32 - len);
    // The subtraction is unsigned: a value below first_code wraps to a huge number and fails the
    // same test as one past the last code of this length.
    if (c - code.first_code[len] < code.count[len]) {
      r->pos += uint64_t(len);
      return code.sorted[code.first_index[len] + c - code.first_code[len]];
    }
  }
  return -1;
}

// Code lengths of n symbols; false for any inconsistency.
bool ReadCodeLengths(BitReader* r, int n, uint8_t* lengths) {
  memset(lengths, 0, size_t(n));
  // A set first bit means no symbol is used. BuildCode accepts that as an empty code, which suits
  // a file whose blocks are all stored raw.
  if (r->Read(1)) return !r->Overrun();  // all lengths 0
  // Small alphabets use fixed-width lengths. A zero length is followed by 4 bits counting further
  // zeros, so a 0 and then a 3 stand for four unused symbols; the memset above has already written
  // them.
  if (n <= kEgtbNestedAlphabet) {
    int width = int(r->Read(5));
    for (int i = 0; i < n && !r->Overrun();) {
      uint32_t len = r->Read(width);
      if (len > kEgtbMaxCodeLength) return false;
      lengths[i++] = uint8_t(len);
      if (len) continue;
      uint32_t zeros = r->Read(4);
      if (i + int(zeros) > n) return false;
      i += int(zeros);
    }
    return !r->Overrun();
  }
  uint8_t nested[kEgtbNestedAlphabet];
  // The recursion is one level deep, since 128 symbols take the branch above.
  if (!ReadCodeLengths(r, kEgtbNestedAlphabet, nested)) return false;
  // Both codes live only while the lengths are read.
  HuffmanCode* codes = static_cast<HuffmanCode*>(malloc(2 * sizeof(HuffmanCode)));
  if (!codes) return false;
  bool ok = BuildCode(nested, 64, &codes[0]) && BuildCode(nested + 64, 64, &codes[1]);
  for (int i = 0; ok && i < n;) {
    int s = DecodeSymbol(codes[0], r);
    if (s < 0 || r->Overrun()) {
      // The first code gives either a length itself (0 to 31) or, from 32 on, the length s - 32 to
      // be repeated; the second code then gives the repeat count.
      ok = false;
    } else if (s < 32) {
      lengths[i++] = uint8_t(s);
    } else {
      int t = DecodeSymbol(codes[1], r);
      uint64_t repeat = 0;
      if (t < 0) {
        ok = false;
      } else if (t < 32) {
        repeat = uint64_t(t) + 2;
      } else {
        int k = t - 32;
        // Counts continue without a gap: t = 31 gives 33, t = 32 gives 34, t = 33 gives 35 or 36,
        // and t = 34 gives 37 to 40. With k near 31 the sum passes 32 bits, so it is kept in 64
        // until it has been compared with n.
        repeat = (uint64_t(1) << k) + r->Read(k) + 33;
      }
      if (!ok || r->Overrun() || uint64_t(i) + repeat > uint64_t(n)) {
        ok = false;
      } else {
        memset(lengths + i, s - 32, size_t(repeat));
        i += int(repeat);
      }
    }
  }
  free(codes);
  return ok;
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The kind sits in the low byte and the number of the failed check above it. Check numbers start
// at 1, so the result is non-zero and callers can test it as a plain failure flag.
int Fail(int kind, int check) {
  return kind | check << 8;
}

}  // namespace

// Filled once by EgtbReadCompressedHeader and only read after that; it owns offsets. Decoding
// progress lives in EgtbDecodeState instead.
struct EgtbDecoder {
  HuffmanCode code;
  uint32_t distances[kEgtbMatchDistances];
  int block_log2;
  uint32_t block_size;
  uint64_t block_count;
  uint32_t last_block_size;
  uint64_t* offsets;  // block_count + 1 starts; the last is the end of the data
};

// Progress through one block. EgtbInitDecodeBlock sets the output, EgtbReadBlock loads the stored
// bytes, and EgtbDecodeBlock expands them, in that order. The output buffer belongs to the caller.
struct EgtbDecodeState {
  uint64_t block_number;
  uint32_t uncompressed;
  uint32_t compressed;
  bool raw;
  uint32_t out_pos;
  uint64_t bit_pos;
  uint32_t pending_length;  // a match cut at the requested length
  uint32_t pending_distance;
  uint8_t* output;
  uint8_t input[kEgtbBlockBytes + kEgtbInputPad];
};

void EgtbBuildCrcTable() {
  if (crc_table_built) return;
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) {
      // The format's variant: the polynomial goes in when the bit shifted out was 0.
      bool out = c & 1;
      c >>= 1;
      if (!out) c ^= 0xEDB88320u;
    }
    crc_table[i] = c;
  }
  crc_table_built = true;
}

// Starts from 0 with no final inversion. With this table entry 255 is 0 and entry 0 is not, so
// leading zero bytes still change the result.
uint32_t EgtbCrc(const uint8_t* bytes, uint64_t count) {
  EgtbBuildCrcTable();
  uint32_t crc = 0;
  for (uint64_t i = 0; i < count; i++) crc = crc_table[(crc ^ bytes[i]) & 255] ^ (crc >> 8);
  return crc;
}

// On success the caller owns *out and releases it with EgtbFreeDecoder; on failure *out stays
// null. The file is left open either way.
int EgtbReadCompressedHeader(EgtbDecoder** out, FILE* file) {
  *out = nullptr;
  EgtbBuildCrcTable();
  if (!file) return Fail(kEgtbBadArgument, 1);
  if (fseeko(file, 0, SEEK_END) != 0) return Fail(kEgtbReadError, 1);
  const uint64_t file_length = uint64_t(ftello(file));
  if (fseeko(file, 0, SEEK_SET) != 0) return Fail(kEgtbReadError, 2);
  uint8_t fixed[kEgtbHeaderFixedBytes];
  if (fread(fixed, 1, sizeof(fixed), file) != sizeof(fixed)) return Fail(kEgtbReadError, 3);
  if (memcmp(fixed, kEgtbBanner, 64) != 0) return Fail(kEgtbReadError, 4);
  const uint64_t h = BigEndian32(fixed + kEgtbHeaderLengthAt);
  const int b = fixed[kEgtbBlockLog2At];
  const uint64_t n = BigEndian32(fixed + kEgtbBlockCountAt);
  // At least 84 bytes, the fixed part and the CRC, keep the h - 4 below from wrapping.
  if (h < 84 || b > kEgtbMaxBlockLog2 || b < 1 || fixed[kEgtbDistanceCountAt] != 24 ||
      memcmp(fixed + kEgtbMagicAt, kEgtbMagic, 4) != 0)
    return Fail(kEgtbFileBroken, 5);
  // The header must hold its own fields, and the file the header.
  if (n == 0 || h < EgtbMinimumHeader(n, b) || h > file_length) return Fail(kEgtbFileBroken, 6);

  uint8_t* header = static_cast<uint8_t*>(calloc(size_t(h) + kEgtbInputPad, 1));
  if (!header) return Fail(kEgtbOutOfMemory, 7);
  memcpy(header, fixed, sizeof(fixed));
  int result = 0;
  EgtbDecoder* d = nullptr;
  if (fread(header + sizeof(fixed), 1, size_t(h) - sizeof(fixed), file) !=
      size_t(h) - sizeof(fixed)) {
    result = Fail(kEgtbReadError, 8);
  } else if (EgtbCrc(header, h - 4) != BigEndian32(header + h - 4)) {
    result = Fail(kEgtbFileBroken, 9);
  } else {
    d = static_cast<EgtbDecoder*>(calloc(1, sizeof(EgtbDecoder)));
    if (d) d->offsets = static_cast<uint64_t*>(calloc(size_t(n) + 1, sizeof(uint64_t)));
    if (!d || !d->offsets) result = Fail(kEgtbOutOfMemory, 10);
  }
  if (!result) {
    d->block_log2 = b;
    d->block_size = 1u << b;
    d->block_count = n;
    // The packed fields start after the 8-byte entries, which are skipped. With n = 10 and b = 13
    // they start at bit 1280 and take 35 x 13 = 455 bits; the code lengths then start at the next
    // whole byte, bit 1736.
    BitReader fields{header, (h - 4) * 8, (kEgtbHeaderFixedBytes + 8 * n) * 8};
    d->offsets[0] = h;
    for (uint64_t i = 0; i < n; i++) {
      uint64_t size = fields.Read(b);
      // A full block's size, 2^b, does not fit in b bits and is stored as 0.
      d->offsets[i + 1] = d->offsets[i] + (size ? size : d->block_size);
    }
    uint32_t last = fields.Read(b);
    d->last_block_size = last ? last : d->block_size;
    for (int i = 0; i < kEgtbMatchDistances; i++) d->distances[i] = fields.Read(b);
    BitReader lengths_reader{header, (h - 4) * 8, (fields.pos + 7) & ~uint64_t(7)};
    uint8_t lengths[kEgtbAlphabet];
    if (fields.Overrun() || !ReadCodeLengths(&lengths_reader, kEgtbAlphabet, lengths) ||
        !BuildCode(lengths, kEgtbAlphabet, &d->code))
      result = Fail(kEgtbFileBroken, 11);
    // No block is longer stored than plain, and the blocks end where the file ends.
    for (uint64_t i = 0; !result && i < n; i++)
      if (d->offsets[i + 1] - d->offsets[i] > EgtbBlockLength(d, i))
        result = Fail(kEgtbFileBroken, 12);
    // Together with the check above, this keeps every block's stored bytes inside the file and no
    // longer than its plain length, which EgtbReadBlock relies on for its input buffer.
    if (!result && d->offsets[n] != file_length) result = Fail(kEgtbFileBroken, 13);
  }
  free(header);
  if (result) {
    // d may still be null or lack its offsets here; both are accepted.
    EgtbFreeDecoder(d);
    return result;
  }
  *out = d;
  return 0;
}

void EgtbFreeDecoder(EgtbDecoder* decoder) {
  if (!decoder) return;
  free(decoder->offsets);
  free(decoder);
}

uint64_t EgtbDecoderBytes(const EgtbDecoder* decoder) {
  return sizeof(EgtbDecoder) + 8 * (decoder->block_count + 1);
}
int EgtbDecoderBlockLog2(const EgtbDecoder* decoder) {
  return decoder->block_log2;
}
uint64_t EgtbDecoderBlockCount(const EgtbDecoder* decoder) {
  return decoder->block_count;
}
uint32_t EgtbDecoderLastBlockSize(const EgtbDecoder* decoder) {
  return decoder->last_block_size;
}

// The number is not checked here. With 10 blocks of 8192 bytes and a last size of 100, blocks 0 to
// 8 give 8192 and block 9 gives 100.
uint32_t EgtbBlockLength(const EgtbDecoder* decoder, uint64_t number) {
  return number + 1 == decoder->block_count ? decoder->last_block_size : decoder->block_size;
}

int EgtbAllocDecodeBlock(EgtbDecodeState** out, int size) {
  *out = nullptr;
  if (size != int(kEgtbBlockBytes)) return Fail(kEgtbBadArgument, 20);
  *out = static_cast<EgtbDecodeState*>(calloc(1, sizeof(EgtbDecodeState)));
  return *out ? 0 : Fail(kEgtbOutOfMemory, 21);
}

void EgtbFreeDecodeBlock(EgtbDecodeState* block) {
  free(block);
}

int EgtbInitDecodeBlock(EgtbDecodeState* block, int size, uint8_t* output) {
  if (!block || !output || size != int(kEgtbBlockBytes)) return Fail(kEgtbBadArgument, 22);
  block->output = output;
  // With uncompressed at 0, EgtbDecodeBlock refuses any length until EgtbReadBlock has set the
  // sizes.
  block->uncompressed = block->compressed = 0;
  block->out_pos = 0;
  block->bit_pos = 0;
  block->pending_length = 0;
  return 0;
}

// The header reader accepts blocks of up to 2^16 bytes, but the input buffer holds 8192, so larger
// ones are refused here.
int EgtbReadBlock(EgtbDecodeState* block, const EgtbDecoder* decoder, FILE* file, uint64_t number) {
  if (!block || !decoder || !file || number >= decoder->block_count ||
      decoder->block_size > kEgtbBlockBytes)
    return Fail(kEgtbBadArgument, 23);
  block->block_number = number;
  block->uncompressed = EgtbBlockLength(decoder, number);
  block->compressed = uint32_t(decoder->offsets[number + 1] - decoder->offsets[number]);
  block->raw = block->compressed == block->uncompressed;
  block->out_pos = 0;
  block->bit_pos = 0;
  block->pending_length = 0;
  if (fseeko(file, off_t(decoder->offsets[number]), SEEK_SET) != 0) return Fail(kEgtbReadError, 24);
  if (fread(block->input, 1, block->compressed, file) != block->compressed)
    return Fail(kEgtbReadError, 25);
  // The buffer may still hold a longer earlier block, so the padding is cleared right behind this
  // one's data.
  memset(block->input + block->compressed, 0, kEgtbInputPad);
  if (block->raw) {
    memcpy(block->output, block->input, block->uncompressed);
    // With out_pos at the end, EgtbDecodeBlock finds nothing left to do and returns success.
    block->out_pos = block->uncompressed;
  }
  return 0;
}

// Decodes until the block's first length bytes are out; length counts from the block's start. A
// later call with a larger length resumes: a match of 20 at position 95 with length 100 copies 5
// bytes and leaves 15 pending.
int EgtbDecodeBlock(EgtbDecodeState* block, const EgtbDecoder* decoder, uint32_t length) {
  if (!block || !decoder || length < 1 || length > block->uncompressed)
    return Fail(kEgtbBadArgument, 30);
  uint8_t* out = block->output;
  uint32_t pos = block->out_pos;
  BitReader r{block->input, uint64_t(block->compressed) * 8, block->bit_pos};
  while (pos < length) {
    if (block->pending_length) {
      uint32_t n = std::min(block->pending_length, length - pos);
      // Byte by byte on purpose: a distance shorter than the match reads bytes this same loop has
      // just written, so distance 1 repeats the last byte.
      for (uint32_t i = 0; i < n; i++, pos++) out[pos] = out[pos - block->pending_distance];
      block->pending_length -= n;
      continue;
    }
    int s = DecodeSymbol(decoder->code, &r);
    if (s < 0 || r.Overrun()) return Fail(kEgtbFileBroken, 31);
    if (s < 256) {
      out[pos++] = uint8_t(s);
      continue;
    }
    // Symbol 340 is 84 past the literals: distance number 2 and length code 20, which has 6 extra
    // bits and a base of 64 + 14 = 78, for matches of 78 to 141 bytes.
    uint32_t distance = decoder->distances[(s - 256) >> 5];
    int c = (s - 256) & 31;
    uint32_t match = EgtbMatchBase(c) + r.Read(EgtbExtraBits(c));
    // A match may reach back only to the start of its own block, so each block decodes without the
    // others.
    if (r.Overrun() || distance == 0 || distance > pos) return Fail(kEgtbFileBroken, 32);
    // The copy is left to the next pass of the loop, which cuts it at length.
    block->pending_length = match;
    block->pending_distance = distance;
  }
  block->out_pos = pos;
  block->bit_pos = r.pos;
  return 0;
}
