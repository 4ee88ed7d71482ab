// The opponent's name and the lists of known opponents: "name" adapts the book, resign, draw and
// kibitz settings to the opponent, "list" shows and edits the lists.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "driver.h"
#include "search.h"

namespace {

constexpr int kListNameSize = 20;  // 19 characters
constexpr int kBookNameSize = 64;  // 63 characters

struct OpponentList {
  const char* word;  // the list's name in commands
  int capacity;
  const char* title;         // heading of the listing
  const char* removed_from;  // "%s removed from <this>.\n"
  const char* duplicate_in;  // "Warning: %s is already in <this>.\n"
  const char* full_message;
  int full_mask;
  const char* added_to;  // "%s added to <this>.\n"
  int bad_word_logged;   // 0: the flag error is printed directly
  char (*names)[kListNameSize];
  int count;
};

char gm_names[512][kListNameSize] = {"gmkestrel", "gmosprey",  "gmfalcon", "gmharrier", "gmmerlin",
                                     "gmhobby",   "gmbuzzard", "gmkite",   "gmgoshawk"};
char blocker_names[512][kListNameSize];
char im_names[512][kListNameSize];
char play_names[512][kListNameSize];
char so_names[16][kListNameSize];
char so_books[16][kBookNameSize];
char computer_names[512][kListNameSize];
char ak_names[64][kListNameSize] = {"kibitzfan", "watcher", "railbird", "spectator",
                                    "onlooker",  "critic",  "fanclub"};

// Tested in this order when a list word is edited.
OpponentList lists[] = {
    {"GM", 512, "GM List:\n", "GM list", "GM list", "ERROR!  GM list is full at 512 entries\n", 128,
     "GM list", 0, gm_names, 9},
    {"B", 512, "blocker List:\n", "blocker list", "B list",
     "ERROR!  blocker list is full at 512 entries\n", 4095, "blocker list", 1, blocker_names, 0},
    {"IM", 512, "IM List:\n", "IM list", "IM list", "ERROR!  IM list is full at 512 entries\n",
     4095, "IM list", 1, im_names, 0},
    {"P", 512, "to play list:\n", "to play list", "P list",
     "ERROR!  play list is full at 512 entries\n", 4095, "play list", 1, play_names, 0},
    {"SO", 16, "special opening list:\n", "to special opening list", "SO list",
     "ERROR!  special opening list is full at 16 entries\n", 4095, "special opening list", 1,
     so_names, 0},
    {"C", 512, "computer list:\n", "computer list", "C list",
     "ERROR!  C list is full at 512 entries\n", 4095, "computer list", 1, computer_names, 0},
    {"AK", 64, "auto kibitz list:\n", "auto kibitz list", "AK list",
     "ERROR!  AK list is full at 64 entries\n", 4095, "auto kibitz list", 1, ak_names, 7},
};
OpponentList& gm_list = lists[0];
OpponentList& blocker_list = lists[1];
OpponentList& im_list = lists[2];
OpponentList& play_list = lists[3];
OpponentList& so_list = lists[4];
OpponentList& computer_list = lists[5];
OpponentList& ak_list = lists[6];

int FindEntry(const OpponentList& list, const char* name) {
  for (int i = 0; i < list.count; i++)
    if (!strcmp(list.names[i], name)) return i;
  return -1;
}

// The opponent's name, already in lower case; server handles are not case-sensitive, so neither
// is the comparison with entries typed in capitals.
int FindOpponent(const OpponentList& list, const char* name) {
  for (int i = 0; i < list.count; i++)
    if (!strcasecmp(list.names[i], name)) return i;
  return -1;
}

void RemoveEntry(OpponentList& list, const char* name) {
  const int at = FindEntry(list, name);
  if (at < 0) return;
  for (int i = at; i + 1 < list.count; i++) {
    memcpy(list.names[i], list.names[i + 1], kListNameSize);
    if (&list == &so_list) memcpy(so_books[i], so_books[i + 1], kBookNameSize);
  }
  list.count--;
  LogPrint(128, "%s removed from %s.\n", name, list.removed_from);
}

void AddEntry(OpponentList& list, const char* name, const char* book) {
  if (FindEntry(list, name) >= 0) {
    LogPrint(128, "Warning: %s is already in %s.\n", name, list.duplicate_in);
    return;
  }
  if (list.count >= list.capacity) {
    LogPrint(list.full_mask, "%s", list.full_message);
    return;
  }
  snprintf(list.names[list.count], kListNameSize, "%s", name);
  if (&list == &so_list) snprintf(so_books[list.count], kBookNameSize, "%s", book);
  list.count++;
  LogPrint(128, "%s added to %s.\n", name, list.added_to);
}

void ShowList(const OpponentList& list) {
  LogPrint(128, "%s", list.title);
  for (int i = 0; i < list.count; i++) {
    if (&list == &so_list)
      LogPrint(128, "%s -> %s\n", list.names[i], so_books[i]);
    else
      LogPrint(128, "%s\n", list.names[i]);
  }
}

// A blocker's higher blocked-pawn scale is worked out from the scale it replaced, so that the same
// opponent game after game does not raise it again and again; a later "evaluation bscale" stands.
int scale_before_blocker = -1;
int blocker_scale = -1;

void ApplyBlockerScale(int blocker) {
  if (scale_before_blocker >= 0 && blocked_pawn_scale == blocker_scale)
    blocked_pawn_scale = scale_before_blocker;
  scale_before_blocker = blocker_scale = -1;
  if (!blocker) return;
  scale_before_blocker = blocked_pawn_scale;
  blocked_pawn_scale = blocked_pawn_scale * 3 / 2;
  blocker_scale = blocked_pawn_scale;
}

// Against grandmasters and masters: a narrower book, earlier resignation and draw offers.
void PlayMaster(const char* message, int width, int most_resign_pawns, int resign_searches) {
  LogPrint(128, "%s", message);
  book_width = width;
  if (resign_pawns > most_resign_pawns) resign_pawns = int8_t(most_resign_pawns);
  resign_count = int8_t(resign_searches);
  draw_count = 8;
  accept_draws = 1;
  kibitz_mode = 0;
}

void OpenSpecialOpeningBook(int entry, const char* name) {
  LogPrint(128, "playing a special opening player!\n");
  FILE* book = OpenInputFile(so_books[entry]);
  if (!book) {
    LogPrint(4095, "Error!  unable to open %s for player %s.\n", so_books[entry], name);
    return;
  }
  SetActiveBooksFile(book);
}

}  // namespace

int CommandName(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  name <name>\n");
    return 1;
  }
  char name[sizeof(white_player)];
  snprintf(name, sizeof(name), "%.*s", int(sizeof(name)) - 1, arg_words[1]);
  if (wtm) {
    snprintf(white_player, sizeof(white_player), "%s", name);
    snprintf(black_player, sizeof(black_player), "Malvox %s", version_text);
  } else {
    snprintf(white_player, sizeof(white_player), "Malvox %s", version_text);
    snprintf(black_player, sizeof(black_player), "%s", name);
  }
  LogPrint(128, "Malvox %s vs %s\n", version_text, name);
  for (char* c = name; *c; c++) *c = char(tolower(static_cast<unsigned char>(*c)));
  // The special opening book of the last opponent is not this one's.
  if (SpecialOpeningBookActive()) SetActiveBooksFile(books_file);
  if (tournament_mode != 1) {
    ApplyBlockerScale(FindOpponent(blocker_list, name) >= 0);
    if (FindOpponent(ak_list, name) >= 0) kibitz_mode = 4;
    if (FindOpponent(computer_list, name) >= 0) {
      LogPrint(128, "playing a computer!\n");
      computer_opponent = 1;
      book_width = 2;
      usage_level = 0;
    }
    if (FindOpponent(gm_list, name) >= 0) PlayMaster("playing a GM!\n", 3, 6, 4);
    if (FindOpponent(im_list, name) >= 0) PlayMaster("playing an IM!\n", 4, 9, 5);
    const int special = FindOpponent(so_list, name);
    if (special >= 0) OpenSpecialOpeningBook(special, name);
  }
  if (play_list.count && FindOpponent(play_list, name) < 0) printf("tellics abort\n");
  printf("tellicsnoalias kibitz Hello from Malvox v%s! (%d cpus)\n", version_text,
         max_threads > 0 ? max_threads : 1);
  return 1;
}

int CommandList(SearchBlock*) {
  // Book file names of the "SO" list may hold '/' and '='.
  arg_count = TokenizeLine(input_line, arg_words, " \t;");
  OpponentList* list = nullptr;
  for (OpponentList& l : lists)
    if (!strcmp(l.word, arg_words[1])) list = &l;
  if (!list) return 1;
  if (arg_count < 3) {
    ShowList(*list);
    return 1;
  }
  for (int i = 2; i < arg_count; i++) {
    const char* word = arg_words[i];
    char name[kListNameSize];
    snprintf(name, sizeof(name), "%.*s", kListNameSize - 1, word + 1);
    if (word[0] == '-') {
      RemoveEntry(*list, name);
    } else if (word[0] == '+') {
      const char* book = "";
      if (list == &so_list) {
        if (i + 1 >= arg_count) {
          LogPrint(4095, "ERROR.  %s needs a book file name.\n", name);
          break;
        }
        book = arg_words[++i];
        // A cut file name would name another file.
        if (strlen(book) >= size_t(kBookNameSize)) {
          LogPrint(4095, "ERROR.  book file name %s is longer than %d characters.\n", book,
                   kBookNameSize - 1);
          continue;
        }
      }
      AddEntry(*list, name, book);
    } else if (!strcmp(word, "clear")) {
      list->count = 0;
    } else if (list->bad_word_logged) {
      LogPrint(4095, "error, name must be preceeded by +/- flag.\n");
    } else {
      printf("error, name must be preceeded by +/- flag.\n");
    }
  }
  return 1;
}
