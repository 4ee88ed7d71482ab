// Starting the helper search thread: a detached thread that runs routine(argument).
#include <pthread.h>

#include "platform.h"

namespace {

struct ThreadStart {
  int (*routine)(int);
  int argument;
};

// One start record per thread number; a helper is started at most once per number.
ThreadStart thread_starts[8];

void* RunThread(void* start) {
  const ThreadStart* s = static_cast<const ThreadStart*>(start);
  s->routine(s->argument);
  return nullptr;
}

}  // namespace

int StartDetachedThread(int (*routine)(int), int argument) {
  if (argument < 0 || argument >= 8) return 0;
  thread_starts[argument] = ThreadStart{routine, argument};
  pthread_t thread;
  if (pthread_create(&thread, nullptr, RunThread, &thread_starts[argument]) != 0) return 0;
  pthread_detach(thread);
  return 1;
}
