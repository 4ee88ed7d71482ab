// Clocks: the wall clock and the calling thread's processor time.
#include <ctime>

#include <sys/resource.h>

#include "platform.h"

// Reads a steady clock in milliseconds, moved by an adjustable shift, and the calling thread's own
// processor time in units of 100 ns.
std::atomic<int64_t> wall_clock_shift_ms{0};

int64_t WallClockMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + wall_clock_shift_ms.load();
}

int64_t ThreadUserTime100ns() {
#ifdef RUSAGE_THREAD
  rusage usage;
  if (getrusage(RUSAGE_THREAD, &usage) == 0)
    return int64_t(usage.ru_utime.tv_sec) * 10000000 + int64_t(usage.ru_utime.tv_usec) * 10;
#endif
  // Without per-thread usage figures this falls back to a clock that counts system time too.
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}
