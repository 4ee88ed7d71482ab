// A running engine binary driven through pipes, in a scratch directory that holds its log, game
// record and start-up file: lines are sent one by one and the output is awaited by pattern.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

class EngineSession {
 public:
  explicit EngineSession(const std::vector<std::string>& words = {}) {
    char pattern[] = "/tmp/malvox_session_XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    int to_child[2], from_child[2];
    if (pipe(to_child) || pipe(from_child)) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], STDIN_FILENO);
      dup2(from_child[1], STDOUT_FILENO);
      dup2(from_child[1], STDERR_FILENO);
      close(to_child[1]);
      close(from_child[0]);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      unsetenv("MALVOX_XBOARD");
      unsetenv("MALVOX_TB_PATH");
      setenv("MALVOX_LOG_PATH", dir_.c_str(), 1);
      setenv("MALVOX_RC_PATH", dir_.c_str(), 1);
      setenv("MALVOX_BOOK_PATH", dir_.c_str(), 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(MALVOX_BINARY));
      for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
      argv.push_back(nullptr);
      execv(MALVOX_BINARY, argv.data());
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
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
    if (!dir_.empty()) {
      std::string command = "rm -rf '" + dir_ + "'";
      if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
    }
  }

  void Send(const std::string& line) {
    std::string text = line + "\n";
    if (to_ < 0 || write(to_, text.data(), text.size()) != ssize_t(text.size()))
      ADD_FAILURE() << "could not send " << line;
  }

  // Waits until the output after the mark matches pattern (POSIX extended); returns the match
  // (empty on time-out).
  std::string WaitFor(const std::string& pattern, double seconds = 20) {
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
  std::string ReadThrough(const std::string& text, double seconds = 20) {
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

  // Closes the engine's input and waits for it to end; its exit status, -1 if killed.
  int Finish(double seconds = 20) {
    if (to_ >= 0) close(to_);
    to_ = -1;
    const auto end = Now() + seconds;
    while (Now() < end && Pump(0.05)) {
    }
    int status = 0;
    pid_t ended = 0;
    while (Now() < end && (ended = waitpid(pid_, &status, WNOHANG)) == 0) usleep(10000);
    if (ended != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Output() const { return out_; }
  void MarkEnd() { mark_ = out_.size(); }

  std::string ReadFile(const std::string& name) const {
    FILE* file = fopen((dir_ + "/" + name).c_str(), "rb");
    if (!file) return "<missing>";
    std::string text;
    int c;
    while ((c = fgetc(file)) != EOF) text += char(c);
    fclose(file);
    return text;
  }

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
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string out_;
  size_t mark_ = 0;
};
