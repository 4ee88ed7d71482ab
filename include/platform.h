// The small platform layer: input polling, terminal tests, console highlight, clocks, signals.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

// 1 when the descriptor is a terminal.
int IsTerminal(int fd);
// Bytes waiting on a descriptor without reading them: 0 none; at least 1 when input (or the end of
// a pipe) is waiting; 1 when the test itself fails, so that the caller reads and sees the error.
int InputBytesWaiting(int fd);
// The reverse-video escapes, or "" when standard output is no terminal.
const char* TerminalHighlightOn();
const char* TerminalHighlightOff();
// Wall clock in milliseconds since an arbitrary start.
int64_t WallClockMilliseconds();
// Added to the wall clock: lets a test put the clock where a machine that has run for months has
// it.
extern std::atomic<int64_t> wall_clock_shift_ms;
// The calling thread's user processor time in 100-nanosecond units.
int64_t ThreadUserTime100ns();
// The interrupt signal (Ctrl-C from a driving program's process group) no longer ends the program.
void IgnoreInterruptSignal();
// Starts routine(argument) on a new thread (argument 0..7, the thread number): 1 started, 0 it
// could not be (or that number is still running).
int StartThread(int (*routine)(int), int argument);
// Waits until the thread of that number has returned: 1 joined, 0 none running (or the caller is
// that thread).
int JoinThread(int number);
// Spinning: a short pause of the processor, a yield of the time slice, a sleep.
void CpuRelax();
void YieldProcessor();
void SleepMicroseconds(int microseconds);
// Opens an existing device (or file) for writing, without creating it; nullptr when it is missing
// or cannot be opened.
FILE* OpenOutputDevice(const char* path);

// ---- table memory (platform/memory.cpp) ----
// A block of at least bytes for a large table, its contents undefined: it starts on a 64-byte
// cache line, and one of 2 MiB or more on a 2 MiB boundary with transparent huge pages asked for
// where the system has them. nullptr when it cannot be had. Given back with free().
void* AllocateTableMemory(uint64_t bytes);

// ---- files (platform/files.cpp) ----
// Opens a file for reading ("rb"); nullptr when it is missing, unreadable or a directory (which
// would otherwise read as an empty file).
FILE* OpenInputFile(const char* path);
// Creates and opens ("wb+") a new private file from a template ending in "XXXXXX", which is
// replaced by the name made; nullptr when it cannot be made.
FILE* CreateTemporaryFile(char* path_template);
// Creates a private directory from a template ending in "XXXXXX"; 1 made.
int CreateTemporaryDirectory(char* path_template);
// Removes the files in a directory (not its subdirectories) and then the directory; 1 all gone.
int RemoveDirectoryAndFiles(const char* path);
// Flushes a finished file to the disk with the permissions of the file it is to replace, and
// closes it; 1 when all of it is written.
int FinishReplacementFile(FILE* file, const char* target);
// Puts the file from in place of to in one step; 1 done.
int ReplaceFile(const char* from, const char* to);
// 1 when the open file is the file that path names.
int OpenFileIsPath(FILE* file, const char* path);
// Cuts an open file to length bytes (its buffered writes flushed first): 1 done, 0 it could not be.
int TruncateFile(FILE* file, int64_t length);

// ---- byte-exact file access (platform/filebytes.cpp); each flushes the stream first ----
// Reads up to size bytes at offset: the number read (0 at the end of the file or on an error).
int64_t ReadFileAt(FILE* file, int64_t offset, void* bytes, int64_t size);
// Writes the bytes at offset: 1 all written, 0 not (a part may have been).
int WriteFileAt(FILE* file, int64_t offset, const void* bytes, int64_t size);
// The length of an open file; -1 when it cannot be had.
int64_t OpenFileLength(FILE* file);
// Appends the bytes at the end of the file: 1 appended, 0 not, and the file is then cut back to
// the length it had, so a failed append (a full disk) leaves no part of the bytes behind.
int AppendWholeOrNothing(FILE* file, const void* bytes, int64_t size);
// 1 when both names reach the same file (links and "./" included); 0 also when one is missing.
int PathsNameOneFile(const char* a, const char* b);
