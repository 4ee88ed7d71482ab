// Opening book: the layout every book file shares, the cluster reader and writer that the probe,
// building, learning and import use, the probe, building, and the "book" command.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>

#include "block.h"
#include "board.h"

// ---- file layout (book/cluster.cpp) ----
// An index of 32768 little-endian int32 offsets, one per slot (<= 0: no cluster), the clusters
// (an int32 count n and n entries), and the version word (major * 65536 + minor) in the last four
// bytes. The slot of a key is its top 15 bits; a cluster holds every entry of its slot.
constexpr int kBookSlots = 32768;
constexpr int64_t kBookIndexBytes = 4 * kBookSlots;
constexpr int kBookEntryBytes = 20;
constexpr int kBookVersionBytes = 4;
constexpr int32_t kNoCapValue = -65536;
constexpr int32_t kBookCountMask = 0xFFFFFF;  // games, or a selection book's percentage
// Entries a cluster may hold before a reader calls the file damaged (20 MB of entries).
constexpr int kBookClusterLimit = 1 << 20;
static_assert(kBookIndexBytes == 131072, "the index is 131072 bytes");

// A book entry as read from a file; on disk it is 20 bytes, each field written explicitly.
struct BookEntry {
  uint64_t book_key;
  int32_t status_count;  // bits 24-31 status; bits 0-23 games or play percentage
  float learned_value;   // White's view, the learning result / 100; 0 none
  int32_t cap_value;     // centipawns; kNoCapValue none
};
static_assert(sizeof(uint64_t) + sizeof(int32_t) + sizeof(float) + sizeof(int32_t) ==
                  size_t(kBookEntryBytes),
              "a book entry is 20 bytes on disk");
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4,
              "learned values are stored as IEEE single precision");

// Status bits: annotations and results.
enum : int {
  kBookBlunder = 1,     // "??"
  kBookMistake = 2,     // "?"; during the probe also "avoid"
  kBookEqual = 4,       // "="
  kBookGood = 8,        // "!"; during the probe also "good"
  kBookBrilliant = 16,  // "!!"
  kBookBlackWon = 32,
  kBookDrawn = 64,
  kBookWhiteWon = 128,
};

inline int BookEntryStatus(const BookEntry& entry) {
  return int(uint32_t(entry.status_count) >> 24);
}
inline int BookEntryCount(const BookEntry& entry) {
  return entry.status_count & kBookCountMask;
}
inline int BookSlotOfKey(uint64_t key) {
  return int(key >> 49);  // the high word shifted right by 17
}

void EncodeLittle32(unsigned char* out, uint32_t value);
uint32_t DecodeLittle32(const unsigned char* in);
void EncodeLittle64(unsigned char* out, uint64_t value);
uint64_t DecodeLittle64(const unsigned char* in);
void EncodeBookEntry(const BookEntry& entry, unsigned char out[kBookEntryBytes]);
BookEntry DecodeBookEntry(const unsigned char in[kBookEntryBytes]);

// One cluster in memory, with where it lies in its file. The entry buffer grows as needed and is
// kept for the next read; FreeBookCluster releases it.
struct BookCluster {
  int64_t offset = 0;  // file offset of the count word; 0 when the slot has no cluster
  int count = 0;       // entries read (equal to the count word of the file)
  int capacity = 0;
  BookEntry* entries = nullptr;
};
void FreeBookCluster(BookCluster* cluster);
// Reads the cluster of the slot of position_key: 1 read (it may hold no entries), 0 the file has
// no cluster for the slot (or no file is given), -1 the file is damaged there or cannot be read
// (reported once for each open file). Every count and offset is checked against the file's size.
int ReadBookCluster(FILE* file, uint64_t position_key, BookCluster* cluster);
// Index of the first entry with key, or -1.
int FindBookEntry(const BookCluster& cluster, uint64_t key);
// Writes a changed cluster back whole (its entries, at offset + 4; the count word stays) and
// flushes the file: 1 written, 0 it could not be (the cluster was not read from this file, or the
// write failed).
int WriteBookCluster(FILE* file, const BookCluster& cluster);
// Calls visit for the cluster of every used slot; when visit returns 1 the cluster is written
// back. Returns the number of clusters written, or -1 when the file is damaged or a write fails.
int ForEachBookCluster(FILE* file, int (*visit)(BookCluster* cluster, void* context),
                       void* context);
// The key of a move of side wtm from the position with key position_key to the one with key
// reached_key: the position's top 16 bits, the rest from the position reached and the side.
inline uint64_t BookKey(uint64_t position_key, uint64_t reached_key, int wtm) {
  return (position_key & book_key_mask) | ((reached_key ^ book_side_keys[wtm]) & ~book_key_mask);
}
// The key of move made by side wtm from the block's position at ply (the move is made at ply and
// taken back).
uint64_t BookMoveKey(SearchBlock* block, int ply, MoveWord move, int wtm);
// Reports a damaged book file once for each open file handle; ForgetBookFileReports clears the
// mark of a handle that is being closed.
void ReportDamagedBookFile(FILE* file, const char* what, int64_t where);
void ForgetBookFileReport(FILE* file);
// The file's length (it is positioned anywhere afterwards); -1 when it cannot be had.
int64_t BookFileLength(FILE* file);

// ---- the open files (book/files.cpp; the handles are declared in driver.h) ----
// 1 when the version word of the file says it was made by version 17 or later.
int BookVersionAcceptable(FILE* file);
// The version word of this program: major * 65536 + minor of version_text.
int32_t BookVersionWord();
// "book on": opens whichever of book.bin, books.bin and bookc.bin in the book directory is not
// open, reporting those that cannot be opened; 1 when book.bin is open afterwards.
int OpenBookDirectoryFiles();

// ---- the probe (book/probe.cpp; Book itself is declared in search.h) ----
// (The weights book_weight_freq, _eval, _learn and _cap are declared in driver.h.)
extern int book_trigger;
extern int book_random;
extern int book_accept_mask;
extern int book_reject_mask;
extern int show_book;
// The legal move of side wtm at ply 2 whose book.bin entry has the largest count; 0 none.
MoveWord BookMostPlayedReply(SearchBlock* block, int wtm);
// 1 when move is a castling move that the book avoids (the centre pawns make it unsafe).
int BookCastleVeto(SearchBlock* block, int wtm, MoveWord move);
// The weighted random pick of the probe: weights[0..count-1] (whole numbers, the running total
// taken as at least 1), and the random number r; returns the index chosen.
int BookWeightedPick(const int64_t* weights, int count, uint32_t r);

// ---- building (book/build.cpp, book/merge.cpp) ----
// A move of a game as the build sorts it: 10 bytes in the chunk files.
struct BookSortRecord {
  uint64_t book_key;
  uint8_t status;  // annotation bits ORed with the game's result bit
  uint8_t play;    // 128 when White made the move, plus the "play" value of its comment (0-127)
};
constexpr int kBookSortRecordBytes = 10;
static_assert(sizeof(uint64_t) + 2 * sizeof(uint8_t) == size_t(kBookSortRecordBytes),
              "a sort record is 10 bytes on disk");
// Records sorted in memory before a chunk file is written (4,000,000 at load).
extern int64_t book_sort_capacity;
// Largest book file the build writes: its offsets are int32.
extern int64_t book_size_limit;
int BookRecordCompare(const BookSortRecord& a, const BookSortRecord& b);
int AnnotationFlags(const char* text);
// The move a token of a game names at ply for side, as ParseMoveToken gives it, found faster for
// the plain SAN forms (book/movetext.cpp).
int ReadBookMoveToken(SearchBlock* block, const char* text, int ply, int side);
// "book" and "<file> create": words[0] "book" or the book to build, words[1] the sub-command.
int RunBookCommand(SearchBlock* block, int count, char words[][128]);
// Builds a book (words as for "create"); 1 built and in place, 0 the old file is unchanged.
int CreateBook(int count, char words[][128]);

// Chunk files of one build, in a private directory that the build removes on every path.
struct BookChunkSet {
  char dir[4096] = "";  // empty until the directory exists
  int count = 0;        // files sort.1 .. sort.count
};
// Sorts the records and writes them as the next chunk file: 1 written, 0 failed (reported).
int BookSortChunk(BookChunkSet* chunks, BookSortRecord* records, int64_t count);
void RemoveBookChunks(BookChunkSet* chunks);

// Counters of the merge, for the build's report.
struct BookMergeCounts {
  int64_t entries_written = 0;
  int64_t longest_cluster = 0;
  int64_t dropped_minplayed = 0;
  int64_t dropped_winlose = 0;
};
// Merges the chunk files into book file out (created and empty): 1 done, 0 failed (reported).
int MergeBookChunks(BookChunkSet* chunks, FILE* out, int selection, int min_played, double win_lose,
                    BookMergeCounts* counts);
