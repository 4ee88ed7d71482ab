// The table generator's numeric options: a word that is no number of the option's range is refused
// before any table is solved or any directory made, never wrapped into the range (a huge thread
// count started threads until the system refused one, and the generator died).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string GeneratorPath() {
  std::string engine = MALVOX_BINARY;
  return engine.substr(0, engine.rfind('/') + 1) + "malvox-tbgen";
}

TEST(TbgenOptions, AWordOutsideTheOptionsRangeIsRefused) {
  const std::string generator = GeneratorPath();
  if (access(generator.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << generator;
  char pattern[] = "/tmp/malvox-tbgen-options-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = std::string(pattern) + "/TB";
  struct Case {
    const char* options;
    const char* message;
  };
  const Case cases[] = {
      {"--threads 99999999999", "--threads takes 1 to 1024"},
      {"--threads 40000", "--threads takes 1 to 1024"},
      {"--threads 2x", "--threads takes 1 to 1024"},
      {"--men 4294967299", "--men takes 3, 4 or 5"},
      {"--men 3x", "--men takes 3, 4 or 5"},
      {"--samples 99999999999", "--samples takes 0 to 1000000000"},
  };
  for (const Case& c : cases) {
    const std::string command = generator + " " + c.options + " --men 3 " + dir + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.options << "\n" << output;
    EXPECT_EQ(output, std::string("malvox-tbgen: ") + c.message + "\n") << c.options;
    struct stat info;
    EXPECT_NE(stat(dir.c_str(), &info), 0) << c.options << ": the directory was made";
  }
  const std::string remove = std::string("rm -rf '") + pattern + "'";
  EXPECT_EQ(system(remove.c_str()), 0);
}

}  // namespace
