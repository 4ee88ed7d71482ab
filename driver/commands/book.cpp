// The book words of the interpreter: "book" (and "<file> create ..."), "bookw", "show book".
#include <cstdlib>
#include <cstring>

#include "book.h"
#include "driver.h"

int CommandBook(SearchBlock* block) {
  // File names and book flags keep their '/' and '=': the line is split again at blanks only.
  arg_count = TokenizeLine(input_line, arg_words, " \t;");
  return RunBookCommand(block, arg_count, arg_words);
}

int CommandBookWeights(SearchBlock*) {
  if (arg_count < 2) {
    ShowBookWeights();
    return 1;
  }
  static const struct {
    const char* name;
    double* weight;
  } kWeights[] = {{"freq", &book_weight_freq},
                  {"eval", &book_weight_eval},
                  {"learn", &book_weight_learn},
                  {"CAP", &book_weight_cap}};
  for (const auto& w : kWeights) {
    if (strcmp(arg_words[1], w.name)) continue;
    if (arg_count < 3) {
      printf("usage:  bookw [freq|eval|learn|CAP <weight>]\n");
      return 1;
    }
    *w.weight = atof(arg_words[2]);
  }
  return 1;
}

int CommandShow(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  show book\n");
    return 1;
  }
  if (!CommandMatches("book", arg_words[1])) return 1;
  show_book = !show_book;
  LogPrint(128, show_book ? "show book statistics\n" : "don't show book statistics\n");
  return 1;
}
