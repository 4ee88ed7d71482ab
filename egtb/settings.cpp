// Settings of the endgame-table code that the driver shows and changes.
#include "driver.h"

uint64_t egtb_cache_size = 1048576;
