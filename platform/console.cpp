// Console and pipe input tests, terminal highlight and signals for POSIX systems.
#include <csignal>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform.h"

int IsTerminal(int fd) {
  return isatty(fd) ? 1 : 0;
}

int InputBytesWaiting(int fd) {
  struct pollfd probe = {fd, POLLIN, 0};
  int ready = poll(&probe, 1, 0);
  if (ready < 0) return 1;
  if (ready == 0) return 0;
  // A hang-up or error is waiting input too: reading it shows the end of the stream.
  if (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) return 1;
  if (!(probe.revents & POLLIN)) return 0;
  int count = 0;
  if (ioctl(fd, FIONREAD, &count) < 0 || count <= 0) return 1;
  return count;
}

const char* TerminalHighlightOn() {
  return isatty(STDOUT_FILENO) ? "\033[7m" : "";
}
const char* TerminalHighlightOff() {
  return isatty(STDOUT_FILENO) ? "\033[0m" : "";
}

void IgnoreInterruptSignal() {
  signal(SIGINT, SIG_IGN);
}
