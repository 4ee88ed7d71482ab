/*
 * Checks that TokenizeLine splits at the given separators, skips leading blanks and cuts words to
 * 127 characters.
 */
#include <gtest/gtest.h>

#include "driver.h"

TEST(Words, SplitsAtSeparatorsAndCutsLongWords) {
  char words[32][128];
  EXPECT_EQ(TokenizeLine("  time 40/30 ", words, " \t;=/"), 3);
  EXPECT_STREQ(words[1], "40");
  EXPECT_STREQ(words[2], "30");
  std::string longword(200, 'x');
  EXPECT_EQ(TokenizeLine(longword.c_str(), words, " "), 1);
  EXPECT_EQ(strlen(words[0]), 127u);
}
