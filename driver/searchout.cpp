// Search output: variation lines, the xboard thinking line, chess-server reports and the search
// status display.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "search.h"

// FormatVariation returns this buffer, so its text lasts until the next call.
char variation_text[512];

namespace {

// A bounded text builder: a piece that does not fit is refused whole, so texts end on a move.
struct TextBuffer {
  char* text;
  size_t size;
  size_t length;
  // The format is argument 2 because the object itself is argument 1. length leaves out the
  // closing zero, so a buffer of 512 holds at most 511 characters. A refused piece leaves text and
  // length as they were; a piece of 128 characters or more is refused too.
  int Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char piece[128];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n < 0 || size_t(n) >= sizeof piece || length + size_t(n) >= size) return 0;
    memcpy(text + length, piece, size_t(n) + 1);
    length += size_t(n);
    return 1;
  }
};

// Keeps the extension from the hash table from going round in a cycle: the line ends at the first
// move word it already holds, whichever side played it.
int MoveAlreadyInLine(const PvRecord& pv, int ply, MoveWord move) {
  for (int i = 1; i < ply; i++)
    if (pv.pv_moves[i] == move) return 1;
  return 0;
}

// Writes the SAN text of pv into out, making each move on the block; returns the plies made (the
// caller takes them back). With continue_from_table the line is extended from the hash table.
int BuildVariationText(SearchBlock* block, int wtm, PvRecord& pv, TextBuffer& out,
                       int continue_from_table) {
  int number = move_number;
  int side = wtm;
  int made = 0;
  const int movenum = display_options & kDisplayMoveNum;
  // With move_number 12 and Black to move, the text runs " 12. ... Nf6 13. e4": the number goes up
  // after Black's move and is printed before White's.
  if (movenum) {
    out.Add(" %d.", number);
    if (!wtm) out.Add(" ...");
  }
  auto add_move = [&](int ply, MoveWord move) {
    // When the number fits but its move does not, the text is cut back to this mark, so no number
    // is left without a move.
    const size_t mark = out.length;
    if (movenum && side && ply > 1 && !out.Add(" %d.", number)) return 0;
    if (!out.Add(" %s", FormatSanMove(block, move, ply, side))) {
      out.length = mark;
      out.text[mark] = 0;
      return 0;
    }
    // The SAN text has to be made before this, as it describes the move from the position it is
    // played in. made goes up only with a move on the board, which is what TakeBackLine relies on.
    ApplyMove(block, ply, move, side);
    made = ply;
    if (!side) number++;
    side = !side;
    return 1;
  };
  int ply = 1;
  for (; ply <= pv.pathl && ply < kMaxPly; ply++)
    if (!add_move(ply, pv.pv_moves[ply])) return made;
  if (continue_from_table && pv.pv_source == 1) {
    for (; ply < kMaxPly; ply++) {
      int alpha = -kInfinity, beta = kInfinity, threat = 0;
      // The result and the bounds are ignored; the probe is made for table_move[ply], which must
      // pass the legality test before it is played.
      ProbeHashEntry(block, ply, 0, side, &alpha, &beta, &threat);
      const MoveWord move = block->table_move[ply];
      if (!move || !IsMoveLegal(block, ply, side, move) || MoveAlreadyInLine(pv, ply, move)) break;
      // The move is stored in pv because TakeBackLine reads the moves to undo from there. Both
      // callers hold pv by value, so the line they were given does not grow.
      pv.pv_moves[ply] = move;
      pv.pathl = uint8_t(ply);
      if (!add_move(ply, move)) return made;
    }
    out.Add(" <HT>");
  } else if (continue_from_table && pv.pv_source == 2) {
    out.Add(" <EGTB>");
  }
  return made;
}

void TakeBackLine(SearchBlock* block, int wtm, const PvRecord& pv, int made) {
  // Moves come off in reverse order, and the parity of the ply gives the side: odd plies belong to
  // wtm, the side that starts the line.
  for (int ply = made; ply >= 1; ply--) {
    const int side = (ply & 1) ? wtm : !wtm;
    UndoMove(block, ply, pv.pv_moves[ply], side);
  }
}

// Prints text with LogPrint, cut at the first blank from the 35th character on; continuation
// lines are indented to the variation column.
void PrintWrapped(int mask, char* text) {
  // The text is cut in place, so the caller's buffer is changed. With 60 characters and the first
  // late blank at index 37, the first 37 are printed and the last 22 follow on the next line.
  // Without such a blank the rest is printed at full length.
  for (;;) {
    if (strlen(text) <= 34) break;
    char* cut = strchr(text + 34, ' ');
    if (!cut) break;
    *cut = 0;
    LogPrint(mask, "%s\n", text);
    LogPrint(mask, "                                    ");
    text = cut + 1;
  }
  LogPrint(mask, "%s\n", text);
}

}  // namespace

void PrintVariation(SearchBlock* block, int type, int wtm, int time, int value, PvRecord pv) {
  // Once set, the flag stays set here, so later lines appear whatever their node count. A mate
  // score opens the output at once.
  if (!output_started && (block->node_count > uint64_t(noise_level) || value > kMateThreshold ||
                          value < -kMateThreshold))
    output_started = 1;
  int big_untaken = 0;
  for (int i = 0; i < root_move_count; i++)
    if ((root_move_list[i].root_status & 0x40) && !(root_move_list[i].root_status & 0x80))
      big_untaken++;
  const int mask = type == 5 ? kDisplayVariation : kDisplayChanges;

  AcquireLock(lock_io);
  char buffer[512];
  buffer[0] = 0;
  TextBuffer out{buffer, sizeof buffer, 0};
  // This leaves the whole line played on the block's board, so TakeBackLine must run even when
  // nothing is printed.
  const int made = BuildVariationText(block, wtm, pv, out, 1);
  // Copied before the "(s=" note is added and before PrintWrapped cuts the buffer up, so the
  // report gets the bare line in one piece.
  snprintf(kibitz_text, sizeof kibitz_text, "%s", buffer);
  if (big_untaken > 1 && max_threads > 1) out.Add(" (s=%d)", big_untaken);
  if (output_started) {
    LogPrint(mask, "               ");
    if (type == 6)
      LogPrint(mask, "%2i   %s%s   ", iteration, FormatTime(unsigned(time)),
               FormatScore(value, wtm));
    else
      LogPrint(mask, "%2i-> %s%s   ", iteration, FormatTime(unsigned(time)),
               FormatScore(value, wtm));
    PrintWrapped(mask, buffer[0] == ' ' ? buffer + 1 : buffer);
    SendKibitzReport(type, wtm, iteration, int(search_time_now - search_start_time), value,
                     block->node_count, 0, int(block->egtb_hit_count), kibitz_text);
  }
  ReleaseLock(lock_io);
  TakeBackLine(block, wtm, pv, made);
}

const char* FormatVariation(SearchBlock* block, int wtm, PvRecord pv) {
  variation_text[0] = 0;
  TextBuffer out{variation_text, sizeof variation_text, 0};
  // No table extension is asked for, so the text holds just the given moves, with no <HT> or
  // <EGTB> mark.
  const int made = BuildVariationText(block, wtm, pv, out, 0);
  TakeBackLine(block, wtm, pv, made);
  return variation_text;
}

void SendKibitzReport(int type, int wtm, int depth, int time, int value, uint64_t nodes, int extra,
                      int tb_hits, const char* text) {
  // The short search for a move to ponder on sends no report and no thinking line.
  if (puzzling) return;
  char prefix[64];
  if (tell_target_number && tell_target_name[0])
    snprintf(prefix, sizeof prefix, "tell %d (%s) ", tell_target_number, tell_target_name);
  else if (tell_target_number)
    snprintf(prefix, sizeof prefix, "tell %d", tell_target_number);
  else
    snprintf(prefix, sizeof prefix, "%s", (kibitz_mode & 16) ? "whisper" : "kibitz");
  // The low four bits are the level and bit 16 selects whispering: a kibitz_mode of 19 whispers at
  // level 3.
  const int level = kibitz_mode & 15;
  // time is in hundredths of a second: 3000000 nodes in 150 give 2000000 a second, shown as
  // 2000Kn/s. A time of zero takes the node count itself and avoids a division by zero.
  const uint64_t per_second = time > 0 ? nodes * 100 / uint64_t(time) : nodes;
  const int speed = int(per_second / 1000);
  const char* star = ics_mode ? "*" : "";

  switch (type) {
    // Here value is a number of moves, not a score, and no level is required; zero prints nothing.
    case 1:
      if (value > 0)
        printf("%s%s mate in %d moves.\n\n", star, prefix, value);
      else if (value < 0)
        printf("%s%s mated in %d moves.\n\n", star, prefix, -value);
      break;
    case 2:
      if (level >= 2) {
        printf("%s%s ply=%d; eval=%s; %dKn/s; time=%s; cpu=%d%%; egtb=%d\n", star, prefix, depth,
               FormatScoreSigned(value, wtm), speed, FormatTimeShort(unsigned(time)), extra,
               tb_hits);
        if (level >= 3) printf("%s%s %s\n", star, prefix, text);
      }
      break;
    case 3:
      if (level >= 3 && nodes > 5000) printf("%s%s %s\n", star, prefix, text);
      break;
    case 4:
      if (level >= 4) printf("%s%s %s\n", star, prefix, text);
      break;
    case 5:
      if (level >= 5 && nodes > 5000) {
        printf("%s%s d%d-> %dKn/s %s %s ", star, prefix, depth, speed,
               FormatTimeShort(unsigned(time)), FormatScoreSigned(value, wtm));
        printf("%s\n", text);
      }
      break;
    case 6:
      if (level >= 6 && nodes > 5000) {
        printf("%s%s d%d+ %dKn/s %s ", star, prefix, depth, speed, FormatTimeShort(unsigned(time)));
        // For this type a nonzero extra marks a score that is being searched again.
        if (extra)
          printf(">(%s) %s <re-searching>\n", FormatScoreSigned(value, wtm), text);
        else
          printf("%s %s\n", FormatScoreSigned(value, wtm), text);
      }
      break;
  }
  // This line depends on post_mode alone, so it is printed even when the kibitz level held the
  // report back.
  if (type > 1 && post_mode) {
    const char* shown = text;
    // Drops the first ten characters of a book text; the length test keeps the pointer inside the
    // string.
    if (strstr(text, "book") && strlen(text) >= 10) shown = text + 10;
    // Driving programs read the score from the searching side's point of view (they adjudicate
    // and show it that way), so it is not turned to White's view here.
    printf("\t%2d  %5d %7d %6" PRIu64 " %s\n", depth, value, time, nodes, shown);
  }
  fflush(stdout);
}

namespace {

// Runs on the main thread ("." during a search). Block 0 and the main thread's own copies are its
// own; a copy another thread searches (thread) is counted by that thread (AskMoveCounts), and only
// named here: it may be finished and taken for another split at any moment.
void PrintProgressLine(SearchBlock* block, int thread, int start_ply, int indent, int last_ply) {
  char line[2048];
  line[0] = 0;
  TextBuffer out{line, sizeof line, 0};
  const int own = thread == 0;
  SearchBlock* children[kMaxThreads] = {};
  int helpers = 0, split_ply = 0;
  if (start_ply == 1) {
    int left = 0;
    AcquireLock(lock_root);
    for (int i = 0; i < root_move_count; i++)
      if (!(root_move_list[i].root_status & 0x80)) left++;
    ReleaseLock(lock_root);
    out.Add("%d:%d/%d  ", 1, left, root_move_count);
    // The split is copied under lock_smp and the copy is used from here on, so the lock is not
    // held while counting and printing.
    AcquireLock(lock_smp);
    helpers = block->helper_count.load();
    split_ply = block->split_ply;
    for (int t = 0; t < max_threads && t < kMaxThreads; t++) children[t] = block->children[t];
    ReleaseLock(lock_smp);
  } else {
    // The label "[p 1] " takes six characters, so the blanks start from 6: with an indent of 20,
    // 14 blanks and the label put the counts at column 20.
    for (int i = 6; i < indent; i++) out.Add(" ");
    out.Add("[p%2d] ", thread);
  }
  int helper_indent = 0;
  // Ply 1 was already counted from the root move list, so the loop begins at 2 at the earliest.
  for (int p = start_ply > 2 ? start_ply : 2; p <= last_ply && p < kMaxPly; p++) {
    int left = 0, length = 0;
    if (own) {
      AcquireLock(block->split_lock);
      CountListMoves(block, p, &left, &length);
      ReleaseLock(block->split_lock);
      out.Add("%d:%d/%d  ", p, left, length);
    } else if (AskMoveCounts(block, p, &left, &length)) {
      out.Add("%d:%d/%d  ", p, left, length);
    } else {
      out.Add("%d:-/-  ", p);
    }
    if (p % 8 == 0) out.Add("\n");
    // A helper's line shows one ply, the one just below the split.
    if (start_ply > 1) break;
    // The main line stops at the split ply, and its length there becomes the column for the
    // helpers' lines.
    if (helpers > 1 && p == split_ply) {
      helper_indent = int(out.length);
      break;
    }
  }
  printf("%s\n", line);
  // The parent's line is already out, so the helpers' lines appear beneath it.
  if (start_ply == 1 && helpers > 0) {
    for (int t = 0; t < max_threads && t < kMaxThreads; t++)
      if (children[t]) PrintProgressLine(children[t], t, split_ply + 1, helper_indent, last_ply);
  }
}

}  // namespace

void PrintSearchProgress(SearchBlock* block, int start_ply, int indent, int last_ply) {
  // A start at ply 1 is printed as thread 0, which makes the block count its own moves directly
  // instead of asking another thread.
  PrintProgressLine(block, start_ply == 1 ? 0 : block->thread_number, start_ply, indent, last_ply);
}
