// Passes over EPD files: enumeration (perft), the tally of a result file, the canonical form,
// repair, and purging one opcode.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "internal.h"

using namespace epdkit;

namespace {

// EPDPerftFile refuses a depth outside 0 to this bound before it opens either file.
constexpr int kDeepestEnumeration = 20;

// An empty line counts as blank too. The loop hands strchr no terminating zero, which strchr would
// otherwise find in the set.
bool BlankLine(const char* line) {
  for (; *line; line++)
    if (!strchr(" \t\r\n\f\v", *line)) return false;
  return true;
}

// The sums of a result file's counts stop at the ends of their range instead of overflowing
// (eighteen-digit counts are readable, and a file may hold any number of them).
int64_t AddWithinRange(int64_t sum, int64_t value) {
  // The limit is moved to the other side of the comparison so that the test itself cannot
  // overflow. With sum at INT64_MAX - 5 and value 10, sum exceeds INT64_MAX - 10 and the result
  // stays at INT64_MAX.
  if (value > 0 && sum > INT64_MAX - value) return INT64_MAX;
  if (value < 0 && sum < INT64_MIN - value) return INT64_MIN;
  return sum + value;
}

// Writing the output of a pass over its own input would empty the input before it is read.
bool SameFile(FILE* input, const char* out) {
  struct stat open_file, named;
  // An output that does not exist yet fails stat and so cannot be the input; the pass may then
  // create it.
  if (fstat(fileno(input), &open_file) != 0 || stat(out, &named) != 0) return false;
  // Device and inode identify the file itself, so another path or a link to the input is
  // recognised as well.
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// A directory opens as a file that reads empty; it is no input.
FILE* OpenPassInput(const char* in) {
  FILE* input = fopen(in, "rb");
  struct stat info;
  if (input && (fstat(fileno(input), &info) != 0 || S_ISDIR(info.st_mode))) {
    fclose(input);
    return nullptr;
  }
  return input;
}

// One pass: reads every record of in and hands it to work, which writes to out (nullptr when the
// pass has no output). Stops at the first record that cannot be read or that work refuses.
template <typename Work>
int RunPass(const char* in, const char* out, Work work) {
  FILE* input = OpenPassInput(in);
  if (!input) {
    printf("EPD Kit: can't open %s for reading\n", in);
    return 0;
  }
  FILE* output = nullptr;
  // This test has to come before the fopen below, since mode "wb" truncates the file at once.
  if (out && SameFile(input, out)) {
    printf("EPD Kit: %s is the file being read, not written\n", out);
    fclose(input);
    return 0;
  }
  if (out) {
    output = fopen(out, "wb");
    if (!output) {
      printf("EPD Kit: can't open %s for writing\n", out);
      fclose(input);
      return 0;
    }
  }
  static char line[kEPDLineMax + 1];
  int ok = 1;
  int64_t number = 0;
  for (int read; ok && (read = EPDReadLine(input, line)) != 0;) {
    // Blank and over-long lines are counted too, so the number in a message is the line's place in
    // the file.
    number++;
    if (read < 0) {
      EPDReportBadLine(in, number, "line longer than 4095 characters");
      ok = 0;
      break;
    }
    if (BlankLine(line)) continue;
    EPDRecord* record = EPDParse(line);
    if (!record) {
      EPDReportBadLine(in, number, EPDParseError());
      ok = 0;
      break;
    }
    std::string why;
    // The work may change the record in place; what is encoded below is the record as the work
    // left it. A refusal gives its reason in why and clears ok instead of breaking out, so the
    // record is still released.
    if (!work(record, why)) {
      EPDReportBadLine(in, number, why.c_str());
      ok = 0;
    } else if (output) {
      char* text = EPDEncode(record);
      if (fprintf(output, "%s\n", text) < 0) ok = 0;
      EPDMemoryRelease(text);
    }
    EPDRecordRelease(record);
  }
  fclose(input);
  // Buffered text may reach the disk only at fclose, so a full disk can first show here. After a
  // failed pass the output keeps the records written before the failure.
  if (output && fclose(output) != 0) {
    printf("EPD Kit: can't write %s\n", out);
    ok = 0;
  }
  return ok;
}

// The move that a move text names in position p; 0 when none.
int MoveOf(const Position& p, const EPDOperand* operand, EPDMove* move) {
  return operand && FindMoveByText(p, operand->text.c_str(), move);
}

}  // namespace

int EPDReadLine(FILE* file, char* line) {
  // Room for 4095 characters, the newline and the terminating zero. If fgets returns 4096
  // characters without a newline, the line is too long.
  static char buffer[kEPDLineMax + 2];
  if (!fgets(buffer, sizeof(buffer), file)) return 0;
  size_t length = strlen(buffer);
  const bool ended = length > 0 && buffer[length - 1] == '\n';
  if (!ended && length > size_t(kEPDLineMax)) {
    int c;
    // Consumes the rest of the long line so that the next call starts at a fresh one.
    while ((c = getc(file)) != EOF && c != '\n') {
    }
    line[0] = 0;
    return -1;
  }
  while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) length--;
  buffer[length] = 0;
  memcpy(line, buffer, length + 1);
  return 1;
}

void EPDReportBadLine(const char* file_name, int64_t line_number, const char* why) {
  printf("EPD Kit: %s line %" PRId64 ": %s\n", file_name, line_number, why);
}

int EPDRecordIsSolved(const EPDRecord* record) {
  const Position& p = record->position;
  const EPDOperation* line = EPDFindOperationByIndex(record, kEPDpv);
  // The pv decides when it has operands; sm is the fallback. Only the first operand is used, as
  // the move chosen.
  if (!EPDOperandCount(line)) line = EPDFindOperationByIndex(record, kEPDsm);
  EPDMove chosen;
  if (!MoveOf(p, EPDOperandAt(line, 0), &chosen)) return 0;
  auto names_chosen = [&](const EPDOperation* operation) {
    for (const EPDOperand* operand : operation->operands) {
      EPDMove move;
      if (MoveOf(p, operand, &move) && SameMove(move, chosen)) return true;
    }
    return false;
  };
  // When bm is present, am is not consulted. With bm Nf3 and a pv starting g1f3 the record is
  // solved, because both texts name the same move.
  if (const EPDOperation* bm = EPDFindOperationByIndex(record, kEPDbm)) return names_chosen(bm);
  if (const EPDOperation* am = EPDFindOperationByIndex(record, kEPDam)) return !names_chosen(am);
  return 0;
}

int EPDRepairRecord(EPDRecord* record) {
  // Both clean-ups come before the legality test, which therefore judges the repaired fields. They
  // stay in the record even when 0 is returned.
  DropImpossibleCastling(record->position);
  NormaliseEnPassant(record->position);
  if (!PositionLegal(record->position)) return 0;
  const Position& p = record->position;
  for (int opcode : {int(kEPDam), int(kEPDbm), int(kEPDpm), int(kEPDsm), int(kEPDpv)}) {
    EPDOperation* operation = EPDFindOperationByIndex(record, opcode);
    if (!operation) continue;
    // For pv this copy advances with each move kept; for the other opcodes it stays at the
    // record's position, as their operands are alternatives. From the initial position, pv "e2e4
    // e7e5 Qh6 Nc6" becomes "e4 e5".
    Position walk = p;
    std::vector<EPDOperand*> kept;
    for (size_t i = 0; i < operation->operands.size(); i++) {
      EPDOperand* operand = operation->operands[i];
      EPDMove move;
      if (!MoveOf(walk, operand, &move)) {
        delete operand;
        // A variation ends at its first move that cannot be played.
        if (opcode == kEPDpv) {
          for (size_t j = i + 1; j < operation->operands.size(); j++) delete operation->operands[j];
          break;
        }
        continue;
      }
      char san[16];
      // SAN depends on the position before the move, so the text is made before MakeMove changes
      // walk.
      SanText(walk, move, san);
      operand->text = san;
      operand->quoted = false;
      kept.push_back(operand);
      if (opcode == kEPDpv) MakeMove(walk, move);
    }
    // The old list still points at deleted operands, so it must be replaced before the operation
    // can be dropped.
    operation->operands = kept;
    if (kept.empty()) EPDDropOperation(record, opcode);
  }
  return 1;
}

int EPDPerftFile(int depth, const char* in, const char* out, uint64_t* total) {
  *total = 0;
  if (depth < 0 || depth > kDeepestEnumeration) {
    printf("EPD Kit: enumeration depth must be between 0 and %d\n", kDeepestEnumeration);
    return 0;
  }
  return RunPass(in, out, [&](EPDRecord* record, std::string& why) {
    if (!PositionLegal(record->position)) return why = "illegal position", false;
    // EPDPerft counts from the kit's current position, so the record's position is loaded first;
    // the pass leaves the current position changed. For the initial position at depth 3 the record
    // gets acd 3 and acn 8902.
    EPDSetPositionFromRecord(record);
    const uint64_t count = EPDPerft(depth);
    EPDSetIntegerOperation(record, kEPDacd, depth);
    EPDSetIntegerOperation(record, kEPDacn, int64_t(count));
    *total += count;
    return true;
  });
}

int EPDTallyResultFile(const char* file, EPDStatistics* statistics) {
  *statistics = EPDStatistics{};
  // If the pass stops early, the statistics cover the records before the bad line.
  return RunPass(file, nullptr, [&](EPDRecord* record, std::string&) {
    const int solved = EPDRecordIsSolved(record);
    statistics->records++;
    (solved ? statistics->solved : statistics->unsolved)++;
    const int opcodes[3] = {kEPDacd, kEPDacn, kEPDacs};
    for (int k = 0; k < 3; k++) {
      const EPDOperation* operation = EPDFindOperationByIndex(record, opcodes[k]);
      if (!operation) continue;
      const int64_t value = strtoll(EPDOperandText(EPDOperandAt(operation, 0)), nullptr, 10);
      // Tells a sum of zero from a count that did not occur in the file.
      statistics->present[k] = 1;
      statistics->sum[k][0] = AddWithinRange(statistics->sum[k][0], value);
      // Index 0 sums all records, 1 the solved and 2 the unsolved. A solved record with acn 500
      // adds 500 to sum[1][0] and sum[1][1].
      int64_t& group = statistics->sum[k][solved ? 1 : 2];
      group = AddWithinRange(group, value);
    }
    return true;
  });
}

int EPDCanonicalizeFile(const char* in, const char* out) {
  return RunPass(in, out, [](EPDRecord* record, std::string&) {
    // Only the order is changed here; the rest of the canonical form comes from parsing the line
    // and encoding it again.
    EPDSortOperations(record);
    return true;
  });
}

int EPDRepairRecordsInFile(const char* in, const char* out) {
  return RunPass(in, out, [](EPDRecord* record, std::string& why) {
    if (!EPDRepairRecord(record)) return why = "illegal position", false;
    // Sorting follows the repair, so operations that were dropped are no longer there to be
    // ordered.
    EPDSortOperations(record);
    return true;
  });
}

int EPDPurgeFile(const char* opcode, const char* in, const char* out) {
  // The opcode is looked up before a file is opened, so an unknown one leaves an existing output
  // untouched.
  const int index = EPDOpcodeIndex(opcode);
  if (index < 0) {
    printf("EPD Kit: unknown opcode \"%s\"\n", opcode);
    return 0;
  }
  return RunPass(in, out, [&](EPDRecord* record, std::string&) {
    EPDDropOperation(record, index);
    // The record is accepted whether or not it had the opcode, so a record left with no operations
    // is still written.
    return true;
  });
}
