// Search threads from the standard library: starting and joining the helper threads, and the pause
// a spinning thread makes between two looks at a shared word.
#include <atomic>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform.h"

namespace {

constexpr int kThreadTableSize = 8;

// Never destroyed: a helper still running when the program exits must not end it through
// std::thread's destructor. Atomic, so that a thread other than the starting one may join.
std::atomic<std::thread*> thread_table[kThreadTableSize];

}  // namespace

int StartThread(int (*routine)(int), int argument) {
  if (argument < 0 || argument >= kThreadTableSize || thread_table[argument].load()) return 0;
  try {
    thread_table[argument] = new std::thread([routine, argument] { routine(argument); });
  } catch (...) {  // the system refused a thread: the caller searches without it
    return 0;
  }
  return 1;
}

int JoinThread(int number) {
  if (number < 0 || number >= kThreadTableSize) return 0;
  std::thread* thread = thread_table[number].load();
  if (!thread) return 0;
  // A thread cannot wait for itself (a fatal error raised on the helper while it searches).
  if (thread->get_id() == std::this_thread::get_id()) return 0;
  thread->join();
  delete thread;
  thread_table[number] = nullptr;
  return 1;
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

void YieldProcessor() {
  std::this_thread::yield();
}

void SleepMicroseconds(int microseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}
