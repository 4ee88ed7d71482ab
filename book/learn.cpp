// Book learning (a hook that records nothing until book learning lands).
#include "driver.h"

void LearnBook(SearchBlock*, int, int, int, int, int) {}
