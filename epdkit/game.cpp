// Game records: the Seven Tag Roster, the result, the moves played, and the game as PGN text.
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"

using namespace epdkit;

// Holds one game as seven tag strings, a result code, a start position and a move list, and writes
// it as PGN. A new game starts from the kit's current position, so that has to be set before
// EPDGameCreate. Appended moves are stored unchecked; EPDGamePGNText replays them from the start
// and returns null at the first that is not legal. The functions returning char* give allocated
// copies that the caller must release.
struct EPDGame {
  std::string tags[kEPDTagCount];
  int result = kEPDResultNone;
  Position start{};
  std::vector<EPDMove> moves;
};

namespace {

const char* const kTagNames[kEPDTagCount] = {"Event", "Site",  "Date",  "Round",
                                             "White", "Black", "Result"};
const char* const kTagDefaults[kEPDTagCount] = {"?", "?", "????.??.??", "?", "?", "?", "*"};
const char* const kResultTexts[4] = {"1-0", "0-1", "1/2-1/2", "*"};
constexpr size_t kPgnLineWidth = 79;

std::string TagLine(const char* name, const std::string& value) {
  std::string line = std::string("[") + name + " \"";
  for (char c : value) {
    // The value The "Open" is written as The \"Open\", so a quote inside can't end the string
    // early.
    if (c == '"' || c == '\\') line += '\\';
    line += c;
  }
  return line + "\"]\n";
}

// The halfmove and fullmove counters are left out of the comparison.
bool SamePosition(const Position& a, const Position& b) {
  return !memcmp(a.cell, b.cell, sizeof(a.cell)) && a.colour == b.colour &&
         a.castling == b.castling && a.ep == b.ep;
}

// The tag section; in a PGN game the Result tag always agrees with the result after the moves.
std::string AllTags(const EPDGame* game, bool for_pgn) {
  std::string text;
  for (int tag = 0; tag < kEPDTagCount; tag++) {
    const bool result = for_pgn && tag == kEPDTagResult;
    text += TagLine(kTagNames[tag], result ? kResultTexts[game->result] : game->tags[tag]);
  }
  return text;
}

}  // namespace

EPDGame* EPDGameCreate() {
  EPDGame* game = new EPDGame;
  for (int tag = 0; tag < kEPDTagCount; tag++) game->tags[tag] = kTagDefaults[tag];
  game->start = current;
  return game;
}
void EPDGameRelease(EPDGame* game) {
  delete game;
}
void EPDGameSetTag(EPDGame* game, int tag, const char* value) {
  if (tag < 0 || tag >= kEPDTagCount || !value) return;
  game->tags[tag] = value;
  // A Result value outside the four known texts is stored as the tag but leaves the result code as
  // it was; the PGN text then follows the code.
  if (tag == kEPDTagResult && EPDResultIndex(value) >= 0) game->result = EPDResultIndex(value);
}
// The pointer leads into the game's own string, so it holds only until that tag is set again or
// the game is released.
const char* EPDGameGetTag(const EPDGame* game, int tag) {
  return tag >= 0 && tag < kEPDTagCount ? game->tags[tag].c_str() : "";
}
int EPDTagIndex(const char* name) {
  for (int tag = 0; tag < kEPDTagCount; tag++)
    if (!strcmp(kTagNames[tag], name)) return tag;
  return -1;
}
const char* EPDTagName(int tag) {
  return tag >= 0 && tag < kEPDTagCount ? kTagNames[tag] : "";
}
void EPDGameSetResult(EPDGame* game, int result) {
  if (result < 0 || result > kEPDResultNone) return;
  game->result = result;
  game->tags[kEPDTagResult] = kResultTexts[result];
}
int EPDGameGetResult(const EPDGame* game) {
  return game->result;
}
const char* EPDResultText(int result) {
  return result >= 0 && result <= kEPDResultNone ? kResultTexts[result] : "*";
}
int EPDResultIndex(const char* text) {
  for (int i = 0; i < 4; i++)
    if (text && !strcmp(kResultTexts[i], text)) return i;
  return -1;
}
void EPDGameAppendMove(EPDGame* game, const EPDMove* move) {
  game->moves.push_back(*move);
}
int EPDGameMoveCount(const EPDGame* game) {
  return int(game->moves.size());
}

void EPDGameTagsFromRecord(EPDGame* game, const EPDRecord* record) {
  const EPDOperation* ptp = EPDFindOperationByIndex(record, kEPDptp);
  const int count = EPDOperandCount(ptp);
  // Operands are taken in pairs of name and value. With five operands, 0-1 and 2-3 are used and
  // the fifth, a name without a value, is ignored.
  for (int i = 0; i + 1 < count; i += 2) {
    const int tag = EPDTagIndex(EPDOperandText(EPDOperandAt(ptp, i)));
    if (tag >= 0) EPDGameSetTag(game, tag, EPDOperandText(EPDOperandAt(ptp, i + 1)));
  }
}

char* EPDGameTagText(const EPDGame* game) {
  return DuplicateText(AllTags(game, false));
}

char* EPDGamePGNText(const EPDGame* game) {
  std::string text = AllTags(game, true);
  Position initial;
  SetInitial(initial);
  // A reader assumes the initial position unless a FEN tag says otherwise. PositionText gives four
  // fields, and the two counters complete the six of FEN.
  if (!SamePosition(game->start, initial)) {
    text += TagLine("FEN", PositionText(game->start) + " " + std::to_string(game->start.halfmove) +
                               " " + std::to_string(game->start.fullmove));
    text += TagLine("SetUp", "1");
  }
  text += '\n';
  std::string line;
  auto put = [&](const std::string& token) {
    // The 1 is the space before the token: a line of 75 characters still takes "Nf3" and reaches
    // 79, while one of 76 is written out first.
    if (!line.empty() && line.size() + 1 + token.size() > kPgnLineWidth) {
      text += line + '\n';
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += token;
  };
  Position p = game->start;
  bool first = true;
  for (const EPDMove& given : game->moves) {
    EPDMove moves[kMaxMoves];
    // The stored move is looked up among the legal ones so that the SAN text is built from flags
    // computed for p, whatever flags the caller stored.
    const int n = GenerateLegal(p, moves, true);
    int found = -1;
    for (int i = 0; i < n && found < 0; i++)
      if (SameMove(moves[i], given)) found = i;
    if (found < 0) return nullptr;
    // White's moves carry the number, as in "12."; a Black move gets one, as in "12...", only when
    // it opens the game.
    if (p.colour == 0)
      put(std::to_string(p.fullmove) + ".");
    else if (first)
      put(std::to_string(p.fullmove) + "...");
    char san[16];
    SanText(p, moves[found], san);
    put(san);
    MakeMove(p, moves[found]);
    first = false;
  }
  put(kResultTexts[game->result]);
  // put writes a line out only when the next token doesn't fit, so the last line has to be added
  // here.
  text += line + "\n\n";
  return DuplicateText(text);
}
