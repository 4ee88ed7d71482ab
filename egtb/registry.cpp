// The table registry: the material tree that finds a table for a position's men, and the search of
// the table path for each table side's files, plain or compressed, whole or in parts.
//
// A file that is found but wrong (its length, its header, its block size, its last block) is
// reported and left out; the other tables stay usable.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "egtb.h"
#include "egtb/compressed_format.h"
#include "egtb/files.h"

EgtbTable egtb_registry[kEgtbTableCount];
uint64_t egtb_bytes_allocated = 0;
uint64_t index_table_bytes = 0;
int compressed_file_count = 0;
std::atomic<uint16_t> egtb_registered_parts[kEgtbTableCount][2];
EgtbDecodeState* decode_blocks[2] = {nullptr, nullptr};

namespace {

constexpr int kMaterialLevels = 10;
constexpr int kMaterialBound = 4;  // men besides the kings

// Node at i: material_tree[i] is its bound m, then m + 1 slots: child nodes, or at the last level
// the material classes.
std::vector<int32_t> material_tree;

int32_t BuildTreeNode(int level, int bound) {
  int32_t at = int32_t(material_tree.size());
  material_tree.push_back(bound);
  material_tree.resize(material_tree.size() + size_t(bound) + 1, 0);
  index_table_bytes += 4 * uint64_t(bound) + 8;
  if (level + 1 < kMaterialLevels)
    for (int c = 0; c <= bound; c++) {
      int32_t child = BuildTreeNode(level + 1, bound - c);
      material_tree[size_t(at) + 1 + size_t(c)] = child;
    }
  return at;
}

// The class slot of a set of counts, or nullptr when the tree cannot hold them.
int32_t* ClassSlot(const int counts[kMaterialLevels]) {
  if (material_tree.empty()) return nullptr;
  size_t node = 0;
  for (int level = 0; level < kMaterialLevels; level++) {
    int bound = material_tree[node];
    if (counts[level] < 0 || counts[level] > bound) return nullptr;
    size_t slot = node + 1 + size_t(counts[level]);
    if (level + 1 == kMaterialLevels) return &material_tree[slot];
    node = size_t(material_tree[slot]);
  }
  return nullptr;
}

void CountLetters(const char* letters, int* counts) {
  for (const char* c = letters; *c && *c != 'k'; c++) {
    switch (*c) {
      case 'n':
        counts[1]++;
        break;
      case 'b':
        counts[2]++;
        break;
      case 'r':
        counts[3]++;
        break;
      case 'q':
        counts[4]++;
        break;
      default:
        counts[0]++;
    }
  }
}

bool IsRegularFile(FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

// Opens a table file for reading: regular files only.
FILE* OpenTableFile(const std::string& name) {
  FILE* f = fopen(name.c_str(), "rb");
  if (f && !IsRegularFile(f)) {
    fclose(f);
    f = nullptr;
  }
  return f;
}

void CopyFixedData(int t) {
  const EgtbSignatureRecord& s = egtb_signatures[t];
  EgtbTable& r = egtb_registry[t];
  r.table_number = s.table_number;
  r.table_flags = s.table_flags;
  r.index_wtm = s.index_wtm;
  r.index_btm = s.index_btm;
  memcpy(r.signature, s.signature, sizeof(r.signature));
  r.positions_wtm = s.positions_wtm;
  r.positions_btm = s.positions_btm;
}

// Every stored name, decoder and bucket array goes, so the tables are as at the start.
void ReleaseRegistrations() {
  for (int t = 0; t < kEgtbTableCount; t++)
    for (int side = 0; side < 2; side++) {
      EgtbTable& r = egtb_registry[t];
      for (int part = 0; part < kEgtbMaxParts; part++) {
        free(r.part_paths[side][part]);
        r.part_paths[side][part] = nullptr;
        EgtbFreeDecoder(r.part_decoders[side][part]);
        r.part_decoders[side][part] = nullptr;
      }
      free(r.cache_buckets[side]);
      r.cache_buckets[side] = nullptr;
      egtb_registered_parts[t][side] = 0;
    }
  for (EgtbDecodeState*& block : decode_blocks) {
    EgtbFreeDecodeBlock(block);
    block = nullptr;
  }
}

// Allocation failures of the table code end the program, as the other start-up tables do.
void AllocateDecodeBlocks(int how_many) {
  for (int i = 0; i < how_many; i++) {
    if (decode_blocks[i]) continue;
    int code = EgtbAllocDecodeBlock(&decode_blocks[i], kEgtbDecodeBlockSize);
    if (code) {
      printf("*** Cannot allocate decode block: error code %d\n", code);
      fflush(stdout);
      exit(1);
    }
    egtb_bytes_allocated += kEgtbBlockBytes + 64;
  }
}

const char* FailureText(int code) {
  switch (EgtbFailureKind(code)) {
    case kEgtbReadError:
      return "read error\n";
    case kEgtbOutOfMemory:
      return "out of memory\n";
    case kEgtbFileBroken:
      return "file broken\n";
    default:
      return nullptr;
  }
}

// A compressed file: header, block size, length and a decode of its last block.
EgtbDecoder* CheckCompressedFile(int t, int side, FILE* f, const std::string& name) {
  EgtbDecoder* decoder = nullptr;
  int code = EgtbReadCompressedHeader(&decoder, f);
  if (code) {
    printf("*** Unable to read %s - ", name.c_str());
    if (const char* text = FailureText(code))
      printf("%s", text);
    else
      printf("error %d\n", code);
    return nullptr;
  }
  if (EgtbDecoderBlockLog2(decoder) != kEgtbBlockLog2) {
    printf("*** %s: Unsupported block size %d\n", name.c_str(), 1 << EgtbDecoderBlockLog2(decoder));
    EgtbFreeDecoder(decoder);
    return nullptr;
  }
  const bool wide = egtb_registry[t].table_flags & kEgtbWideEntries;
  const uint64_t blocks = EgtbDecoderBlockCount(decoder);
  const uint32_t last = EgtbDecoderLastBlockSize(decoder);
  // A 16-bit table of an odd byte count cannot match any count of entries.
  const uint64_t entries = wide ? (last % 2 ? ~uint64_t(0) : (blocks - 1) * 4096 + last / 2)
                                : (blocks - 1) * kEgtbBlockBytes + last;
  if (!EgtbCheckFileSize(t, side, entries, name.c_str())) {
    EgtbFreeDecoder(decoder);
    return nullptr;
  }
  AllocateDecodeBlocks(1);
  // The block of the last entry: 8192 entries a block of 8-bit tables, 4096 of 16-bit tables.
  static uint8_t scratch[kEgtbBlockBytesCached];
  const uint64_t last_block = (entries - 1) >> (wide ? 12 : 13);
  if (EgtbInitDecodeBlock(decode_blocks[0], kEgtbDecodeBlockSize, scratch) ||
      EgtbReadBlock(decode_blocks[0], decoder, f, last_block) ||
      EgtbDecodeBlock(decode_blocks[0], decoder, EgtbBlockLength(decoder, last_block))) {
    printf("*** Sanity check on %s failed\n", name.c_str());
    EgtbFreeDecoder(decoder);
    return nullptr;
  }
  return decoder;
}

std::string FileName(const char* directory, int t, int side, int part) {
  std::string name = directory;
  if (!name.empty() && name.back() != '/') name += '/';
  name += egtb_registry[t].signature;
  if (egtb_registry[t].table_flags & kEgtbSplitFiles) {
    name += '.';
    name += char('0' + part);
  }
  name += side == 0 ? ".nbw" : ".nbb";
  return name;
}

}  // namespace

int EgtbFindMaterialClass(const int counts[10]) {
  const int32_t* slot = ClassSlot(counts);
  return slot ? *slot : 0;
}

int EgtbRegisterSignature(const EgtbTable& record) {
  const char* first = strchr(record.signature + 1, 'k');
  if (record.signature[0] != 'k' || !first) return 0;
  int counts[kMaterialLevels] = {};
  CountLetters(record.signature + 1, counts);
  CountLetters(first + 1, counts + 5);
  int32_t* slot = ClassSlot(counts);
  if (!slot) return 0;
  *slot = record.table_number;
  if (record.table_flags & kEgtbSymmetric) return 1;
  int reversed[kMaterialLevels];
  for (int i = 0; i < 5; i++) reversed[i] = counts[i + 5], reversed[i + 5] = counts[i];
  slot = ClassSlot(reversed);
  if (!slot) return 0;
  *slot = -record.table_number;
  return 1;
}

int EgtbCheckFileSize(int t, int side, uint64_t length, const char* name) {
  const EgtbTable& r = egtb_registry[t];
  const uint64_t p = EgtbSideEntries(r, side);
  if (p == 0) return 1;
  if (r.table_flags & kEgtbSplitFiles) {
    const uint64_t s = (r.table_flags & kEgtbWideEntries) ? uint64_t(1) << 30 : uint64_t(1) << 31;
    if (length == s || length == p % s) return 1;
    printf("*** %s corrupted %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", name, s, p % s, length);
    return 0;
  }
  if (length == p) return 1;
  printf("*** %s corrupted %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", name, p, p, length);
  return 0;
}

int EgtbRegisterFile(const char* directory, int t, int side, int part) {
  EgtbTable& r = egtb_registry[t];
  if (r.table_flags & kEgtbSymmetric) side = 0;
  if (r.part_paths[side][part]) return 1;  // the first directory that holds a table wins
  // Names are taken as stored (case counts), joined with '/'; no drive letters here.
  std::string name = FileName(directory, t, side, part);
  EgtbDecoder* decoder = nullptr;
  FILE* f = OpenTableFile(name);
  if (f) {
    // Every plain file's length is checked, in entries (two bytes each for 16-bit tables).
    bool fits = fseeko(f, 0, SEEK_END) == 0;
    const uint64_t bytes = fits ? uint64_t(ftello(f)) : 0;
    if (!fits) printf("*** Seek in %s failed\n", name.c_str());
    const bool wide = r.table_flags & kEgtbWideEntries;
    const uint64_t entries = wide ? (bytes % 2 ? ~uint64_t(0) : bytes / 2) : bytes;
    fits = fits && EgtbCheckFileSize(t, side, entries, name.c_str());
    fclose(f);
    if (!fits) return 0;
  } else {
    // Compressed: the name with ".emd", then with '_' for the dots, then without the first one.
    const std::string base = name.substr(0, name.size() - 4), ext = name.substr(name.size() - 3);
    const std::string tries[4] = {name + ".emd", base + "_" + ext + ".emd",
                                  base + "_" + ext + "_emd", base + ext + ".emd"};
    for (const std::string& candidate : tries)
      if ((f = OpenTableFile(candidate))) {
        name = candidate;
        break;
      }
    if (!f) return 0;
    compressed_file_count++;
    decoder = CheckCompressedFile(t, side, f, name);
    fclose(f);
    if (!decoder) return 0;
  }
  if (!EgtbRegisterSignature(r)) {
    printf("*** Unable to register %s\n", name.c_str());
    EgtbFreeDecoder(decoder);
    return 0;
  }
  char* copy = strdup(name.c_str());
  if (!copy) {
    printf("*** Cannot allocate %d bytes of memory\n", int(name.size() + 1));
    fflush(stdout);
    exit(1);
  }
  free(r.part_paths[side][part]);
  r.part_paths[side][part] = copy;
  index_table_bytes += name.size() + 1;
  if (!r.cache_buckets[side]) {
    r.cache_buckets[side] =
        static_cast<EgtbCacheNode**>(calloc(kEgtbBuckets, sizeof(EgtbCacheNode*)));
    if (!r.cache_buckets[side]) {
      printf("*** Cannot allocate %d bytes of memory\n", int(kEgtbBuckets * sizeof(void*)));
      fflush(stdout);
      exit(1);
    }
    index_table_bytes += kEgtbBuckets * sizeof(EgtbCacheNode*);
  }
  r.part_decoders[side][part] = decoder;
  if (decoder) egtb_bytes_allocated += EgtbDecoderBytes(decoder);
  egtb_registered_parts[t][side] |= uint16_t(1u << part);
  return 1;
}

int EgtbRegisterTable(const char* directory, int t, int side) {
  const int parts = (egtb_registry[t].table_flags & kEgtbSplitFiles) ? kEgtbMaxParts : 1;
  int found = 0;
  for (int part = 0; part < parts; part++) found |= EgtbRegisterFile(directory, t, side, part);
  return found;
}

int EgtbInitialize(const char* directory_list) {
  egtb_bytes_allocated = 0;
  index_table_bytes = 0;
  // The cache's blocks belong to the registrations about to be replaced.
  EgtbCacheReset();
  EgtbCloseFiles();
  EgtbBuildIndexTables();
  if (material_tree.empty())
    for (int t = 0; t < kEgtbTableCount; t++) CopyFixedData(t);
  ReleaseRegistrations();
  // The tree holds the classes of the tables registered from now on only.
  material_tree.clear();
  BuildTreeNode(0, kMaterialBound);

  int largest = 0;
  const char* list = directory_list ? directory_list : "";
  for (const char* at = list;;) {
    const char* end = at + strcspn(at, ",;");
    std::string directory(at, size_t(end - at));
    for (int t = 1; t < kEgtbTableCount; t++) {
      bool found = EgtbRegisterTable(directory.c_str(), t, 0);
      if (!(egtb_registry[t].table_flags & kEgtbSymmetric))
        found |= EgtbRegisterTable(directory.c_str(), t, 1) != 0;
      if (found && t > largest) largest = t;
    }
    if (!*end) break;
    at = end + 1;
  }
  if (compressed_file_count) AllocateDecodeBlocks(2);
  return largest > 145 ? 6 : largest > 35 ? 5 : largest > 5 ? 4 : largest >= 1 ? 3 : 0;
}

void EgtbForgetPart(int t, int side, int part) {
  EgtbTable& r = egtb_registry[t];
  egtb_registered_parts[t][side] &= uint16_t(~(1u << part));
  free(r.part_paths[side][part]);
  r.part_paths[side][part] = nullptr;
  if (r.part_files[side][part]) fclose(r.part_files[side][part]);
  r.part_files[side][part] = nullptr;
  if (r.part_decoders[side][part])
    egtb_bytes_allocated -= EgtbDecoderBytes(r.part_decoders[side][part]);
  EgtbFreeDecoder(r.part_decoders[side][part]);
  r.part_decoders[side][part] = nullptr;
}

void EgtbCloseFiles() {
  for (EgtbTable& r : egtb_registry)
    for (auto& side : r.part_files)
      for (FILE*& f : side) {
        if (f) fclose(f);
        f = nullptr;
      }
}
