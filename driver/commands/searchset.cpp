// Search settings: depth, node and noise limits, null-move reductions, extensions, a forced root
// move, trace, and the sizes of the transposition and pawn hash tables (also adaptively).
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "platform.h"
#include "search.h"

// Each command handler reads the words already split into arg_words and arg_count, checks them,
// and stores the result in globals that outlive the call. The handlers return 1 whether the
// setting was taken, refused or only shown, so a refusal is visible only in the printed text.
// Number words pass through a few shared helpers that turn unusable input into 0 and oversized
// input into a limit. The two table commands allocate the new block before they release the old
// one, then reset the pointer, count, logarithm and mask together, because these must describe the
// same block.
int64_t adaptive_nps = 0;
uint64_t adaptive_hash_min = 0;
uint64_t adaptive_hash_max = 0;
uint64_t adaptive_hashp_min = 0;
uint64_t adaptive_hashp_max = 0;

namespace {

constexpr uint64_t kMinHashBytes = 49152;      // 48K
constexpr uint64_t kMinPawnHashBytes = 16384;  // 16K
constexpr uint64_t kPawnEntryBytes = sizeof(PawnScoreEntry);
static_assert(kPawnEntryBytes == 24, "a pawn hash entry is 24 bytes");

// An overflowing product becomes UINT64_MAX, so a huge request stays huge instead of wrapping
// round to a small size that would be accepted.
uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// A block of count entries of entry_bytes on a cache line; nullptr when the size does not fit in
// memory (the caller keeps its old table then).
void* AllocateTableBlock(uint64_t count, uint64_t entry_bytes) {
  return AllocateTableMemory(SaturatingProduct(count, entry_bytes));
}

// "extensions" values: plies with a fraction, in depth units, within 0..60.
int ExtensionDepth(const char* word) {
  double value = atof(word) * kPly;
  // Written as a negation so that NaN, which atof returns for "nan", also ends as 0 and never
  // reaches the conversion to int.
  if (!(value > 0)) return 0;
  // The cap is applied before the conversion, so a large value cannot overflow int. With 60 units
  // to a ply, "0.75" gives 45 and "3" gives 60.
  return value > kPly ? kPly : int(value);
}

void ShowExtensions() {
  // Dividing by 60.0 turns the stored units back into plies: 45 is shown as 0.75.
  LogPrint(1, "one-reply extension..................%4.2f\n", ext_onerep / 60.0);
  LogPrint(1, "in-check extension...................%4.2f\n", ext_check / 60.0);
  LogPrint(1, "recapture extension..................%4.2f\n", ext_recapture / 60.0);
  LogPrint(1, "pushpp extension.....................%4.2f\n", ext_pushpp / 60.0);
  LogPrint(1, "mate thrt extension..................%4.2f\n", ext_mate / 60.0);
}

// A word without a leading number counts as 0, just as a negative one does.
int NonNegative(const char* word) {
  int value = WordNumber(word);
  return value < 0 ? 0 : value;
}

}  // namespace

// Only the leading digits are read, while the K or M may stand anywhere in the word: "64M" gives
// 67108864. Zero, negative or non-numeric words give 0, which the hash commands then refuse as
// below their minimum.
uint64_t ParseSizeWord(const char* word) {
  errno = 0;
  long long value = strtoll(word, nullptr, 10);
  if (value <= 0) return 0;
  // On overflow strtoll returns LLONG_MAX; raising that to UINT64_MAX marks the size as saturated,
  // and a suffix keeps it there.
  uint64_t size = errno == ERANGE ? UINT64_MAX : uint64_t(value);
  if (strpbrk(word, "Kk")) size = SaturatingProduct(size, 1024);
  if (strpbrk(word, "Mm")) size = SaturatingProduct(size, 1048576);
  return size;
}

int CommandSearchDepth(SearchBlock*) {
  if (arg_count < 2) {
    printf(strcmp(arg_words[0], "depth") ? "usage:  sd <depth>\n" : "usage:  depth <n>\n");
    return 1;
  }
  search_depth_limit = NonNegative(arg_words[1]);
  LogPrint(128, "search depth set to %d.\n", search_depth_limit);
  return 1;
}

int CommandSearchNodes(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  sn <nodes>\n");
    return 1;
  }
  long long nodes = strtoll(arg_words[1], nullptr, 10);
  search_node_limit = nodes > 0 ? uint64_t(nodes) : 0;
  LogPrint(128, "search nodes set to %llu.\n", static_cast<unsigned long long>(search_node_limit));
  // An accepted node limit turns pondering off, even when the limit stored is 0.
  ponder_enabled = 0;
  return 1;
}

int CommandNoise(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  noise <n>\n");
    return 1;
  }
  noise_level = NonNegative(arg_words[1]);
  LogPrint(128, "noise level set to %d.\n", noise_level);
  return 1;
}

int CommandSelective(SearchBlock*) {
  if (arg_count < 3) {
    LogPrint(128, "usage: selective min max\n");
  } else {
    int low = WordNumber(arg_words[1]), high = WordNumber(arg_words[2]);
    // A reduction below one ply would make the null-move search deeper than the search itself.
    if (low < 0 || high < 0 || low > 60 || high > 60) {
      printf("ERROR.  selective values must be 0 to 60.\n");
      return 1;
    }
    // The stored depth is the reduction plus one ply: "selective 2 3" stores 180 and 240 at 60
    // units to a ply, and the report below subtracts that ply again.
    null_depth_min = (low + 1) * kPly;
    null_depth_max = (high + 1) * kPly;
  }
  LogPrint(128, "null depth set to %d/%d (min/max)\n", null_depth_min / kPly - 1,
           null_depth_max / kPly - 1);
  return 1;
}

int CommandExtensions(SearchBlock*) {
  // An option word without its value changes nothing.
  if (arg_count >= 3) {
    const char* option = arg_words[1];
    const int value = ExtensionDepth(arg_words[2]);
    if (CommandMatches("check", option)) ext_check = value;
    if (CommandMatches("onerep", option)) ext_onerep = value;
    if (CommandMatches("pushpp", option)) ext_pushpp = value;
    if (CommandMatches("recapture", option)) ext_recapture = value;
    if (CommandMatches("mate", option)) ext_mate = value;
  }
  ShowExtensions();
  return 1;
}

int CommandSearchMove(SearchBlock* block) {
  if (arg_count < 2) {
    printf("usage:  search <move>\n");
    return 1;
  }
  // Only a legal move of the side to move can restrict its search: a move of the other side would
  // leave the root nothing to search.
  MoveWord move = ParseSanMove(block, arg_words[1], 0, wtm, 1, 0);
  // Stored even when the move is 0, so a rejected word also lifts a restriction set earlier.
  forced_root_move = int(move);
  if (!move) {
    // This second parse, for the other side, only selects the message; its move is not kept.
    if (ParseSanMove(block, arg_words[1], 0, !wtm, 1, 0))
      printf("%s is not a move of the side to move: every move is searched.\n", arg_words[1]);
    else
      printf("illegal move.\n");
  }
  return 1;
}

int CommandTrace(SearchBlock*) {
  printf("Sorry, but I can't display traces unless compiled with -DTRACE\n");
  if (arg_count < 2) {
    printf("usage:  trace <depth>\n");
    return 1;
  }
  trace_level = NonNegative(arg_words[1]);
  printf("trace=%d\n", trace_level);
  return 1;
}

int CommandHash(SearchBlock*) {
  if (arg_count >= 2) {
    const uint64_t size = ParseSizeWord(arg_words[1]);
    if (size < kMinHashBytes) {
      printf("ERROR.  Minimum hash table size is 48K bytes.\n");
      return 1;
    }
    // The count is rounded down to a power of two because the index mask, count - 1, covers every
    // bucket only then.
    const uint64_t count = std::bit_floor(size / kTranspositionBucketBytes);
    void* block = AllocateTableBlock(count, kTranspositionBucketBytes);
    if (!block) {
      // The search goes on with the table it has.
      printf("malloc() failed, not enough memory.\n");
    } else {
      // The old block goes only once the new one exists, so both are held for a moment.
      free(hash_block);
      hash_block = block;
      hash_table = static_cast<TranspositionBucket*>(block);
      hash_bucket_count = count;
      hash_log2 = std::countr_zero(count);
      hash_index_mask = count - 1;
      // Takes no arguments, so the globals must already describe the new table here.
      ClearHashTables();
    }
  }
  // Reports the rounded size in use, not the size asked for; after a failed allocation that is the
  // old table's.
  LogPrint(128, "hash table memory = %s bytes.\n",
           FormatMemorySize(kTranspositionBucketBytes * hash_bucket_count));
  return 1;
}

int CommandHashp(SearchBlock*) {
  if (arg_count >= 2) {
    const uint64_t size = ParseSizeWord(arg_words[1]);
    if (size < kMinPawnHashBytes) {
      printf("ERROR.  Minimum pawn hash table size is 16K bytes.\n");
      return 1;
    }
    // At the 16K minimum, 16384 / 24 is 682, rounded down to 512 entries: 12288 bytes, logarithm
    // 9, mask 511.
    const uint64_t count = std::bit_floor(size / kPawnEntryBytes);
    void* block = AllocateTableBlock(count, kPawnEntryBytes);
    if (!block) {
      printf("malloc() failed, not enough memory.\n");
    } else {
      free(pawn_hash_block);
      pawn_hash_block = block;
      pawn_hash_table = static_cast<PawnScoreEntry*>(block);
      pawn_hash_entries = count;
      pawn_hash_log2 = std::countr_zero(count);
      pawn_hash_mask = count - 1;
      memset(static_cast<void*>(pawn_hash_table), 0, size_t(count * kPawnEntryBytes));
    }
  }
  LogPrint(128, "pawn hash table memory = %s bytes.\n",
           FormatMemorySize(kPawnEntryBytes * pawn_hash_entries));
  return 1;
}

int CommandAdaptive(SearchBlock*) {
  if (arg_count != 6) {
    printf("usage:  adaptive NPS min max\n");
    return 1;
  }
  // Nodes per second take decimal factors, unlike the sizes.
  double nps = atof(arg_words[1]);
  if (strpbrk(arg_words[1], "Kk")) nps *= 1000;
  if (strpbrk(arg_words[1], "Mm")) nps *= 1000000;
  // The bound is tested while the value is still a double, since converting one beyond int64_t is
  // undefined.
  adaptive_nps = nps > 0 ? (nps < 1e15 ? int64_t(nps) : int64_t(1e15)) : 0;
  // The sizes are only recorded here; neither table is resized by this command.
  adaptive_hash_min = ParseSizeWord(arg_words[2]);
  adaptive_hash_max = ParseSizeWord(arg_words[3]);
  adaptive_hashp_min = ParseSizeWord(arg_words[4]);
  adaptive_hashp_max = ParseSizeWord(arg_words[5]);
  LogPrint(128, "adaptive hash estimated NPS = %lld\n", static_cast<long long>(adaptive_nps));
  LogPrint(128, "adaptive hash minimum size =  %s\n", FormatMemorySize(adaptive_hash_min));
  LogPrint(128, "adaptive hash maximum size =  %s\n", FormatMemorySize(adaptive_hash_max));
  LogPrint(128, "adaptive hashp minimum size =  %s\n", FormatMemorySize(adaptive_hashp_min));
  LogPrint(128, "adaptive hashp minimum maxe =  %s\n", FormatMemorySize(adaptive_hashp_max));
  return 1;
}
