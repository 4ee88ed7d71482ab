// Position learning (stub until learning lands: nothing is loaded into the table).
#include "search.h"

void LoadPositionLearning() {}
