#include "records/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "records/run_stop.hpp"
#include "stop_of.hpp"

namespace plumex::records {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plumex_output_file_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  fs::path dir_;
};

TEST_F(OutputFileTest, CreatedWhenMissing) {
  std::string name = path("NEW.LST");
  OutputFile file = OutputFile::openForJob(name);
  EXPECT_TRUE(fs::exists(name));
  file.close();
  EXPECT_EQ(contents(name), "");
}

TEST_F(OutputFileTest, OldContentsStayUntilTheFirstWrite) {
  std::string name = path("OLD.LST");
  put(name, "contents of an earlier run\r\n");
  {
    OutputFile file = OutputFile::openForJob(name);
    EXPECT_EQ(contents(name), "contents of an earlier run\r\n");
    file.close();  // opened, never written
  }
  EXPECT_EQ(contents(name), "contents of an earlier run\r\n");
  {
    OutputFile file = OutputFile::openForJob(name);
    file.write("NEW");  // shorter than the old contents: cut, not overwritten
    file.close();
  }
  EXPECT_EQ(contents(name), "NEW");
}

TEST_F(OutputFileTest, WhatWasWrittenReachesTheDiskWithoutClose) {
  // A stop unwinds past the owner: the destructor writes what is buffered.
  std::string name = path("STOP.OBS");
  {
    OutputFile file = OutputFile::openForJob(name);
    file.write("first record\r\n");
  }
  EXPECT_EQ(contents(name), "first record\r\n");
}

TEST_F(OutputFileTest, PatchRewritesBufferedAndFlushedBytes) {
  std::string name = path("PATCH.UCN");
  OutputFile file = OutputFile::openForJob(name);
  file.write("abcdef");
  file.patch(2, "XY");  // still buffered
  file.flush();
  file.write("ghij");
  EXPECT_EQ(file.position(), 10u);
  file.patch(0, "Z");      // on disk
  file.patch(4, "PQRS");   // two bytes on disk, two buffered
  file.close();
  EXPECT_EQ(contents(name), "ZbXYPQRSij");
}

TEST_F(OutputFileTest, LargePieceKeepsItsPlaceAmongBufferedBytes) {
  // A piece larger than the buffer goes out on its own: what was buffered
  // before it must come first, and patches must still find their bytes.
  std::string name = path("LARGE.ASC");
  const std::string large(200000, 'L');
  OutputFile file = OutputFile::openForJob(name);
  file.write("head");
  file.write(large);
  file.write("tail");
  EXPECT_EQ(file.position(), 8u + large.size());
  file.patch(1, "E");                    // before the piece
  file.patch(4 + 1000, "M");             // inside the piece, on disk
  file.patch(4 + large.size() + 1, "A");  // after it, still buffered
  file.close();
  std::string expected = "head" + large + "tail";
  expected[1] = 'E';
  expected[4 + 1000] = 'M';
  expected[4 + large.size() + 1] = 'A';
  EXPECT_EQ(contents(name), expected);
}

TEST_F(OutputFileTest, FailedOpenEndsTheRun) {
  for (const std::string& name : {path("NO_DIR/JOB.LST"), dir_.string()}) {
    SCOPED_TRACE(name);
    RunStop stop = stopOf([&] { OutputFile::openForJob(name); });
    EXPECT_EQ(stop.status, 4);
    ASSERT_TRUE(stop.ioFailure.has_value());
    EXPECT_EQ(stop.ioFailure->kind, IoFailureKind::OpenOutput);
    EXPECT_EQ(stop.ioFailure->file, name);
  }
}

// Limits the size of files this process may write, for one test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(OutputFileTest, FailedWriteEndsTheRun) {
  std::string name = path("FULL.ASC");
  OutputFile file = OutputFile::openForJob(name);
  file.write("record one\r\n");
  file.countRecord();
  file.write(std::string(100, 'x'));
  RunStop stop;
  {
    FileSizeLimit limit(16);
    stop = stopOf([&] { file.flush(); });
  }
  EXPECT_EQ(stop.status, 4);
  ASSERT_TRUE(stop.ioFailure.has_value());
  EXPECT_EQ(stop.ioFailure->kind, IoFailureKind::Write);
  EXPECT_EQ(stop.ioFailure->file, name);
  EXPECT_EQ(stop.ioFailure->record, 2);
}

TEST_F(OutputFileTest, FailedWriteToADeviceEndsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  OutputFile file = OutputFile::openForJob("/dev/full");
  RunStop stop = stopOf([&] {
    file.write("x");
    file.close();
  });
  EXPECT_EQ(stop.status, 4);
  ASSERT_TRUE(stop.ioFailure.has_value());
  EXPECT_EQ(stop.ioFailure->kind, IoFailureKind::Write);
}

}  // namespace
}  // namespace plumex::records
