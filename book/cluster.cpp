// The book file layout in bytes, and the cluster reader and writer that every user of a book
// file goes through: each offset and count is checked against the file before it is used.
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "book.h"
#include "driver.h"

// Converts book entries between memory and little-endian bytes, and loads, searches and writes
// back whole clusters. ReadBookCluster goes from a key's index slot to the cluster's offset, count
// and entries, and leaves them in a BookCluster whose buffer is reused by later reads until
// FreeBookCluster. FindBookEntry picks an entry by index, the caller changes it in memory, and
// WriteBookCluster puts the cluster back at the offset remembered from the read.
// ForEachBookCluster runs that cycle over the whole index. Reports of damage go through a table of
// handles, which must be told when a handle closes.
void EncodeLittle32(unsigned char* out, uint32_t value) {
  for (int i = 0; i < 4; i++) out[i] = uint8_t(value >> (8 * i));
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int. Bytes 01 02 00 00 give 513.
uint32_t DecodeLittle32(const unsigned char* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

void EncodeLittle64(unsigned char* out, uint64_t value) {
  EncodeLittle32(out, uint32_t(value));
  EncodeLittle32(out + 4, uint32_t(value >> 32));
}

uint64_t DecodeLittle64(const unsigned char* in) {
  return uint64_t(DecodeLittle32(in)) | uint64_t(DecodeLittle32(in + 4)) << 32;
}

// Key at byte 0, status and count at 8, learned value at 12, CAP value at 16; DecodeBookEntry must
// use the same offsets. Going field by field keeps struct padding and the host's byte order out of
// the file.
void EncodeBookEntry(const BookEntry& entry, unsigned char out[kBookEntryBytes]) {
  uint32_t learned;
  // Copies the float's bit pattern; a cast would turn 0.5 into 0.
  memcpy(&learned, &entry.learned_value, sizeof(learned));
  EncodeLittle64(out, entry.book_key);
  EncodeLittle32(out + 8, uint32_t(entry.status_count));
  EncodeLittle32(out + 12, learned);
  EncodeLittle32(out + 16, uint32_t(entry.cap_value));
}

BookEntry DecodeBookEntry(const unsigned char in[kBookEntryBytes]) {
  BookEntry entry;
  entry.book_key = DecodeLittle64(in);
  entry.status_count = int32_t(DecodeLittle32(in + 8));
  uint32_t learned = DecodeLittle32(in + 12);
  memcpy(&entry.learned_value, &learned, sizeof(learned));
  entry.cap_value = int32_t(DecodeLittle32(in + 16));
  return entry;
}

namespace {

// Handles whose damage has been reported; a handle is forgotten when it is closed.
constexpr int kReportedFiles = 16;
// Null marks a free place. Once all 16 are taken, a further damaged file is not remembered and is
// logged at every report.
FILE* reported_files[kReportedFiles];

int SeekTo(FILE* file, int64_t offset) {
  return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

// Doubles from 256, so 600 entries get room for 1024. When realloc fails, the old buffer and
// capacity remain valid.
int GrowCluster(BookCluster* cluster, int count) {
  if (count <= cluster->capacity) return 1;
  int capacity = cluster->capacity ? cluster->capacity : 256;
  while (capacity < count) capacity *= 2;
  void* grown = realloc(cluster->entries, size_t(capacity) * sizeof(BookEntry));
  if (!grown) return 0;
  cluster->entries = static_cast<BookEntry*>(grown);
  cluster->capacity = capacity;
  return 1;
}

}  // namespace

void ReportDamagedBookFile(FILE* file, const char* what, int64_t where) {
  for (FILE* seen : reported_files)
    if (seen == file) return;
  for (FILE*& slot : reported_files) {
    if (slot) continue;
    slot = file;
    break;
  }
  LogPrint(4095, "ERROR.  book file damaged (%s at byte %lld), no book moves from it there.\n",
           what, static_cast<long long>(where));
}

// Needed whenever a handle is closed: a later fopen may return the same address, and damage in
// that new file would go unreported.
void ForgetBookFileReport(FILE* file) {
  for (FILE*& slot : reported_files)
    if (slot == file) slot = nullptr;
}

// Leaves the position at the end of the file, so a caller has to seek before it reads.
int64_t BookFileLength(FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return int64_t(ftello(file));
}

// The reset also drops the old capacity, which GrowCluster would otherwise take for usable room.
void FreeBookCluster(BookCluster* cluster) {
  free(cluster->entries);
  *cluster = BookCluster{};
}

// Returns 1 with the cluster loaded, 0 without a file or for an empty slot, -1 for damage or lack
// of memory. A loaded cluster may still hold 0 entries.
int ReadBookCluster(FILE* file, uint64_t position_key, BookCluster* cluster) {
  cluster->offset = 0;
  cluster->count = 0;
  if (!file) return 0;
  const int64_t length = BookFileLength(file);
  if (length < kBookIndexBytes + kBookVersionBytes) {
    ReportDamagedBookFile(file, "file shorter than its index", length < 0 ? 0 : length);
    return -1;
  }
  const int64_t index_at = 4 * int64_t(BookSlotOfKey(position_key));
  unsigned char word[4];
  if (!SeekTo(file, index_at) || fread(word, 1, 4, file) != 4) {
    ReportDamagedBookFile(file, "index unreadable", index_at);
    return -1;
  }
  const int32_t offset = int32_t(DecodeLittle32(word));
  if (offset <= 0) return 0;
  // A cluster lies between the index and the version word.
  const int64_t clusters_end = length - kBookVersionBytes;
  if (offset < kBookIndexBytes || offset + 4 > clusters_end) {
    ReportDamagedBookFile(file, "cluster offset outside the file", index_at);
    return -1;
  }
  if (!SeekTo(file, offset) || fread(word, 1, 4, file) != 4) {
    ReportDamagedBookFile(file, "cluster unreadable", offset);
    return -1;
  }
  const int32_t count = int32_t(DecodeLittle32(word));
  // Tested before GrowCluster, so a damaged count cannot set the size of the allocation.
  if (count < 0 || count > kBookClusterLimit ||
      offset + 4 + int64_t(count) * kBookEntryBytes > clusters_end) {
    ReportDamagedBookFile(file, "cluster count larger than the file holds", offset);
    return -1;
  }
  if (!GrowCluster(cluster, count)) {
    LogPrint(4095, "ERROR.  no memory for a book cluster of %d entries.\n", count);
    return -1;
  }
  // Entries pass through in batches of up to 64: a count of 150 is read as 64, 64 and 22.
  unsigned char bytes[kBookEntryBytes * 64];
  for (int done = 0; done < count;) {
    const int batch = count - done < 64 ? count - done : 64;
    if (fread(bytes, kBookEntryBytes, size_t(batch), file) != size_t(batch)) {
      ReportDamagedBookFile(file, "short cluster", offset);
      return -1;
    }
    for (int i = 0; i < batch; i++)
      cluster->entries[done + i] = DecodeBookEntry(bytes + i * kBookEntryBytes);
    done += batch;
  }
  // Set only after the last entry is read, so a failed read leaves count 0 and an offset that
  // WriteBookCluster refuses.
  cluster->offset = offset;
  cluster->count = count;
  return 1;
}

int FindBookEntry(const BookCluster& cluster, uint64_t key) {
  // Linear: a cluster of a file written elsewhere need not be sorted.
  for (int i = 0; i < cluster.count; i++)
    if (cluster.entries[i].book_key == key) return i;
  return -1;
}

int WriteBookCluster(FILE* file, const BookCluster& cluster) {
  if (!file || cluster.offset < kBookIndexBytes) return 0;
  // Only the cluster as it was read may be written back: a cluster cannot grow in place.
  unsigned char word[4];
  if (!SeekTo(file, cluster.offset) || fread(word, 1, 4, file) != 4) return 0;
  if (int32_t(DecodeLittle32(word)) != cluster.count) return 0;
  // The read stopped at this very byte, but C requires a seek between reading and writing on one
  // stream.
  if (!SeekTo(file, cluster.offset + 4)) return 0;
  unsigned char bytes[kBookEntryBytes];
  for (int i = 0; i < cluster.count; i++) {
    EncodeBookEntry(cluster.entries[i], bytes);
    if (fwrite(bytes, 1, sizeof(bytes), file) != sizeof(bytes)) return 0;
  }
  // Buffered bytes may fail to reach the file only here, so success waits for the flush.
  return fflush(file) == 0;
}

// visit returns nonzero to have its cluster written back. The result is the number written, or -1
// at the first failure, with clusters written earlier staying changed.
int ForEachBookCluster(FILE* file, int (*visit)(BookCluster* cluster, void* context),
                       void* context) {
  BookCluster cluster;
  int written = 0;
  for (int slot = 0; slot < kBookSlots && written >= 0; slot++) {
    // Puts the slot number in the key's top 15 bits; slot 1 becomes 0x0002000000000000.
    const int read = ReadBookCluster(file, uint64_t(slot) << 49, &cluster);
    if (read < 0) written = -1;
    if (read <= 0) continue;
    if (!visit(&cluster, context)) continue;
    written = WriteBookCluster(file, cluster) ? written + 1 : -1;
  }
  FreeBookCluster(&cluster);
  return written;
}

// Makes the move to get the hash after it, then takes it back, so the block must already hold the
// position at ply.
uint64_t BookMoveKey(SearchBlock* block, int ply, MoveWord move, int wtm) {
  const uint64_t before = block->pos.hash_key;
  ApplyMove(block, ply, move, wtm);
  const uint64_t after = block->pos.hash_key;
  UndoMove(block, ply, move, wtm);
  return BookKey(before, after, wtm);
}
