// Annotation of games: every game of a PGN file replayed, the positions before the chosen moves
// searched, and a copy of the game written (as text or as an HTML page with board diagrams) in
// which each move the engine would not have played is followed by its variations.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "search.h"

namespace {

constexpr int kMostAlternatives = 100;
constexpr int kUnsearchedScore = -999999;  // the played move's score before a search found it
constexpr const char* kUsage = "usage: annotate <file> <color> <moves> <margin> <time> [nmoves]\n";

struct ScoredLine {
  int score;
  PvRecord pv;
};

struct AnnotateRun {
  SearchBlock* block;
  FILE* in;
  FILE* out;
  int html;
  const char* suffix;  // ends every header and annotation line: "<br>" in HTML
  char output_name[kPathSize + 8];
  char colors[kArgWordSize];
  int player;  // colors names a player, not a side
  int first_move, last_move;
  int margin;      // centipawns
  int move_time;   // centiseconds
  int best_moves;  // how many best moves to search; negative: shown whatever their scores
  int user_depth_limit;
  int first_depth;  // depth of the last first-alternative search; 0 before any
  ScoredLine alternatives[kMostAlternatives];
  ScoredLine played;
};

// Writes text with the characters that HTML (or a PGN tag value) gives a meaning escaped.
void WriteEscaped(FILE* out, const char* text, int html) {
  for (const char* c = text; *c; c++) {
    if (html && *c == '&')
      fputs("&amp;", out);
    else if (html && *c == '<')
      fputs("&lt;", out);
    else if (html && *c == '>')
      fputs("&gt;", out);
    else if (!html && (*c == '\\' || *c == '"'))
      fprintf(out, "\\%c", *c);
    else
      fputc(*c, out);
  }
}

void WriteTag(const AnnotateRun& run, const char* name, const char* value) {
  fprintf(run.out, "[%s \"", name);
  WriteEscaped(run.out, value, run.html);
  fprintf(run.out, "\"]%s\n", run.suffix);
}

void WriteGameHeader(const AnnotateRun& run) {
  WriteTag(run, "Event", pgn_event);
  WriteTag(run, "Site", pgn_site);
  WriteTag(run, "Date", pgn_date);
  WriteTag(run, "Round", pgn_round);
  WriteTag(run, "White", white_player);
  WriteTag(run, "WhiteElo", pgn_white_elo);
  WriteTag(run, "Black", black_player);
  WriteTag(run, "BlackElo", pgn_black_elo);
  WriteTag(run, "Result", game_result);
  if (initial_fen[0]) {
    // A game from a set-up position can only be read back with its position: the full record.
    char words[kArgWordCount][kArgWordSize];
    const int count = TokenizeLine(initial_fen, words, " ");
    char fen[4 * kArgWordSize + 8];
    snprintf(fen, sizeof(fen), "%s %s %s %s 0 1", words[0], count > 1 ? words[1] : "w",
             count > 2 && words[2][0] ? words[2] : "-", count > 3 ? words[3] : "-");
    WriteTag(run, "FEN", fen);
    WriteTag(run, "SetUp", "1");
  }
  fprintf(run.out, "[Annotator \"Malvox v%s\"]%s\n", version_text, run.suffix);
  const char* colors = run.colors;
  if (run.player) {
    fprintf(run.out, "{annotating for player ");
    WriteEscaped(run.out, colors, run.html);
    fprintf(run.out, "}%s\n", run.suffix);
  } else if (!strcmp(colors, "wb") || !strcmp(colors, "bw")) {
    fprintf(run.out, "{annotating both black and white moves.}%s\n", run.suffix);
  } else if (strchr(colors, 'b')) {
    fprintf(run.out, "{annotating only black moves.}%s\n", run.suffix);
  } else if (strchr(colors, 'w')) {
    fprintf(run.out, "{annotating only white moves.}%s\n", run.suffix);
  }
  fprintf(run.out, "{using a scoring margin of %s pawns.}%s\n", FormatScoreSigned(run.margin, 1),
          run.suffix);
  fprintf(run.out, "{search time limit is %s}%s\n%s\n", FormatTimeShort(unsigned(run.move_time)),
          run.suffix, run.suffix);
}

// Which sides of this game are annotated: bit 0 Black, bit 1 White; 0 (with the message) when
// the side word is bad or the player plays in neither colour.
int SidesToAnnotate(const AnnotateRun& run) {
  const char* colors = run.colors;
  if (run.player) {
    if (strstr(white_player, colors)) return 2;
    if (strstr(black_player, colors)) return 1;
    LogPrint(kDisplayAll, "Player name doesn't match any PGN name tag, retry\n");
    return 0;
  }
  if (!strcmp(colors, "w")) return 2;
  if (!strcmp(colors, "b")) return 1;
  if (!strcmp(colors, "wb") || !strcmp(colors, "bw")) return 3;
  LogPrint(kDisplayAll, "invalid color specification, retry\n");
  return 0;
}

// A fresh game: the start position, no variation carried over from the last game.
void StartGame(SearchBlock* block) {
  ponder_move = 0;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
  block->pv_stack[0].pathl = 0;
  block->pv_stack[0].pv_depth = 0;
  initial_fen[0] = 0;
  initial_move_number = 1;
  TruncateGameRecord(0);  // the record holds this game alone
  SetStartPosition(&block->ply_states[0]);
  wtm = 1;
  block->ply_states[1] = block->ply_states[0];
  move_number = 1;
}

int SearchGamePosition(SearchBlock* block, int root_list_ready) {
  block->ply_states[1] = block->ply_states[0];
  ClearHashTables();
  return IterativeSearch(wtm, 4, root_list_ready);
}

void RemoveRootMove(MoveWord move) {
  for (int i = 0; i < root_move_count; i++) {
    if (root_move_list[i].root_move != move) continue;
    for (int j = i; j + 1 < root_move_count; j++) root_move_list[j] = root_move_list[j + 1];
    root_move_count--;
    return;
  }
}

MoveWord FirstMove(const PvRecord& pv) {
  return pv.pathl >= 1 ? pv.pv_moves[1] : 0;
}

// The searches of one position before the played move; the number of alternatives to show.
int SearchAlternatives(AnnotateRun& run, MoveWord played_move, int* played_found) {
  SearchBlock* block = run.block;
  const int wanted = abs(run.best_moves);
  int played_score = kUnsearchedScore;
  int kept = 0;
  *played_found = 0;
  for (int i = 0; wanted > 0; i++) {
    LogPrint(kDisplayAll, "\n              Searching all legal moves.");
    LogPrint(kDisplayAll, "----------------------------------\n");
    ScoredLine& line = run.alternatives[i];
    line.score = SearchGamePosition(block, 1);
    line.pv = block->pv_stack[0];
    if (i == 0) {
      // Later searches go as deep as the first one, with more time to get there.
      run.first_depth = line.pv.pv_depth;
      search_depth_limit = run.first_depth;
      fixed_move_time = 3 * run.move_time;
    }
    const MoveWord move = FirstMove(line.pv);
    if (move == played_move) {
      run.played = line;
      played_score = line.score;
      *played_found = 1;
    }
    RemoveRootMove(move);
    if (run.best_moves > 0 && run.margin >= 0 && played_score + run.margin > line.score) break;
    kept = i + 1;
    if (root_move_count == 0 || kept == wanted) break;
  }
  return kept;
}

// The move played, searched alone.
void SearchPlayedMove(AnnotateRun& run, MoveWord played_move) {
  SearchBlock* block = run.block;
  LogPrint(kDisplayAll, "\n              Searching only the move played in game.");
  LogPrint(kDisplayAll, "--------------------\n");
  forced_root_move = int(played_move);
  root_move_list[0].root_nodes = 0;
  root_move_list[0].root_move = played_move;
  root_move_list[0].root_status = 0;
  root_move_count = 1;
  search_depth_limit = run.first_depth;
  fixed_move_time = run.first_depth == run.user_depth_limit ? run.move_time : 3 * run.move_time;
  run.played.score = SearchGamePosition(block, 1);
  run.played.pv = block->pv_stack[0];
}

// "({depth:score} moves symbol)" after sixteen blanks; label "suggested " for a suggested move.
void WriteLine(const AnnotateRun& run, const ScoredLine& line, const char* label) {
  SearchBlock* block = run.block;
  fprintf(run.out, "                ({%s%d:%s}", label, line.pv.pv_depth,
          FormatScoreSigned(line.score, wtm));
  block->ply_states[1] = block->ply_states[0];
  fprintf(run.out, " %s", FormatVariation(block, wtm, line.pv));
  fprintf(run.out, " %s)%s\n", AnnotationSymbol(line.score, wtm, run.html), run.suffix);
}

// Searches the position before the played move and writes the lines when the move fell short of
// the best one by more than the margin. 1 when something was written.
int AnnotateMove(AnnotateRun& run, MoveWord played_move, int* line_open) {
  SearchBlock* block = run.block;
  thinking = 1;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
  block->ply_states[1] = block->ply_states[0];
  PrepareRootMoves(wtm);
  fixed_move_time = run.move_time;
  search_depth_limit = run.user_depth_limit;
  int played_found = 0;
  int kept = 0;
  const int searched = run.best_moves != 0;
  if (searched) {
    kept = SearchAlternatives(run, played_move, &played_found);
    if (!played_found) SearchPlayedMove(run, played_move);
  }
  forced_root_move = 0;
  search_depth_limit = run.user_depth_limit;
  fixed_move_time = run.move_time;
  thinking = 0;

  const ScoredLine& best = run.alternatives[0];
  if (!searched || run.played.pv.pv_depth <= 1 || run.played.pv.pathl == 0 ||
      run.played.score + run.margin >= best.score)
    return 0;
  if (*line_open) {
    fprintf(run.out, "%s\n", run.suffix);
    *line_open = 0;
  }
  if (run.html) HtmlWriteBoard(block->pos, wtm, run.out);
  WriteLine(run, run.played, "");
  for (int i = 0; i < kept; i++)
    if (FirstMove(run.alternatives[i].pv) != played_move) WriteLine(run, run.alternatives[i], "");
  if (run.html) fprintf(run.out, "<br>\n");
  return 1;
}

// A move named in a comment or variation after the game move: searched alone in the position
// before the game move. 1 when its line was written.
int AnnotateSuggestedMove(AnnotateRun& run, MoveWord move, int* line_open) {
  SearchBlock* block = run.block;
  thinking = 1;
  LogPrint(kDisplayAll, "\n              Searching only the move suggested.");
  LogPrint(kDisplayAll, "--------------------\n");
  forced_root_move = int(move);
  fixed_move_time = 3 * run.move_time;
  search_depth_limit = run.first_depth ? run.first_depth : run.user_depth_limit;
  ScoredLine line;
  line.score = SearchGamePosition(block, 0);
  line.pv = block->pv_stack[0];
  search_depth_limit = run.user_depth_limit;
  fixed_move_time = run.move_time;
  forced_root_move = 0;
  thinking = 0;
  if (line.pv.pv_depth <= 1 || line.pv.pathl == 0) return 0;
  if (*line_open) {
    fprintf(run.out, "%s\n", run.suffix);
    *line_open = 0;
  }
  WriteLine(run, line, "suggested ");
  return 1;
}

// One game, from its first move token (in input_line); the reader's result after its moves.
int AnnotateGame(AnnotateRun& run, int sides) {
  SearchBlock* block = run.block;
  int item = 0;
  int line_open = 0;  // White's move line waits for Black's move
  char token[kInputLineSize];
  snprintf(token, sizeof(token), "%s", input_line);
  for (;;) {
    fflush(run.out);
    const int parsed = ParseMoveToken(block, token, 0, wtm);
    if (parsed <= 0) break;
    const MoveWord move = MoveWord(parsed);
    char san[32];
    snprintf(san, sizeof(san), "%s", FormatSanMove(block, move, 0, wtm));
    WriteGameSlot(2 * move_number - 1 - wtm, san);
    game_in_progress = 1;
    LogPrint(kDisplayAll, "%s(%d): %s\n", wtm ? "White" : "Black", move_number, san);
    if (wtm) {
      fprintf(run.out, "%3d.%8s", move_number, san);
      line_open = 1;
    } else if (line_open) {
      fprintf(run.out, "%8s\n", san);
      line_open = 0;
    } else {
      fprintf(run.out, "%3d.%s%8s\n", move_number, "     ...", san);
    }

    const int side_bit = wtm ? 2 : 1;
    const int in_range = move_number >= run.first_move && move_number <= run.last_move;
    const int white_open = wtm && line_open;
    if (in_range && (sides & side_bit)) AnnotateMove(run, move, &line_open);

    // Moves suggested by the comments and variations that follow the move.
    while ((item = ReadPgnToken(run.in, 1)) == 2) {
      const int suggested = ParseMoveToken(block, input_line, 0, wtm);
      if (suggested > 0) AnnotateSuggestedMove(run, MoveWord(suggested), &line_open);
    }
    snprintf(token, sizeof(token), "%s", input_line);
    if (white_open && !line_open) fprintf(run.out, "%s\n", run.suffix);

    ApplyGameMove(block, move, wtm);
    wtm = !wtm;
    if (wtm) move_number++;
    if (item != 0) break;  // the end of the file, or the next game's tags
  }
  fprintf(run.out, "\n       %s %s\n", game_result, run.suffix);
  fprintf(run.out, "%s\n", run.suffix);
  return item;
}

// Reads the command's words into run; 0 (with the usage line or a message) when they are bad.
int ReadAnnotateSettings(AnnotateRun& run, char* input_name, size_t input_size) {
  arg_count = TokenizeLine(input_line, arg_words, " \t;");
  if (arg_count < 6) {
    printf("%s", kUsage);
    return 0;
  }
  if (!CommandWordText(1, " \t;", input_name, input_size)) return 0;
  snprintf(run.colors, sizeof(run.colors), "%s", arg_words[2]);
  run.player = strlen(run.colors) > 2;
  const char* moves = arg_words[3];
  run.first_move = WordNumber(moves);
  const char* dash = strchr(moves, '-');
  run.last_move = dash ? WordNumber(dash + 1) : 999;
  if (!ParseCentipawns(arg_words[4], &run.margin)) {
    printf("ERROR.  margin \"%s\" is no number of pawns.\n", arg_words[4]);
    return 0;
  }
  if (!ParseCentipawns(arg_words[5], &run.move_time) || run.move_time <= 0) {
    printf("ERROR.  search time \"%s\" is no number of seconds above 0.\n", arg_words[5]);
    return 0;
  }
  run.best_moves = arg_count > 6 ? WordNumber(arg_words[6]) : 1;
  // The alternatives have room for 100 lines.
  if (run.best_moves > kMostAlternatives) run.best_moves = kMostAlternatives;
  if (run.best_moves < -kMostAlternatives) run.best_moves = -kMostAlternatives;
  return 1;
}

int CloseOutput(FILE* out, const char* name) {
  int failed = ferror(out);
  if (fclose(out) != 0) failed = 1;
  if (failed) LogPrint(kDisplayAll, "unable to write %s\n", name);
  return !failed;
}

}  // namespace

int ParseCentipawns(const char* text, int* centipawns) {
  const char* c = text;
  const int negative = *c == '-';
  if (*c == '-' || *c == '+') c++;
  if (!isdigit(static_cast<unsigned char>(*c)) &&
      !(*c == '.' && isdigit(static_cast<unsigned char>(c[1]))))
    return 0;
  long whole = 0;
  for (; isdigit(static_cast<unsigned char>(*c)); c++)
    if (whole < 1000000) whole = whole * 10 + (*c - '0');
  int fraction = 0;
  if (*c == '.') {
    c++;
    for (int place = 0; isdigit(static_cast<unsigned char>(*c)); c++, place++) {
      if (place == 0) fraction += 10 * (*c - '0');
      if (place == 1) fraction += *c - '0';
    }
  }
  if (*c) return 0;
  const long value = whole * 100 + fraction;
  *centipawns = int(negative ? -value : value);
  return 1;
}

const char* AnnotationSymbol(int score, int wtm, int symbols) {
  static char symbol_text[8];
  const int s = wtm ? score : -score;
  const char* text;
  if (s > 150)
    text = symbols ? "+-" : "$18";
  else if (s > 70)
    text = symbols ? "+/-" : "$16";
  else if (s > 30)
    text = symbols ? "+=" : "$14";
  else if (s < -150)
    text = symbols ? "-+" : "$19";
  else if (s < -70)
    text = symbols ? "-/+" : "$17";
  else if (s < -30)
    text = symbols ? "=+" : "$15";
  else
    text = symbols ? "=" : "$10";
  snprintf(symbol_text, sizeof(symbol_text), "%s", text);
  return symbol_text;
}

void HtmlWriteHeader(const char* title, FILE* file) {
  fprintf(file, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n");
  fprintf(file, "          \"http://www.w3.org/TR/REC-html40/loose.dtd\">\n");
  fprintf(file, "<HTML>\n");
  fprintf(file, "<HEAD><TITLE>");
  WriteEscaped(file, title, 1);
  fprintf(file, "</TITLE>\n");
  // The page names the program that wrote it; it carries no person's address.
  fprintf(file, "<META NAME=\"Generator\" CONTENT=\"Malvox v%s\">\n", version_text);
  fprintf(file, "</HEAD>\n");
  fprintf(file, "<BODY BGColor=\"#ffffff\" text=\"#000000\" link=\"#0000ee\" vlink=\"#551a8b\">\n");
}

void HtmlWriteFooter(FILE* file) {
  fprintf(file, "</BODY>\n");
  fprintf(file, "</HTML>\n");
}

void HtmlWriteBoard(const BoardState& position, int wtm, FILE* file) {
  static constexpr const char* kPieceImages[8] = {"sq", "p", "n", "k", "", "b", "r", "q"};
  fprintf(file, "<br>\n");
  fprintf(file, "<TABLE Border=1 CellSpacing=0 CellPadding=0>\n\n");
  for (int rank = 7; rank >= 0; rank--) {
    fprintf(file, "<TR>\n");
    for (int file_index = 0; file_index < 8; file_index++) {
      const int code = position.board[rank * 8 + file_index];
      const int piece = code < 0 ? -code : code;
      char image[32], alt[4];
      if (code == 0 || piece > 7 || piece == 4) {
        snprintf(image, sizeof(image), "sq");
        snprintf(alt, sizeof(alt), " ");
      } else {
        snprintf(image, sizeof(image), "%c%s", code > 0 ? 'w' : 'b', kPieceImages[piece]);
        snprintf(alt, sizeof(alt), "%s%c", code > 0 ? "" : "*", kPieceLetters[piece]);
      }
      fprintf(file, "<TD><IMG ALT=\"%s\" SRC=\"bitmaps/%c%s.gif\"></TD>\n", alt,
              (file_index + rank) % 2 ? 'w' : 'b', image);
    }
    fprintf(file, "</TR>\n\n");
  }
  fprintf(file, "</TABLE>\n");
  fprintf(file, "<H2>%s to move.</H2>\n", wtm ? "White" : "Black");
  fprintf(file, "<BR>\n");
}

void AnnotateGames(SearchBlock* block) {
  static AnnotateRun run;  // the alternatives' variations make it large
  memset(&run, 0, sizeof(run));
  run.block = block;
  run.html = !strcmp(arg_words[0], "annotateh");
  run.suffix = run.html ? "<br>" : "";
  char input_name[kPathSize];
  if (!ReadAnnotateSettings(run, input_name, sizeof(input_name))) return;
  run.in = OpenInputFile(input_name);
  if (!run.in) {
    LogPrint(kDisplayAll, "unable to open %s for input\n", input_name);
    return;
  }
  snprintf(run.output_name, sizeof(run.output_name), "%s%s", input_name,
           run.html ? ".html" : ".can");
  run.out = fopen(run.output_name, "wb");
  if (!run.out) {
    LogPrint(kDisplayAll, "unable to open %s for output\n", run.output_name);
    fclose(run.in);
    return;
  }
  if (run.html) HtmlWriteHeader(run.output_name, run.out);

  const int saved_swindle = swindle_mode;
  const int saved_asymmetry = eval_asymmetry;
  run.user_depth_limit = search_depth_limit;
  annotate_mode = 1;
  swindle_mode = 0;
  ponder_enabled = 0;

  StartGame(block);
  ReadPgnToken(nullptr, 0);
  int item = ReadPgnToken(run.in, 0);
  while (item >= 0) {
    // The tags of the game; the first other item is its first move.
    while (item == 1) item = ReadPgnToken(run.in, 0);
    if (item < 0) break;
    WriteGameHeader(run);
    const int sides = SidesToAnnotate(run);
    if (!sides) break;
    item = AnnotateGame(run, sides);
    StartGame(block);
    // The rest of a game whose moves ended early, up to the next game's tags.
    while (item == 0) item = ReadPgnToken(run.in, 0);
  }

  fprintf(run.out, "%s\n", run.suffix);
  if (run.html) HtmlWriteFooter(run.out);
  fclose(run.in);
  CloseOutput(run.out, run.output_name);
  swindle_mode = saved_swindle;
  eval_asymmetry = saved_asymmetry;
  search_depth_limit = run.user_depth_limit;
  fixed_move_time = 0;
  annotate_mode = 0;
  thinking = 0;
}

int CommandAnnotate(SearchBlock* block) {
  AnnotateGames(block);
  return 1;
}
