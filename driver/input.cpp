// Line input from standard input, the start-up file or an "input" file, and the waiting-input test.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "driver.h"
#include "platform.h"
#include "search.h"

constexpr size_t kPendingRoom = kInputLineSize - 1;

// The rest of an over-long line is being dropped, up to its line feed.
static int dropping_line_rest = 0;
// The last line ReadInputLine handed out from the console, for LineFromInteractiveConsole.
static char console_line[kInputLineSize];
static int console_line_valid = 0;
// Standard input has reached its end (a closed pipe, the end of a redirected file).
static int standard_input_ended = 0;

// Command files run from other command files (or from the console): each stream beneath the one
// being read keeps the lines it had buffered, and is read on when the file above it ends.
namespace {
struct WaitingStream {
  FILE* stream;
  char pending[kInputLineSize];
  int dropping_line_rest;
};
WaitingStream waiting_streams[kMaxInputNesting];
int waiting_count = 0;
}  // namespace

// Closes the file being read and goes back to the stream beneath it (standard input at the
// bottom), with the lines that stream had buffered; those of the closed file are dropped.
static void ReturnToWaitingStream() {
  if (input_stream != stdin && input_stream) fclose(input_stream);
  if (waiting_count == 0) {
    input_stream = stdin;
    pending_input[0] = 0;
    dropping_line_rest = 0;
    return;
  }
  const WaitingStream& below = waiting_streams[--waiting_count];
  input_stream = below.stream;
  memcpy(pending_input, below.pending, sizeof(pending_input));
  dropping_line_rest = below.dropping_line_rest;
}

int PushInputStream(FILE* file) {
  if (waiting_count >= kMaxInputNesting) return 0;
  WaitingStream& below = waiting_streams[waiting_count++];
  below.stream = input_stream ? input_stream : stdin;
  memcpy(below.pending, pending_input, sizeof(pending_input));
  below.dropping_line_rest = dropping_line_rest;
  input_stream = file;
  pending_input[0] = 0;
  dropping_line_rest = 0;
  return 1;
}

int LeaveInputStream() {
  if (input_stream == stdin) return 0;
  ReturnToWaitingStream();
  return 1;
}

static int SameFile(FILE* stream, const struct stat& file) {
  struct stat open_file;
  if (!stream || fstat(fileno(stream), &open_file) != 0) return 0;
  return open_file.st_dev == file.st_dev && open_file.st_ino == file.st_ino;
}

int InputFileBeingRead(const char* path) {
  struct stat file;
  if (stat(path, &file) != 0) return 0;
  if (SameFile(input_stream, file)) return 1;
  for (int i = 0; i < waiting_count; i++)
    if (SameFile(waiting_streams[i].stream, file)) return 1;
  return 0;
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
    // A last line without a line feed is still a line of its own. A file stays the one being
    // read until that line is handed out (a file that runs itself is found out), and its end is
    // then reported as the end of any file is.
    if (used > 0 && pending_input[used - 1] != '\n') {
      pending_input[used] = '\n';
      pending_input[used + 1] = 0;
      return 1;
    }
    if (input_stream == stdin) {
      standard_input_ended = 1;
      return 0;
    }
    // A file is left once its buffered lines are handed out.
    if (strchr(pending_input, '\n')) return 1;
    ReturnToWaitingStream();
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
    if (!newline && !cut) {
      if (wait) {
        FILE* stream = input_stream;
        // The end of a file run from another file goes on with that file; only the end of
        // standard input, or of a file run from it, is an end of input for the caller.
        if (!ReadInputChunk() && (stream == stdin || input_stream == stdin)) return -1;
      } else {
        if (tried || !IsInputPending()) return 0;
        tried = true;
        ReadInputChunk();
      }
      continue;
    }
    bool from_console = input_stream == stdin;
    // An over-long line keeps what fits; the rest of it is dropped, up to its line feed.
    TakeLine(destination, cut ? kPendingRoom : size_t(newline - pending_input), cut);
    if (cut) dropping_line_rest = 1;
    console_line_valid = from_console;
    if (from_console) snprintf(console_line, sizeof(console_line), "%s", destination);
    char* carriage_return = strchr(destination, '\r');
    if (carriage_return) *carriage_return = ' ';
    return 1;
  }
}

int StandardInputEnded() {
  return standard_input_ended;
}

int IsInputPending() {
  // Analysis searches run until a line arrives, so they listen on a pipe or file too.
  if (!xboard_mode && !ics_mode && !analyze_mode && !IsTerminal(STDIN_FILENO)) return 0;
  if (batch_mode) return 0;
  // A search that only input ends (analysis, pondering) while a command file is read: the file's
  // next line (or its end) is at hand, and the driver's lines already read wait beneath it, where
  // no test of standard input sees them.
  if (pondering && input_stream && input_stream != stdin) return 1;
  if (strchr(pending_input, '\n') || strlen(pending_input) >= kPendingRoom) return 1;
  return InputBytesWaiting(STDIN_FILENO);
}

void ClearPendingInput() {
  pending_input[0] = 0;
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
