// Line input from standard input, the start-up file or an "input" file, and the waiting-input test.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "driver.h"
#include "platform.h"
#include "search.h"

constexpr size_t kPendingRoom = kInputLineSize - 1;

// The rest of an over-long line is being dropped, up to its line feed.
static int dropping_line_rest = 0;
// pending_input holds the last line of a file that has ended; it is not the console's.
static int pending_holds_file_line = 0;
// The last line ReadInputLine handed out from the console, for LineFromInteractiveConsole.
static char console_line[kInputLineSize];
static int console_line_valid = 0;

static void ReturnToStandardInput() {
  if (input_stream != stdin) {
    if (input_stream) fclose(input_stream);
    input_stream = stdin;
  }
}

int ReadInputChunk() {
  size_t used = strlen(pending_input);
  size_t room = kPendingRoom - used;
  // A full buffer is no end of input: the reader cuts the over-long line it holds.
  if (room == 0) return 1;
  char bytes[kInputLineSize];
  ssize_t count;
  do {
    count = read(input_stream ? fileno(input_stream) : STDIN_FILENO, bytes, room);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    LogPrint(4095, "ERROR!  input I/O stream is unreadable, exiting.\n");
    EndProgram(1);
  }
  if (count == 0) {
    dropping_line_rest = 0;
    bool from_file = input_stream != stdin;
    ReturnToStandardInput();
    // A last line without a line feed is still a line of its own.
    if (used > 0 && pending_input[used - 1] != '\n') {
      pending_input[used] = '\n';
      pending_input[used + 1] = 0;
      pending_holds_file_line = from_file;
      return 1;
    }
    return 0;
  }
  const char* start = bytes;
  size_t length = size_t(count);
  if (dropping_line_rest) {
    const char* newline = static_cast<const char*>(memchr(bytes, '\n', length));
    if (!newline) return 1;
    dropping_line_rest = 0;
    length -= size_t(newline + 1 - bytes);
    start = newline + 1;
  }
  // A zero byte would end the text early; it is no character of a command.
  for (size_t i = 0; i < length; i++) pending_input[used++] = start[i] ? start[i] : ' ';
  pending_input[used] = 0;
  return 1;
}

// Moves the first line of pending_input into destination; line_length bytes, then the line feed
// unless the line was cut.
static void TakeLine(char* destination, size_t line_length, bool cut) {
  memcpy(destination, pending_input, line_length);
  destination[line_length] = 0;
  char* carriage_return = strchr(destination, '\r');
  if (carriage_return) *carriage_return = ' ';
  size_t consumed = line_length + (cut ? 0 : 1);
  memmove(pending_input, pending_input + consumed, strlen(pending_input + consumed) + 1);
}

int ReadInputLine(int wait, char* destination) {
  destination[0] = 0;
  bool tried = false;
  for (;;) {
    char* newline = strchr(pending_input, '\n');
    size_t used = strlen(pending_input);
    bool cut = !newline && used >= kPendingRoom;
    if (newline || cut) {
      bool from_console = input_stream == stdin && !pending_holds_file_line;
      pending_holds_file_line = 0;
      // An over-long line keeps what fits; the rest of it is dropped, up to its line feed.
      TakeLine(destination, cut ? kPendingRoom : size_t(newline - pending_input), cut);
      if (cut) dropping_line_rest = 1;
      console_line_valid = from_console;
      if (from_console) snprintf(console_line, sizeof(console_line), "%s", destination);
      return 1;
    }
    if (wait) {
      if (!ReadInputChunk()) return -1;
    } else {
      if (tried || !IsInputPending()) return 0;
      tried = true;
      ReadInputChunk();
    }
  }
}

int IsInputPending() {
  if (!xboard_mode && !ics_mode && !IsTerminal(STDIN_FILENO)) return 0;
  if (batch_mode) return 0;
  if (strchr(pending_input, '\n') || strlen(pending_input) >= kPendingRoom) return 1;
  return InputBytesWaiting(STDIN_FILENO);
}

void ClearPendingInput() {
  pending_input[0] = 0;
  pending_holds_file_line = 0;
}

void DelayMilliseconds(int ms) {
  int centiseconds = ms / 10;
  const int64_t start = ReadTimer(1);
  while (ReadTimer(1) - start < centiseconds) {
  }
}

int LineFromInteractiveConsole() {
  if (xboard_mode || ics_mode || input_stream != stdin || !IsTerminal(STDIN_FILENO)) return 0;
  // Lines that other code puts into input_line (test suites, PGN and EPD files) are not typed.
  return console_line_valid && strcmp(console_line, input_line) == 0;
}
