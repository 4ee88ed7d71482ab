// The EPD commands on records and files, the engine's position and move list, the engine's game
// as PGN and its tags, and the commands that are not implemented.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "board.h"
#include "epdglue.h"
#include "platform.h"
#include "search.h"

namespace {

// An index here is also the index into present and sum of EPDStatistics. PrintTallyGroup uses 1
// (acn) and 2 (acs) directly for the node frequency, so the order of the names must not change.
constexpr int kTallyOpcodes = 3;
const char* const kTallyNames[kTallyOpcodes] = {"acd", "acn", "acs"};

// strspn skips the leading white space; the line is blank when only the terminator follows. An
// empty line is blank too.
bool BlankLine(const char* line) {
  return !line[strspn(line, " \t\r\f\v")];
}

// Opens the two files of a pass; 0 with the message when either fails.
int OpenPassFiles(const char* in_name, const char* out_name, FILE** in, FILE** out) {
  // Tested before anything is open, so a refusal leaves nothing to close.
  if (OutputFileRefused(out_name)) return 0;
  *in = OpenInputFile(in_name);
  if (!*in) {
    EPDGluePrintf("Can't open %s for reading\n", in_name);
    return 0;
  }
  // This has to come before the fopen below: mode "wb" empties the file, and a pass writing to its
  // own input would lose the records before reading them.
  if (OpenFileIsPath(*in, out_name)) {
    EPDGluePrintf("%s is the file being read, not written\n", out_name);
    fclose(*in);
    return 0;
  }
  *out = fopen(out_name, "wb");
  if (!*out) {
    EPDGluePrintf("Can't open %s for writing\n", out_name);
    fclose(*in);
    return 0;
  }
  return 1;
}

// Calls work for each record of an open file, counting records from 1; stops with 0 at the first
// line that is no record, or when work returns 0.
template <typename Work>
int EachRecord(FILE* file, const char* name, Work work) {
  // Each instantiation of the template has its own static buffer, overwritten by the next read.
  // The extra character holds the terminator.
  static char line[kEPDLineMax + 1];
  int64_t line_number = 0, record_number = 0;
  // A result of 0 ends the file, a negative one is a line too long for the buffer.
  for (int read; (read = EPDReadLine(file, line)) != 0;) {
    line_number++;
    if (read < 0) {
      EPDReportBadLine(name, line_number, "line longer than 4095 characters");
      return 0;
    }
    if (BlankLine(line)) continue;
    EPDRecord* record = EPDParse(line);
    if (!record) {
      EPDReportBadLine(name, line_number, EPDParseError());
      return 0;
    }
    const int ok = work(record, ++record_number, line_number);
    // The record is released whatever work returned, so work must neither release it nor keep a
    // pointer into it.
    EPDRecordRelease(record);
    if (!ok) return 0;
  }
  // Reaching the end is success, also for a file with no records.
  return 1;
}

const char* IdText(const EPDRecord* record) {
  const EPDOperation* id = EPDFindOperationByIndex(record, kEPDid);
  return EPDOperandCount(id) ? EPDOperandText(EPDOperandAt(id, 0)) : nullptr;
}

// Flushing after each record makes a failed write show up at the record that caused it, and the
// records finished before a pass stops have already left the stdio buffer.
int WriteRecord(FILE* out, const EPDRecord* record) {
  char* text = EPDEncode(record);
  const int written = fprintf(out, "%s\n", text) >= 0 && fflush(out) == 0;
  EPDMemoryRelease(text);
  return written;
}

// The principal variation of the main block as SAN operands, played out in the kit from its
// current position and taken back; a move the kit did not generate ends it.
EPDOperation* VariationOperation() {
  const PvRecord& pv = search_blocks[0]->pv_stack[0];
  EPDOperation* operation = EPDOperationNewByIndex(kEPDpv);
  // The moves of the variation start at index 1, so pathl is the last index used; the second test
  // keeps ply below kMaxPly.
  for (int ply = 1; ply <= pv.pathl && ply < kMaxPly; ply++) {
    EPDGenerateMoves();
    const EPDMove wanted = EPDGlueMoveFromHost(pv.pv_moves[ply]);
    int found = -1;
    for (int i = 0; i < EPDMoveCount() && found < 0; i++) {
      const EPDMove m = EPDGetGeneratedMove(i);
      if (m.from == wanted.from && m.to == wanted.to && m.special == wanted.special) found = i;
    }
    // The operation keeps the moves found so far. If the first move is already unknown it has no
    // operands, and the caller has to release it instead of appending it.
    if (found < 0) break;
    EPDMove move = EPDGetGeneratedMove(found);
    EPDCopyGeneratedFlags(&move);
    char san[16];
    EPDMoveToSan(&move, san);
    EPDOperandAppend(operation, EPDSymbolOperandNew(san));
    EPDExecuteUpdate(&move);
  }
  EPDTakeBackAll();
  return operation;
}

// A decimal parameter; 0 when the word is no number in range.
int ReadNumber(const char* word, long low, long high, long* value) {
  char* end = nullptr;
  *value = strtol(word, &end, 10);
  // The first test rejects a word without digits, the second one with a tail such as "12x". A
  // number too large for long comes back from strtol as the largest long, which the range test
  // rejects for the limits used here. The value is stored even when the result is 0, so callers
  // must test the result first.
  return end != word && !*end && *value >= low && *value <= high;
}

// 1 when the two texts name the same move in the kit's current position (or are equal).
int SameMoveText(const char* a, const char* b) {
  // Equal texts match without being parsed, even if they are no move in the position. Other texts
  // need the kit's position set by the caller beforehand.
  if (!strcmp(a, b)) return 1;
  EPDMove ma, mb;
  return EPDMoveFromSan(a, &ma) && EPDMoveFromSan(b, &mb) && ma.from == mb.from && ma.to == mb.to &&
         ma.special == mb.special;
}

// A wrong parameter count gets only the count message. The result is 0 either way, so the command
// counts as failed.
int NotImplemented(int parameters) {
  if (EPDGlueParameters(parameters)) EPDGluePrintLine("This command is not yet implemented.");
  return 0;
}

// Writes the engine's game as PGN to a file opened with mode.
int WritePgn(const char* mode) {
  if (!EPDGlueParameters(1)) return 0;
  if (OutputFileRefused(EPDTokenAt(1))) return 0;
  // The text is made before the file is opened: when the game can't be turned into PGN, an
  // existing file is not emptied by mode "wb".
  char* text = EPDGlueHostGamePgn();
  if (!text) return 0;
  FILE* file = fopen(EPDTokenAt(1), mode);
  int ok = 0;
  if (file) {
    ok = fputs(text, file) >= 0;
    // Buffered text may reach the file only at closing, so a failing fclose also means the game
    // was not saved.
    if (fclose(file) != 0) ok = 0;
  }
  EPDMemoryRelease(text);
  return ok;
}

void ListTagNames() {
  EPDGluePrintLine("Unknown tag name; available tag names are:");
  for (int tag = 0; tag < kEPDTagCount; tag++) {
    EPDGluePrint("   ");
    EPDGluePrint(EPDTagName(tag));
  }
  EPDGluePrint("\n");
}

// Group 0 is all records, 1 the solved and 2 the unsolved ones. The count is a divisor and must
// not be 0; the caller tests it.
void PrintTallyGroup(const EPDStatistics& s, int group, const char* label, int64_t count) {
  for (int k = 0; k < kTallyOpcodes; k++) {
    if (!s.present[k]) continue;
    EPDGluePrintf("%s %s: %" PRId64 "   mean %s %s: %.2f\n", label, kTallyNames[k], s.sum[k][group],
                  label, kTallyNames[k], double(s.sum[k][group]) / double(count));
  }
  // The frequency is total nodes over total seconds, not a mean of the records' own rates: 300000
  // nodes in 2 seconds give 150000.00 Hz. A sum of 0 seconds prints no frequency.
  if (s.present[1] && s.present[2] && s.sum[2][group] != 0)
    EPDGluePrintf("%s mean node frequency: %.2f Hz\n", label,
                  double(s.sum[1][group]) / double(s.sum[2][group]));
}

}  // namespace

// ---- passes over files ----

int EPDGlueCmdAnalyze() {
  if (!EPDGlueParameters(2)) return 0;
  const std::string in_name = EPDTokenAt(1), out_name = EPDTokenAt(2);
  FILE *in, *out;
  if (!OpenPassFiles(in_name.c_str(), out_name.c_str(), &in, &out)) return 0;
  SearchBlock* block = search_blocks[0];
  const int ok =
      EachRecord(in, in_name.c_str(), [&](EPDRecord* record, int64_t number, int64_t line_number) {
        // The position goes from the record to the kit, is tested there and only then stored in
        // the engine. An illegal one ends the whole pass, with the records before it already
        // written.
        EPDSetPositionFromRecord(record);
        if (!EPDPositionIsLegal()) {
          EPDReportBadLine(in_name.c_str(), line_number, "illegal position");
          return 0;
        }
        const char* id = IdText(record);
        EPDGluePrintf("PFGA: EPD record: %" PRId64, number);
        if (id) EPDGluePrintf("   ID: %s", id);
        EPDGluePrint("\n");
        if (log_file) {
          fprintf(log_file, "PFGA: EPD record: %" PRId64, number);
          if (id) fprintf(log_file, "   ID: %s", id);
          fprintf(log_file, "\n");
          fflush(log_file);
        }
        if (!EPDGlueStoreHostPosition()) return 0;
        // The search's ply 1 state is taken from ply 0, so this copy must follow the storing of
        // the position.
        block->ply_states[1] = block->ply_states[0];
        // Cleared so that the depth written below can't be left over from the previous record.
        iteration = 0;
        ponder_enabled = 0;
        // Each record is searched afresh, as the test suites do: its result does not depend on the
        // records before it.
        ClearHashTables();
        lazy_eval_margin = 200;
        lazy_eval_margin2 = 300;
        const time_t start = time(nullptr);
        const int score = EPDGlueSearch(EPDGlueColorToHost(EPDGetActiveColor()));
        // VariationOperation plays from the kit's current position, so the engine's position is
        // fetched back before it is called.
        EPDGlueFetchHostPosition();
        const int64_t seconds = int64_t(time(nullptr) - start);
        // Depth, nodes and seconds are written as at least 1. The time has whole seconds only: a
        // search that starts and ends within the same second gives 0 and is written as 1.
        EPDSetIntegerOperation(record, kEPDacd, iteration ? iteration : 1);
        EPDSetIntegerOperation(record, kEPDacn, block->node_count ? int64_t(block->node_count) : 1);
        EPDSetIntegerOperation(record, kEPDacs, seconds > 0 ? seconds : 1);
        EPDSetIntegerOperation(record, kEPDce, EPDGlueScoreFromHost(score));
        // Old pm and pv operations go before the new variation is added. If the search leaves no
        // variation, the record is written without a pv rather than with an outdated one.
        EPDDropOperation(record, kEPDpm);
        EPDDropOperation(record, kEPDpv);
        EPDOperation* pv = VariationOperation();
        if (EPDOperandCount(pv))
          EPDOperationAppend(record, pv);
        else
          EPDOperationRelease(pv);
        if (!WriteRecord(out, record)) {
          EPDGluePrintf("Can't write %s\n", out_name.c_str());
          return 0;
        }
        return 1;
      });
  fclose(in);
  fclose(out);
  return ok;
}

int EPDGlueCmdEnumerate() {
  if (!EPDGlueParameters(3)) return 0;
  long depth = 0;
  if (!ReadNumber(EPDTokenAt(1), 0, 20, &depth)) {
    EPDGluePrintLine("The depth must be a number from 0 to 20.");
    return 0;
  }
  uint64_t total = 0;
  if (OutputFileRefused(EPDTokenAt(3))) return 0;
  if (!EPDPerftFile(int(depth), EPDTokenAt(2), EPDTokenAt(3), &total)) return 0;
  EPDGluePrintf("Enumeration to depth %ld totals %" PRIu64 "\n", depth, total);
  return 1;
}

int EPDGlueCmdNormalize() {
  // The order of the tests matters: the parameter count is settled before a token is read, and the
  // output name is accepted before the kit gets to open it.
  return EPDGlueParameters(2) && !OutputFileRefused(EPDTokenAt(2)) &&
         EPDCanonicalizeFile(EPDTokenAt(1), EPDTokenAt(2));
}

int EPDGlueCmdRepair() {
  return EPDGlueParameters(2) && !OutputFileRefused(EPDTokenAt(2)) &&
         EPDRepairRecordsInFile(EPDTokenAt(1), EPDTokenAt(2));
}

int EPDGlueCmdPurge() {
  return EPDGlueParameters(3) && !OutputFileRefused(EPDTokenAt(3)) &&
         EPDPurgeFile(EPDTokenAt(1), EPDTokenAt(2), EPDTokenAt(3));
}

int EPDGlueCmdBookupFix() {
  if (!EPDGlueParameters(2)) return 0;
  const std::string in_name = EPDTokenAt(1), out_name = EPDTokenAt(2);
  FILE *in, *out;
  if (!OpenPassFiles(in_name.c_str(), out_name.c_str(), &in, &out)) return 0;
  const int ok = EachRecord(in, in_name.c_str(), [&](EPDRecord* record, int64_t, int64_t) {
    EPDRecord* fixed = EPDRecordCopy(record);
    for (int opcode : {int(kEPDce), int(kEPDpv)}) {
      const EPDOperation* operation = EPDFindOperationByIndex(record, opcode);
      // A copy is appended because both records are released separately, the original by
      // EachRecord and the new one below.
      if (operation) EPDOperationAppend(fixed, EPDOperationCopy(operation));
    }
    const int written = WriteRecord(out, fixed);
    EPDRecordRelease(fixed);
    return written;
  });
  fclose(in);
  fclose(out);
  return ok;
}

int EPDGlueCmdLocateCooks() {
  if (!EPDGlueParameters(1)) return 0;
  const std::string name = EPDTokenAt(1);
  FILE* file = OpenInputFile(name.c_str());
  if (!file) {
    EPDGluePrintf("Can't open %s for reading\n", name.c_str());
    return 0;
  }
  const int ok = EachRecord(file, name.c_str(), [&](EPDRecord* record, int64_t number, int64_t) {
    const EPDOperation* ce = EPDFindOperationByIndex(record, kEPDce);
    const EPDOperation* pv = EPDFindOperationByIndex(record, kEPDpv);
    const EPDOperation* bm = EPDFindOperationByIndex(record, kEPDbm);
    // Returning 1 here means "go on with the next record", not that something was found; records
    // lacking one of the operations are passed over.
    if (!EPDOperandCount(ce) || !EPDOperandCount(pv) || !bm) return 1;
    // A ce of 30719 is passed over, one of 30720 is examined.
    if (strtol(EPDOperandText(EPDOperandAt(ce, 0)), nullptr, 10) < 30720) return 1;
    const char* move = EPDOperandText(EPDOperandAt(pv, 0));
    // Moves are compared as moves, so "Qg6+" and "Qg6" are the same.
    EPDSetPositionFromRecord(record);
    // One matching bm operand is enough to clear the record. With "Qg6+" first in pv and only
    // "Rd8" in bm, the record is printed with Qg6+ as its cook.
    for (int i = 0; i < EPDOperandCount(bm); i++)
      if (SameMoveText(move, EPDOperandText(EPDOperandAt(bm, i)))) return 1;
    EPDGluePrintf("PFLC: record %" PRId64 ":   cook: %s", number, move);
    if (const char* id = IdText(record)) EPDGluePrintf("   ID: %s", id);
    EPDGluePrint("\n");
    return 1;
  });
  fclose(file);
  return ok;
}

int EPDGlueCmdScore() {
  if (!EPDGlueParameters(1)) return 0;
  EPDStatistics s;
  if (!EPDTallyResultFile(EPDTokenAt(1), &s)) return 0;
  EPDGluePrintf("total: %" PRId64 "\n", s.records);
  // Leaves before the percentages and means, which divide by the number of records.
  if (s.records == 0) return 1;
  PrintTallyGroup(s, 0, "total", s.records);
  EPDGluePrintf("solve: %" PRId64 "   solve percent: %.2f\n", s.solved,
                100.0 * double(s.solved) / double(s.records));
  if (s.solved) PrintTallyGroup(s, 1, "solve", s.solved);
  EPDGluePrintf("unsol: %" PRId64 "   unsol percent: %.2f\n", s.unsolved,
                100.0 * double(s.unsolved) / double(s.records));
  if (s.unsolved) PrintTallyGroup(s, 2, "unsol", s.unsolved);
  return 1;
}

// ---- the engine's position ----

int EPDGlueCmdLoadRecord() {
  if (!EPDGlueParameters(2)) return 0;
  long wanted = 0;
  // Line numbers count from 1; anything else names no line.
  if (!ReadNumber(EPDTokenAt(2), 1, 2000000000L, &wanted)) return 0;
  FILE* file = OpenInputFile(EPDTokenAt(1));
  if (!file) return 0;
  static char line[kEPDLineMax + 1];
  int read = 0;
  // Blank and overlong lines count here as well, so the number is that of the line in the file,
  // not of the record. Only the result for the wanted line remains in read: 0 if the file is
  // shorter, negative if that line is too long.
  for (long n = 0; n < wanted; n++)
    if ((read = EPDReadLine(file, line)) == 0) break;
  fclose(file);
  if (read <= 0) return 0;
  EPDRecord* record = EPDParse(line);
  if (!record) {
    EPDReportBadLine(EPDTokenAt(1), wanted, EPDParseError());
    return 0;
  }
  EPDSetPositionFromRecord(record);
  EPDRecordRelease(record);
  return EPDGlueStoreHostPosition();
}

int EPDGlueCmdShow() {
  if (!EPDGlueParameters(0)) return 0;
  // Replaces whatever position an earlier command left in the kit.
  EPDGlueFetchHostPosition();
  char* text = EPDCurrentText();
  EPDGluePrintLine(text);
  EPDMemoryRelease(text);
  return 1;
}

int EPDGlueCmdMoveList() {
  if (!EPDGlueParameters(0)) return 0;
  EPDGlueFetchHostPosition();
  EPDGenerateMoves();
  const int count = EPDMoveCount();
  if (count == 0)
    EPDGluePrintLine("No moves are available.");
  else if (count == 1)
    EPDGluePrintLine("There is 1 move available.");
  else
    EPDGluePrintf("There are %hd moves available.\n", short(count));
  EPDSortedSANList();
  int column = 0;
  for (int i = 0; i < count; i++) {
    EPDMove move = EPDGetGeneratedMove(i);
    char san[16];
    EPDMoveToSan(&move, san);
    const int length = int(strlen(san));
    // A move and its space must keep the line below 79 characters. At column 74 "Nf3" still fits
    // (78), while "Nbd2" would make 79 and starts a new line, without a leading space.
    if (column + length + 1 >= 79) {
      EPDGluePrint("\n");
      EPDGluePrint(san);
      column = length;
    } else {
      EPDGluePrintf(" %s", san);
      column += length + 1;
    }
  }
  if (count) EPDGluePrint("\n");
  return 1;
}

// ---- the engine's game as PGN ----

char* EPDGlueHostGamePgn() {
  // The slots are replayed from the initial position, so the kit's former position is lost and the
  // kit ends at the last move replayed. Commands that need the engine's position fetch it again.
  EPDResetToInitialPosition();
  EPDGame* game = EPDGameCreate();
  for (int tag = 0; tag < kEPDTagCount; tag++)
    EPDGameSetTag(game, tag, EPDGameGetTag(epd_glue_game, tag));
  EPDGameSetResult(game, EPDGameGetResult(epd_glue_game));
  char* text = nullptr;
  // The half-move count follows from move number and side: at move 1 with White to move it is 0,
  // after White's first move 1, and at move 2 with White to move 2. Without a history file the
  // result stays nullptr.
  if (game_file) {
    // Only the half-moves of the game as played: later slots may hold moves taken back.
    const int played = 2 * move_number - 1 - wtm;
    bool readable = true;
    for (int slot = 0; slot < played && readable; slot++) {
      char word[16];
      EPDMove move;
      // Each word is read as a move of the position reached so far, so the previous move must have
      // been executed in the kit.
      readable = ReadGameSlot(slot, word, sizeof(word)) && EPDMoveFromSan(word, &move);
      if (!readable) break;
      EPDGameAppendMove(game, &move);
      EPDExecuteUpdate(&move);
      EPDClearMoveStacks();
    }
    // One unreadable slot gives no text at all, rather than a game cut short.
    if (readable) text = EPDGamePGNText(game);
  }
  EPDGameRelease(game);
  return text;
}

int EPDGlueCmdShowPgn() {
  if (!EPDGlueParameters(0)) return 0;
  char* text = EPDGlueHostGamePgn();
  if (!text) return 0;
  EPDGluePrint(text);
  EPDMemoryRelease(text);
  return 1;
}

int EPDGlueCmdSavePgn() {
  return WritePgn("wb");
}

int EPDGlueCmdAppendPgn() {
  return WritePgn("ab");
}

int EPDGlueCmdShowRoster() {
  if (!EPDGlueParameters(0)) return 0;
  // Tags come straight from the game record; no moves are replayed, so this works without a
  // history file.
  char* text = EPDGameTagText(epd_glue_game);
  EPDGluePrint(text);
  EPDMemoryRelease(text);
  return 1;
}

int EPDGlueCmdShowTag() {
  if (!EPDGlueParameters(1)) return 0;
  const int tag = EPDTagIndex(EPDTokenAt(1));
  if (tag < 0) {
    ListTagNames();
    return 0;
  }
  EPDGluePrintf("[%s \"%s\"]\n", EPDTagName(tag), EPDGameGetTag(epd_glue_game, tag));
  return 1;
}

int EPDGlueCmdSetTag() {
  if (!EPDGlueParameters(2)) return 0;
  const int tag = EPDTagIndex(EPDTokenAt(1));
  if (tag < 0) {
    ListTagNames();
    return 0;
  }
  // Underscores stand for spaces in the value: "Club_Match" is stored as "Club Match". A tag value
  // set this way can't contain an underscore.
  std::string value = EPDTokenAt(2);
  for (char& c : value)
    if (c == '_') c = ' ';
  EPDGameSetTag(epd_glue_game, tag, value.c_str());
  return 1;
}

// ---- not implemented ----

int EPDGlueCmdIcs() {
  return NotImplemented(2);
}
int EPDGlueCmdLink() {
  return NotImplemented(2);
}
int EPDGlueCmdLoadPgn() {
  return NotImplemented(1);
}
int EPDGlueCmdTest() {
  return NotImplemented(0);
}
