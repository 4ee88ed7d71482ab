// Book building: every move of every game of a PGN file, up to the ply limit, becomes a sort
// record; sorted chunks are merged into a new book file that replaces the old one only when all
// of it was written. The game the user is playing is left exactly as it was.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "book.h"
#include "driver.h"
#include "platform.h"
#include "search.h"

int64_t book_sort_capacity = 4000000;
int64_t book_size_limit = INT32_MAX;

namespace {

constexpr int kNameSize = kArgWordSize + 8;  // a book name word and ".bin"

struct BuildCounts {
  int64_t games = 0, moves = 0, errors = 0, beyond_maxply = 0;
  int deepest = 0;
};

// What the build borrows from the game and gives back: the main search block (the build plays its
// games on a block of its own), the settings that setting up a position changes, and the tags.
struct SavedGame {
  SearchBlock* main_block;
  int side, eval_margin, eval_margin2, opening, middle, end, fen_setup;
  char fen[sizeof(initial_fen)];
  char white[sizeof(white_player)], black[sizeof(black_player)], result[sizeof(game_result)];
  char event[sizeof(pgn_event)], site[sizeof(pgn_site)], round[sizeof(pgn_round)];
  char date[sizeof(pgn_date)], white_elo[sizeof(pgn_white_elo)], black_elo[sizeof(pgn_black_elo)];
};

template <size_t n>
void CopyText(char (&to)[n], const char* from) {
  snprintf(to, n, "%s", from);
}

void SaveGame(SavedGame* s, SearchBlock* build_block) {
  s->main_block = search_blocks[0];
  s->side = wtm;
  s->eval_margin = lazy_eval_margin;
  s->eval_margin2 = lazy_eval_margin2;
  s->opening = opening_phase;
  s->middle = middle_game_phase;
  s->end = end_game_phase;
  s->fen_setup = pgn_fen_setup;
  CopyText(s->fen, initial_fen);
  CopyText(s->white, white_player);
  CopyText(s->black, black_player);
  CopyText(s->result, game_result);
  CopyText(s->event, pgn_event);
  CopyText(s->site, pgn_site);
  CopyText(s->round, pgn_round);
  CopyText(s->date, pgn_date);
  CopyText(s->white_elo, pgn_white_elo);
  CopyText(s->black_elo, pgn_black_elo);
  search_blocks[0] = build_block;
  initial_fen[0] = 0;
  pgn_fen_setup = 0;
}

void RestoreGame(const SavedGame& s) {
  search_blocks[0] = s.main_block;
  wtm = s.side;
  lazy_eval_margin = s.eval_margin;
  lazy_eval_margin2 = s.eval_margin2;
  opening_phase = s.opening;
  middle_game_phase = s.middle;
  end_game_phase = s.end;
  pgn_fen_setup = s.fen_setup;
  CopyText(initial_fen, s.fen);
  CopyText(white_player, s.white);
  CopyText(black_player, s.black);
  CopyText(game_result, s.result);
  CopyText(pgn_event, s.event);
  CopyText(pgn_site, s.site);
  CopyText(pgn_round, s.round);
  CopyText(pgn_date, s.date);
  CopyText(pgn_white_elo, s.white_elo);
  CopyText(pgn_black_elo, s.black_elo);
}

// The game being read: its tags, its position on the build's block, and its counters.
struct GameReader {
  SearchBlock* block;
  BoardState start_position;
  PlyState start_state;
  int max_ply;
  int in_game = 0;                 // its movetext has begun
  int skipping = 0;                // the rest of the game is skipped after an error
  int result_bit = kBookWhiteWon;  // a game without a result counts as won by White
  char fen[128] = "";
  int fen_too_long = 0;
  int side = 1, ply = 0, move_number = 1;
};

int ResultBit(const char* value, size_t length) {
  char text[32];
  snprintf(text, sizeof(text), "%.*s", int(std::min<size_t>(length, 31)), value);
  if (strstr(text, "1-0")) return kBookWhiteWon;
  if (strstr(text, "0-1")) return kBookBlackWon;
  if (strstr(text, "1/2-1/2")) return kBookDrawn;
  return kBookWhiteWon;  // "*" and anything else
}

void ReadTag(GameReader* g, const char* line) {
  char name[32];
  const char* value;
  size_t length;
  if (!PgnTagParts(line, name, sizeof(name), &value, &length)) return;
  if (!strcmp(name, "Result")) {
    g->result_bit = ResultBit(value, length);
  } else if (!strcmp(name, "FEN")) {
    g->fen_too_long = length >= sizeof(g->fen);
    snprintf(g->fen, sizeof(g->fen), "%.*s", int(g->fen_too_long ? 0 : length), value);
  }
}

// Sets up the position the game starts from; 0 when its FEN tag is refused.
int StartGame(GameReader* g) {
  SearchBlock* block = g->block;
  g->ply = 0;
  g->move_number = 1;
  g->side = 1;
  if (!g->fen[0] && !g->fen_too_long) {
    block->pos = g->start_position;
    block->ply_states[0] = g->start_state;
  } else {
    char words[32][128];
    const int count = g->fen_too_long ? 0 : TokenizeLine(g->fen, words, " \t");
    // The set-up reads the side to move from wtm; the board diagram it logs is not wanted here.
    wtm = count < 2 || words[1][0] != 'b';
    FILE* log = log_file;
    log_file = nullptr;
    const int ok = count > 0 && SetPositionFromFen(&block->ply_states[0], count, words, 1);
    log_file = log;
    if (!ok) return 0;
    g->side = wtm;
    if (count >= 6 && WordNumber(words[5]) > 0)
      g->move_number = std::min(WordNumber(words[5]), kMaxMoveNumber);
  }
  block->ply_states[2] = block->ply_states[0];
  return 1;
}

void EndGame(GameReader* g) {
  g->in_game = 0;
  g->skipping = 0;
  g->result_bit = kBookWhiteWon;
  g->fen[0] = 0;
  g->fen_too_long = 0;
}

int OnlyResultCharacters(const char* text) {
  return text[strspn(text, "0123456789/-.*")] == 0;
}

// The records of one build in memory, written out as sorted chunks when full.
struct SortBuffer {
  BookSortRecord* records = nullptr;
  int64_t count = 0;
  BookChunkSet* chunks;
  char mark = '.';
};

int AddRecord(SortBuffer* buffer, const BookSortRecord& record) {
  buffer->records[buffer->count++] = record;
  if (buffer->count < book_sort_capacity) return 1;
  if (!BookSortChunk(buffer->chunks, buffer->records, buffer->count)) return 0;
  buffer->count = 0;
  buffer->mark = 'S';
  return 1;
}

// One movetext token of a game within the ply limit: 1 read (a move, or something that is no
// move), 0 an illegal move ended the game, -1 the build must stop.
int ReadMoveOfGame(GameReader* g, SortBuffer* buffer, BuildCounts* counts, char* token, FILE* pgn) {
  int annotation = 0;
  if (char* suffix = strpbrk(token, "?!")) {
    annotation = AnnotationFlags(suffix);
    *suffix = 0;
  }
  if (strpbrk(token, "$*")) return 1;
  if (g->ply >= g->max_ply) {
    if (!OnlyResultCharacters(token)) counts->beyond_maxply++;
    return 1;
  }
  SearchBlock* block = g->block;
  const int move = ReadBookMoveToken(block, token, 2, g->side);
  if (move <= 0) {
    if (OnlyResultCharacters(token)) return 1;
    counts->errors++;
    LogPrint(4095, "ERROR!  move %d: %s is illegal (line %d)\n", g->move_number, token,
             ReadPgnToken(pgn, -2));
    PrintBoardDiagram(stdout, block->pos);
    return 0;
  }
  g->ply++;
  counts->deepest = std::max(counts->deepest, g->ply);
  counts->moves++;
  const uint64_t before = block->pos.hash_key;
  ApplyMove(block, 2, MoveWord(move), g->side);
  block->ply_states[2] = block->ply_states[3];
  const uint64_t key = BookKey(before, block->pos.hash_key, g->side);
  const int play = std::clamp(pgn_play_value, 0, 127);
  const BookSortRecord record{key, uint8_t(annotation | g->result_bit),
                              uint8_t((g->side ? 128 : 0) + play)};
  if (!AddRecord(buffer, record)) return -1;
  if (counts->moves % 100000 == 0) {
    printf("%c", buffer->mark);
    buffer->mark = '.';
    if (counts->moves % 6000000 == 0)
      printf(" (%lldk)\n", static_cast<long long>(counts->moves / 1000));
    fflush(stdout);
  }
  if (!g->side) g->move_number++;
  g->side = !g->side;
  return 1;
}

// Reads every game of the file into the sort buffer; 1 done, 0 the build must stop.
int ReadGames(FILE* pgn, GameReader* g, SortBuffer* buffer, BuildCounts* counts) {
  int item = ReadPgnToken(pgn, 0);
  for (;;) {
    if (item < 0) {
      LogPrint(4095, "end-of-file reached\n");
      return 1;
    }
    if (item == 1) {
      if (g->in_game) EndGame(g);  // the tags of the next game
      ReadTag(g, input_line);
      item = ReadPgnToken(pgn, 0);
      continue;
    }
    if (!g->in_game) {
      g->in_game = 1;
      counts->games++;
      if (!StartGame(g)) {
        counts->errors++;
        LogPrint(4095, "ERROR!  game %lld: FEN tag refused (line %d), game skipped\n",
                 static_cast<long long>(counts->games), ReadPgnToken(pgn, -2));
        g->skipping = 1;
      }
    }
    int mode = 0;
    if (!g->skipping) {
      if (!strcmp(input_line, "end")) return 1;
      char token[kInputLineSize];
      memcpy(token, input_line, strnlen(input_line, sizeof(token) - 1) + 1);
      token[sizeof(token) - 1] = 0;
      const int read = ReadMoveOfGame(g, buffer, counts, token, pgn);
      if (read < 0) return 0;
      if (read == 0) {
        g->skipping = 1;
        mode = -1;  // the rest of the line belongs to the bad game
      }
    }
    item = ReadPgnToken(pgn, mode);
  }
}

// Where the new file and the chunk files are made: beside the book being replaced.
void DirectoryOf(const char* path, char* dir, size_t size) {
  const char* slash = strrchr(path, '/');
  if (!slash) {
    snprintf(dir, size, ".");
  } else {
    snprintf(dir, size, "%.*s", int(slash == path ? 1 : slash - path), path);
  }
}

// After the new file is in place: every handle that had the old file open reads the new one, and
// a new book.bin becomes book_file.
void ReopenBookHandles(const char* name, int selection, FILE* const replaced[4]) {
  FILE** handles[4] = {&book_file, &books_file, &bookc_file, &active_books_file};
  for (int i = 0; i < 4; i++) {
    FILE* old = replaced[i];
    if (!old) continue;
    FILE* fresh = fopen(name, old == book_file ? "rb+" : "rb");
    if (!fresh && old == book_file) fresh = fopen(name, "rb");
    for (FILE** handle : handles)
      if (*handle == old) *handle = fresh;
    ForgetBookFileReport(old);
    fclose(old);
  }
  if (selection || OpenFileIsPath(book_file, name)) return;
  if (book_file) {
    for (FILE** handle : handles)
      if (handle != &book_file && *handle == book_file) *handle = nullptr;
    ForgetBookFileReport(book_file);
    fclose(book_file);
  }
  book_file = fopen(name, "rb+");
  if (!book_file) book_file = fopen(name, "rb");
}

// The handles (without repeats) that have the file name open now.
void FindOpenHandles(const char* name, FILE* replaced[4]) {
  FILE* handles[4] = {book_file, books_file, bookc_file, active_books_file};
  int n = 0;
  for (FILE* handle : handles) {
    if (!handle || !OpenFileIsPath(handle, name)) continue;
    if (std::find(replaced, replaced + n, handle) == replaced + n) replaced[n++] = handle;
  }
  while (n < 4) replaced[n++] = nullptr;
}

// Everything a build holds, released on every path.
struct BuildResources {
  FILE* pgn = nullptr;
  FILE* out = nullptr;
  char out_path[kNameSize + 8] = "";
  BookChunkSet chunks;
  BookSortRecord* records = nullptr;

  ~BuildResources() {
    if (pgn) fclose(pgn);
    if (out) fclose(out);
    if (out_path[0]) remove(out_path);
    RemoveBookChunks(&chunks);
    free(records);
  }
};

SearchBlock* BuildBlock() {
  static SearchBlock* block = AllocateSearchBlock();
  return block;
}

int Abandon(const char* name) {
  LogPrint(4095, "ERROR.  book not built, %s left as it was.\n", name);
  return 0;
}

}  // namespace

int CreateBook(int count, char words[][128]) {
  char name[kNameSize];
  snprintf(name, sizeof(name), "%s%s", words[0], strstr(words[0], ".bin") ? "" : ".bin");
  const int selection = strstr(name, "book.bin") == nullptr;
  const int max_ply = WordNumber(words[3]);
  const int min_played = count > 4 ? WordNumber(words[4]) : 0;
  const double win_lose = count > 5 ? atof(words[5]) : 0.0;
  BuildResources r;
  r.pgn = OpenInputFile(words[2]);
  if (!r.pgn) {
    printf("file %s does not exist.\n", words[2]);
    return 0;
  }
  ReadPgnToken(nullptr, 0);
  char dir[kNameSize];
  DirectoryOf(name, dir, sizeof(dir));
  snprintf(r.out_path, sizeof(r.out_path), "%s.XXXXXX", name);
  r.out = CreateTemporaryFile(r.out_path);
  if (!r.out) {
    r.out_path[0] = 0;
    LogPrint(4095, "ERROR.  unable to create a new book file beside %s.\n", name);
    return Abandon(name);
  }
  char chunk_dir[kNameSize + 24];
  snprintf(chunk_dir, sizeof(chunk_dir), "%s/malvox-sort-XXXXXX", dir);
  if (!CreateTemporaryDirectory(chunk_dir)) {
    LogPrint(4095, "ERROR.  unable to create a directory for the sort files in %s.\n", dir);
    return Abandon(name);
  }
  snprintf(r.chunks.dir, sizeof(r.chunks.dir), "%s", chunk_dir);
  SearchBlock* block = BuildBlock();
  const int64_t capacity = book_sort_capacity;
  if (capacity > 0 && uint64_t(capacity) < SIZE_MAX / sizeof(BookSortRecord))
    r.records = static_cast<BookSortRecord*>(malloc(size_t(capacity) * sizeof(BookSortRecord)));
  if (!block || !r.records) {
    LogPrint(4095, "Unable to malloc() sort buffer, aborting\n");
    return Abandon(name);
  }
  printf("parsing pgn move file (100k moves/dot)\n");
  const int64_t cpu_start = ReadTimer(0), wall_start = ReadTimer(1);

  SavedGame saved;
  SaveGame(&saved, block);
  GameReader game;
  game.block = block;
  game.max_ply = max_ply;
  SetStartPosition(&block->ply_states[0]);
  game.start_position = block->pos;
  game.start_state = block->ply_states[0];
  SortBuffer buffer;
  buffer.records = r.records;
  buffer.chunks = &r.chunks;
  BuildCounts counts;
  int ok = ReadGames(r.pgn, &game, &buffer, &counts);
  RestoreGame(saved);
  fclose(r.pgn);
  r.pgn = nullptr;
  if (ok && buffer.count) ok = BookSortChunk(&r.chunks, buffer.records, buffer.count);
  free(r.records);
  r.records = nullptr;
  printf("S  <done>\n");
  if (!ok) return Abandon(name);
  if (counts.moves == 0) {
    LogPrint(4095, "ERROR - empty input PGN file\n");
    return Abandon(name);
  }
  printf("merging sorted files (%d) (100k/dot)\n", r.chunks.count);
  fflush(stdout);
  BookMergeCounts merged;
  if (!MergeBookChunks(&r.chunks, r.out, selection, min_played, win_lose / 100, &merged))
    return Abandon(name);
  RemoveBookChunks(&r.chunks);
  FILE* replaced[4];
  FindOpenHandles(name, replaced);
  const int finished = FinishReplacementFile(r.out, name);
  r.out = nullptr;
  if (!finished) {
    LogPrint(4095, "ERROR!  write failed, disk probably full.\n");
    return Abandon(name);
  }
  if (!ReplaceFile(r.out_path, name)) {
    LogPrint(4095, "ERROR.  unable to put the new book in place of %s.\n", name);
    return Abandon(name);
  }
  r.out_path[0] = 0;
  ReopenBookHandles(name, selection, replaced);

  LogPrint(4095, "\n\nparsed %lld moves (%lld games).\n", static_cast<long long>(counts.moves),
           static_cast<long long>(counts.games));
  LogPrint(4095, "found %lld errors during parsing.\n", static_cast<long long>(counts.errors));
  LogPrint(4095, "discarded %lld moves (maxply=%d).\n",
           static_cast<long long>(counts.beyond_maxply), max_ply);
  LogPrint(4095, "discarded %lld moves (minplayed=%d).\n",
           static_cast<long long>(merged.dropped_minplayed), min_played);
  LogPrint(4095, "discarded %lld moves (win/lose=%.1f%%).\n",
           static_cast<long long>(merged.dropped_winlose), win_lose);
  LogPrint(4095, "book contains %lld unique positions.\n",
           static_cast<long long>(merged.entries_written));
  LogPrint(4095, "deepest book line was %d plies.\n", counts.deepest);
  LogPrint(4095, "longest cluster of moves was %lld.\n",
           static_cast<long long>(merged.longest_cluster));
  LogPrint(4095, "time used:  %s cpu  ", FormatTime(unsigned(ReadTimer(0) - cpu_start)));
  LogPrint(4095, "  %s elapsed.\n", FormatTime(unsigned(ReadTimer(1) - wall_start)));
  return 1;
}
