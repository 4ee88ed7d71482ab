// The EPD Kit: a small toolkit for EPD records and PGN games, with its own position, legal-move
// generator, SAN reader and writer, EPD parser and encoder, game records, file passes and a Duplex
// slave session over named pipes. It knows nothing of any engine: a caller hands it positions in
// the encodings below and reads results back in the same encodings.
//
// Encodings
//   squares   0..63, a1 = 0, b1 = 1, ..., h8 = 63
//   colours   0 White, 1 Black
//   cells     0-5 White pawn, knight, bishop, rook, queen, king; 6-11 the same for Black; 12 empty
//   kinds     0 pawn, 1 knight, 2 bishop, 3 rook, 4 queen, 5 king
//   castling  flags 1 White short, 2 White long, 4 Black short, 8 Black long
//   en passant the square behind a pawn that has just made a double step, -1 for none
//   scores    centipawns (16-bit); mating in n moves scores 32768 - 2n (32766 mates at once),
//             being mated in n moves -32767 + 2n (-32767 is mated now)
//
// Formats the kit chooses (after the EPD and PGN standards)
//   EPD text  four position fields, then operations "opcode operand ...;" separated by one blank.
//             FEN-style halfmove and fullmove numbers after the fourth field are read as the
//             operations hmvc and fmvn. Lines of at most 4095 characters; a line of blanks only is
//             no record and the file passes skip it. Each operation must end with ';'; a string
//             operand is written in double quotes, with '\' escaping '"' and '\' inside it.
//             Opcodes are those of the EPD standard (acd acn acs am bm c0-c9 ce dm draw_accept
//             draw_claim draw_offer draw_reject eco fmvn hmvc id nic noop pm ptp pv rc resign sm
//             tcgs tcri tcsi v0-v9) and the referee's refcom and refreq; any other opcode, a
//             repeated opcode, a non-integer operand of acd acn acs ce dm fmvn hmvc rc, a bad
//             position field or an unterminated string makes the record unreadable
//             (EPDParseError tells why).
//   En passant an en-passant square is kept only when a pawn of the side to move stands beside the
//             pawn that made the double step (as the EPD standard has it); otherwise it reads as
//             "-".
//   Canonical  position fields as above (castling in the order KQkq), operations in ASCII order of
//   form      their opcodes, operands as read (strings quoted), one blank between operations.
//   Repair    on top of the canonical form: castling flags without their king and rook at home are
//             dropped; every operand of am, bm, pm and sm that names a legal move in any notation
//             the SAN reader accepts is rewritten in SAN, one that names none is dropped; pv is
//             rewritten move by move and cut at its first move that is not legal; an operation left
//             without operands is dropped. A position that is still illegal fails the pass.
//   Perft     "epdenum" writes each record with acd set to the depth and acn to the number of leaf
//   file      nodes of the legal move tree to that depth (other operations kept).
//   Solved    a result record is solved when its pv (or, without pv, its sm) begins with a move
//             that is one of its bm moves, or, with am and no bm, with a move that is none of its
//             am moves; moves are compared as moves, not as texts. A record with neither bm nor am
//             counts as unsolved.
//   Tags      a new game has Event "?", Site "?", Date "????.??.??", Round "?", White "?",
//             Black "?", Result "*" (the PGN standard's values for unknown).
//   PGN text  the seven tags, a FEN and a SetUp tag when the game did not start from the initial
//             position, a blank line, the movetext (move numbers "1." and "1..." for a first move
//             by Black, lines of at most 79 characters), the result, and a blank line after it.
//   Duplex    the host writes to "<base>.pc0" and reads from "<base>.pc1", one EPD record a line.
//             It signs on with the initial position and "refreq sign_on;", answers each record of
//             the referee with the handler's reply (or "refreq fault;" when the handler fails or
//             the record cannot be read) and signs off with "refreq sign_off;" after "disconnect".
//             The session ends when the referee closes its pipe or a write fails (no SIGPIPE).
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kEPDWhite = 0;
constexpr int kEPDBlack = 1;
constexpr int kEPDEmpty = 12;
constexpr int kEPDNoSquare = -1;
constexpr int kEPDLineMax = 4095;  // characters of one EPD line

// Notation flags of a move record.
enum : uint16_t {
  kEPDFlagCheck = 1,
  kEPDFlagStalemate = 2,
  kEPDFlagMate = 4,
  kEPDFlagNeedFile = 8,   // SAN must name the from-file
  kEPDFlagNeedRank = 16,  // SAN must name the from-rank
  kEPDFlagFlagsSet = 32,  // the flags above have been computed
};
// Special kinds of a move record.
enum : uint16_t {
  kEPDOrdinary = 0,
  kEPDEnPassant = 1,
  kEPDCastleShort = 2,
  kEPDCastleLong = 3,
  kEPDPromoteKnight = 4,
  kEPDPromoteBishop = 5,
  kEPDPromoteRook = 6,
  kEPDPromoteQueen = 7,
};

struct EPDMove {
  uint16_t flags;
  uint16_t from;
  uint16_t to;
  uint16_t piece;     // the moving piece's cell
  uint16_t captured;  // the captured piece's cell, 12 for none (also for en passant)
  uint16_t special;
};
static_assert(sizeof(EPDMove) == 12, "a move record is six 16-bit fields");

// Opcode indexes.
enum EPDOpcode : int {
  kEPDacd,
  kEPDacn,
  kEPDacs,
  kEPDam,
  kEPDbm,
  kEPDc0,  // c0..c9 follow in order
  kEPDce = kEPDc0 + 10,
  kEPDdm,
  kEPDdraw_accept,
  kEPDdraw_claim,
  kEPDdraw_offer,
  kEPDdraw_reject,
  kEPDeco,
  kEPDfmvn,
  kEPDhmvc,
  kEPDid,
  kEPDnic,
  kEPDnoop,
  kEPDpm,
  kEPDptp,
  kEPDpv,
  kEPDrc,
  kEPDrefcom,
  kEPDrefreq,
  kEPDresign,
  kEPDsm,
  kEPDtcgs,
  kEPDtcri,
  kEPDtcsi,
  kEPDv0,  // v0..v9 follow in order
  kEPDOpcodeCount = kEPDv0 + 10,
};

struct EPDRecord;
struct EPDOperation;
struct EPDOperand;
struct EPDGame;

// ---- start-up, tokens, strings ----
void EPDSetupTables();  // the kit ready, the initial position current
void EPDSplitTokens(const char* line);
int EPDCountTokens();
const char* EPDTokenAt(int index);  // nullptr past the end
char* EPDStringDuplicate(const char* text);
char* EPDStringAddChar(char* text, char c);  // frees text
void EPDMemoryRelease(void* allocation);     // nullptr allowed
// Ends the program with status 1 after a message: the kit's fatal errors (memory exhausted).
[[noreturn]] void EPDFatal(const char* message);

// ---- the current position ----
void EPDSetPosition(const int cells[64], int colour, int castling, int ep, int halfmove,
                    int fullmove);
void EPDCopyBoard(int cells[64]);
int EPDGetSquare(int square);
int EPDGetActiveColor();
int EPDGetCastling();
int EPDGetEnPassant();
int EPDGetHalfmoveClock();
int EPDGetFullmoveNumber();
int EPDGetPieceKind(int cell);  // -1 for the empty cell
char* EPDCurrentText();         // the four position fields
int EPDPositionIsLegal();
void EPDResetToInitialPosition();
void EPDClearMoveStacks();  // the current position becomes the base: executed moves forgotten
void EPDTakeBackAll();
// The legal moves of the current position, with notation flags.
void EPDGenerateMoves();
int EPDMoveCount();
EPDMove EPDGetGeneratedMove(int index);
void EPDSortedSANList();  // the generated moves in the order of their SAN texts
// SAN text of a generated move of the current position into buffer (16 bytes).
void EPDMoveToSan(const EPDMove* move, char* buffer);
// The generated move named by text in SAN, long algebraic or coordinate form; 0 for none.
int EPDMoveFromSan(const char* text, EPDMove* move);
void EPDCopyGeneratedFlags(EPDMove* move);
void EPDExecuteUpdate(const EPDMove* move);
// Leaf nodes of the legal move tree depth plies below the current position.
uint64_t EPDPerft(int depth);

// ---- records, operations, operands ----
EPDRecord* EPDParse(const char* line);  // nullptr for bad text (see EPDParseError)
const char* EPDParseError();            // why the last EPDParse failed
char* EPDEncode(const EPDRecord* record);
EPDRecord* EPDRecordFromPosition();
void EPDSetPositionFromRecord(const EPDRecord* record);
EPDRecord* EPDRecordCopy(const EPDRecord* record);  // the position part only
void EPDRecordRelease(EPDRecord* record);
int EPDRecordPositionIsLegal(const EPDRecord* record);
// Lists the record's operations in ASCII order of their opcodes.
void EPDSortOperations(EPDRecord* record);
int EPDOpcodeIndex(const char* text);  // -1 for an unknown opcode
const char* EPDOpcodeText(int opcode);
EPDOperation* EPDFindOperationByIndex(const EPDRecord* record, int opcode);
EPDOperand* EPDFindOperand(const EPDOperation* operation, const char* text);
int EPDOperandCount(const EPDOperation* operation);
EPDOperand* EPDOperandAt(const EPDOperation* operation, int index);
const char* EPDOperandText(const EPDOperand* operand);
void EPDSetIntegerOperation(EPDRecord* record, int opcode, int64_t value);
void EPDSetSymbolOperation(EPDRecord* record, int opcode, const char* text);
void EPDDropOperation(EPDRecord* record, int opcode);
EPDOperation* EPDOperationNewByIndex(int opcode);
EPDOperand* EPDSymbolOperandNew(const char* text);
EPDOperand* EPDStringOperandNew(const char* text);
void EPDOperandAppend(EPDOperation* operation, EPDOperand* operand);
void EPDOperationAppend(EPDRecord* record, EPDOperation* operation);
EPDOperation* EPDOperationCopy(const EPDOperation* operation);
void EPDOperationRelease(EPDOperation* operation);  // one not appended to a record
int EPDRefcomIndex(const EPDRecord* record);        // conclude ... reset as 0..6, -1 none
const char* EPDRefreqReplyText(int reply);          // 1: "reply"

// ---- games ----
enum : int {
  kEPDTagEvent,
  kEPDTagSite,
  kEPDTagDate,
  kEPDTagRound,
  kEPDTagWhite,
  kEPDTagBlack,
  kEPDTagResult,
  kEPDTagCount
};
enum : int { kEPDResultWhite, kEPDResultBlack, kEPDResultDraw, kEPDResultNone };
EPDGame* EPDGameCreate();  // starts from the current position
void EPDGameRelease(EPDGame* game);
void EPDGameSetTag(EPDGame* game, int tag, const char* value);
const char* EPDGameGetTag(const EPDGame* game, int tag);
int EPDTagIndex(const char* name);
const char* EPDTagName(int tag);
void EPDGameSetResult(EPDGame* game, int result);
int EPDGameGetResult(const EPDGame* game);
const char* EPDResultText(int result);
int EPDResultIndex(const char* text);  // -1 for none of the four
void EPDGameAppendMove(EPDGame* game, const EPDMove* move);
int EPDGameMoveCount(const EPDGame* game);
void EPDGameTagsFromRecord(EPDGame* game, const EPDRecord* record);
char* EPDGameTagText(const EPDGame* game);
char* EPDGamePGNText(const EPDGame* game);  // nullptr when a move cannot be replayed

// ---- file passes ----
// Statistics of a result file.
struct EPDStatistics {
  int64_t records, solved, unsolved;
  int present[3];     // acd, acn, acs occurred
  int64_t sum[3][3];  // [acd/acn/acs][all/solved/unsolved]
};
// Reads one line of at most kEPDLineMax characters into line (kEPDLineMax + 1 bytes): 1 a line,
// 0 end of file, -1 an over-long line (its rest is skipped).
int EPDReadLine(FILE* file, char* line);
// Reports a line that cannot be read as a record: "EPD Kit: <file> line <n>: <why>".
void EPDReportBadLine(const char* file_name, int64_t line_number, const char* why);
int EPDPerftFile(int depth, const char* in, const char* out, uint64_t* total);
int EPDTallyResultFile(const char* file, EPDStatistics* statistics);
int EPDCanonicalizeFile(const char* in, const char* out);
int EPDRepairRecordsInFile(const char* in, const char* out);
int EPDPurgeFile(const char* opcode, const char* in, const char* out);
// A record solved as the tally counts it (the current position is changed).
int EPDRecordIsSolved(const EPDRecord* record);
// Rewrites the record as "repair" does; 0 when its position is illegal.
int EPDRepairRecord(EPDRecord* record);

// ---- Duplex ----
// The handler gets each record received; it sets ok and returns the reply (released by the kit)
// or nullptr.
using EPDCommHandlerFunction = EPDRecord* (*)(EPDRecord* record, int* ok);
int EPDDuplex(EPDCommHandlerFunction handler, const char* base_name);
