// The EPD command set's bridge to the EPD Kit (start-up only, until the command
// set lands).
#include "driver.h"

void EPDGlueInit() {}
