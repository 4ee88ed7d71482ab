// Position learning (stub until learning lands: nothing is loaded into the table or recorded).
#include "driver.h"
#include "search.h"

void LoadPositionLearning() {}

void RecordLearnedPosition(SearchBlock*, int, int, int) {}
