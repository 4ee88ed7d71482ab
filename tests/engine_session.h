// A running engine binary driven through pipes or a pseudo-terminal, in a directory that holds its
// log, game record and start-up file: input is sent by line or as raw text, and the output is
// awaited by pattern.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "file_text.h"

struct EngineSessionOptions {
  // Run in this directory, which the caller owns; empty: a scratch directory, removed at the end.
  std::string dir;
  // Set in the engine's environment after the defaults: MALVOX_LOG_PATH, MALVOX_RC_PATH and
  // MALVOX_BOOK_PATH name the directory; MALVOX_XBOARD and MALVOX_TB_PATH are unset.
  std::map<std::string, std::string> env;
  // Standard input, output and error on a pseudo-terminal, as at the console: the program reads
  // input during a search only from a terminal. The terminal echoes what is sent.
  bool terminal = false;
};

class EngineSession {
 public:
  explicit EngineSession(const std::vector<std::string>& words = {},
                         const EngineSessionOptions& options = {}) {
    if (options.dir.empty()) {
      char pattern[] = "/tmp/malvox_session_XXXXXX";
      if (!mkdtemp(pattern)) return;
      dir_ = pattern;
      own_dir_ = true;
    } else {
      dir_ = options.dir;
    }
    int to_child[2] = {-1, -1}, from_child[2] = {-1, -1};
    std::string terminal_name;
    if (options.terminal) {
      const int master = posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0) return;
      if (grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
        close(master);
        return;
      }
      terminal_name = ptsname(master);
      from_child[0] = master;
      to_child[1] = dup(master);
    } else if (pipe(to_child) || pipe(from_child)) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      if (options.terminal) {
        setsid();
        const int slave = open(terminal_name.c_str(), O_RDWR);
        if (slave < 0) _exit(126);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(from_child[0]);
        close(to_child[1]);
      } else {
        dup2(to_child[0], STDIN_FILENO);
        dup2(from_child[1], STDOUT_FILENO);
        dup2(from_child[1], STDERR_FILENO);
        close(to_child[1]);
        close(from_child[0]);
      }
      if (chdir(dir_.c_str()) != 0) _exit(126);
      unsetenv("MALVOX_XBOARD");
      unsetenv("MALVOX_TB_PATH");
      setenv("MALVOX_LOG_PATH", dir_.c_str(), 1);
      setenv("MALVOX_RC_PATH", dir_.c_str(), 1);
      setenv("MALVOX_BOOK_PATH", dir_.c_str(), 1);
      for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(MALVOX_BINARY));
      for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
      argv.push_back(nullptr);
      execv(MALVOX_BINARY, argv.data());
      _exit(127);
    }
    if (!options.terminal) {
      close(to_child[0]);
      close(from_child[1]);
    }
    to_ = to_child[1];
    from_ = from_child[0];
    signal(SIGPIPE, SIG_IGN);
  }

  ~EngineSession() {
    if (to_ >= 0) close(to_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (from_ >= 0) close(from_);
    if (own_dir_) {
      std::string command = "rm -rf '" + dir_ + "'";
      if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
    }
  }

  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // True when the program was started (its directory, pipes or terminal and process exist).
  bool Started() const { return pid_ > 0 || ended_; }

  // Sends a line (a newline is added).
  void Send(const std::string& line) { SendText(line + "\n"); }

  // Sends text as it stands, all of it.
  void SendText(const std::string& text) {
    size_t written = 0;
    while (to_ >= 0 && written < text.size()) {
      const ssize_t n = write(to_, text.data() + written, text.size() - written);
      if (n <= 0) break;
      written += size_t(n);
    }
    if (written < text.size()) ADD_FAILURE() << "could not send " << text;
  }

  // Sends SIGINT, as a key press of the interrupt character would.
  void Interrupt() {
    if (pid_ > 0) kill(pid_, SIGINT);
  }

  // The waits below end as soon as what they wait for arrives; their deadlines only bound a
  // failing test, and are generous for the sanitizer builds on a busy machine.
  static constexpr double kDeadline = 120;

  // Waits until the output after the mark matches pattern (POSIX extended); returns the match
  // (empty on time-out).
  std::string WaitFor(const std::string& pattern, double seconds = kDeadline) {
    regex_t re;
    if (regcomp(&re, pattern.c_str(), REG_EXTENDED) != 0) {
      ADD_FAILURE() << "bad pattern " << pattern;
      return "";
    }
    const auto end = Now() + seconds;
    std::string found;
    for (;;) {
      const std::string rest = out_.substr(mark_);
      regmatch_t m;
      if (regexec(&re, rest.c_str(), 1, &m, 0) == 0) {
        found = rest.substr(size_t(m.rm_so), size_t(m.rm_eo - m.rm_so));
        mark_ += size_t(m.rm_eo);
        if (found.empty()) found = " ";
        break;
      }
      if (Now() >= end || !Pump(0.05)) {
        ADD_FAILURE() << "no \"" << pattern << "\" in the output after the mark:\n" << rest;
        break;
      }
    }
    regfree(&re);
    return found;
  }

  // Waits for a literal text; returns everything from the mark up to and including it (empty on
  // time-out), and moves the mark past it.
  std::string ReadThrough(const std::string& text, double seconds = kDeadline) {
    const auto end = Now() + seconds;
    for (;;) {
      const size_t at = out_.find(text, mark_);
      if (at != std::string::npos) {
        std::string read = out_.substr(mark_, at + text.size() - mark_);
        mark_ = at + text.size();
        return read;
      }
      if (Now() >= end || !Pump(0.05)) {
        ADD_FAILURE() << "no \"" << text << "\" in the output after the mark:\n"
                      << out_.substr(mark_);
        return "";
      }
    }
  }

  // Reads output for the given time; the text read after the mark.
  std::string Drain(double seconds) {
    const auto end = Now() + seconds;
    while (Now() < end && Pump(0.05)) {
    }
    return out_.substr(mark_);
  }

  // Reads output until the program has ended, its input left open; true when it ended in time.
  bool WaitForExit(double seconds = kDeadline) {
    const auto end = Now() + seconds;
    bool open = true;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        ended_ = true;
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (Now() >= end) return false;
      if (open) open = Pump(0.01);
      if (!open) usleep(10000);
    }
    const auto drained = Now() + 1;  // what is left in the pipe or terminal
    while (Now() < drained && Pump(0.05)) {
    }
    return ended_;
  }

  // The exit status once the program has ended; -1 when it was ended by a signal or still runs.
  int ExitStatus() const { return exit_status_; }

  // Closes the engine's input and waits for it to end; its exit status, -1 if killed. (A terminal
  // stays open: there the program ends on a command only.)
  int Finish(double seconds = kDeadline) {
    if (to_ >= 0) close(to_);
    to_ = -1;
    WaitForExit(seconds);
    return exit_status_;
  }

  // Reads output until the file in the program's directory holds text after its first `after`
  // (empty: anywhere); true when it did in time.
  bool WaitForFileText(const std::string& name, const std::string& after, const std::string& text,
                       double seconds = kDeadline) {
    const auto end = Now() + seconds;
    for (;;) {
      const std::string content = ReadFile(name);
      const size_t from = after.empty() ? 0 : content.find(after);
      if (from != std::string::npos && content.find(text, from) != std::string::npos) return true;
      if (Now() >= end) {
        ADD_FAILURE() << "no \"" << text << "\" in " << name << ":\n" << content;
        return false;
      }
      if (!Pump(0.05)) usleep(50000);
    }
  }

  const std::string& Output() const { return out_; }
  void MarkEnd() { mark_ = out_.size(); }

  std::string ReadFile(const std::string& name) const { return ReadFileText(dir_ + "/" + name); }

 private:
  static double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  // 0 once the engine's output has ended.
  int Pump(double seconds) {
    if (from_ < 0) return 0;
    pollfd probe = {from_, POLLIN, 0};
    if (poll(&probe, 1, int(seconds * 1000)) <= 0) return 1;
    char buffer[4096];
    const ssize_t n = read(from_, buffer, sizeof(buffer));
    if (n <= 0) return 0;
    out_.append(buffer, size_t(n));
    return 1;
  }

  std::string dir_;
  bool own_dir_ = false;
  pid_t pid_ = -1;
  bool ended_ = false;
  int exit_status_ = -1;
  int to_ = -1, from_ = -1;
  std::string out_;
  size_t mark_ = 0;
};
