// The benchmark: its lines, the game it leaves behind, its totals for a run of no measurable time,
// and its node count with one thread and the default tables (the bench signature), which is the
// same on every run.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "engine_run.h"

namespace {

// "Total nodes" of "bench" in a fresh program: one thread, no start-up file, default hash sizes,
// no learning files, no endgame tables.
constexpr const char* kBenchSignature = "64962173";

TEST(BenchTotals, ARunOfNoMeasurableTimeTakesItsRatesOverOneUnit) {
  testing::internal::CaptureStdout();
  PrintBenchmarkTotals(1100, 0);
  PrintBenchmarkTotals(1100, 109);
  PrintBenchmarkTotals(1100, 220);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Total nodes: 1110\nRaw nodes per second: 1100\nTotal elapsed time: 0\n"
            "SMP time-to-ply measurement: 640.000000\n"
            "Total nodes: 1110\nRaw nodes per second: 1100\nTotal elapsed time: 0\n"
            "SMP time-to-ply measurement: 640.000000\n"
            "Total nodes: 1110\nRaw nodes per second: 550\nTotal elapsed time: 2\n"
            "SMP time-to-ply measurement: 320.000000\n");
}

// The signature, six dots on one line and the four totals, and a new game afterwards.
TEST(BenchSignature, SlowTheNodeCountIsTheSignature) {
  const EngineRun run = RunEngine("", "bench\nsavepos\nquit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Running benchmark. . .\n......\nTotal nodes: " +
                            std::string(kBenchSignature) + "\nRaw nodes per second: "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\nTotal elapsed time: "), std::string::npos);
  EXPECT_NE(run.output.find("\nSMP time-to-ply measurement: "), std::string::npos);
  EXPECT_NE(run.output.find("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq\n"),
            std::string::npos)
      << run.output;
}

}  // namespace
