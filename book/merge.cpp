// The external sort of book building: sorted chunk files in the build's private directory, their
// merge, and the clustered book file written from the merged stream.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "book.h"
#include "driver.h"
#include "platform.h"

namespace {

constexpr int kReadBufferRecords = 1000;  // each chunk file is read 1000 records at a time
constexpr int kMergeFanIn = 64;           // chunk files open at once; more are merged in passes
constexpr int kWriteBatch = 4096;         // records encoded per write

int ChunkPath(const BookChunkSet* chunks, int number, char* path, size_t size) {
  int length = snprintf(path, size, "%s/sort.%d", chunks->dir, number);
  return length >= 0 && size_t(length) < size;
}

void EncodeSortRecord(const BookSortRecord& record, unsigned char* out) {
  EncodeLittle64(out, record.book_key);
  out[8] = record.status;
  out[9] = record.play;
}

BookSortRecord DecodeSortRecord(const unsigned char* in) {
  return BookSortRecord{DecodeLittle64(in), in[8], in[9]};
}

void ReportWriteFailure() {
  LogPrint(4095, "ERROR!  write failed, disk probably full.\n");
}

// Writes records to a new chunk file under the next number; 1 done.
int WriteChunk(BookChunkSet* chunks, const BookSortRecord* records, int64_t count) {
  char path[sizeof(chunks->dir) + 32];
  if (!ChunkPath(chunks, chunks->count + 1, path, sizeof(path))) return 0;
  FILE* file = fopen(path, "wb");
  if (!file) {
    printf("ERROR.  unable to open sort output file\n");
    return 0;
  }
  chunks->count++;  // the file exists now and is removed with the others
  static unsigned char bytes[kWriteBatch * kBookSortRecordBytes];
  int ok = 1;
  for (int64_t done = 0; done < count && ok;) {
    const int64_t batch = std::min<int64_t>(count - done, kWriteBatch);
    for (int64_t i = 0; i < batch; i++)
      EncodeSortRecord(records[done + i], bytes + i * kBookSortRecordBytes);
    ok = fwrite(bytes, kBookSortRecordBytes, size_t(batch), file) == size_t(batch);
    done += batch;
  }
  if (fclose(file) != 0) ok = 0;
  if (!ok) ReportWriteFailure();
  return ok;
}

// One chunk file being merged, read a buffer at a time.
struct ChunkReader {
  FILE* file = nullptr;
  unsigned char* buffer = nullptr;
  int count = 0;     // records in the buffer
  int position = 0;  // next record of the buffer
  int number = 0;    // the chunk's number, which orders equal keys
  BookSortRecord front;
};

// A k-way merge of chunk files, smallest key first (equal keys from the lower-numbered file
// first), through a binary heap of readers.
struct ChunkMerge {
  ChunkReader readers[kMergeFanIn];
  int heap[kMergeFanIn];
  int heap_size = 0;
  int opened = 0;
  int failed = 0;
};

bool Before(const ChunkMerge& m, int a, int b) {
  const ChunkReader& x = m.readers[a];
  const ChunkReader& y = m.readers[b];
  if (x.front.book_key != y.front.book_key) return x.front.book_key < y.front.book_key;
  return x.number < y.number;
}

void SiftDown(ChunkMerge* m, int at) {
  for (;;) {
    int smallest = at;
    for (int child = 2 * at + 1; child <= 2 * at + 2; child++)
      if (child < m->heap_size && Before(*m, m->heap[child], m->heap[smallest])) smallest = child;
    if (smallest == at) return;
    std::swap(m->heap[at], m->heap[smallest]);
    at = smallest;
  }
}

// Moves a reader to its next record: 1 there is one, 0 the file is used up, -1 a read failed.
int AdvanceReader(ChunkReader* reader) {
  if (reader->position == reader->count) {
    const size_t got =
        fread(reader->buffer, kBookSortRecordBytes, kReadBufferRecords, reader->file);
    if (got == 0) return ferror(reader->file) ? -1 : 0;
    reader->count = int(got);
    reader->position = 0;
  }
  reader->front = DecodeSortRecord(reader->buffer + reader->position * kBookSortRecordBytes);
  reader->position++;
  return 1;
}

void CloseMerge(ChunkMerge* m) {
  for (int i = 0; i < m->opened; i++) {
    if (m->readers[i].file) fclose(m->readers[i].file);
    free(m->readers[i].buffer);
    m->readers[i] = ChunkReader{};
  }
  m->opened = m->heap_size = 0;
  m->failed = 0;
}

// Opens chunks first .. first + count - 1 and reads their first records; 1 done.
int OpenMerge(ChunkMerge* m, const BookChunkSet* chunks, int first, int count) {
  for (int i = 0; i < count; i++) {
    ChunkReader& reader = m->readers[i];
    char path[sizeof(chunks->dir) + 32];
    reader.number = first + i;
    m->opened = i + 1;
    if (!ChunkPath(chunks, reader.number, path, sizeof(path)) ||
        !(reader.file = fopen(path, "rb"))) {
      printf("unable to open sort.%d file, may be too many files open.\n", reader.number);
      return 0;
    }
    reader.buffer = static_cast<unsigned char*>(malloc(kReadBufferRecords * kBookSortRecordBytes));
    if (!reader.buffer) {
      printf("out of memory.  aborting. \n");
      return 0;
    }
    const int read = AdvanceReader(&reader);
    if (read < 0) return 0;
    if (read > 0) m->heap[m->heap_size++] = i;
  }
  for (int at = m->heap_size / 2 - 1; at >= 0; at--) SiftDown(m, at);
  return 1;
}

// The smallest remaining record: 1 one delivered, 0 all files are used up, -1 a read failed.
int MergeNext(ChunkMerge* m, BookSortRecord* out) {
  if (m->failed) return -1;
  if (m->heap_size == 0) return 0;
  ChunkReader& reader = m->readers[m->heap[0]];
  *out = reader.front;
  const int read = AdvanceReader(&reader);
  if (read < 0) {
    LogPrint(4095, "ERROR.  unable to read sort.%d file.\n", reader.number);
    m->failed = 1;
    return -1;
  }
  if (read == 0) m->heap[0] = m->heap[--m->heap_size];
  SiftDown(m, 0);
  return 1;
}

// Merges the chunk files in groups into longer chunk files until few enough remain to be merged
// at once; 1 done.
int ReduceChunkCount(BookChunkSet* chunks) {
  int first = 1;
  while (chunks->count - first + 1 > kMergeFanIn) {
    const int group = std::min(kMergeFanIn, chunks->count - first + 1);
    static ChunkMerge merge;
    int ok = OpenMerge(&merge, chunks, first, group);
    static BookSortRecord batch[kWriteBatch];
    // The merged group is written as one new chunk, a batch at a time.
    char path[sizeof(chunks->dir) + 32];
    FILE* out = nullptr;
    if (ok && ChunkPath(chunks, chunks->count + 1, path, sizeof(path))) out = fopen(path, "wb");
    if (ok && !out) printf("ERROR.  unable to open sort output file\n");
    if (out) chunks->count++;
    ok = ok && out;
    static unsigned char bytes[kWriteBatch * kBookSortRecordBytes];
    for (int got = 1; ok && got > 0;) {
      int n = 0;
      while (n < kWriteBatch && (got = MergeNext(&merge, &batch[n])) > 0) n++;
      if (got < 0) ok = 0;
      for (int i = 0; i < n; i++) EncodeSortRecord(batch[i], bytes + i * kBookSortRecordBytes);
      if (ok && n && fwrite(bytes, kBookSortRecordBytes, size_t(n), out) != size_t(n)) {
        ReportWriteFailure();
        ok = 0;
      }
    }
    if (out && fclose(out) != 0 && ok) {
      ReportWriteFailure();
      ok = 0;
    }
    CloseMerge(&merge);
    if (!ok) return 0;
    for (int i = first; i < first + group; i++) {
      if (ChunkPath(chunks, i, path, sizeof(path))) remove(path);
    }
    first += group;
  }
  // The remaining files are renumbered from 1.
  for (int i = first; i <= chunks->count; i++) {
    char from[sizeof(chunks->dir) + 32], to[sizeof(chunks->dir) + 32];
    if (!ChunkPath(chunks, i, from, sizeof(from)) ||
        !ChunkPath(chunks, i - first + 1, to, sizeof(to)))
      return 0;
    if (i != i - first + 1 && !ReplaceFile(from, to)) return 0;
  }
  chunks->count -= first - 1;
  return 1;
}

// The entry being gathered from records of one key.
struct MergedEntry {
  uint64_t key;
  int32_t status_count;
  int64_t games, wins, losses;
};

void CountResult(MergedEntry* entry, const BookSortRecord& record) {
  const int white_moved = record.play & 128;
  if (record.status & kBookWhiteWon) (white_moved ? entry->wins : entry->losses)++;
  if (record.status & kBookBlackWon) (white_moved ? entry->losses : entry->wins)++;
}

void StartEntry(MergedEntry* entry, const BookSortRecord& record, int selection) {
  entry->key = record.book_key;
  entry->status_count = int32_t(uint32_t(record.status) << 24);
  if (selection) entry->status_count |= record.play & 127;
  entry->games = 1;
  entry->wins = entry->losses = 0;
  CountResult(entry, record);
}

void AddToEntry(MergedEntry* entry, const BookSortRecord& record, int selection) {
  entry->status_count |= int32_t(uint32_t(record.status) << 24);
  if (selection) entry->status_count |= record.play & 127;
  entry->games++;
  CountResult(entry, record);
}

// The cluster being written: its entries are gathered, then written with their count.
struct ClusterWriter {
  FILE* out;
  int64_t position;  // where the next cluster begins
  unsigned char* bytes = nullptr;
  int64_t count = 0, capacity = 0;
  int failed = 0;
};

int AppendEntry(ClusterWriter* w, const BookEntry& entry) {
  if (w->count == w->capacity) {
    const int64_t capacity = w->capacity ? 2 * w->capacity : 1024;
    void* grown = realloc(w->bytes, size_t(capacity) * kBookEntryBytes);
    if (!grown) {
      LogPrint(4095, "ERROR.  no memory for a book cluster.\n");
      return 0;
    }
    w->bytes = static_cast<unsigned char*>(grown);
    w->capacity = capacity;
  }
  EncodeBookEntry(entry, w->bytes + w->count * kBookEntryBytes);
  w->count++;
  return 1;
}

// Writes the gathered cluster at the writer's position; 1 done.
int FlushCluster(ClusterWriter* w) {
  const int64_t size = 4 + w->count * kBookEntryBytes;
  if (w->position + size + kBookVersionBytes > book_size_limit) {
    LogPrint(4095, "ERROR.  the book would grow past %lld bytes, which its offsets cannot reach.\n",
             static_cast<long long>(book_size_limit));
    return 0;
  }
  unsigned char count[4];
  EncodeLittle32(count, uint32_t(w->count));
  if (fwrite(count, 1, 4, w->out) != 4 ||
      (w->count &&
       fwrite(w->bytes, kBookEntryBytes, size_t(w->count), w->out) != size_t(w->count))) {
    ReportWriteFailure();
    return 0;
  }
  w->position += size;
  w->count = 0;
  return 1;
}

void ProgressDot(int64_t n) {
  if (n % 100000) return;
  printf(".");
  if (n % 6000000 == 0) printf(" (%lldk)\n", static_cast<long long>(n / 1000));
  fflush(stdout);
}

}  // namespace

int BookRecordCompare(const BookSortRecord& a, const BookSortRecord& b) {
  return a.book_key < b.book_key ? -1 : a.book_key > b.book_key ? 1 : 0;
}

int BookSortChunk(BookChunkSet* chunks, BookSortRecord* records, int64_t count) {
  std::sort(records, records + count, [](const BookSortRecord& a, const BookSortRecord& b) {
    return BookRecordCompare(a, b) < 0;
  });
  return WriteChunk(chunks, records, count);
}

void RemoveBookChunks(BookChunkSet* chunks) {
  if (chunks->dir[0]) RemoveDirectoryAndFiles(chunks->dir);
  chunks->dir[0] = 0;
  chunks->count = 0;
}

int MergeBookChunks(BookChunkSet* chunks, FILE* out, int selection, int min_played, double win_lose,
                    BookMergeCounts* counts) {
  if (!ReduceChunkCount(chunks)) return 0;
  static int32_t index[kBookSlots];
  std::fill(index, index + kBookSlots, -1);
  unsigned char index_bytes[kBookIndexBytes];
  memset(index_bytes, 0xff, sizeof(index_bytes));
  if (fwrite(index_bytes, 1, sizeof(index_bytes), out) != sizeof(index_bytes)) {
    ReportWriteFailure();
    return 0;
  }
  static ChunkMerge merge;
  ClusterWriter writer{out, kBookIndexBytes};
  int ok = OpenMerge(&merge, chunks, 1, chunks->count);
  BookSortRecord record;
  int got = ok ? MergeNext(&merge, &record) : -1;
  ok = got > 0;
  int64_t records_read = 1;
  MergedEntry entry;
  int slot = 0;
  if (ok) {
    StartEntry(&entry, record, selection);
    slot = BookSlotOfKey(record.book_key);
    index[slot] = int32_t(writer.position);
  }
  while (ok) {
    got = MergeNext(&merge, &record);
    if (got < 0) {
      ok = 0;
      break;
    }
    if (got > 0) ProgressDot(++records_read);
    if (got > 0 && record.book_key == entry.key) {
      AddToEntry(&entry, record, selection);
      continue;
    }
    if (entry.games < min_played) {
      counts->dropped_minplayed++;
    } else if (double(entry.losses) * win_lose > double(entry.wins)) {
      counts->dropped_winlose++;
    } else {
      BookEntry written{entry.key, entry.status_count, 0.0f, kNoCapValue};
      // A count past 24 bits would run into the status byte.
      if (!selection)
        written.status_count |= int32_t(std::min<int64_t>(entry.games, kBookCountMask));
      if (!AppendEntry(&writer, written)) {
        ok = 0;
        break;
      }
      counts->entries_written++;
      counts->longest_cluster = std::max(counts->longest_cluster, writer.count);
    }
    if (got == 0 || BookSlotOfKey(record.book_key) != slot) {
      if (!FlushCluster(&writer)) {
        ok = 0;
        break;
      }
      if (got == 0) break;
      slot = BookSlotOfKey(record.book_key);
      index[slot] = int32_t(writer.position);
    }
    StartEntry(&entry, record, selection);
  }
  CloseMerge(&merge);
  free(writer.bytes);
  if (!ok) return 0;
  unsigned char version[4];
  EncodeLittle32(version, uint32_t(BookVersionWord()));
  for (int s = 0; s < kBookSlots; s++) EncodeLittle32(index_bytes + 4 * s, uint32_t(index[s]));
  if (fwrite(version, 1, 4, out) != 4 || fseeko(out, 0, SEEK_SET) != 0 ||
      fwrite(index_bytes, 1, sizeof(index_bytes), out) != sizeof(index_bytes) || fflush(out) != 0) {
    ReportWriteFailure();
    return 0;
  }
  return 1;
}
