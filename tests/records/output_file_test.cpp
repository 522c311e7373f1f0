#include "records/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/binary_records.hpp"
#include "records/run_stop.hpp"
#include "records/text_output.hpp"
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
  static void put(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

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
  file.patch(0, "Z");     // on disk
  file.patch(4, "PQRS");  // two bytes on disk, two buffered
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
  file.patch(1, "E");                     // before the piece
  file.patch(4 + 1000, "M");              // inside the piece, on disk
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

// Six records of 21 bytes (19 characters and CR LF), as in JOBID.CNF.
void writeSixRecords(TextOutput& out) {
  for (int r = 0; r < 6; ++r) out.writeRecord(std::string(19, static_cast<char>('a' + r)));
}

TEST_F(OutputFileTest, FailedWriteNamesTheFirstRecordNotCompletelyWritten) {
  struct Case {
    const char* what;
    rlim_t limit;
    std::int64_t record;
  };
  // The limit cuts the file: 50 bytes hold records 1 and 2 and 8 bytes of the
  // third; 42 bytes hold exactly two; 0 bytes, none.
  const Case cases[] = {{"within record 3", 50, 3}, {"at the end of record 2", 42, 3}, {"no byte", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = path("GRID.CNF");
    fs::remove(name);
    TextOutput out = TextOutput::openFile(name);
    writeSixRecords(out);  // all still buffered: the close writes them
    RunStop stop;
    {
      FileSizeLimit limit(c.limit);
      stop = stopOf([&] { out.close(); });
    }
    ASSERT_TRUE(stop.ioFailure.has_value());
    EXPECT_EQ(stop.ioFailure->kind, IoFailureKind::Write);
    EXPECT_EQ(stop.ioFailure->record, c.record);
    EXPECT_EQ(fs::file_size(name), c.limit);
  }
}

TEST_F(OutputFileTest, FailedWriteAfterManyRecordsNamesTheRecordItCut) {
  // 600 records of 21 bytes, some flushed before: the limit of 10000 bytes holds
  // 476 whole records (9996 bytes) and 4 bytes of record 477.
  const std::string name = path("MANY.ASC");
  TextOutput out = TextOutput::openFile(name);
  for (int r = 0; r < 300; ++r) out.writeRecord(std::string(19, 'x'));
  out.flush();
  for (int r = 0; r < 300; ++r) out.writeRecord(std::string(19, 'y'));
  RunStop stop;
  {
    FileSizeLimit limit(10000);
    stop = stopOf([&] { out.flush(); });
  }
  ASSERT_TRUE(stop.ioFailure.has_value());
  EXPECT_EQ(stop.ioFailure->record, 477);
}

TEST_F(OutputFileTest, FailedWriteOfBinaryRecordsNamesTheRecordItCut) {
  // Record 1 is 10 bytes on disk (1 + 8 + 1), record 2, an open record of 100
  // bytes, 106 (4 + 100 + 2): a limit of 60 bytes cuts record 2, one of 116
  // bytes the third.
  for (const auto& [limit, record] : {std::pair<rlim_t, std::int64_t>{60, 2}, {116, 3}}) {
    SCOPED_TRACE(limit);
    const std::string name = path("LAYERS.UCN");
    fs::remove(name);
    OutputFile file = OutputFile::openForJob(name);
    const std::vector<std::byte> small(8), large(100);
    writeBinaryRecord(file, small, 8);
    writeBinaryRecord(file, large, std::nullopt);
    writeBinaryRecord(file, small, 8);
    RunStop stop;
    {
      FileSizeLimit fileLimit(limit);
      stop = stopOf([&] { file.close(); });
    }
    ASSERT_TRUE(stop.ioFailure.has_value());
    EXPECT_EQ(stop.ioFailure->record, record);
  }
}

TEST_F(OutputFileTest, OnlyRegularFilesAreOpened) {
  // A named pipe would block the open until a reader comes; a device or a
  // directory is no job file either. A NUL byte would cut the name short.
  const std::string pipe = path("PIPE.ASC");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  put(path("JOB.LST"), "kept");
  std::vector<std::string> names = {pipe, dir_.string(), path("JOB.LST") + std::string(1, '\0') + "X"};
  if (fs::exists("/dev/full")) names.push_back("/dev/full");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    RunStop stop = stopOf([&] { OutputFile::openForJob(name); });
    ASSERT_TRUE(stop.ioFailure.has_value());
    EXPECT_EQ(stop.ioFailure->kind, IoFailureKind::OpenOutput);
    EXPECT_EQ(stop.ioFailure->file, name);
  }
  EXPECT_EQ(contents(path("JOB.LST")), "kept");
}

}  // namespace
}  // namespace plumex::records
