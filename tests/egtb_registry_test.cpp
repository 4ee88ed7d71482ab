// Table registration: the material tree, where files are looked for and under which names, and
// the checks that leave a wrong file out with a message while the other tables stay usable.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "egtb_tables.h"

namespace {

using egtb_test::Probe;

constexpr int kKqk = 5, kKqkq = 20, kKqkr = 19, kKnnnk = 114, kKbnkbn = 180, kKrnkbn = 186;
constexpr uint64_t kPart = uint64_t(1) << 31;  // bytes of a part file

class EgtbRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    egtb_test::InitializeOnce();
    draw_score[0] = draw_score[1] = 0;
    dir = egtb_test::PrivateDirectory("registry");
  }
  void TearDown() override { egtb_test::ForgetTables(); }
  // Registration's messages.
  std::string Initialize(const std::string& list, int* men = nullptr) {
    testing::internal::CaptureStdout();
    int found = egtb_test::UseTables(list);
    if (men) *men = found;
    return testing::internal::GetCapturedStdout();
  }
  int Men(const std::string& list) {
    int men = 0;
    Initialize(list, &men);
    return men;
  }
  void Fill(const std::string& name, uint64_t bytes, char entry) {
    egtb_test::WriteFile(dir + "/" + name, std::string(bytes, entry));
  }
  std::string dir;
};

TEST_F(EgtbRegistry, MaterialClassesAndOrientation) {
  // The classes of the tables registered: kqk, kqkr, kqkq, knnnk.
  for (auto [name, bytes] : {std::pair{"kqk.nbw", 25629},
                             {"kqkr.nbw", 1563735},
                             {"kqkq.nbw", 1563735},
                             {"knnnk.nbw", 13486227}})
    ASSERT_TRUE(egtb_test::WriteSparsePlain(dir + "/" + name, uint64_t(bytes), {}));
  ASSERT_EQ(Men(dir), 5);
  struct Case {
    int counts[10];  // White p n b r q, Black p n b r q
    int material_class;
  } cases[] = {
      {{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, kKqk},  {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, -kKqk},
      {{0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, kKqkr}, {{0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, -kKqkr},
      {{0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, kKqkq}, {{0, 3, 0, 0, 0, 0, 0, 0, 0, 0}, kKnnnk},
      {{0, 0, 0, 0, 4, 0, 0, 0, 0, 0}, 0},     {{0, 0, 0, 0, 5, 0, 0, 0, 0, 0}, 0},
      {{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, 0},     {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(EgtbFindMaterialClass(c.counts), c.material_class);
}

TEST_F(EgtbRegistry, LargestTableFound) {
  EXPECT_EQ(Men(dir), 0);
  Fill("kqk.nbw", 25629, 0);
  EXPECT_EQ(Men(dir), 3);
  Fill("kqkr.nbb", 1649196, 0);
  EXPECT_EQ(Men(dir), 4);
  ASSERT_TRUE(egtb_test::WriteSparsePlain(dir + "/kppkp.nbw", 84219361, {}));
  EXPECT_EQ(Men(dir), 5);
  ASSERT_TRUE(egtb_test::WriteSparsePlain(dir + "/knnnkp.nbb", 2939087360, {}));
  EXPECT_EQ(Men(dir), 6);
}

TEST_F(EgtbRegistry, FirstDirectoryOfTheListWins) {
  // Two kqk tables: one says White mates in 1 (entry 126), the other in 2 (entry 125).
  const std::string a = dir + "/a", b = dir + "/b";
  mkdir(a.c_str(), 0700);
  mkdir(b.c_str(), 0700);
  egtb_test::WriteFile(a + "/kqk.nbw", std::string(25629, char(126)));
  egtb_test::WriteFile(b + "/kqk.nbw", std::string(25629, char(125)));
  const std::string fen = "8/8/8/3k4/8/8/1Q6/K7 w - - 0 1";
  for (const std::string& list : {a + ";" + b, a + "," + b, b + ";" + a, ";" + b + ";" + a}) {
    ASSERT_EQ(Men(list), 3) << list;
    int score = 0;
    ASSERT_TRUE(Probe(fen, &score));
    EXPECT_EQ(score, list.find(a) < list.find(b) ? 32768 - 2 : 32768 - 4) << list;
  }
}

TEST_F(EgtbRegistry, CompressedFilesUnderEachOfTheirNames) {
  ASSERT_TRUE(egtb_test::WriteTables(dir, {"kqk", "krk"}, true));
  const char* names[][2] = {
      {"kqk.nbw.emd", "kqk.nbw.emd"}, {"kqk.nbw.emd", "kqk_nbw.emd"},
      {"kqk.nbw.emd", "kqk_nbw_emd"}, {"kqk.nbw.emd", "kqknbw.emd"},
      {"krk.nbb.emd", "krk_nbb.emd"},
  };
  for (auto& name : names) {
    const std::string from = dir + "/" + name[0], to = dir + "/" + name[1];
    ASSERT_EQ(rename(from.c_str(), to.c_str()), 0);
    ASSERT_EQ(Men(dir), 3);
    int score = 0;
    const char* fen =
        name[0][1] == 'q' ? "8/8/8/3k4/8/8/1Q6/K7 w - - 0 1" : "8/8/8/3k4/8/8/1R6/K7 b - - 0 1";
    EXPECT_TRUE(Probe(fen, &score)) << name[1];
    ASSERT_EQ(rename(to.c_str(), from.c_str()), 0);
  }
}

TEST_F(EgtbRegistry, SymmetricTablesHaveOnlyTheFirstSidesFile) {
  Fill("kqkq.nbb", 1563735, 3);
  EXPECT_EQ(Men(dir), 0);
  Fill("kqkq.nbw", 1563735, 3);
  EXPECT_EQ(Men(dir), 4);
  int score = 0;
  EXPECT_TRUE(Probe("8/8/3q4/3k4/8/8/1Q6/K7 w - - 0 1", &score));
  EXPECT_TRUE(Probe("8/8/3q4/3k4/8/8/1Q6/K7 b - - 0 1", &score));
}

TEST_F(EgtbRegistry, FilesOfTheWrongLengthAreLeftOut) {
  // Every plain file's length is checked, in entries: 8-bit and 16-bit tables, whole or split,
  // parts of 2^31 bytes included.
  struct Case {
    const char* name;
    uint64_t bytes;
    bool registered;
  } cases[] = {
      {"kqk.nbw", 25629, true},
      {"kqk.nbw", 25628, false},
      {"kqk.nbw", 25630, false},
      {"krnkbn.5.nbw", 2 * 77506540, true},  // the last part of a 16-bit split table
      {"krnkbn.5.nbw", 2 * 77506540 + 2, false},
      {"krnkbn.5.nbw", 2 * 77506540 + 1, false},
      {"krnkbn.0.nbw", kPart, true},  // a whole part of 2^30 entries
      {"krnkbn.0.nbw", kPart - 2, false},
      {"knnpkp.0.nbw", kPart, true},  // 2^31 entries of 8 bits
      {"knnpkp.0.nbw", kPart + 1, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(egtb_test::WriteSparsePlain(path, c.bytes, {}));
    int men = 0;
    std::string out = Initialize(dir, &men);
    EXPECT_EQ(men > 0, c.registered) << c.name << " " << c.bytes;
    EXPECT_EQ(out.find("corrupted") != std::string::npos, !c.registered) << out;
    unlink(path.c_str());
  }
  // The message names the file and the entries it should hold and holds.
  Fill("kqk.nbw", 25628, 0);
  EXPECT_EQ(Initialize(dir), "*** " + dir + "/kqk.nbw corrupted 25629 25629 25628\n");
}

TEST_F(EgtbRegistry, SixteenBitFilesCheckTheBlockOfTheirLastEntry) {
  // A compressed 16-bit part whose last block cannot be decoded: the check decodes that block
  // (4096 entries a block), not the one half-way through that the 8-bit rule would pick.
  const uint64_t entries = 77506540, bytes = 2 * entries;
  const uint64_t last = (entries - 1) >> 12, halfway = (entries - 1) >> 13;
  const std::string path = dir + "/krnkbn.5.nbw.emd";
  ASSERT_TRUE(egtb_test::WriteSparseCompressed(path, bytes, {{last, "x"}}));
  std::string out = Initialize(dir);
  EXPECT_EQ(out, "*** Sanity check on " + path + " failed\n");
  EXPECT_EQ(Men(dir), 0);
  ASSERT_TRUE(egtb_test::WriteSparseCompressed(path, bytes, {{halfway, "x"}}));
  EXPECT_EQ(Initialize(dir), "");
  EXPECT_EQ(egtb_max_pieces, 6);
  // The broken block itself gives no value when probed, and the part is then left alone.
  EXPECT_EQ(EgtbProbeIndex(kKrnkbn, 0, 5 * (uint64_t(1) << 30) + halfway * 4096), kEgtbNoValue);
  EXPECT_EQ(EgtbProbeIndex(kKrnkbn, 0, 5 * (uint64_t(1) << 30)), kEgtbNoValue);
}

TEST_F(EgtbRegistry, CompressedBlocksPastFourGigabytes) {
  // A 5.5 GB compressed file (holes of a sparse file), its last block starting past 2^32: read
  // there at registration, and probed there.
  const uint64_t entries = 5489194800;
  const uint64_t last = (entries - 1) / 8192, last_length = entries - last * 8192;
  std::string marker(last_length, '\0');
  marker[last_length - 1] = char(-5);
  const std::string path = dir + "/kbnkbn.nbw.emd";
  ASSERT_TRUE(egtb_test::WriteSparseCompressed(path, entries, {{last, marker}}));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  ASSERT_GT(uint64_t(st.st_size), uint64_t(1) << 32);
  EXPECT_EQ(Initialize(dir), "");
  EXPECT_EQ(EgtbProbeIndex(kKbnkbn, 0, entries - 1), -5 - 32640);
  EXPECT_EQ(EgtbProbeIndex(kKbnkbn, 0, entries - 2), 0);
}

TEST_F(EgtbRegistry, NamesAsStoredJoinedWithASlashAndNoDriveLetters) {
  // Names are matched with their case; "c:" is a directory like any other.
  Fill("KQK.NBW", 25629, 0);
  Fill("Kqk.nbw", 25629, 0);
  EXPECT_EQ(Men(dir), 0);
  const std::string drive = dir + "/c:", tb = drive + "/tb";
  mkdir(drive.c_str(), 0700);
  mkdir(tb.c_str(), 0700);
  egtb_test::WriteFile(tb + "/kqk.nbw", std::string(25629, '\0'));
  char here[4096];
  ASSERT_TRUE(getcwd(here, sizeof(here)));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const int relative = Men("c:/tb"), with_slash = Men("c:/tb/"), other_drive = Men("d:/tb");
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(relative, 3);
  EXPECT_EQ(with_slash, 3);
  EXPECT_EQ(other_drive, 0);
}

TEST_F(EgtbRegistry, DamagedAndStrayFilesGiveMessagesOrAreIgnored) {
  ASSERT_TRUE(egtb_test::WriteTables(dir, {"krk"}, false));
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // "" none
  } cases[] = {
      {"kqk.nbw.emd", std::string(3000, 'x'), " - read error\n"},
      {"kqk.nbw.emd", "", " - read error\n"},
      {"kqk.nbw.gz", std::string(25629, '\0'), ""},
      {"kqkk.nbw", std::string(25629, '\0'), ""},
      {"kqk.nbw.emd", "", ": Unsupported block size 4096\n"},  // written below
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    if (&c == &cases[4])
      ASSERT_TRUE(egtb_test::WriteSparseCompressed(path, 25629, {}, 12));
    else
      egtb_test::WriteFile(path, c.bytes);
    int men = 0;
    std::string out = Initialize(dir, &men);
    EXPECT_EQ(men, 3) << c.name;  // krk is still there
    if (*c.message)
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    else
      EXPECT_EQ(out, "");
    int score = 0;
    EXPECT_FALSE(Probe("8/8/8/3k4/8/8/1Q6/K7 w - - 0 1", &score)) << c.name;
    EXPECT_TRUE(Probe("8/8/8/3k4/8/8/1R6/K7 w - - 0 1", &score)) << c.name;
    unlink(path.c_str());
  }
}

TEST_F(EgtbRegistry, ADirectoryUnderATablesNameIsNoTable) {
  mkdir((dir + "/kqk.nbw").c_str(), 0700);
  mkdir((dir + "/krk.nbw.emd").c_str(), 0700);
  EXPECT_EQ(Initialize(dir), "");
  EXPECT_EQ(egtb_max_pieces, 0);
}

TEST_F(EgtbRegistry, ADirectoryThatVanishesGivesNoValue) {
  const std::string tb = dir + "/gone";
  mkdir(tb.c_str(), 0700);
  ASSERT_TRUE(egtb_test::WriteTables(tb, {"krk"}, false));
  ASSERT_EQ(Men(tb), 3);
  const std::string remove = "rm -rf '" + tb + "'";
  ASSERT_EQ(system(remove.c_str()), 0);
  int score = 0;
  for (int i = 0; i < 3; i++) EXPECT_FALSE(Probe("8/8/8/3k4/8/8/1R6/K7 w - - 0 1", &score));
  EXPECT_EQ(Men(tb), 0);
}

}  // namespace
