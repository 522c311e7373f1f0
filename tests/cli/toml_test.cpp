// TOML jobs through `plumex new` and `plumex run`: the template runs, the input
// file made beside it is run exactly (the interactive program gives the same
// files for it), and the record keeps the job file's digest and the derived
// values.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TomlJob : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "plumex-toml-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directories(root / "interactive");
  }
  void TearDown() override { fs::remove_all(root); }
  int shell(const fs::path& folder, const std::string& command) {
    const std::string line = "cd '" + folder.string() + "' && " + command + " > '" + (root / "out.txt").string() +
                             "' 2> '" + (root / "err.txt").string() + "'";
    const int status = std::system(line.c_str());
    out = readFile(root / "out.txt"), err = readFile(root / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path root;
  std::string out, err;
};

TEST_F(TomlJob, TemplateRunsAsItsInputFile) {
  for (int program = 1; program <= 4; ++program) {
    SCOPED_TRACE(program);
    const std::string job = "SITE" + std::to_string(program);
    ASSERT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' new " + job + " --program " + std::to_string(program)), 0) << err;
    ASSERT_TRUE(fs::exists(root / (job + ".toml")));
    EXPECT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' new " + job + " --program 1"), 2);  // never overwritten

    ASSERT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' run " + job + ".toml --explain --quiet"), 0) << err;
    const std::string input = readFile(root / (job + ".INP"));
    ASSERT_FALSE(input.empty());
    EXPECT_NE(input.find("\r\n"), std::string::npos);

    // The interactive program on the same input writes the same files.
    fs::copy_file(root / (job + ".INP"), root / "interactive" / (job + ".INP"));
    ASSERT_EQ(shell(root / "interactive",
                    "printf '" + job + "\\n' | '" PLUMEX_BIN_DIR "/plumex" + std::to_string(program) + "'"), 0);
    for (const char* extension : {".LST", ".OBS", ".CNF", ".MSH", ".ASC", ".UCN"}) {
      SCOPED_TRACE(extension);
      EXPECT_EQ(fs::exists(root / (job + extension)), fs::exists(root / "interactive" / (job + extension)));
      if (fs::exists(root / (job + extension))) {
        EXPECT_TRUE(readFile(root / (job + extension)) == readFile(root / "interactive" / (job + extension)));
      }
    }
    const std::string script =
        "import hashlib, json\n"
        "r = json.load(open('" + job + ".run.json'))\n"
        "h = lambda f: hashlib.sha256(open(f, 'rb').read()).hexdigest()\n"
        "assert r['job']['sha256'] == h('" + job + ".toml'), 'job digest'\n"
        "assert r['input']['sha256'] == h('" + job + ".INP'), 'input digest'\n"
        "assert r['program'] == " + std::to_string(program) + "\n"
        "assert isinstance(r['derived'], list)\n"
        "for d in r['derived']:\n"
        "    assert d['name'] and d['formula'], d\n";
    std::ofstream(root / "verify.py") << script;
    EXPECT_EQ(shell(root, PLUMEX_PYTHON " verify.py"), 0) << err;
  }
  EXPECT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' run SITE1.toml --program 2"), 2);
  EXPECT_NE(err.find("is a job of program 1"), std::string::npos) << err;
}

TEST_F(TomlJob, RefusedJobFileIsOneLineWithStatusOne) {
  std::ofstream(root / "BAD.toml") << "this is = not [ toml\n";
  EXPECT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' run BAD.toml"), 1);
  EXPECT_EQ(err.rfind("plumex: ", 0), 0u) << err;
  EXPECT_NE(err.find("BAD.toml"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_FALSE(fs::exists(root / "BAD.INP"));
}

}  // namespace
}  // namespace plumex::test
