// TOML jobs through `plumex new` and `plumex run`: the template runs, the input
// file made beside it is run exactly (the interactive program gives the same
// files for it), and the record keeps the job file's digest and the derived
// values.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "command_folder.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

class TomlJob : public CommandFolder {
 protected:
  void SetUp() override {
    CommandFolder::SetUp();
    fs::create_directories(root / "interactive");
  }
};

TEST_F(TomlJob, TemplateRunsAsItsInputFile) {
  for (int program = 1; program <= 4; ++program) {
    SCOPED_TRACE(program);
    const std::string job = "SITE" + std::to_string(program);
    ASSERT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' new " + job + " --program " + std::to_string(program)), 0)
        << err;
    ASSERT_TRUE(fs::exists(root / (job + ".toml")));
    EXPECT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' new " + job + " --program 1"), 2);  // never overwritten

    ASSERT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' run " + job + ".toml --explain --quiet"), 0) << err;
    const std::string input = readFile(root / (job + ".INP"));
    ASSERT_FALSE(input.empty());
    EXPECT_NE(input.find("\r\n"), std::string::npos);

    // The interactive program on the same input writes the same files.
    fs::copy_file(root / (job + ".INP"), root / "interactive" / (job + ".INP"));
    ASSERT_EQ(shell(root / "interactive",
                    "printf '" + job + "\\n' | '" PLUMEX_BIN_DIR "/plumex" + std::to_string(program) + "'"),
              0);
    for (const char* extension : {".LST", ".OBS", ".CNF", ".MSH", ".ASC", ".UCN"}) {
      SCOPED_TRACE(extension);
      EXPECT_EQ(fs::exists(root / (job + extension)), fs::exists(root / "interactive" / (job + extension)));
      if (fs::exists(root / (job + extension))) {
        EXPECT_TRUE(readFile(root / (job + extension)) == readFile(root / "interactive" / (job + extension)));
      }
    }
    const std::string script =
        "import hashlib, json\n"
        "r = json.load(open('" +
        job +
        ".run.json'))\n"
        "h = lambda f: hashlib.sha256(open(f, 'rb').read()).hexdigest()\n"
        "assert r['job']['sha256'] == h('" +
        job +
        ".toml'), 'job digest'\n"
        "assert r['jobFileText'] == open('" +
        job +
        ".toml', encoding='utf-8').read(), 'job text'\n"
        "assert r['input']['sha256'] == h('" +
        job +
        ".INP'), 'input digest'\n"
        "assert r['program'] == " +
        std::to_string(program) +
        "\n"
        "assert isinstance(r['derived'], list)\n"
        "for d in r['derived']:\n"
        "    assert d['name'] and d['formula'], d\n";
    std::ofstream(root / "verify.py") << script;
    EXPECT_EQ(shell(root, PLUMEX_PYTHON " verify.py"), 0) << err;
  }
  EXPECT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' run SITE1.toml --program 2"), 2);
  EXPECT_NE(err.find("is a job of program 1"), std::string::npos) << err;
}

// A template that cannot be written (a full disk here) is not said to be
// written, and leaves nothing: not the file, not its temporary.
// The stem of a TOML job is that job, before and after a run has put its
// JOB.INP beside it: the same set, no --program asked for. And the products
// take the name of a job's file for its stem.
TEST_F(TomlJob, TheStemOfATomlJobRunsIt) {
  ASSERT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' new SITE --program 3"), 0) << err;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' run SITE --quiet"), 0) << err;
    EXPECT_TRUE(fs::exists(root / "SITE.INP"));
    EXPECT_NE(readFile(root / "SITE.run.json").find("\"jobFileText\""), std::string::npos);
  }
  // A standard typed with its unit is the same standard in the job's unit;
  // one typed bare far from the source is taken with --force.
  ASSERT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' info SITE --standard 0.05"), 0) << err;
  const std::string bare = out;
  ASSERT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' info SITE --standard '50 ug/L'"), 0) << err;
  EXPECT_EQ(out, bare);
  ASSERT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' info SITE --standard 1e-9 --force"), 0) << err;
  // The commands that read a finished job take a name of one of its files as its stem.
  ASSERT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' info SITE"), 0) << err;
  const std::string byStem = out;
  for (const char* name : {"SITE.toml", "SITE.INP", "SITE.nc", "SITE.run.json"}) {
    ASSERT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' info " + std::string(name)), 0) << err;
    EXPECT_EQ(out, byStem) << name;
  }
}

TEST_F(TomlJob, TemplateThatCannotBeWrittenIsNotSaidToBe) {
  EXPECT_EQ(finish(start(root, {"new", "SITE", "--program", "1"}, 100)), 4);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "plumex: cannot write SITE.toml: File too large\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"err.txt", "interactive", "out.txt"}));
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
