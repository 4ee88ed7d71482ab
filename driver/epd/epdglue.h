// The EPD command set: the bridge between the engine and the EPD Kit, shared by its files.
#pragma once

#include <cstdint>

#include "driver.h"
#include "epdkit.h"

// The layer's game record: its tags and result are the engine's PGN game's.
extern EPDGame* epd_glue_game;
// One formatted output text; a longer text is cut at 255 characters.
extern char epd_glue_text[256];

void EPDGluePrint(const char* text);
void EPDGluePrintLine(const char* text);
void EPDGluePrintBuffer();
// Formats into epd_glue_text and prints it.
void EPDGluePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Value conversions between the engine's encodings and the kit's.
int EPDGluePieceFromHost(int piece);
int EPDGluePieceToHost(int cell);
int EPDGluePieceKindToHost(int kind);
int EPDGlueColorFromHost(int host_wtm);
int EPDGlueColorToHost(int colour);
int EPDGlueSquareFromHost(int square);
int EPDGlueSquareToHost(int square);
MoveWord EPDGlueMoveToHost(const EPDMove* move);
EPDMove EPDGlueMoveFromHost(MoveWord move);
int EPDGlueScoreToHost(int score);
int EPDGlueScoreFromHost(int score);

void EPDGlueHostToKitPosition(const SearchBlock* block, int host_wtm);
void EPDGlueFetchHostPosition();
// 0, with a message, when the kit's position is not legal: the engine's position is then kept.
int EPDGlueStoreHostPosition();
// Runs the engine's search on the kit's position (already the engine's) and returns its score.
int EPDGlueSearch(int host_wtm);

// Parameter-count test of a handler: 1 when the line has count parameters, else the message.
int EPDGlueParameters(int count);
// The engine's game as PGN text (a kit allocation), or nullptr.
char* EPDGlueHostGamePgn();

// Handlers (each 1 success, 0 failure).
int EPDGlueCmdAppendPgn();
int EPDGlueCmdBookupFix();
int EPDGlueCmdIcs();
int EPDGlueCmdDuplex();
int EPDGlueCmdShowPgn();
int EPDGlueCmdMoveList();
int EPDGlueCmdShowRoster();
int EPDGlueCmdShowTag();
int EPDGlueCmdEnumerate();
int EPDGlueCmdHelp();
int EPDGlueCmdLink();
int EPDGlueCmdLoadPgn();
int EPDGlueCmdLoadRecord();
int EPDGlueCmdMore();
int EPDGlueCmdNormalize();
int EPDGlueCmdRepair();
int EPDGlueCmdAnalyze();
int EPDGlueCmdLocateCooks();
int EPDGlueCmdPurge();
int EPDGlueCmdScore();
int EPDGlueCmdShow();
int EPDGlueCmdSavePgn();
int EPDGlueCmdSetTag();
int EPDGlueCmdTest();

// The command table (word, description), in its fixed order.
constexpr int kEPDGlueCommandCount = 26;
const char* EPDGlueCommandWord(int index);
const char* EPDGlueCommandDescription(int index);
int EPDGlueFindCommand(const char* word);

// Duplex slave mode's handler of one referee record.
EPDRecord* EPDCommHandler(EPDRecord* record, int* ok);
// The mode's files: "h<pid>.pml" and "c<pid>.pgn" (the process number in at least five digits).
void EPDGlueDuplexFileName(char* name, size_t size, char kind, const char* suffix);
