// The weights of the book-move choice and their listing ("bookw", "info").
#include "driver.h"

double book_weight_freq = 1.0;
double book_weight_eval = 0.5;
double book_weight_learn = 1.0;
double book_weight_cap = 0.7;

void ShowBookWeights() {
  LogPrint(128, "frequency (freq)..............%4.2f\n", book_weight_freq);
  LogPrint(128, "static evaluation (eval)......%4.2f\n", book_weight_eval);
  LogPrint(128, "learning (learn)..............%4.2f\n", book_weight_learn);
  LogPrint(128, "CAP (CAP score)...............%4.2f\n", book_weight_cap);
}
