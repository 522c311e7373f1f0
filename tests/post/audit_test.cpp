// Reproducers of the reliability audit. `check` and `export` stream their
// values: the largest block of memory they ask for while they work is measured
// here by this binary's counting operator new around the calls, and must stay
// far below what holding every value (or every row of text) would take. And a
// listing that another program, or another input, wrote is refused.
#include <malloc.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <streambuf>

#include "allocation_counter.hpp"
#include "check/check.hpp"
#include "export/export_files.hpp"
#include "post_fixture.hpp"
#include "run/job_results.hpp"

namespace {
// An output stream that counts the bytes and keeps none.
class CountingBuffer : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  int overflow(int c) override { return ++bytes, c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return bytes += static_cast<std::size_t>(n), n; }
};
}  // namespace

namespace plumex::test {
namespace {

constexpr std::size_t kBoundBytes = 1 << 20;

// A grid of 200 x 100 x 20 nodes at one time: its table is about 14 MB of text,
// its image 2 MB of base64, its layer file 1.6 MB.
Results largeGridJob() {
  Results job;
  ProblemData& p = job.job.values;
  p.XMIN = 0, p.DX = 5, p.YMIN = -250, p.DY = 5;
  p.ZMIN = 0, p.DZ = 0.5;
  GridAxes& g = job.grid;
  for (int i = 0; i < 200; ++i) g.x.push_back(5.0 * i);
  for (int j = 0; j < 100; ++j) g.y.push_back(-250 + 5.0 * j);
  for (int k = 0; k < 20; ++k) g.z.push_back(0.5 * k);
  job.gridTimes = {3650};
  Quantity& c = job.quantities.emplace_back();
  c.name = "concentration";
  c.grid.resize(job.nodes());
  for (std::size_t n = 0; n < c.grid.size(); ++n) c.grid[n] = 1.0 / static_cast<double>(n + 3);
  return job;
}

TEST(Audit, ExportWritesLargeFilesAsTheyAreMade) {
  const Results job = largeGridJob();
  struct Writer {
    const char* file;
    std::size_t atLeast;  // bytes the file has
    void (*write)(const Results&, std::ostream&);
  };
  const Writer kWriters[] = {
      {"grid table", 10'000'000, [](const Results& j, std::ostream& o) { post::writeGridTable(j, o); }},
      {"image", 2'000'000, [](const Results& j, std::ostream& o) { post::writeImageDataFile(j, 1, o); }},
      {"layer file", 1'600'000, [](const Results& j, std::ostream& o) { post::writeStreamLayerFile(j, o); }},
  };
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.file);
    CountingBuffer counted;
    std::ostream out(&counted);
    std::size_t largest = 0;
    {
      test::AllocationCounter counter;
      w.write(job, out);
      largest = counter.largest();
    }
    EXPECT_GE(counted.bytes, w.atLeast);
    EXPECT_LT(largest, kBoundBytes);
  }
}

// 20001 output times at five wells: 100005 values, whose estimates alone took
// 3.2 MB in one block before they were streamed.
TEST_F(FinishedJobFixture, CheckStreamsTheOutputTimes) {
  std::string input = kFixtureInput;
  const auto replace = [&](const std::string& from, const std::string& to) {
    input.replace(input.find(from), from.size(), to);
  };
  replace("20    NGAUSS", "4     NGAUSS");
  replace("2.0   Z1\r\n8.0   Z2", "0.0   Z1\r\n10.0  Z2");
  replace("6     NOBS", "5     NOBS");
  replace("30.0 -1.5 5.0\r\n", "");
  replace("0.0 20.0 10.0   tMIN tMAX DELt", "1.0 20001.0 1.0   tMIN tMAX DELt");
  replace("2     NTIMES\r\n5.0 12.5\r\n0.0 20.0 10.0\r\n-5.0 5.0 10.0\r\n0.0 4.0 4.0\r\n", "0     NTIMES\r\n");
  writeFile(file(".INP"), input);

  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--floor", "1e-9"}}) {
    SCOPED_TRACE(options.empty() ? "default floor" : "floor given");
    std::vector<std::string> args{"check", stem()};
    args.insert(args.end(), options.begin(), options.end());
    int status = -1;
    std::size_t largest = 0;
    {
      test::AllocationCounter counter;
      status = post(args);
      largest = counter.largest();
    }
    EXPECT_NE(status, post::POSTFAILURESTATUS) << err;
    EXPECT_NE(out.find("5 wells at 20001 output times"), std::string::npos) << out;
    EXPECT_LT(largest, kBoundBytes);
  }
}

// The listing is that of another input or program: export, info and check
// refuse the job with one line naming both files.
TEST_F(FinishedJobFixture, ListingOfAnotherInputOrProgramIsRefused) {
  std::filesystem::remove(file(".LST")), std::filesystem::remove(file(".OBS")), std::filesystem::remove(file(".UCN"));
  const std::string command = "cd '" + dir.string() + "' && printf 'JOB\\n' | '" PLUMEX_BIN_DIR "/plumex1' > /dev/null";
  const int ran = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(ran) && WEXITSTATUS(ran) == 0);
  const std::string listing = readFile(file(".LST")), input = readFile(file(".INP"));
  ASSERT_EQ(post({"info", stem()}), 0) << err;

  const auto edited = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  struct Case {
    const char* what;
    std::string listing, input;
    const char* message;
  };
  const Case kCases[] = {
      {"velocity changed after the run", listing, edited(input, "1.0   V", "2.0   V"),
       "JOB.LST names Plumex1, but Plumex1 does not write that listing for JOB.INP: the input was changed after the "
       "run, or is another program's job; run the job again"},
      {"a plumex2 input", listing, edited(input, "100.0 CO\r\n", "100.0 CO\r\n0.01  SRCDECAY\r\n"),
       "JOB.LST names Plumex1, but JOB.INP is a job of Plumex2: Plumex1 reads it only in part; run the job with the "
       "program it was written for"},
      {"listing renamed to plumex3", edited(listing, "Plumex1", "Plumex3"), input,
       "JOB.LST names Plumex3, but Plumex3 cannot read JOB.INP (Input/output error: unreadable value in record 16 of "
       "file "
       "JOB.INP): is it another program's job?"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    writeFile(file(".LST"), c.listing);
    writeFile(file(".INP"), c.input);
    for (const char* command : {"info", "export", "check"}) {
      SCOPED_TRACE(command);
      EXPECT_EQ(post({command, stem()}), post::POSTFAILURESTATUS);
      EXPECT_EQ(out, "");
      EXPECT_EQ(shown(err), "plumex: " + std::string(c.message) + "\n");
    }
  }
}

}  // namespace
}  // namespace plumex::test
