// Chess-server commands: "ics", "channel", "kibitz", "whisper", "wild", the opponent settings
// "computer" and "rating", and the relay of moves to an automatic board ("auto232", "DR",
// "delay").
#include <cstdio>
#include <cstring>

#include "driver.h"
#include "platform.h"

// Both ratings start equal and are replaced by "rating"; "info" lists them.
int own_rating = 2500;
int opponent_rating = 2500;
char auto232_device[kPathSize] = "/dev/ttyS0";

int CommandIcs(SearchBlock*) {
  ics_mode = 1;
  // Clears just this bit, so the other display options keep their settings.
  display_options &= ~kDisplayMoves;
  return 1;
}

int CommandChannel(SearchBlock*) {
  // The interpreter has already split the line at '=' and '/' too. Splitting again without them
  // keeps a title such as "a/b" in one word. Only the first word of a title is used.
  arg_count = TokenizeLine(input_line, arg_words, " \t;");
  if (arg_count < 2) {
    printf("usage:  channel <n> [title]\n");
    return 1;
  }
  const int number = WordNumber(arg_words[1]);
  // A number of 0 keeps the earlier target, though the name below is still replaced.
  if (number) tell_target_number = number;
  size_t n = 0;
  // Asterisks are dropped, so "GM*" becomes "GM", and the copy stops one byte early to leave room
  // for the terminator.
  for (const char* c = arg_words[2]; *c && n + 1 < sizeof(tell_target_name); c++)
    if (*c != '*') tell_target_name[n++] = *c;
  tell_target_name[n] = 0;
  return 1;
}

int CommandKibitz(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  kibitz <level>\n");
    return 1;
  }
  kibitz_mode = WordNumber(arg_words[1]);
  return 1;
}

int CommandWhisper(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  whisper <level>\n");
    return 1;
  }
  // Shares kibitz_mode with "kibitz": 16 marks whispering and the low four bits hold the level,
  // which is how "info" reads it. "whisper 3" stores 19. Levels must stay below 16 to keep the two
  // apart.
  kibitz_mode = WordNumber(arg_words[1]) + 16;
  return 1;
}

int CommandWild(SearchBlock* block) {
  if (arg_count < 2) {
    printf("usage:  wild <value>\n");
    return 1;
  }
  if (WordNumber(arg_words[1]) != 7) {
    printf("sorry, only wild7 implemented at present\n");
    return 1;
  }
  // Replaces the current line and runs it through the interpreter again. Its 8 slashes reach the 7
  // from which the interpreter no longer splits at '/', so the position stays one word.
  snprintf(input_line, kInputLineSize, "setboard 4k/5ppp/////PPP/3K/ w");
  InterpretCommand(block);
  return 1;
}

int CommandComputer(SearchBlock*) {
  LogPrint(128, "playing a computer!\n");
  resign_pawns = 5;
  usage_level = 0;
  computer_opponent = 1;
  accept_draws = 1;
  book_width = 1;
  // Falls back to the normal selection book when bookc_file is not open.
  SetActiveBooksFile(bookc_file ? bookc_file : books_file);
  return 1;
}

int CommandRating(SearchBlock*) {
  if (arg_count < 3) {
    printf("usage:  rating <malvox> <opponent>\n");
    return 1;
  }
  own_rating = WordNumber(arg_words[1]);
  opponent_rating = WordNumber(arg_words[2]);
  // Two zeros select a default pair, whose difference of 200 gives a draw score of -20 below.
  if (own_rating == 0 && opponent_rating == 0) {
    own_rating = 2500;
    opponent_rating = 2300;
  }
  // The flag is read only here, so "computer" must come before "rating" to get the zero draw
  // score.
  if (computer_opponent) {
    draw_score_setting = 0;
  } else {
    // Widened first, because the difference of two extreme int values would overflow.
    const long long difference = (long long)own_rating - opponent_rating;
    // Hundredths of a pawn: a draw gains value against a stronger opponent and loses it as our
    // lead grows. 2500 against 2100 differs by 400 and gives -30.
    if (difference < 0)
      draw_score_setting = 20;
    else if (difference < 100)
      draw_score_setting = 0;
    else if (difference < 300)
      draw_score_setting = -20;
    else if (difference < 500)
      draw_score_setting = -30;
    else
      draw_score_setting = -50;
  }
  if (log_file) {
    fprintf(log_file, "Malvox's rating: %d.\n", own_rating);
    fprintf(log_file, "opponent's rating: %d.\n", opponent_rating);
    fflush(log_file);
  }
  return 1;
}

// "auto232" (or "DR") toggles the relay; with a device name it relays to that device from now on.
// The device is opened, never created: a missing one is reported and the relay stays off.
int CommandAuto232(SearchBlock*) {
  if (arg_count > 1) {
    char device[kPathSize];
    if (!CommandFileName(device, sizeof(device))) return 1;
    // Stored before the device is opened, so after a failed open a plain "auto232" tries the same
    // name again.
    snprintf(auto232_device, sizeof(auto232_device), "%s", device);
  } else if (auto232) {
    if (auto232_stream) fclose(auto232_stream);
    auto232_stream = nullptr;
    auto232 = 0;
    printf("auto232 disabled\n");
    return 1;
  }
  // Naming a device while the relay is on also gets here, so the old stream is closed before its
  // pointer is overwritten.
  if (auto232_stream) fclose(auto232_stream);
  auto232_stream = OpenOutputDevice(auto232_device);
  if (!auto232_stream) {
    auto232 = 0;
    LogPrint(4095, "ERROR.  unable to open auto232 device %s, auto232 is off.\n", auto232_device);
    return 1;
  }
  auto232 = 1;
  printf("auto232 enabled\n");
  // Switching the relay off does not restore these two settings.
  book_width = 3;
  tournament_mode = 1;
  return 1;
}

int CommandDelay(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  delay <n>\n");
    return 1;
  }
  // Taken in milliseconds, and accepted whether or not the relay is on.
  auto232_delay = WordNumber(arg_words[1]);
  LogPrint(128, "auto232 delay value set to %d ms.\n", auto232_delay);
  return 1;
}
