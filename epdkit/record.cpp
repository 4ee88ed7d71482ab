// EPD records: the token list, the parser and encoder, operations and operands, and the kit's
// strings and fatal errors.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"

using namespace epdkit;

// Turns an EPD line into an EPDRecord and back, and edits the operations in between. EPDParse
// reads four position fields, optional halfmove and fullmove numbers, then operations ended by
// ';', and EPDEncode writes a record out as such a line. A record owns its operations and an
// operation owns its operands through raw pointers, so deleting a record frees the whole tree.
// Parser and editing functions keep an opcode to one appearance per record, which lets Find stop
// at its first match. The token list and the last parse error are file-wide state that later calls
// overwrite.
EPDOperation::~EPDOperation() {
  for (EPDOperand* operand : operands) delete operand;
}
EPDRecord::~EPDRecord() {
  for (EPDOperation* operation : operations) delete operation;
}

namespace {

// EPDTokenAt hands out pointers into these strings, so they last until the next EPDSplitTokens.
std::vector<std::string> tokens;
// Cleared when EPDParse starts and set by Fail, so it is empty after a successful parse. Copy the
// text from EPDParseError before parsing again.
std::string parse_error;

// An entry's position is its opcode number: EPDOpcodeIndex returns it and EPDEncode indexes with
// it, so the order must follow the kEPD constants.
const char* const kOpcodeNames[kEPDOpcodeCount] = {
    "acd",    "acn",         "acs",        "am",         "bm",          "c0",   "c1",   "c2",
    "c3",     "c4",          "c5",         "c6",         "c7",          "c8",   "c9",   "ce",
    "dm",     "draw_accept", "draw_claim", "draw_offer", "draw_reject", "eco",  "fmvn", "hmvc",
    "id",     "nic",         "noop",       "pm",         "ptp",         "pv",   "rc",   "refcom",
    "refreq", "resign",      "sm",         "tcgs",       "tcri",        "tcsi", "v0",   "v1",
    "v2",     "v3",          "v4",         "v5",         "v6",          "v7",   "v8",   "v9"};
static_assert(sizeof(kOpcodeNames) / sizeof(kOpcodeNames[0]) == kEPDOpcodeCount);

const char* const kRefcomNames[] = {"conclude", "disconnect", "execute", "fault",
                                    "inform",   "respond",    "reset"};

// Opcodes whose single operand is an integer.
bool IntegerOpcode(int opcode) {
  switch (opcode) {
    case kEPDacd:
    case kEPDacn:
    case kEPDacs:
    case kEPDce:
    case kEPDdm:
    case kEPDfmvn:
    case kEPDhmvc:
    case kEPDrc:
      return true;
    default:
      return false;
  }
}

// Accepts an optional sign and 1 to 18 digits. Eighteen digits always fit in int64_t, so a text
// that passes converts without overflow. An empty text and a lone sign fail because i has already
// reached the size.
bool IsInteger(const std::string& text) {
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i >= text.size() || text.size() - i > 18) return false;
  for (; i < text.size(); i++)
    if (!isdigit((unsigned char)text[i])) return false;
  return true;
}

// Frees the half-built record with whatever operations hang on it, and returns the null that
// EPDParse passes on. A null record is fine, since delete ignores it.
EPDRecord* Fail(EPDRecord* record, const std::string& why) {
  delete record;
  parse_error = why;
  return nullptr;
}

// The cast matters for bytes above 127: isspace is undefined for negative values, and plain char
// may be signed.
void SkipBlanks(const char*& t) {
  while (*t && isspace((unsigned char)*t)) t++;
}

std::string Word(const char*& t) {
  std::string word;
  while (*t && !isspace((unsigned char)*t)) word += *t++;
  return word;
}

EPDOperation* Find(const EPDRecord* record, int opcode) {
  for (EPDOperation* operation : record->operations)
    if (operation->opcode == opcode) return operation;
  return nullptr;
}

int64_t IntegerOf(const EPDRecord* record, int opcode, int64_t fallback) {
  const EPDOperation* operation = Find(record, opcode);
  // The fallback serves both a missing operation and one without operands.
  if (!operation || operation->operands.empty()) return fallback;
  return strtoll(operation->operands[0]->text.c_str(), nullptr, 10);
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Escapes just the two characters that the parser's string loop unescapes, so quoted text
    // survives a round trip.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

void EPDSplitTokens(const char* line) {
  tokens.clear();
  for (const char* t = line ? line : ""; *t;) {
    SkipBlanks(t);
    // After trailing blanks t stands on the terminator; this test keeps an empty token out of the
    // list.
    if (*t) tokens.push_back(Word(t));
  }
}
int EPDCountTokens() {
  return int(tokens.size());
}
const char* EPDTokenAt(int index) {
  return index >= 0 && index < int(tokens.size()) ? tokens[size_t(index)].c_str() : nullptr;
}

void EPDFatal(const char* message) {
  // Puts output already buffered for stdout ahead of the message when both streams go to the same
  // place.
  fflush(stdout);
  fprintf(stderr, "%s\n", message);
  exit(1);
}
char* EPDStringDuplicate(const char* text) {
  return DuplicateText(text ? text : "");
}
// Consumes text, which must come from malloc or be null; the caller continues with the returned
// pointer, as the old one is freed.
char* EPDStringAddChar(char* text, char c) {
  std::string joined = text ? text : "";
  joined += c;
  free(text);
  return DuplicateText(joined);
}
void EPDMemoryRelease(void* allocation) {
  free(allocation);
}

int EPDOpcodeIndex(const char* text) {
  for (int i = 0; i < kEPDOpcodeCount; i++)
    if (!strcmp(kOpcodeNames[i], text)) return i;
  return -1;
}
const char* EPDOpcodeText(int opcode) {
  return opcode >= 0 && opcode < kEPDOpcodeCount ? kOpcodeNames[opcode] : "";
}

const char* EPDParseError() {
  return parse_error.c_str();
}

EPDRecord* EPDParse(const char* line) {
  parse_error.clear();
  if (!line) return Fail(nullptr, "no text");
  // Tested before the record is allocated, hence the null given to Fail.
  if (strlen(line) > size_t(kEPDLineMax)) return Fail(nullptr, "line longer than 4095 characters");
  EPDRecord* record = new EPDRecord;
  const char* t = line;
  std::string fields[4];
  for (std::string& field : fields) {
    SkipBlanks(t);
    field = Word(t);
    // Word comes back empty only at the end of the line, so this catches a line with fewer than
    // four fields.
    if (field.empty()) return Fail(record, "missing position fields");
  }
  if (!ParsePositionFields(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
                           fields[3].c_str(), record->position, parse_error))
    return Fail(record, parse_error);
  // FEN's halfmove and fullmove numbers, when given, become hmvc and fmvn.
  SkipBlanks(t);
  {
    // Reads ahead on a copy of t, so an ordinary opcode found here is still unread when the
    // operation loop starts.
    const char* look = t;
    std::string first = Word(look);
    SkipBlanks(look);
    std::string second = Word(look);
    // An opcode must start with a letter, so a leading digit can only mean the FEN numbers. Both
    // are then required: "0 1" passes, while "0" alone fails because the second word is empty.
    if (!first.empty() && isdigit((unsigned char)first[0])) {
      if (!IsInteger(first) || !IsInteger(second) || first[0] == '-')
        return Fail(record, "bad halfmove or fullmove number");
      EPDSetSymbolOperation(record, kEPDhmvc, first.c_str());
      EPDSetSymbolOperation(record, kEPDfmvn, second.c_str());
      t = look;
    }
  }
  for (;;) {
    SkipBlanks(t);
    if (!*t) break;
    std::string opcode;
    if (!isalpha((unsigned char)*t)) return Fail(record, "bad opcode");
    while (*t && (isalnum((unsigned char)*t) || *t == '_')) opcode += *t++;
    if (opcode.size() > 15) return Fail(record, "opcode longer than 15 characters");
    // An opcode must end at a blank, a ';' or the end of the line; the last case is reported below
    // as a missing ';'.
    if (*t && !isspace((unsigned char)*t) && *t != ';')
      return Fail(record, "bad opcode \"" + opcode + *t + "\"");
    const int index = EPDOpcodeIndex(opcode.c_str());
    if (index < 0) return Fail(record, "unknown opcode \"" + opcode + "\"");
    if (Find(record, index)) return Fail(record, "repeated opcode \"" + opcode + "\"");
    EPDOperation* operation = EPDOperationNewByIndex(index);
    // Attached before its operands are read, so that a Fail further down frees it along with the
    // record.
    record->operations.push_back(operation);
    for (;;) {
      SkipBlanks(t);
      if (!*t) return Fail(record, "operation \"" + opcode + "\" without its ';'");
      if (*t == ';') {
        t++;
        break;
      }
      EPDOperand* operand = new EPDOperand;
      operation->operands.push_back(operand);
      if (*t == '"') {
        operand->quoted = true;
        for (t++;; t++) {
          if (!*t) return Fail(record, "unterminated string in \"" + opcode + "\"");
          if (*t == '"') break;
          // Steps over the backslash only before a quote or another backslash; in front of other
          // characters it stays in the text.
          if (*t == '\\' && (t[1] == '"' || t[1] == '\\')) t++;
          operand->text += *t;
        }
        t++;
      } else {
        while (*t && !isspace((unsigned char)*t) && *t != ';') operand->text += *t++;
      }
    }
    // Checked after the whole operation is read, so a missing, an extra and a non-numeric operand
    // share one message.
    if (IntegerOpcode(index) &&
        (operation->operands.size() != 1 || !IsInteger(operation->operands[0]->text)))
      return Fail(record, "\"" + opcode + "\" needs one integer operand");
  }
  return record;
}

// The caller owns the returned text and frees it with EPDMemoryRelease.
char* EPDEncode(const EPDRecord* record) {
  std::string text = PositionText(record->position);
  for (const EPDOperation* operation : record->operations) {
    text += ' ';
    text += kOpcodeNames[operation->opcode];
    for (const EPDOperand* operand : operation->operands) {
      text += ' ';
      text += operand->quoted ? Quoted(operand->text) : operand->text;
    }
    text += ';';
  }
  return DuplicateText(text);
}

EPDRecord* EPDRecordFromPosition() {
  EPDRecord* record = new EPDRecord;
  record->position = current;
  EPDSetIntegerOperation(record, kEPDhmvc, current.halfmove);
  EPDSetIntegerOperation(record, kEPDfmvn, current.fullmove);
  return record;
}

void EPDSetPositionFromRecord(const EPDRecord* record) {
  const Position& p = record->position;
  int cells[64];
  for (int s = 0; s < 64; s++) cells[s] = p.cell[s];
  const int64_t halfmove = IntegerOf(record, kEPDhmvc, 0);
  const int64_t fullmove = IntegerOf(record, kEPDfmvn, 1);
  // The counters are 64-bit in the record but int here, so they are clamped before the cast: a
  // halfmove of -5 becomes 0 and a fullmove of 0 becomes 1.
  EPDSetPosition(cells, p.colour, p.castling, p.ep, int(std::clamp<int64_t>(halfmove, 0, 100000)),
                 int(std::clamp<int64_t>(fullmove, 1, 100000)));
}

EPDRecord* EPDRecordCopy(const EPDRecord* record) {
  EPDRecord* copy = new EPDRecord;
  // The operations are not carried over; the copy starts with the position alone.
  copy->position = record->position;
  return copy;
}
void EPDRecordRelease(EPDRecord* record) {
  delete record;
}
int EPDRecordPositionIsLegal(const EPDRecord* record) {
  return PositionLegal(record->position);
}

void EPDSortOperations(EPDRecord* record) {
  std::stable_sort(record->operations.begin(), record->operations.end(),
                   [](const EPDOperation* a, const EPDOperation* b) {
                     // Orders by opcode text rather than opcode number.
                     return strcmp(kOpcodeNames[a->opcode], kOpcodeNames[b->opcode]) < 0;
                   });
}

EPDOperation* EPDFindOperationByIndex(const EPDRecord* record, int opcode) {
  return Find(record, opcode);
}
EPDOperand* EPDFindOperand(const EPDOperation* operation, const char* text) {
  if (!operation) return nullptr;
  for (EPDOperand* operand : operation->operands)
    if (operand->text == text) return operand;
  return nullptr;
}
int EPDOperandCount(const EPDOperation* operation) {
  return operation ? int(operation->operands.size()) : 0;
}
EPDOperand* EPDOperandAt(const EPDOperation* operation, int index) {
  if (!operation || index < 0 || index >= int(operation->operands.size())) return nullptr;
  return operation->operands[size_t(index)];
}
const char* EPDOperandText(const EPDOperand* operand) {
  return operand ? operand->text.c_str() : "";
}

// Replaces an operation with the same opcode in its old place, keeping the order of the others, or
// else appends. The new operand copies text before the old operation is deleted, so text may point
// into the operation being replaced.
void EPDSetSymbolOperation(EPDRecord* record, int opcode, const char* text) {
  EPDOperation* operation = EPDOperationNewByIndex(opcode);
  EPDOperandAppend(operation, EPDSymbolOperandNew(text));
  for (EPDOperation*& existing : record->operations) {
    if (existing->opcode == opcode) {
      delete existing;
      existing = operation;
      return;
    }
  }
  record->operations.push_back(operation);
}
void EPDSetIntegerOperation(EPDRecord* record, int opcode, int64_t value) {
  // The longest int64_t takes 20 characters with its sign, plus the terminator.
  char text[32];
  snprintf(text, sizeof(text), "%" PRId64, value);
  EPDSetSymbolOperation(record, opcode, text);
}
void EPDDropOperation(EPDRecord* record, int opcode) {
  auto& list = record->operations;
  for (auto at = list.begin(); at != list.end(); ++at) {
    if ((*at)->opcode == opcode) {
      delete *at;
      // Erasing invalidates the iterator, so the loop must end here; one removal is enough because
      // opcodes do not repeat.
      list.erase(at);
      return;
    }
  }
}
// The result belongs to the caller until it is appended to a record.
EPDOperation* EPDOperationNewByIndex(int opcode) {
  EPDOperation* operation = new EPDOperation;
  operation->opcode = opcode;
  return operation;
}
EPDOperand* EPDSymbolOperandNew(const char* text) {
  EPDOperand* operand = new EPDOperand;
  operand->text = text ? text : "";
  return operand;
}
EPDOperand* EPDStringOperandNew(const char* text) {
  EPDOperand* operand = EPDSymbolOperandNew(text);
  operand->quoted = true;
  return operand;
}
void EPDOperandAppend(EPDOperation* operation, EPDOperand* operand) {
  operation->operands.push_back(operand);
}
// Takes ownership. The operation must not already be in this record, because the drop would delete
// it before it is added.
void EPDOperationAppend(EPDRecord* record, EPDOperation* operation) {
  EPDDropOperation(record, operation->opcode);  // an opcode appears once in a record
  record->operations.push_back(operation);
}
EPDOperation* EPDOperationCopy(const EPDOperation* operation) {
  EPDOperation* copy = EPDOperationNewByIndex(operation->opcode);
  // Operands are cloned one by one, since two operations sharing a pointer would both delete it.
  for (const EPDOperand* operand : operation->operands)
    copy->operands.push_back(new EPDOperand(*operand));
  return copy;
}

void EPDOperationRelease(EPDOperation* operation) {
  delete operation;
}

int EPDRefcomIndex(const EPDRecord* record) {
  const EPDOperation* operation = Find(record, kEPDrefcom);
  if (!operation || operation->operands.empty()) return -1;
  // The result is the position in kRefcomNames, from 0 for "conclude" to 6 for "reset"; the limit
  // must follow the table's size.
  for (int i = 0; i < 7; i++)
    if (operation->operands[0]->text == kRefcomNames[i]) return i;
  return -1;
}
const char* EPDRefreqReplyText(int reply) {
  return reply == 1 ? "reply" : "";
}
