// Duplex slave mode: the engine plays the games a referee program conducts over named pipes.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board.h"
#include "epdglue.h"
#include "search.h"

namespace {

constexpr int kConclude = 0, kDisconnect = 1, kExecute = 2, kFault = 3, kInform = 4, kRespond = 5,
              kReset = 6;

void HistoryFileName(char* name, size_t size) {
  EPDGlueDuplexFileName(name, size, 'h', "pml");
}

int HalfMoveSlot() {
  return 2 * move_number - 2 + (wtm ? 0 : 1);
}

// Makes a move in the engine's game, its history file, the game record and the kit.
void PlayMove(MoveWord host_move, EPDMove kit_move, const char* san) {
  WriteGameSlot(HalfMoveSlot(), san);
  ApplyGameMove(search_blocks[0], host_move, wtm);
  wtm = !wtm;
  if (wtm) move_number++;
  if (epd_glue_game) EPDGameAppendMove(epd_glue_game, &kit_move);
  EPDExecuteUpdate(&kit_move);
  EPDClearMoveStacks();
}

// The opponent's move of the record's "sm" operation; 0 when there is none, or when it is no
// legal move of the engine's position and of the kit's.
int MakeOpponentMove(const EPDRecord* record) {
  const EPDOperation* sm = EPDFindOperationByIndex(record, kEPDsm);
  if (!EPDOperandCount(sm)) {
    EPDGluePrintLine("EPDCommHandler: no move given");
    return 0;
  }
  const char* text = EPDOperandText(EPDOperandAt(sm, 0));
  SearchBlock* block = search_blocks[0];
  const MoveWord host_move = ParseSanMove(block, text, 0, wtm, 1, 0);
  EPDGenerateMoves();
  EPDMove kit_move;
  if (!host_move || !EPDMoveFromSan(text, &kit_move) ||
      (EPDGlueMoveToHost(&kit_move) & 0x1fffff) != (host_move & 0x1fffff)) {
    EPDGluePrintf("EPDCommHandler: illegal move %s\n", text);
    return 0;
  }
  // The slot gets the kit's SAN text: a long operand would not fit its nine characters.
  char san[16];
  EPDMoveToSan(&kit_move, san);
  PlayMove(host_move, kit_move, san);
  return 1;
}

EPDRecord* ReplyRecord() {
  EPDRecord* reply = EPDRecordFromPosition();
  EPDSetSymbolOperation(reply, kEPDrefreq, EPDRefreqReplyText(1));
  return reply;
}

// The engine thinks and moves; the reply holds the position before the move and the move.
EPDRecord* ThinkAndMove() {
  SearchBlock* block = search_blocks[0];
  EPDGenerateMoves();
  if (EPDMoveCount() == 0) return ReplyRecord();
  ponder_move = 0;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
  block->ply_states[1] = block->ply_states[0];
  EPDGlueSearch(wtm);
  EPDMove kit_move = EPDGetGeneratedMove(0);
  MoveWord host_move = last_pv.pathl >= 1 ? last_pv.pv_moves[1] : 0;
  // A search stopped before its first iteration leaves no variation: the first legal move is
  // played rather than nothing.
  if (!host_move || !EPDMoveFromSan(FormatSanMove(block, host_move, 0, wtm), &kit_move) ||
      (EPDGlueMoveToHost(&kit_move) & 0x1fffff) != (host_move & 0x1fffff)) {
    kit_move = EPDGetGeneratedMove(0);
    host_move = EPDGlueMoveToHost(&kit_move);
  }
  char san[16];
  EPDMoveToSan(&kit_move, san);
  EPDRecord* reply = ReplyRecord();
  EPDSetSymbolOperation(reply, kEPDsm, san);
  PlayMove(host_move, kit_move, san);
  return reply;
}

void CloseHistoryFile() {
  if (game_file) fclose(game_file);
  game_file = nullptr;
  char name[64];
  HistoryFileName(name, sizeof(name));
  remove(name);
}

void ReleaseGameRecord() {
  if (epd_glue_game) EPDGameRelease(epd_glue_game);
  epd_glue_game = nullptr;
}

void NewGame() {
  SearchBlock* block = search_blocks[0];
  EPDResetToInitialPosition();
  ponder_enabled = 0;
  ponder_move = 0;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
  // A refereed game starts from the initial position, whatever position was set up before.
  initial_fen[0] = 0;
  SetStartPosition(&block->ply_states[0]);
  block->repetition_base = 0;
  block->repetition_keys[0] = block->pos.hash_key;
  ClearHashTables();
  wtm = 1;
  move_number = 1;
  CloseHistoryFile();
  char name[64];
  HistoryFileName(name, sizeof(name));
  game_file = fopen(name, "w+b");
  ReleaseGameRecord();
  epd_glue_game = EPDGameCreate();
}

// "inform": the record's tags; a Result tag that is missing or "*" leaves the game unfinished.
void TakeTags(const EPDRecord* record) {
  if (!epd_glue_game) return;
  EPDGameTagsFromRecord(epd_glue_game, record);
  const EPDOperation* ptp = EPDFindOperationByIndex(record, kEPDptp);
  const char* result = nullptr;
  for (int i = 0; i + 1 < EPDOperandCount(ptp); i += 2)
    if (!strcmp(EPDOperandText(EPDOperandAt(ptp, i)), "Result"))
      result = EPDOperandText(EPDOperandAt(ptp, i + 1));
  if (!result || !strcmp(result, "*"))
    EPDGameSetResult(epd_glue_game, kEPDResultNone);
  else if (EPDResultIndex(result) >= 0)
    EPDGameSetResult(epd_glue_game, EPDResultIndex(result));
}

int Conclude() {
  if (!epd_glue_game) return 0;
  char* text = EPDGamePGNText(epd_glue_game);
  if (!text) return 0;
  char name[64];
  EPDGlueDuplexFileName(name, sizeof(name), 'c', "pgn");
  FILE* file = fopen(name, "ab");
  int ok = 0;
  if (file) {
    ok = fputs(text, file) >= 0;
    if (fclose(file) != 0) ok = 0;
  }
  EPDMemoryRelease(text);
  return ok;
}

}  // namespace

void EPDGlueDuplexFileName(char* name, size_t size, char kind, const char* suffix) {
  // The whole process number: two engines in one directory never share a file.
  snprintf(name, size, "%c%05ld.%s", kind, long(getpid()), suffix);
}

EPDRecord* EPDCommHandler(EPDRecord* record, int* ok) {
  *ok = 1;
  EPDRecord* reply = nullptr;
  switch (EPDRefcomIndex(record)) {
    case kConclude:
      *ok = Conclude();
      CloseHistoryFile();
      ReleaseGameRecord();
      break;
    case kDisconnect:
      CloseHistoryFile();
      ReleaseGameRecord();
      break;
    case kExecute:
      *ok = MakeOpponentMove(record);
      break;
    case kFault:
      EPDGluePrintLine("EPDCommHandler: refcom fault");
      *ok = 0;
      break;
    case kInform:
      TakeTags(record);
      break;
    case kRespond:
      if (EPDFindOperationByIndex(record, kEPDsm) && !MakeOpponentMove(record)) {
        *ok = 0;
        break;
      }
      reply = ThinkAndMove();
      break;
    case kReset:
      NewGame();
      break;
    default:
      *ok = 0;
      break;
  }
  if (!*ok && reply) {
    EPDRecordRelease(reply);
    reply = nullptr;
  }
  return reply;
}

int EPDGlueCmdDuplex() {
  if (!EPDGlueParameters(1)) return 0;
  char base[kInputLineSize];
  snprintf(base, sizeof(base), "%s", EPDTokenAt(1));
  FILE* kept_file = game_file;
  EPDGame* kept_game = epd_glue_game;
  game_file = nullptr;
  epd_glue_game = nullptr;
  EPDGluePrintLine("Duplex slave mode begin");
  const int result = EPDDuplex(EPDCommHandler, base);
  EPDGluePrintLine("Duplex slave mode end");
  // A session that ended without "conclude" or "disconnect" leaves no history file behind.
  if (game_file) CloseHistoryFile();
  ReleaseGameRecord();
  game_file = kept_file;
  epd_glue_game = kept_game;
  return result;
}
