// The writer of block-compressed table files: each 8192-byte block is parsed into literals and
// matches at 24 distances chosen for the whole file, and coded with one Huffman code of at most
// 31 bits per symbol; a block that does not come out strictly smaller is stored as it is.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <queue>

#include "egtb/compressed_format.h"
#include "egtb/tbgen/tbgen.h"

namespace tbgen {

namespace {

struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t bits = 0;
  void Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
      if (bits % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> (bits % 8));
      bits++;
    }
  }
  void Align() { bits = bytes.size() * 8; }
};

// Huffman code lengths for the frequencies, none longer than max_length; a single used symbol
// gets length 1.
std::vector<uint8_t> CodeLengths(std::vector<uint64_t> freq, int max_length) {
  const size_t n = freq.size();
  std::vector<uint8_t> lengths(n, 0);
  for (;;) {
    std::vector<size_t> used;
    for (size_t s = 0; s < n; s++)
      if (freq[s]) used.push_back(s);
    if (used.empty()) return lengths;
    if (used.size() == 1) {
      lengths[used[0]] = 1;
      return lengths;
    }
    // Nodes: leaves first, then merged nodes; parent links give each leaf its depth.
    std::vector<uint64_t> weight(used.size());
    std::vector<int> parent(2 * used.size(), -1);
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    for (size_t i = 0; i < used.size(); i++) heap.push({freq[used[i]], int(i)});
    int next = int(used.size());
    while (heap.size() > 1) {
      Item a = heap.top();
      heap.pop();
      Item b = heap.top();
      heap.pop();
      parent[size_t(a.second)] = parent[size_t(b.second)] = next;
      heap.push({a.first + b.first, next++});
    }
    int longest = 0;
    for (size_t i = 0; i < used.size(); i++) {
      int depth = 0;
      for (int p = int(i); parent[size_t(p)] >= 0; p = parent[size_t(p)]) depth++;
      lengths[used[i]] = uint8_t(std::min(depth, 255));
      longest = std::max(longest, depth);
    }
    if (longest <= max_length) return lengths;
    for (uint64_t& f : freq)
      if (f) f = (f >> 1) | 1;  // flatten and try again
  }
}

// Canonical codes of the lengths (RFC 1951 order).
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  uint32_t count[kEgtbMaxCodeLength + 2] = {}, next[kEgtbMaxCodeLength + 2] = {};
  for (uint8_t len : lengths) count[len]++;
  count[0] = 0;
  uint32_t code = 0;
  for (int len = 1; len <= kEgtbMaxCodeLength; len++) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); s++)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

struct Code {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  bool single;  // one symbol: it takes no bits
  explicit Code(const std::vector<uint64_t>& freq)
      : lengths(CodeLengths(freq, kEgtbMaxCodeLength)),
        codes(CanonicalCodes(lengths)),
        single(std::count_if(lengths.begin(), lengths.end(), [](uint8_t l) { return l; }) == 1) {}
};

void PutSymbol(BitWriter* w, const Code& code, int s) {
  if (!code.single) w->Put(code.codes[size_t(s)], code.lengths[size_t(s)]);
}

struct Token {
  uint16_t symbol;
  uint32_t extra;  // extra length bits of a long match
};

int LengthCode(uint32_t length, uint32_t* extra) {
  if (length <= 15) {
    *extra = 0;
    return int(length) - 1;
  }
  int k = 31 - __builtin_clz(length - 14);  // 2^k <= length - 14 < 2^(k+1)
  *extra = length - 14 - (1u << k);
  return k + 14;
}

// Greedy parse of one block: the longest match among the distances, when it saves on literals.
std::vector<Token> Parse(const uint8_t* block, uint32_t length, const uint32_t* distances,
                         const std::vector<uint8_t>* cost) {
  std::vector<Token> tokens;
  for (uint32_t pos = 0; pos < length;) {
    uint32_t best_length = 0;
    int best_distance = -1;
    for (int d = 0; d < kEgtbMatchDistances; d++) {
      uint32_t dist = distances[d];
      if (dist > pos) continue;
      uint32_t n = 0;
      while (pos + n < length && block[pos + n] == block[pos + n - dist]) n++;
      if (n > best_length) best_length = n, best_distance = d;
    }
    bool take = best_length >= 2;
    uint32_t extra = 0;
    int c = best_length ? LengthCode(best_length, &extra) : 0;
    if (cost && best_length) {
      int symbol = 256 + best_distance * 32 + c;
      uint32_t match_bits = (*cost)[size_t(symbol)] + uint32_t(EgtbExtraBits(c));
      uint32_t literal_bits = 0;
      for (uint32_t i = 0; i < best_length && literal_bits <= match_bits; i++)
        literal_bits += (*cost)[block[pos + i]] ? (*cost)[block[pos + i]] : 32;
      take = (*cost)[size_t(symbol)] && match_bits < literal_bits;
    }
    if (take) {
      tokens.push_back({uint16_t(256 + best_distance * 32 + c), extra});
      pos += best_length;
    } else {
      tokens.push_back({block[pos], 0});
      pos++;
    }
  }
  return tokens;
}

// The 24 distances that repeat bytes most often over a sample of the file.
void ChooseDistances(const uint8_t* data, uint64_t length, uint32_t* distances) {
  std::vector<uint32_t> candidates;
  for (uint32_t d = 1; d <= 256; d++) candidates.push_back(d);
  for (uint32_t step : {48u, 64u, 96u, 462u, 576u, 1806u})
    for (uint32_t d = step * 2; d < kEgtbBlockBytes; d += step)
      if (d > 256) candidates.push_back(d);
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<uint64_t> score(candidates.size(), 0);
  uint64_t stride = std::max<uint64_t>(1, length / 40000);
  for (uint64_t i = 0; i < length; i += stride) {
    uint64_t in_block = i % kEgtbBlockBytes;
    for (size_t c = 0; c < candidates.size(); c++)
      if (candidates[c] <= in_block && data[i] == data[i - candidates[c]]) score[c]++;
  }
  std::vector<size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return score[a] > score[b]; });
  for (int d = 0; d < kEgtbMatchDistances; d++) distances[d] = candidates[order[size_t(d)]];
}

// The code lengths of the 1024 symbols, as runs coded with two 64-symbol codes.
void PutCodeLengths(BitWriter* w, const std::vector<uint8_t>& lengths) {
  if (std::all_of(lengths.begin(), lengths.end(), [](uint8_t l) { return l == 0; })) {
    w->Put(1, 1);
    return;
  }
  w->Put(0, 1);
  struct Run {
    int a;      // symbol of code A
    int b;      // symbol of code B, -1 none
    int extra;  // bits after it
    int k;
  };
  std::vector<Run> runs;
  std::vector<uint64_t> freq_a(64, 0), freq_b(64, 0);
  for (size_t i = 0; i < lengths.size();) {
    size_t j = i;
    while (j < lengths.size() && lengths[j] == lengths[i]) j++;
    size_t run = j - i;
    while (run > 0) {
      if (run == 1) {
        runs.push_back({lengths[i], -1, 0, 0});
        freq_a[lengths[i]]++;
        run = 0;
        break;
      }
      size_t take = run;
      Run r{32 + lengths[i], 0, 0, 0};
      if (take <= 33) {
        r.b = int(take) - 2;
      } else {
        int k = 63 - __builtin_clzll(take - 33);  // 2^k <= take - 33
        if (k > 30) k = 30;
        size_t most = (size_t(1) << k) + ((size_t(1) << k) - 1) + 33;
        take = std::min(take, most);
        r.b = 32 + k;
        r.k = k;
        r.extra = int(take - 33 - (size_t(1) << k));
      }
      runs.push_back(r);
      freq_a[size_t(r.a)]++;
      freq_b[size_t(r.b)]++;
      run -= take;
    }
    i = j;
  }
  Code a(freq_a), b(freq_b);
  // The 128 lengths of both codes: a width, then each length, a 0 followed by the count of the
  // 0s that follow it (up to 15).
  std::vector<uint8_t> nested(a.lengths);
  nested.insert(nested.end(), b.lengths.begin(), b.lengths.end());
  int widest = *std::max_element(nested.begin(), nested.end());
  int width = 0;
  while ((1 << width) <= widest) width++;
  w->Put(0, 1);
  w->Put(uint32_t(width), 5);
  for (size_t i = 0; i < nested.size();) {
    w->Put(nested[i], width);
    if (nested[i]) {
      i++;
      continue;
    }
    size_t zeros = 0;
    while (zeros < 15 && i + 1 + zeros < nested.size() && nested[i + 1 + zeros] == 0) zeros++;
    w->Put(uint32_t(zeros), 4);
    i += 1 + zeros;
  }
  for (const Run& r : runs) {
    PutSymbol(w, a, r.a);
    if (r.b < 0) continue;
    PutSymbol(w, b, r.b);
    if (r.b >= 32) w->Put(uint32_t(r.extra), r.k);
  }
}

void PutBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

}  // namespace

std::vector<uint8_t> CompressTable(const uint8_t* data, uint64_t length) {
  const uint64_t n = (length + kEgtbBlockBytes - 1) / kEgtbBlockBytes;
  auto block_length = [&](uint64_t i) {
    return uint32_t(i + 1 == n ? length - i * kEgtbBlockBytes : kEgtbBlockBytes);
  };
  uint32_t distances[kEgtbMatchDistances];
  ChooseDistances(data, length, distances);

  // First pass: frequencies of a plain greedy parse; second: a parse priced by that code. Blocks
  // are parsed and coded on their own, so on several threads.
  std::vector<std::vector<Token>> parsed(n);
  std::vector<uint64_t> freq(kEgtbAlphabet, 0);
  auto parse_all = [&](const std::vector<uint8_t>* cost) {
    ParallelFor(n, 2, [&](uint64_t begin, uint64_t end) {
      for (uint64_t i = begin; i < end; i++)
        parsed[i] = Parse(data + i * kEgtbBlockBytes, block_length(i), distances, cost);
    });
    std::fill(freq.begin(), freq.end(), 0);
    for (const std::vector<Token>& tokens : parsed)
      for (const Token& t : tokens) freq[t.symbol]++;
  };
  parse_all(nullptr);
  const std::vector<uint8_t> cost = CodeLengths(freq, kEgtbMaxCodeLength);
  parse_all(&cost);
  const Code code(freq);

  std::vector<std::vector<uint8_t>> blocks(n);
  ParallelFor(n, 2, [&](uint64_t begin, uint64_t end) {
    for (uint64_t i = begin; i < end; i++) {
      BitWriter w;
      for (const Token& t : parsed[i]) {
        PutSymbol(&w, code, t.symbol);
        if (t.symbol >= 256) w.Put(t.extra, EgtbExtraBits((t.symbol - 256) & 31));
      }
      if (w.bytes.empty()) w.bytes.push_back(0);  // a size of 0 would read as 8192
      if (w.bytes.size() < block_length(i))
        blocks[i] = std::move(w.bytes);
      else
        blocks[i].assign(data + i * kEgtbBlockBytes, data + i * kEgtbBlockBytes + block_length(i));
    }
  });

  BitWriter fields;
  for (uint64_t i = 0; i < n; i++)
    fields.Put(uint32_t(blocks[i].size() % kEgtbBlockBytes), kEgtbBlockLog2);
  fields.Put(block_length(n - 1) % kEgtbBlockBytes, kEgtbBlockLog2);
  for (uint32_t d : distances) fields.Put(d, kEgtbBlockLog2);
  fields.Align();
  PutCodeLengths(&fields, code.lengths);

  std::vector<uint8_t> file(kEgtbHeaderFixedBytes + 8 * n, 0);
  memcpy(file.data(), kEgtbBanner, 64);
  file[kEgtbBlockLog2At] = kEgtbBlockLog2;
  file[kEgtbDistanceCountAt] = kEgtbMatchDistances;
  PutBigEndian32(&file[kEgtbBlockCountAt], uint32_t(n));
  memcpy(&file[kEgtbMagicAt], kEgtbMagic, 4);
  // Per-block entries (not read back): the CRC of the plain block and its compressed size.
  for (uint64_t i = 0; i < n; i++) {
    PutBigEndian32(&file[kEgtbHeaderFixedBytes + 8 * i],
                   EgtbCrc(data + i * kEgtbBlockBytes, block_length(i)));
    PutBigEndian32(&file[kEgtbHeaderFixedBytes + 8 * i + 4], uint32_t(blocks[i].size()));
  }
  file.insert(file.end(), fields.bytes.begin(), fields.bytes.end());
  const uint32_t h = uint32_t(file.size() + kEgtbCrcBytes);
  PutBigEndian32(&file[kEgtbHeaderLengthAt], h);
  uint8_t crc[4];
  PutBigEndian32(crc, EgtbCrc(file.data(), file.size()));
  file.insert(file.end(), crc, crc + 4);
  for (const std::vector<uint8_t>& b : blocks) file.insert(file.end(), b.begin(), b.end());
  return file;
}

}  // namespace tbgen
