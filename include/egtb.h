// Endgame tables: the registry's fixed data, the index lookup tables and the index functions that
// turn the men of a position into the entry number of a table file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "types.h"

// ---- registry data (signatures.cpp) ----

constexpr int kEgtbTableCount = 376;  // record 0 ("kk") holds no table

// table_flags bits
constexpr int32_t kEgtbSymmetric = 1;    // the first side's file serves both sides
constexpr int32_t kEgtbWideEntries = 2;  // 16-bit entries, else 8-bit
constexpr int32_t kEgtbSplitFiles = 4;   // a side is split into up to nine part files

// Piece lists: 16 squares per side; each kind fills its slots from the first.
constexpr int kEgtbListSize = 16;
constexpr int kEgtbPawnSlot = 0;
constexpr int kEgtbKnightSlot = 3;
constexpr int kEgtbBishopSlot = 6;
constexpr int kEgtbRookSlot = 9;
constexpr int kEgtbQueenSlot = 12;
constexpr int kEgtbKingSlot = 15;

constexpr int kEgtbNoEnPassant = 127;
// Returned for input no legal position produces (kings touching, a pawn on rank 1 or 8, two men on
// one square, a contact check on the king not to move, a bad table or ep square).
constexpr uint64_t kEgtbNoIndex = ~uint64_t(0);

// (first list, second list, ep square or 127, colours reversed 0/1) -> index or kEgtbNoIndex
using EgtbIndexFunction = uint64_t (*)(const int32_t* first, const int32_t* second, int ep,
                                       int reversed);

// The fixed part of a registry record; the first side is the one written first in the signature.
struct EgtbSignatureRecord {
  int32_t table_number;
  int32_t table_flags;
  EgtbIndexFunction index_wtm;  // first side to move
  EgtbIndexFunction index_btm;  // second side to move
  char signature[8];
  uint64_t positions_wtm;
  uint64_t positions_btm;
};

extern const EgtbSignatureRecord egtb_signatures[kEgtbTableCount];

// ---- index lookup tables (index_tables.cpp) ----

using EgtbSquareTable = std::array<int32_t, 64>;
using EgtbSquareFlags = std::array<uint8_t, 64>;
using EgtbPairTable = std::array<std::array<int16_t, 64>, 64>;  // [king a][king b]

constexpr int16_t kEgtbNoPair = 4000;
constexpr uint8_t kEgtbNoRank = 255;

extern const EgtbSquareTable egtb_symmetry_xor;
extern const EgtbSquareFlags egtb_in_triangle;
extern const EgtbSquareFlags egtb_off_diagonal;
extern const EgtbSquareFlags egtb_on_or_below_diagonal;
extern const EgtbSquareTable egtb_transpose;
extern const EgtbPairTable egtb_king_pairs_462;
extern const EgtbSquareTable egtb_file_mirror;
extern const EgtbPairTable egtb_king_pairs_1806;
extern const std::array<int32_t, 2> egtb_colour_flip;

// Map kinds: 0 a pawn of the side not to move, 1 a pawn of the side to move, 2 knight, 3 bishop, 4
// rook, 5 queen.
constexpr int kEgtbMapKinds = 6;

// Pair numberings, the first index of the offset and total tables.
constexpr int kEgtbPairs462 = 0;
constexpr int kEgtbPairs1806 = 1;

// A combination of one to three map kinds in non-increasing order; an absent kind is -1.
constexpr int EgtbCombo(int t1, int t2 = -1, int t3 = -1) {
  return t1 * 49 + (t2 + 1) * 7 + t3 + 1;
}
constexpr int kEgtbComboSlots = 6 * 49;

// [k][q]: with the other king on k, the number of allowed squares below q, or 255 when q is not
// allowed; counts[k] is the number of allowed squares.
extern uint8_t egtb_square_map[kEgtbMapKinds][64][64];
extern uint8_t egtb_square_count[kEgtbMapKinds][64];
// Offset of each king pair's block, and the sum of all blocks; null / 0 for combinations not built.
extern const int32_t* egtb_pair_offsets[2][kEgtbComboSlots];
extern int32_t egtb_pair_total[2][kEgtbComboSlots];
extern bool egtb_index_tables_built;  // written before any search, read-only afterwards

void EgtbBuildIndexTables();
void EgtbBuildSquareMap(int kind, uint8_t map[64][64], uint8_t counts[64]);
void EgtbFillPairOffsets1(int32_t* offsets, const EgtbPairTable& pairs, const uint8_t* counts1,
                          const uint8_t (*map1)[64], int32_t* total);
void EgtbFillPairOffsets2(int32_t* offsets, const EgtbPairTable& pairs, const uint8_t* counts1,
                          const uint8_t (*map1)[64], const uint8_t* counts2,
                          const uint8_t (*map2)[64], int32_t* total);
void EgtbFillPairOffsets3(int32_t* offsets, const EgtbPairTable& pairs, const uint8_t* counts1,
                          const uint8_t (*map1)[64], const uint8_t* counts2,
                          const uint8_t (*map2)[64], const uint8_t* counts3,
                          const uint8_t (*map3)[64], int32_t* total);

// ---- index functions (index.cpp, ep_index.cpp) ----

// The index of table `table` with side `side` to move (0 the first side, 1 the second); what every
// registry index function computes. kEgtbNoIndex before EgtbBuildIndexTables.
uint64_t EgtbTableIndex(int table, int side, const int32_t* first, const int32_t* second, int ep,
                        int reversed);

// ---- registry and file registration (registry.cpp) ----

struct EgtbDecoder;    // a compressed file's block directory and decode table (decode.cpp)
struct EgtbCacheNode;  // one cached block (cache.cpp)
struct SearchBlock;

constexpr int kEgtbMaxParts = 9;  // part files of a split table side
constexpr int kEgtbBuckets = 32;  // cache buckets per table side

// A registry record: the fixed data of egtb_signatures and what registration found.
struct EgtbTable {
  int32_t table_number;
  int32_t table_flags;
  EgtbIndexFunction index_wtm;
  EgtbIndexFunction index_btm;
  char signature[8];
  uint64_t positions_wtm;
  uint64_t positions_btm;
  char* part_paths[2][kEgtbMaxParts];  // the file found at registration; nullptr none
  FILE* part_files[2][kEgtbMaxParts];  // opened on demand by the cache; under the cache lock
  EgtbDecoder* part_decoders[2][kEgtbMaxParts];  // nullptr for a plain file
  EgtbCacheNode** cache_buckets[2];              // kEgtbBuckets chains, once registered
};

// Written by EgtbInitialize (no search runs then), read by the probes of both search threads.
extern EgtbTable egtb_registry[kEgtbTableCount];
extern uint64_t egtb_bytes_allocated;  // decode blocks and compressed-file directories
extern uint64_t index_table_bytes;     // material tree, file names, cache buckets, index tables
extern int compressed_file_count;      // compressed files registered in the whole run

// Finds every table file in the directories of the list (',' or ';' between them): returns the
// number of men of the largest table found (0, 3, 4, 5 or 6).
int EgtbInitialize(const char* directory_list);
int EgtbRegisterTable(const char* directory, int table, int side);
int EgtbRegisterFile(const char* directory, int table, int side, int part);
// 1 when a file of `length` entries fits the table side; else prints why and returns 0.
int EgtbCheckFileSize(int table, int side, uint64_t length, const char* name);
int EgtbRegisterSignature(const EgtbTable& record);
void EgtbCloseFiles();
// Material counts: White's pawns, knights, bishops, rooks, queens, then Black's. Result: 0 no
// table, +t White is table t's first side, -t Black is.
int EgtbFindMaterialClass(const int counts[10]);
// Entries of a table side.
inline uint64_t EgtbSideEntries(const EgtbTable& t, int side) {
  return side == 0 ? t.positions_wtm : t.positions_btm;
}

// ---- compressed files (decode.cpp) ----

// Failure codes: the low byte is the kind, the higher bits number the failing check.
enum : int {
  kEgtbReadError = 2,
  kEgtbOutOfMemory = 5,
  kEgtbFileBroken = 6,
  kEgtbBadArgument = 7,
};
inline int EgtbFailureKind(int code) {
  return code & 0xff;
}

struct EgtbDecodeState;  // one block being read and decoded

// Reads and checks a compressed file's header from the start of `file`: 0 and the decoder, or a
// failure code.
int EgtbReadCompressedHeader(EgtbDecoder** out, FILE* file);
void EgtbFreeDecoder(EgtbDecoder* decoder);
uint64_t EgtbDecoderBytes(const EgtbDecoder* decoder);
int EgtbDecoderBlockLog2(const EgtbDecoder* decoder);
uint64_t EgtbDecoderBlockCount(const EgtbDecoder* decoder);
uint32_t EgtbDecoderLastBlockSize(const EgtbDecoder* decoder);
int EgtbAllocDecodeBlock(EgtbDecodeState** out, int size);
void EgtbFreeDecodeBlock(EgtbDecodeState* block);
int EgtbInitDecodeBlock(EgtbDecodeState* block, int size, uint8_t* output);
int EgtbReadBlock(EgtbDecodeState* block, const EgtbDecoder* decoder, FILE* file, uint64_t number);
int EgtbDecodeBlock(EgtbDecodeState* block, const EgtbDecoder* decoder, uint32_t length);
// Uncompressed bytes of a block of the file.
uint32_t EgtbBlockLength(const EgtbDecoder* decoder, uint64_t number);
void EgtbBuildCrcTable();

// ---- block cache (cache.cpp) ----

extern uint64_t cache_entries;
extern void* egtb_cache;          // the cache memory ("cache"); nullptr none
extern uint64_t egtb_cache_size;  // its size in bytes
// 1 when the memory holds at least one block; 0 (no cache) otherwise.
int EgtbSetupCache(void* memory, uint64_t size);
void EgtbCacheReset();
// The signed byte at `offset` of a block of a table side, or 32767 when it cannot be read.
int EgtbCacheRead(int table, int side, uint64_t block, uint32_t offset);
// Bytes a cache holds one block in: its node and its data area (the block and the room the
// decoder may write past it).
constexpr uint64_t kEgtbCacheNodeBytes = 64;
constexpr uint64_t kEgtbBlockBytesCached = 8228;
constexpr uint64_t kEgtbCacheEntryBytes = kEgtbCacheNodeBytes + kEgtbBlockBytesCached;

// ---- probe and line display (probe.cpp, show_line.cpp) ----

constexpr int kEgtbNoValue = 32767;
// The stored value of an entry in the probe's scale, or 32767.
int EgtbProbeIndex(int table, int side, uint64_t index);
// The en-passant square to index a position by: the block's square when a pawn of the side to
// move can really capture there, else 127.
int EgtbEnPassantSquare(const SearchBlock* block, int ply, int wtm);
void EgtbShowLine(SearchBlock* block, int wtm);
// The line display's text cut into lines of at most 80 characters, each ended by "\n".
std::string EgtbWrapLine(const std::string& text);
extern int egtb_initialized;
