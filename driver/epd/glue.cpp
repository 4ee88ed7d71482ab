// The EPD command set's bridge to the EPD Kit: start-up, recognising and dispatching a command
// line, printing, the conversions of positions, moves and scores, and the engine's search on the
// kit's position.
#include "epdglue.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "search.h"

// Carries a command line from text to handler and keeps the kit and the engine in step. A line is
// split into the kit's token list, its first word is looked up in the table, and the handler,
// which takes no arguments, reads its parameters back from that list. Positions cross between the
// engine's main search block and the kit's single current position: fetching copies engine to kit,
// storing copies kit to engine and resets what belonged to the earlier game. Start-up must come
// before the first command, because handlers use the shared game record without testing it.
EPDGame* epd_glue_game = nullptr;
// Each EPDGluePrintf overwrites this buffer, so a pointer into it must not be passed as one of
// that call's arguments.
char epd_glue_text[256];

namespace {

struct GlueCommand {
  const char* word;
  const char* description;
  int (*handler)();  // nullptr: succeeds doing nothing
};

// The row number is the index that the word and description lookups take. A row less than
// kEPDGlueCommandCount would still compile but leave a null word for strcmp in EPDGlueFindCommand.
constexpr GlueCommand kGlueCommands[kEPDGlueCommandCount] = {
    {"epdapgn", "Append PGN game to <file>", EPDGlueCmdAppendPgn},
    {"epdbfix", "Fix <file1> data for Bookup input <file2>", EPDGlueCmdBookupFix},
    {"epdcert", "Display certain score for the current position", nullptr},
    {"epdcics", "Slave to ICS at <hostname> and <portnumber>", EPDGlueCmdIcs},
    {"epdcomm", "Slave to Duplex using <pipefile-basename>", EPDGlueCmdDuplex},
    {"epddpgn", "Display game using PGN", EPDGlueCmdShowPgn},
    {"epddsml", "Display SAN move list", EPDGlueCmdMoveList},
    {"epddstr", "Display PGN Seven Tag Roster", EPDGlueCmdShowRoster},
    {"epddtpv", "Display PGN tag pair <tag-name> value", EPDGlueCmdShowTag},
    {"epdenum", "Enumerate to <depth> from <file1> to <file2>", EPDGlueCmdEnumerate},
    {"epdhelp", "Display EPD glue command descriptions", EPDGlueCmdHelp},
    {"epdlink", "Slave to Argus at <hostname> and <portnumber>", EPDGlueCmdLink},
    {"epdlpgn", "Load PGN game from <file>", EPDGlueCmdLoadPgn},
    {"epdlrec", "Load EPD record from <file> <line-number>", EPDGlueCmdLoadRecord},
    {"epdmore", "Display more help for <command>", EPDGlueCmdMore},
    {"epdnoop", "No operation", nullptr},
    {"epdpfdn", "Normalize EPD data from <file1> to <file2>", EPDGlueCmdNormalize},
    {"epdpfdr", "Repair EPD data from <file1> to <file2>", EPDGlueCmdRepair},
    {"epdpfga", "Analyze EPD data from <file1> to <file2>", EPDGlueCmdAnalyze},
    {"epdpflc", "Locate mating cooks in result <file>", EPDGlueCmdLocateCooks},
    {"epdpfop", "Purge EPD <opcode> from <file1> to <file2>", EPDGlueCmdPurge},
    {"epdscor", "Score benchmark EPD results from <file>", EPDGlueCmdScore},
    {"epdshow", "Show EPD four fields for the current position", EPDGlueCmdShow},
    {"epdspgn", "Save PGN game to <file>", EPDGlueCmdSavePgn},
    {"epdstpv", "Set PGN tag pair <tag-name> to <value>", EPDGlueCmdSetTag},
    {"epdtest", "EPD glue developer testing", EPDGlueCmdTest},
};

// Kit cell by engine piece code + 7 (codes -7..7; 4 names no piece).
constexpr int kCellOfPiece[15] = {10, 9, 8, 12, 11, 7, 6, 12, 0, 1, 5, 12, 2, 3, 4};
// Inverse of the table above: cells 0 to 5 are one colour, 6 to 11 the other, 12 is empty. Engine
// piece 5 sits at index 12 there and gives cell 2, and entry 2 here gives 5 back.
constexpr int kPieceOfCell[13] = {1, 2, 5, 6, 7, 3, -1, -2, -5, -6, -7, -3, 0};
constexpr int kPieceOfKind[6] = {1, 2, 5, 6, 7, 3};

}  // namespace

const char* EPDGlueCommandWord(int index) {
  return index >= 0 && index < kEPDGlueCommandCount ? kGlueCommands[index].word : "";
}
const char* EPDGlueCommandDescription(int index) {
  return index >= 0 && index < kEPDGlueCommandCount ? kGlueCommands[index].description : "";
}

// A second call keeps the existing game record, and with it the tags set so far.
void EPDGlueInit() {
  printf("EPD Kit revision date: 1996.04.21\n");
  EPDSetupTables();
  if (!epd_glue_game) epd_glue_game = EPDGameCreate();
}

// The whole word must match, with case: "epdshow" gives 22, "epdsh" or a null word gives -1.
int EPDGlueFindCommand(const char* word) {
  for (int i = 0; i < kEPDGlueCommandCount; i++)
    if (word && !strcmp(kGlueCommands[i].word, word)) return i;
  return -1;
}

// Has a lasting effect: the kit's token list now holds this line, and EPDGlueDispatch and the
// handlers read from it.
int EPDGlueIsCommand(const char* line) {
  EPDSplitTokens(line);
  return EPDCountTokens() > 0 && EPDGlueFindCommand(EPDTokenAt(0)) >= 0;
}

int EPDGlueDispatch(const char* line) {
  if (!EPDGlueIsCommand(line)) {
    EPDGluePrintLine("EG fault: can't locate valid EG command");
    return 0;
  }
  const char* word = EPDTokenAt(0);
  const GlueCommand& command = kGlueCommands[EPDGlueFindCommand(word)];
  // Copied before the handler runs, because the word belongs to the token list and another line
  // split meanwhile would replace it.
  char command_word[16];
  snprintf(command_word, sizeof(command_word), "%s", word);
  const int result = command.handler ? command.handler() : 1;
  if (!result) EPDGluePrintf("EG fault: a problem occurred during %s processing\n", command_word);
  // A command that had to end a search of the command ("new", "force", ...) runs now.
  if (search_stopped_by_command) {
    // Cleared before the command is interpreted, so that a dispatch nested in it does not run the
    // same command again.
    search_stopped_by_command = 0;
    snprintf(input_line, kInputLineSize, "%s", stopping_command);
    InterpretCommand(search_blocks[0]);
  }
  // The handler's own result; how the postponed command ended is not reflected.
  return result;
}

void EPDGluePrint(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}
void EPDGluePrintLine(const char* text) {
  fputs(text, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}
void EPDGluePrintBuffer() {
  EPDGluePrint(epd_glue_text);
}
void EPDGluePrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(epd_glue_text, sizeof(epd_glue_text), format, arguments);
  va_end(arguments);
  EPDGluePrintBuffer();
}

int EPDGlueParameters(int count) {
  // The command word is itself a token: "epdstpv Event Open" has three tokens and so two
  // parameters.
  if (EPDCountTokens() - 1 == count) return 1;
  static const char* const kMessages[4] = {
      "This command takes no parameters.", "This command takes one parameter.",
      "This command takes two parameters", "This command takes three parameters"};
  // count indexes the messages, so a handler may ask for 0 to 3 parameters only.
  EPDGluePrintLine(kMessages[count]);
  return 0;
}

// ---- value conversions ----

int EPDGluePieceFromHost(int piece) {
  return piece >= -7 && piece <= 7 ? kCellOfPiece[piece + 7] : kEPDEmpty;
}
int EPDGluePieceToHost(int cell) {
  return cell >= 0 && cell <= kEPDEmpty ? kPieceOfCell[cell] : 0;
}
int EPDGluePieceKindToHost(int kind) {
  return kind >= 0 && kind < 6 ? kPieceOfKind[kind] : 0;
}
int EPDGlueColorFromHost(int host_wtm) {
  return host_wtm ? kEPDWhite : kEPDBlack;
}
int EPDGlueColorToHost(int colour) {
  return colour == kEPDWhite ? 1 : 0;
}
// Both sides number the squares alike. Code elsewhere relies on this without calling here, such as
// the board copies that use one index for both arrays, so a different numbering could not be
// introduced here alone.
int EPDGlueSquareFromHost(int square) {
  return square;
}
int EPDGlueSquareToHost(int square) {
  return square;
}

MoveWord EPDGlueMoveToHost(const EPDMove* move) {
  // Packs from in bits 0-5, to in 6-11, the moving piece from 12, the captured piece from 15 and
  // the promotion piece from 18. A pawn (kind 0, code 1) going from 12 to 28 gives 12 + 1792 +
  // 4096 = 5900.
  MoveWord word = MoveWord(move->from) | MoveWord(move->to) << 6 |
                  MoveWord(EPDGluePieceKindToHost(EPDGetPieceKind(move->piece))) << 12;
  if (move->captured != kEPDEmpty)
    word |= MoveWord(EPDGluePieceKindToHost(EPDGetPieceKind(move->captured))) << 15;
  static constexpr int kPromotion[4] = {kKnight, kBishop, kRook, kQueen};
  // The target square of an en passant capture is empty, so the captured pawn has to be added
  // here.
  if (move->special == kEPDEnPassant) word |= MoveWord(kPawn) << 15;
  if (move->special >= kEPDPromoteKnight && move->special <= kEPDPromoteQueen)
    word |= MoveWord(kPromotion[move->special - kEPDPromoteKnight]) << 18;
  return word;
}

EPDMove EPDGlueMoveFromHost(MoveWord word) {
  EPDMove move{};
  move.from = uint16_t(MoveFrom(word));
  move.to = uint16_t(MoveTo(word));
  // The pieces come from the kit's board, not from the word, so the kit must stand at the position
  // before the move.
  move.piece = uint16_t(EPDGetSquare(move.from));
  move.captured = uint16_t(EPDGetSquare(move.to));
  // Kind 5 is the king and kind 0 the pawn. The engine's word has no mark for castling or en
  // passant, so both are recognised from the squares: a king going two files from its home square,
  // or a pawn arriving on the en passant square.
  const int kind = EPDGetPieceKind(move.piece);
  if (kind == 5 && ((move.from == E1 && move.to == G1) || (move.from == E8 && move.to == G8)))
    move.special = kEPDCastleShort;
  else if (kind == 5 && ((move.from == E1 && move.to == C1) || (move.from == E8 && move.to == C8)))
    move.special = kEPDCastleLong;
  else if (kind == 0 && move.to == EPDGetEnPassant())
    move.special = kEPDEnPassant, move.captured = kEPDEmpty;
  else if (MovePromote(word) == kKnight)
    move.special = kEPDPromoteKnight;
  else if (MovePromote(word) == kBishop)
    move.special = kEPDPromoteBishop;
  else if (MovePromote(word) == kRook)
    move.special = kEPDPromoteRook;
  else if (MovePromote(word) == kQueen)
    move.special = kEPDPromoteQueen;
  return move;
}

int EPDGlueScoreToHost(int score) {
  return score;
}
int EPDGlueScoreFromHost(int s) {
  // High scores are rounded up to an even number: 32765 gives 32768 - 2 * (3 / 2) = 32766, and
  // 32766 stays as it is.
  if (s > 32702) s = 32768 - 2 * ((32768 - s) / 2);
  // Low scores are rounded down or kept so that they end odd: -32766 gives -32767 + 2 * (2 / 2) =
  // -32765, which -32765 also gives.
  if (s < -32702) s = -32767 + 2 * ((s + 32768) / 2);
  return int(int16_t(std::clamp(s, -32767, 32767)));
}

// ---- positions ----

void EPDGlueHostToKitPosition(const SearchBlock* block, int host_wtm) {
  int cells[64];
  for (int sq = 0; sq < 64; sq++) cells[sq] = EPDGluePieceFromHost(block->pos.board[sq]);
  const PlyState& state = block->ply_states[0];
  // A negative right (castled during a search) means none at the game level.
  const int white = state.castle_rights[0] > 0 ? state.castle_rights[0] & 3 : 0;
  const int black = state.castle_rights[1] > 0 ? state.castle_rights[1] & 3 : 0;
  // White's two rights take bits 0-1 and black's bits 2-3: white 3 and black 2 make 3 + 8 = 11.
  // The engine writes "no en passant square" as 0, which the kit would read as a real square.
  EPDSetPosition(cells, EPDGlueColorFromHost(host_wtm), white + 4 * black,
                 state.ep_square ? state.ep_square : kEPDNoSquare, state.fifty_count, move_number);
}

void EPDGlueFetchHostPosition() {
  EPDGlueHostToKitPosition(search_blocks[0], wtm);
}

int EPDGlueStoreHostPosition() {
  // The engine relies on a legal position (one king each, rights that fit the board, the side
  // not to move not in check): anything else is refused.
  if (!EPDPositionIsLegal()) {
    EPDGluePrintLine("EG fault: the EPD position is not legal; the engine's position is kept");
    return 0;
  }
  // Nothing of the engine is written before this point, so a refused position leaves it untouched.
  SearchBlock* block = search_blocks[0];
  int cells[64];
  EPDCopyBoard(cells);
  for (int sq = 0; sq < 64; sq++) block->pos.board[sq] = int8_t(EPDGluePieceToHost(cells[sq]));
  wtm = EPDGlueColorToHost(EPDGetActiveColor());
  const int castling = EPDGetCastling();
  PlyState& state = block->ply_states[0];
  state.castle_rights[0] = int8_t((castling & 1 ? 1 : 0) + (castling & 2 ? 2 : 0));
  state.castle_rights[1] = int8_t((castling & 4 ? 1 : 0) + (castling & 8 ? 2 : 0));
  const int ep = EPDGetEnPassant();
  state.ep_square = uint8_t(ep < 0 ? 0 : ep);
  // The cap keeps the value within a byte, and 100 still meets the fifty-move test of
  // GameDrawByRule, which asks for more than 99.
  state.fifty_count = uint8_t(std::min(EPDGetHalfmoveClock(), 100));
  move_number = std::clamp(EPDGetFullmoveNumber(), 1, kMaxMoveNumber);
  // Must follow the writes of board, side, rights and en passant square, and precede the copy of
  // the hash key into the repetition list.
  DeriveBitboards(&state);
  // The list restarts with this position alone, so no position of the earlier game counts towards
  // a repetition.
  block->repetition_base = 0;
  block->repetition_keys[0] = block->pos.hash_key;
  moves_out_of_book = 0;
  last_mate_score = 0;
  memset(history_white, 0, sizeof(history_white));
  memset(history_black, 0, sizeof(history_black));
  memset(block->killer_moves, 0, sizeof(block->killer_moves));
  ponder_move = 0;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
  game_over = 0;
  // The game goes on from here: undo and reset replay from this position, not the earlier game.
  StartRecordAtPosition(block, move_number);
  return 1;
}

// ---- the search ----

int EPDGlueSearch(int host_wtm) {
  SearchBlock* block = search_blocks[0];
  EPDGenerateMoves();
  int score;
  // A forced move is answered without a search: 32766 if it mates, otherwise 0. With no move at
  // all the engine's search is still called.
  if (EPDMoveCount() == 1) {
    const EPDMove only = EPDGetGeneratedMove(0);
    score = only.flags & kEPDFlagMate ? 32766 : 0;
    PvRecord& pv = block->pv_stack[0];
    // Variations start at index 1, so a length of 1 means just this entry.
    pv.pv_moves[1] = EPDGlueMoveToHost(&only);
    pv.pathl = 1;
    pv.pv_depth = 1;
    pv.pv_source = 0;
    // Nothing was searched: no depth or nodes of an earlier search may be reported for it.
    iteration = 0;
    block->node_count = 0;
  } else {
    // The kit's position is kept as a record and put back after the search, with its moves
    // generated again, so the caller can go on using the kit.
    EPDRecord* saved = EPDRecordFromPosition();
    // An ordinary search of the engine: commands that need it stopped are refused meanwhile.
    saved_position = block->pos;
    thinking = 1;
    score = IterativeSearch(host_wtm, 1, 0);
    thinking = 0;
    EPDSetPositionFromRecord(saved);
    EPDRecordRelease(saved);
    EPDGenerateMoves();
  }
  // Both branches leave their line in the main block, so the last variation and value are set
  // alike for either.
  last_pv = block->pv_stack[0];
  last_value = score;
  return score;
}
