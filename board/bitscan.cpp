// The 16-bit bit-scan tables. The scans themselves are inline in board.h.
#include "board.h"

uint8_t msb_from_top_16[65536];
uint8_t lsb_from_top_16[65536];

void InitializeBitScanTables() {
  msb_from_top_16[0] = 16;
  lsb_from_top_16[0] = 16;
  for (int v = 1; v < 65536; v++) {
    int high = 15, low = 0;
    while (!(v & (1 << high))) high--;
    while (!(v & (1 << low))) low++;
    msb_from_top_16[v] = uint8_t(15 - high);
    lsb_from_top_16[v] = uint8_t(15 - low);
  }
}
