// Position learning: positions whose value fell sharply soon after the book, kept in position.bin
// (a ring of transposition-table records) and position.lrn (text), and loaded into the
// transposition table before each search.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "book.h"
#include "driver.h"
#include "learning.h"
#include "platform.h"
#include "search.h"

void (*learn_record_written_hook)() = nullptr;

namespace {

// Fields of a data word, as the transposition table keeps them.
constexpr int kValueBias = 65536;
constexpr int kDepthShift = 17;
constexpr int kMoveShift = 32;
constexpr uint64_t kExactType = uint64_t(kHashExact) << 59;
constexpr uint64_t kMoveLimit = uint64_t(1) << 21;
// Bits a learned data word never sets: 53-58 (the threat flag among them) and the age.
constexpr uint64_t kUnusedBits = (uint64_t(0x3f) << 53) | (uint64_t(7) << 61);
constexpr int kRecordsPerRead = 4096;

// The file whose damage was reported last, so that each open file is reported once.
FILE* reported_file = nullptr;

int DamagedFile(FILE* file) {
  if (file != reported_file) {
    reported_file = file;
    LogPrint(4095,
             "ERROR.  position.bin is damaged or no position file, nothing is learned "
             "into it or loaded from it.\n");
  }
  return 0;
}

}  // namespace

void ForgetLearnFileReport() {
  reported_file = nullptr;
}

namespace {

int WriteHeader(FILE* file, const LearnFileHeader& header) {
  unsigned char bytes[kLearnHeaderBytes];
  EncodeLittle32(bytes, uint32_t(header.record_count));
  EncodeLittle32(bytes + 4, uint32_t(header.last_slot));
  return WriteFileAt(file, 0, bytes, sizeof(bytes));
}

}  // namespace

int ReadLearnFileHeader(FILE* file, LearnFileHeader* header) {
  unsigned char bytes[kLearnHeaderBytes];
  const int64_t length = OpenFileLength(file);
  if (length < kLearnHeaderBytes || ReadFileAt(file, 0, bytes, sizeof(bytes)) != kLearnHeaderBytes)
    return DamagedFile(file);
  int32_t count = int32_t(DecodeLittle32(bytes));
  int32_t last = int32_t(DecodeLittle32(bytes + 4));
  if (count < 0 || last < -1 || last >= kLearnRingSize) return DamagedFile(file);
  // A count that the file cannot hold (a file cut short) is cut to the records that are there.
  int64_t held = (length - kLearnHeaderBytes) / kLearnRecordBytes;
  if (held > kLearnRingSize) held = kLearnRingSize;
  if (count > held) count = int32_t(held);
  // Until the ring is full the records fill it from slot 0, the next going after the last one.
  if (count < kLearnRingSize) last = count - 1;
  header->record_count = count;
  header->last_slot = last;
  return 1;
}

int LearnFieldsValid(int value, int depth, MoveWord move) {
  return value >= -kMateScore && value <= kMateScore && depth >= 0 && depth < kHashTableDepth &&
         uint64_t(move) < kMoveLimit;
}

uint64_t LearnDataWord(int value, int depth, MoveWord move) {
  return uint64_t(value + kValueBias) | (uint64_t(depth) << kDepthShift) |
         (uint64_t(move) << kMoveShift) | kExactType;
}

int LearnDataWordValid(uint64_t data_word) {
  if ((data_word & kUnusedBits) || (data_word & (uint64_t(3) << 59)) != kExactType) return 0;
  const int value = int(data_word & 0x1ffff) - kValueBias;
  const int depth = int((data_word >> kDepthShift) & 0x7fff);
  return LearnFieldsValid(value, depth, MoveWord((data_word >> kMoveShift) & (kMoveLimit - 1)));
}

int AppendLearnRecord(FILE* file, const LearnRecord& record) {
  LearnFileHeader header;
  if (!file || !ReadLearnFileHeader(file, &header)) return 0;
  const int slot = header.last_slot + 1 == kLearnRingSize ? 0 : header.last_slot + 1;
  unsigned char bytes[kLearnRecordBytes];
  EncodeLittle64(bytes, record.data_word);
  EncodeLittle64(bytes + 8, record.key);
  if (!WriteFileAt(file, kLearnHeaderBytes + int64_t(kLearnRecordBytes) * slot, bytes,
                   sizeof(bytes)))
    return 0;
  if (learn_record_written_hook) learn_record_written_hook();
  if (header.record_count < kLearnRingSize) header.record_count++;
  header.last_slot = slot;
  return WriteHeader(file, header);
}

void FormatLearnTags(char* text, size_t size, const char* white, const char* black) {
  time_t now = time(nullptr);
  struct tm today = {};
  localtime_r(&now, &today);
  snprintf(text, size, "[White \"%.63s\"]\n[Black \"%.63s\"]\n[Date \"%4d.%02d.%02d\"]\n", white,
           black, today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
}

void FormatLearnSetboard(const SearchBlock* block, int side, char* text, size_t size) {
  // The placement of FEN with every rank closed by '/' and no count of empty squares at its end.
  char placement[kPlacementSize];
  FormatBoardPlacement(block->pos.board, placement);
  char board[kPlacementSize + 1];
  size_t n = 0;
  for (const char* c = placement;; c++) {
    if (*c == '/' || !*c) {
      if (n && board[n - 1] >= '1' && board[n - 1] <= '8') n--;
      board[n++] = '/';
      if (!*c) break;
    } else {
      board[n++] = *c;
    }
  }
  board[n] = 0;
  const PlyState& state = block->ply_states[0];
  const int white = state.castle_rights[0] > 0 ? state.castle_rights[0] : 0;
  const int black = state.castle_rights[1] > 0 ? state.castle_rights[1] : 0;
  char castling[8];
  snprintf(castling, sizeof(castling), "%s%s%s%s", white & 1 ? "K" : "", white & 2 ? "Q" : "",
           black & 1 ? "k" : "", black & 2 ? "q" : "");
  // Without a right the field must still be there, or the en-passant square is read in its place.
  if (!castling[0]) snprintf(castling, sizeof(castling), "-");
  char en_passant[8] = "";
  if (state.ep_square)
    snprintf(en_passant, sizeof(en_passant), " %c%c", 'a' + FileOf(state.ep_square),
             '1' + RankOf(state.ep_square));
  snprintf(text, size, "setboard %s %c %s%s", board, side ? 'w' : 'b', castling, en_passant);
}

int AppendPositionLrnRecord(FILE* file, const char* white, const char* black, const char* setboard,
                            int value, MoveWord move, int depth) {
  if (!file) return 0;
  char text[4 * kLearnLineSize];
  FormatLearnTags(text, sizeof(text), white, black);
  const size_t used = strlen(text);
  snprintf(text + used, sizeof(text) - used, "%s\n{%d %u %d}\n", setboard, value, move, depth);
  return AppendWholeOrNothing(file, text, int64_t(strlen(text)));
}

int LearnPosition(SearchBlock* block, int side, int value, int depth, MoveWord move,
                  const char* white, const char* black) {
  LearnRecord record;
  record.data_word = LearnDataWord(value, depth, move);
  record.key = TranspositionKey(block, side);
  if (!AppendLearnRecord(position_bin_file, record)) {
    LogPrint(4095, "ERROR.  unable to write position.bin, position not learned.\n");
    return 0;
  }
  char setboard[kLearnLineSize];
  FormatLearnSetboard(block, side, setboard, sizeof(setboard));
  if (!AppendPositionLrnRecord(position_lrn_file, white, black, setboard, value, move, depth))
    LogPrint(4095, "ERROR.  unable to write position.lrn.\n");
  return 1;
}

void RecordLearnedPosition(SearchBlock* block, int side, int previous_value, int value) {
  if (!(learning_flags & 2) || !position_bin_file || !position_lrn_file) return;
  if (previous_value < -200 || previous_value < value + 33 || moves_out_of_book > 10) return;
  LogPrint(128, "learning position, wtm=%d  value=%d\n", side, value);
  const PvRecord& pv = block->pv_stack[0];
  LearnPosition(block, side, value, pv.pv_depth * kPly, pv.pv_moves[1], white_player, black_player);
}

void LoadPositionLearning() {
  if (!(learning_flags & 2) || !position_bin_file) return;
  if (time_target < 100 || moves_out_of_book >= 10) return;
  // Without a table there is nowhere to put them.
  if (!hash_table || hash_bucket_count == 0) return;
  LearnFileHeader header;
  if (!ReadLearnFileHeader(position_bin_file, &header)) return;
  static unsigned char bytes[kRecordsPerRead * kLearnRecordBytes];
  for (int first = 0; first < header.record_count; first += kRecordsPerRead) {
    int batch = header.record_count - first;
    if (batch > kRecordsPerRead) batch = kRecordsPerRead;
    const int64_t want = int64_t(batch) * kLearnRecordBytes;
    if (ReadFileAt(position_bin_file, kLearnHeaderBytes + int64_t(first) * kLearnRecordBytes, bytes,
                   want) != want)
      return;
    for (int i = 0; i < batch; i++) {
      const uint64_t data = DecodeLittle64(bytes + i * kLearnRecordBytes);
      const uint64_t key = DecodeLittle64(bytes + i * kLearnRecordBytes + 8);
      if (!LearnDataWordValid(data)) continue;
      TranspositionEntry& entry = hash_table[(key & 0xffffffffu) & hash_index_mask].entries[0];
      // Whole words, as the search threads read them.
      std::atomic_ref<uint64_t>(entry.data_word).store(data, std::memory_order_relaxed);
      std::atomic_ref<uint64_t>(entry.key_check).store(key ^ data, std::memory_order_relaxed);
    }
  }
}
