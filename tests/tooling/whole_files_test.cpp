/*
 * Exercises the whole-file writers. writeWholeFile, writeWholeFileWith, WholeFile and WholeFolder
 * leave the earlier file or folder in place unless the new content was written in full and passed
 * its check, while checkReplaceableFile and isTemporaryName decide what may be replaced or swept.
 * Each test has its own folder and ends by listing every name in it, so a leftover temporary fails
 * it; a file-size limit makes writes fail as a full disk does.
 */
#include "tooling/whole_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files.hpp"
#include "tooling/failure.hpp"

namespace plumex::tooling {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// A signature, six arbitrary bytes and a final 12-byte end chunk are enough for the PNG check,
// which looks at the signature and the end chunk; cutting 3 bytes off the end loses that chunk.
const std::string kPng =
    std::string("\x89PNG\r\n\x1a\n", 8) + "pixels" + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);

class WholeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name give each run and each test a folder of its own.
    dir_ = fs::temp_directory_path() / ("plumex_whole_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every name in the folder, so that a test sees any temporary left behind.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    // Hidden names such as .a.png.part-abc123 are listed too, and sorting makes the comparisons
    // independent of directory order.
    for (const auto& e : fs::directory_iterator(dir_)) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }

  // Runs `f` expecting a Failure; returns its status and message.
  template <class F>
  std::pair<int, std::string> failure(F f) {
    try {
      f();
    } catch (const Failure& e) {
      return {e.status(), e.what()};
    }
    // When nothing is thrown, the test is marked failed and {0, ""} is returned, so callers can
    // still unpack the result.
    ADD_FAILURE() << "no failure";
    return {0, ""};
  }

  fs::path dir_;
};

// A file-size limit makes every write beyond it fail as a full disk would.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored so that a write past the limit fails with EFBIG, "File too large", instead
  // of ending the process.
  explicit FileSizeLimit(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    // Only the soft limit is lowered; with the hard limit unchanged, the destructor can raise it
    // back.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST_F(WholeFilesTest, FileIsWrittenAndReplacedWhole) {
  const fs::path target = dir_ / "a.csv";
  writeWholeFile(target, "first\n");
  writeWholeFile(target, "second\n");
  EXPECT_EQ(readFile(target), "second\n");
  EXPECT_EQ(names(), std::vector<std::string>{"a.csv"});
  // The second write replaces the first under the same name and leaves no temporary, and the owner
  // can read the result.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_read, fs::perms::owner_read);
}

TEST_F(WholeFilesTest, FailedWriteLeavesTheEarlierFile) {
  const fs::path target = dir_ / "a.csv";
  writeFile(target, "earlier\n");
  const auto [status, message] = failure([&] {
    // Made inside the lambda, the limit is lifted when the lambda returns, before the checks read
    // and list the folder. 5000 bytes against a 1000-byte limit fail, and the earlier content
    // stays.
    FileSizeLimit limit(1000);
    writeWholeFile(target, std::string(5000, 'x'));
  });
  EXPECT_EQ(status, IOSTATUS);
  EXPECT_EQ(message, "cannot write " + target.string() + ": File too large");
  EXPECT_EQ(readFile(target), "earlier\n");
  EXPECT_EQ(names(), std::vector<std::string>{"a.csv"});
}

TEST_F(WholeFilesTest, StreamedWriteFailsWhole) {
  const fs::path target = dir_ / "grid.csv";
  writeFile(target, "earlier\n");
  const auto [status, message] = failure([&] {
    FileSizeLimit limit(4096);
    writeWholeFileWith(target, [](std::ostream& out) {
      // 10000 rows of 8 bytes pass the 4096-byte limit partway through the stream; only the start
      // of the message is checked.
      for (int i = 0; i < 10000; ++i) out << "1,2,3,4\n";
    });
  });
  EXPECT_EQ(status, IOSTATUS);
  EXPECT_TRUE(message.starts_with("cannot write " + target.string())) << message;
  EXPECT_EQ(readFile(target), "earlier\n");
  EXPECT_EQ(names(), std::vector<std::string>{"grid.csv"});
}

TEST_F(WholeFilesTest, TargetsThatAreNotFilesAreNotReplaced) {
  writeFile(dir_ / "elsewhere.png", "the user's own");
  fs::create_symlink(dir_ / "elsewhere.png", dir_ / "link.png");
  fs::create_directory(dir_ / "folder.png");
  struct Case {
    const char* name;
    const char* standing;
  } cases[] = {{"link.png", "a symbolic link"}, {"folder.png", "a folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The symbolic link is not followed, so the file it points to keeps its bytes, and both
    // refusals carry USAGESTATUS.
    const auto [status, message] = failure([&] { writeWholeFile(dir_ / c.name, kPng, Content::png); });
    EXPECT_EQ(status, USAGESTATUS);
    EXPECT_EQ(message, (dir_ / c.name).string() + ": not replaced: it is " + c.standing + ", not a file plumex wrote");
    // The same check on its own, for a writer of several files.
    EXPECT_EQ(failure([&] { checkReplaceableFile(dir_ / c.name); }), std::make_pair(USAGESTATUS, message));
  }
  EXPECT_NO_THROW(checkReplaceableFile(dir_ / "elsewhere.png"));
  EXPECT_NO_THROW(checkReplaceableFile(dir_ / "none.png"));
  EXPECT_EQ(readFile(dir_ / "elsewhere.png"), "the user's own");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
  EXPECT_EQ(names(), (std::vector<std::string>{"elsewhere.png", "folder.png", "link.png"}));
}

TEST_F(WholeFilesTest, IncompleteFiguresAreNotPutInPlace) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;  // empty: complete
  } cases[] = {
      {"a.png", kPng, ""},
      {"b.png", "", "the PNG file is incomplete (empty)"},
      {"c.png", kPng.substr(0, kPng.size() - 3), "the PNG file is incomplete (no end chunk)"},
      {"d.png", "GIF89a" + kPng, "the PNG file is incomplete (no PNG signature)"},
      {"e.svg", "<svg>\n</svg>\n", ""},
      {"f.svg", "<svg>\n<path d=\"M 0", "the SVG file is incomplete (no closing </svg>)"},
      {"g.pdf", "%PDF-1.5\n...\n%%EOF\n", ""},
      {"h.pdf", "%PDF-1.5\n...\n", "the PDF file is incomplete (no %%EOF)"},
      {"i.txt", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir_ / c.name;
    writeFile(target, "earlier");
    if (std::string(c.why).empty()) {
      // contentOfName picks the check from the extension: a PNG needs the signature and the end
      // chunk, an SVG a closing </svg>, and a PDF a %%EOF; a .txt file, even an empty one, is
      // taken as it is.
      writeWholeFile(target, c.bytes, contentOfName(target));
      EXPECT_EQ(readFile(target), c.bytes);
    } else {
      const auto [status, message] = failure([&] { writeWholeFile(target, c.bytes, contentOfName(target)); });
      EXPECT_EQ(status, IOSTATUS);
      EXPECT_EQ(message, "cannot write " + target.string() + ": " + c.why);
      EXPECT_EQ(readFile(target), "earlier");
    }
  }
  // One name per case: each incomplete write left the earlier file in place and no temporary
  // behind.
  EXPECT_EQ(names().size(), std::size(cases));
}

TEST_F(WholeFilesTest, AbandonedTemporariesGoAndLiveOnesStay) {
  const fs::path target = dir_ / "a.png";
  writeFile(dir_ / ".a.png.part-abc123", "left by a killed writer");
  writeFile(dir_ / ".a.png.part-def456", "being written");
  writeFile(dir_ / ".b.png.part-abc123", "another target's");
  writeFile(dir_ / ".a.png.part-toolong7", "not a temporary's name");
  const int held = ::open((dir_ / ".a.png.part-def456").c_str(), O_RDONLY);
  // LOCK_NB makes a held lock fail at once instead of waiting. The lock held here marks
  // .part-def456 as a live writer's, so the write removes only the unlocked .part-abc123 of a.png.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  writeWholeFile(target, kPng, Content::png);
  ::close(held);
  // Another target's temporary and a name whose suffix is not six characters are left alone.
  EXPECT_EQ(names(),
            (std::vector<std::string>{".a.png.part-def456", ".a.png.part-toolong7", ".b.png.part-abc123", "a.png"}));
}

TEST_F(WholeFilesTest, UncommittedFileLeavesNothing) {
  writeFile(dir_ / "a.png", "earlier");
  {
    WholeFile file(dir_ / "a.png", Content::png);
    // path() is where the caller writes; without commit the file written there is gone when the
    // object ends, and the earlier a.png stays.
    writeFile(file.path(), "half");
  }
  EXPECT_EQ(names(), std::vector<std::string>{"a.png"});
  EXPECT_EQ(readFile(dir_ / "a.png"), "earlier");
}

TEST_F(WholeFilesTest, FolderReplacesOnlyAnEarlierFolderOfItsKind) {
  const fs::path target = dir_ / "run.mc";
  for (const char* content : {"first", "second"}) {
    WholeFolder folder(target, "plumex mc results");
    folder.write("summary.csv", content);
    folder.commit();
  }
  EXPECT_EQ(readFile(target / "summary.csv"), "second");
  // commit leaves RESULTSMARKER holding the folder's kind and a newline, and a later WholeFolder
  // of the same kind replaces that folder.
  EXPECT_EQ(readFile(target / RESULTSMARKER), "plumex mc results\n");
  EXPECT_EQ(names(), std::vector<std::string>{"run.mc"});

  // The folder of a project, a folder of another kind, a file: refused before
  // anything is made, and left as they were.
  fs::create_directory(dir_ / "project");
  writeFile(dir_ / "project" / "SITE.toml", "[aquifer]\n");
  writeFile(dir_ / "notes.txt", "mine");
  struct Case {
    fs::path target;
    std::string message;
  } cases[] = {
      {dir_ / "project", (dir_ / "project").string() +
                             ": not replaced: the folder is not one of plumex fit results (it has no "
                             ".plumex-results of them); name another folder or remove it"},
      {target, target.string() +
                   ": not replaced: the folder is not one of plumex fit results (it has no .plumex-results "
                   "of them); name another folder or remove it"},
      {dir_ / "notes.txt",
       (dir_ / "notes.txt").string() + ": not replaced: it is a file, not a folder of plumex fit results"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    // The refusal comes from the constructor, so nothing is staged; a folder carrying another
    // kind's marker gets the same message as a folder with none.
    const auto [status, message] = failure([&] { WholeFolder folder(c.target, "plumex fit results"); });
    EXPECT_EQ(status, USAGESTATUS);
    EXPECT_EQ(message, c.message);
  }
  EXPECT_EQ(readFile(dir_ / "project" / "SITE.toml"), "[aquifer]\n");
  EXPECT_EQ(readFile(dir_ / "notes.txt"), "mine");
  EXPECT_EQ(readFile(target / "summary.csv"), "second");
  EXPECT_EQ(names(), (std::vector<std::string>{"notes.txt", "project", "run.mc"}));
}

TEST_F(WholeFilesTest, FolderWithATrailingSlashIsTheFolder) {
  WholeFolder folder(dir_.string() + "/out/", "plumex fit results");
  folder.write("a.csv", "x");
  folder.commit();
  EXPECT_EQ(readFile(dir_ / "out" / "a.csv"), "x");
  EXPECT_EQ(names(), std::vector<std::string>{"out"});
}

TEST_F(WholeFilesTest, FolderWithAnIncompleteFileIsNotPutInPlace) {
  const fs::path target = dir_ / "run.mc";
  {
    WholeFolder folder(target, "plumex mc results");
    folder.write("summary.csv", "earlier");
    folder.commit();
  }
  const auto [status, message] = failure([&] {
    WholeFolder folder(target, "plumex mc results");
    folder.write("summary.csv", "later");
    // pathOf gives the staged path of a file the caller writes. commit checks that file by its
    // extension too, so 20 bytes of PNG fail the whole folder and the earlier summary.csv stays.
    writeFile(folder.pathOf("wells.png"), kPng.substr(0, 20));
    folder.commit();
  });
  EXPECT_EQ(status, IOSTATUS);
  EXPECT_EQ(message, "cannot write " + (target / "wells.png").string() + ": the PNG file is incomplete (no end chunk)");
  EXPECT_EQ(readFile(target / "summary.csv"), "earlier");
  EXPECT_EQ(names(), std::vector<std::string>{"run.mc"});
}

TEST_F(WholeFilesTest, FolderOnAFullDiskLeavesTheEarlierFolder) {
  const fs::path target = dir_ / "run.fit";
  {
    WholeFolder folder(target, "plumex fit results");
    folder.write("estimates.csv", "earlier");
    folder.commit();
  }
  const auto [status, message] = failure([&] {
    FileSizeLimit limit(1000);
    WholeFolder folder(target, "plumex fit results");
    // 4000 bytes against a 1000-byte limit: the failed folder is dropped and the committed one
    // stays.
    folder.write("estimates.csv", std::string(4000, 'x'));
    folder.commit();
  });
  EXPECT_EQ(status, IOSTATUS);
  EXPECT_EQ(message, "cannot write " + (target / "estimates.csv").string() + ": File too large");
  EXPECT_EQ(readFile(target / "estimates.csv"), "earlier");
  EXPECT_EQ(names(), std::vector<std::string>{"run.fit"});
}

TEST(TemporaryNames, OnlyTheNamesOfTheWriters) {
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {{".a.png.part-abc123", true},
               {".a.png.new-abc123", true},
               {".a.png.part-abc12", false},
               {"a.png.part-abc123", false},
               {".b.png.part-abc123", false},
               {".a.png.old-abc123", false},
               {".a.png", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A temporary is '.', the target's name, then .part- or .new- and a six-character suffix.
    // .old-, another target, a missing leading dot or a five-character suffix do not match.
    EXPECT_EQ(isTemporaryName(c.name, "a.png"), c.temporary);
  }
}

}  // namespace
}  // namespace plumex::tooling
