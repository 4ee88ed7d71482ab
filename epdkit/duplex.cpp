// Duplex slave session: EPD records to and from a referee over a pair of named pipes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"

using namespace epdkit;

namespace {

constexpr int kRefcomDisconnect = 1;

bool IsPipe(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Sends one record as a line; false when the referee can no longer be written to.
bool Send(FILE* out, const EPDRecord* record) {
  char* text = EPDEncode(record);
  const bool sent = fprintf(out, "%s\n", text) >= 0 && fflush(out) == 0;
  EPDMemoryRelease(text);
  return sent;
}

// A request of the host in the current position ("sign_on", "fault", "sign_off").
bool SendRequest(FILE* out, const char* request, bool initial) {
  EPDRecord* record = EPDRecordFromPosition();
  if (initial) SetInitial(record->position);
  EPDDropOperation(record, kEPDhmvc);
  EPDDropOperation(record, kEPDfmvn);
  EPDSetSymbolOperation(record, kEPDrefreq, request);
  const bool sent = Send(out, record);
  EPDRecordRelease(record);
  return sent;
}

int Converse(EPDCommHandlerFunction handler, FILE* in, FILE* out) {
  if (!SendRequest(out, "sign_on", true)) return 0;
  static char line[kEPDLineMax + 1];
  for (;;) {
    const int read = EPDReadLine(in, line);
    if (read == 0) {
      printf("EPD Kit: the referee closed its pipe\n");
      return 0;
    }
    if (read < 0) {
      if (!SendRequest(out, "fault", false)) return 0;
      continue;
    }
    if (!line[strspn(line, " \t")]) continue;
    EPDRecord* record = EPDParse(line);
    if (!record) {
      printf("EPD Kit: bad record from the referee: %s\n", EPDParseError());
      if (!SendRequest(out, "fault", false)) return 0;
      continue;
    }
    const int command = EPDRefcomIndex(record);
    int ok = 1;
    EPDRecord* reply = handler(record, &ok);
    EPDRecordRelease(record);
    bool sent = true;
    if (!ok) {
      EPDRecordRelease(reply);
      sent = SendRequest(out, "fault", false);
    } else if (reply) {
      sent = Send(out, reply);
      EPDRecordRelease(reply);
    }
    if (!sent) {
      printf("EPD Kit: the referee's pipe is closed\n");
      return 0;
    }
    if (ok && command == kRefcomDisconnect) {
      SendRequest(out, "sign_off", false);
      return 1;
    }
  }
}

}  // namespace

int EPDDuplex(EPDCommHandlerFunction handler, const char* base_name) {
  const std::string out_name = std::string(base_name) + ".pc0";
  const std::string in_name = std::string(base_name) + ".pc1";
  if (!IsPipe(out_name) || !IsPipe(in_name)) {
    printf("EPD Kit: %s and %s must be named pipes made by the referee\n", out_name.c_str(),
           in_name.c_str());
    return 0;
  }
  // A referee that goes away must end the session, not the program.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  // Holding a read end first lets the referee open the pipes in either order.
  const int early = open(in_name.c_str(), O_RDONLY | O_NONBLOCK);
  const int out_fd = early < 0 ? -1 : open(out_name.c_str(), O_WRONLY);
  const int in_fd = out_fd < 0 ? -1 : open(in_name.c_str(), O_RDONLY);
  if (early >= 0) close(early);
  int result = 0;
  FILE* in = in_fd < 0 ? nullptr : fdopen(in_fd, "rb");
  FILE* out = out_fd < 0 ? nullptr : fdopen(out_fd, "wb");
  if (in && out) {
    result = Converse(handler, in, out);
  } else {
    printf("EPD Kit: can't open the pipes %s and %s\n", out_name.c_str(), in_name.c_str());
  }
  if (in)
    fclose(in);
  else if (in_fd >= 0)
    close(in_fd);
  if (out)
    fclose(out);
  else if (out_fd >= 0)
    close(out_fd);
  sigaction(SIGPIPE, &previous, nullptr);
  return result;
}
