// The program at the console on pipes, in a scratch directory of the test's own: the lines sent
// and the program's reply to each, cut from its output at the console prompts.
#pragma once

#include <gtest/gtest.h>

#include <regex.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "file_text.h"
#include "engine_session.h"

class TranscriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/malvox_transcript_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  // Runs the lines, then "quit"; replies[i] is what the program printed after reading line i, up
  // to its next prompt. What came before the first prompt is in preamble.
  // Lines read from command files have prompts too: file_lines of them are expected.
  std::vector<std::string> Run(const std::vector<std::string>& lines,
                               const std::vector<std::string>& words = {}, size_t file_lines = 0) {
    EngineSessionOptions options;
    options.dir = dir;
    options.env = env;
    EngineSession engine(words, options);
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    engine.SendText(input + "quit\n");
    status = engine.Finish();
    output = engine.Output();
    std::vector<std::string> replies = SplitAtPrompts(output, &preamble);
    const size_t expected = lines.size() + file_lines;
    if (replies.size() != expected + 1)
      ADD_FAILURE() << expected << " lines gave " << replies.size() << " prompts:\n" << output;
    replies.resize(expected);
    return replies;
  }

  // Compares each reply with what is expected of its line.
  // A line that is not typed comes from a command file the program reads: it has its prompt and
  // its reply but is not sent (an empty line stands for the end of such a file).
  struct Exchange {
    std::string line;
    std::string reply;
    bool typed = true;
  };
  void ExpectTranscript(const std::vector<Exchange>& exchanges,
                        const std::vector<std::string>& words = {}) {
    std::vector<std::string> lines;
    for (const Exchange& e : exchanges)
      if (e.typed) lines.push_back(e.line);
    std::vector<std::string> replies = Run(lines, words, exchanges.size() - lines.size());
    for (size_t i = 0; i < exchanges.size(); i++)
      EXPECT_EQ(replies[i], exchanges[i].reply) << "reply to \"" << exchanges[i].line << "\"";
  }

  static std::vector<std::string> SplitAtPrompts(const std::string& text, std::string* head) {
    regex_t prompt;
    regcomp(&prompt, "(White|Black)\\([0-9]+\\): ", REG_EXTENDED);
    std::vector<std::string> parts;
    size_t at = 0;
    bool first = true;
    regmatch_t m;
    while (regexec(&prompt, text.c_str() + at, 1, &m, 0) == 0) {
      std::string part = text.substr(at, size_t(m.rm_so));
      if (first)
        *head = part;
      else
        parts.push_back(part);
      first = false;
      at += size_t(m.rm_eo);
    }
    if (first)
      *head = text.substr(at);
    else
      parts.push_back(text.substr(at));
    regfree(&prompt);
    return parts;
  }

  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(WriteFileText(dir + "/" + name, text)) << name;
  }
  std::string Read(const std::string& name) const { return ReadFileText(dir + "/" + name); }

  std::string dir;
  std::map<std::string, std::string> env;
  std::string output, preamble;
  int status = -1;
};

// 1 when the whole text matches the POSIX extended pattern.
inline bool MatchesWhole(const std::string& text, const std::string& pattern) {
  regex_t re;
  if (regcomp(&re, ("^" + pattern + "$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
  const bool match = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
  regfree(&re);
  return match;
}

// The number after the dots of the line that starts with label; NaN when there is none.
inline double ValueAfterLabel(const std::string& text, const std::string& label) {
  size_t at = text.rfind(label, 0) == 0 ? 0 : text.find("\n" + label);
  if (at == std::string::npos) return std::nan("");
  at = text.find_first_not_of('.', text.find(label, at) + label.size());
  return std::strtod(text.c_str() + at, nullptr);
}

// Lines of text that the search part prints whenever the evaluation tables are rebuilt for
// another side or phase; they are not the reply of the command being tested.
inline std::string WithoutTableNotices(std::string text) {
  static const char* const kNotices[] = {"              clearing hash tables\n",
                                         "              trojan check enabled\n",
                                         "middle-game phase\n", "end-game phase\n"};
  for (const char* notice : kNotices) {
    for (size_t at; (at = text.find(notice)) != std::string::npos;)
      text.erase(at, std::string(notice).size());
  }
  return text;
}
