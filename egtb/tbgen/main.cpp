// malvox-tbgen: writes endgame-table files for the engine.
//
//   malvox-tbgen [--compress] [--men 3|4|5] [--only kqkr,kbnk] [--samples N] [--threads N]
//                [--also-compressed DIR2] DIR
//
// Without --only every table of up to --men men (4 by default) and both sides are written into
// DIR, plain (kqk.nbw, kqk.nbb) or compressed (kqk.nbw.emd); with --only the tables named and the
// smaller ones they need. --samples writes DIR/<table>.samples: positions with their values;
// --also-compressed writes the compressed files into DIR2 as well, from the same solution.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "egtb.h"
#include "egtb/tbgen/tbgen.h"

namespace {

constexpr int kMostSolverThreads = 1024;

int Usage() {
  fprintf(stderr,
          "usage: malvox-tbgen [--compress] [--men 3|4|5] [--only table,table...] "
          "[--samples N] [--threads N] [--also-compressed DIR2] DIR\n");
  return 2;
}

// The value of a whole decimal word within [low, high]; false for anything else (no wrap-around of
// a huge number into the range).
bool ReadCount(const char* word, long low, long high, int* value) {
  char* end = nullptr;
  errno = 0;
  const long n = strtol(word, &end, 10);
  if (end == word || *end || errno == ERANGE || n < low || n > high) return false;
  *value = int(n);
  return true;
}

// The longest win of a table side, in moves; 0 when the side never wins.
int LongestWin(const tbgen::Solved& s, int side) {
  int best = 0;
  for (uint64_t x = 0; x < s.m.size; x++) {
    uint8_t v = s.val[side][x];
    if (v != tbgen::kIllegal && v > 0 && (v - 1) % 2 == 1) best = std::max(best, v / 2);
  }
  return best;
}

bool WriteTable(const tbgen::Solved& s, const std::string& dir, bool compress) {
  std::vector<int8_t> entries;
  for (int side = 0; side < 2; side++) {
    if (s.m.symmetric && side == 1) {
      // The first side's file serves both: check the second side against it.
      if (!tbgen::LayOut(s, 1, &entries, stderr)) return false;
      continue;
    }
    if (!tbgen::LayOut(s, side, &entries, stderr)) return false;
    std::string path = dir + "/" + s.m.signature + (side == 0 ? ".nbw" : ".nbb");
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(entries.data());
    bool ok;
    if (compress) {
      std::vector<uint8_t> file = tbgen::CompressTable(bytes, entries.size());
      ok = tbgen::WriteFileBytes(path + ".emd", file.data(), file.size());
    } else {
      ok = tbgen::WriteFileBytes(path, bytes, entries.size());
    }
    if (!ok) {
      fprintf(stderr, "malvox-tbgen: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

// The directory and any missing parents.
void MakeDirectory(const std::string& dir) {
  for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
    mkdir(dir.substr(0, at).c_str(), 0777);
  mkdir(dir.c_str(), 0777);
}

}  // namespace

int main(int argc, char** argv) {
  tbgen::thread_count = std::max(1u, std::thread::hardware_concurrency());
  bool compress = false;
  int men = 4, samples = 0;
  std::vector<std::string> only;
  std::string dir, compressed_dir;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--compress") {
      compress = true;
    } else if (a == "--men" && i + 1 < argc) {
      if (!ReadCount(argv[++i], 3, 5, &men)) {
        fprintf(stderr, "malvox-tbgen: --men takes 3, 4 or 5\n");
        return 2;
      }
    } else if (a == "--only" && i + 1 < argc) {
      std::string list = argv[++i];
      for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        if (end > at) only.push_back(list.substr(at, end - at));
        at = end + 1;
      }
    } else if (a == "--threads" && i + 1 < argc) {
      // Each thread is started for every piece of work: thousands would only wait on each other.
      if (!ReadCount(argv[++i], 1, kMostSolverThreads, &tbgen::thread_count)) {
        fprintf(stderr, "malvox-tbgen: --threads takes 1 to %d\n", kMostSolverThreads);
        return 2;
      }
    } else if (a == "--also-compressed" && i + 1 < argc) {
      compressed_dir = argv[++i];
    } else if (a == "--samples" && i + 1 < argc) {
      if (!ReadCount(argv[++i], 0, 1000000000, &samples)) {
        fprintf(stderr, "malvox-tbgen: --samples takes 0 to 1000000000\n");
        return 2;
      }
    } else if (a.empty() || a[0] == '-' || !dir.empty()) {
      return Usage();
    } else {
      dir = a;
    }
  }
  if (dir.empty()) return Usage();
  MakeDirectory(dir);
  if (!compressed_dir.empty()) MakeDirectory(compressed_dir);
  std::string work = dir + "/.tbgen-XXXXXX";
  std::vector<char> pattern(work.begin(), work.end());
  pattern.push_back(0);
  if (!mkdtemp(pattern.data())) {
    fprintf(stderr, "malvox-tbgen: cannot make a work directory in %s\n", dir.c_str());
    return 1;
  }
  work = pattern.data();

  EgtbBuildIndexTables();
  if (only.empty()) {
    int last = men == 3 ? 5 : men == 4 ? 35 : 145;
    for (int t = 1; t <= last; t++) only.push_back(egtb_signatures[t].signature);
  }
  int status = 0;
  {
    tbgen::Generator generator(work, stderr);
    auto start = std::chrono::steady_clock::now();
    for (const std::string& name : only)
      if (!generator.Solve(name.c_str())) status = 1;
    double solving =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const tbgen::Solved* s : generator.Tables()) {
      if (status) break;
      if (!WriteTable(*s, dir, compress)) status = 1;
      if (!compressed_dir.empty() && !WriteTable(*s, compressed_dir, true)) status = 1;
      if (samples > 0 && !tbgen::WriteSamples(*s, samples, dir + "/" + s->m.signature + ".samples"))
        status = 1;
      printf("%-7s %10llu %10llu entries, longest win %3d / %3d moves, solved in %.1f s\n",
             s->m.signature, (unsigned long long)egtb_signatures[s->m.table].positions_wtm,
             (unsigned long long)egtb_signatures[s->m.table].positions_btm, LongestWin(*s, 0),
             LongestWin(*s, 1), s->seconds);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%zu tables in %.1f s (solving %.1f s)\n", generator.Tables().size(), seconds, solving);
  }
  rmdir(work.c_str());
  return status;
}
