// The input file written for a job is read back by the programs' reader to the
// same values, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/input_file.hpp"
#include "job_file.hpp"
#include "plumex/plumex.hpp"
#include "same_values.hpp"

namespace plumex {
namespace {

// Wraps the text as if it were a file named JOB.INP, so that messages carry that name, and reads
// it with the reader of the numbered program, which is the same reader the programs use.
ProblemData readText(const std::string& text, int program) {
  records::TextInput in = records::TextInput::fromBytes(text, "JOB.INP");
  return readInputFile(in, programNumbered(program));
}

// A job of `program` whose real values are taken in turn from `next`.
template <class Next>
Job jobFrom(int program, Next&& next) {
  // Fills the job field by field in a fixed order, drawing each real from next. Because the order
  // is fixed, a caller that cycles through an array from a different start on each run puts each
  // value into a different field. Counts and list lengths are set here as whole numbers and are
  // never drawn.
  Job job;
  job.program = program;
  ProblemData& p = job.values;
  p.TITLE = "Round trip" + std::string(70, ' ');
  for (double* v :
       {&p.V, &p.ALPHAL, &p.ALPHATH, &p.ALPHATV, &p.DSTAR, &p.THICK, &p.DECAY, &p.RETARD, &p.WIDTH, &p.Z1, &p.Z2}) {
    *v = next();
  }
  // Fixed whole numbers, not drawn from next, so that only the reals vary from one job to the
  // next.
  p.NGAUSS = 104;
  p.NTERMS = -7;
  // Programs 1 and 2 take a constant source concentration, and program 2 also takes a source
  // decay. Programs 3 and above take a history instead, so each program writes exactly the fields
  // its input file holds.
  if (program <= 2) p.CO = next();
  if (program == 2) p.SRCDECAY = next();
  if (program >= 3) {
    p.NHIST = 3;
    // The comma operator draws the time before the concentration, so each history pair takes two
    // consecutive values.
    for (int i = 0; i < 3; ++i) p.HTIME.push_back(next()), p.HCONC.push_back(next());
  }
  p.NOBS = 2;
  for (int j = 0; j < 2; ++j) p.XOBS.push_back(next()), p.YOBS.push_back(next()), p.ZOBS.push_back(next());
  p.tMIN = next(), p.tMAX = next(), p.DELt = next();
  p.NTIMES = 3;
  for (int k = 0; k < 3; ++k) p.TIMES.push_back(next());
  for (double* v : {&p.XMIN, &p.XMAX, &p.DX, &p.YMIN, &p.YMAX, &p.DY, &p.ZMIN, &p.ZMAX, &p.DZ}) *v = next();
  return job;
}

// The library's readJob gives the job back; so do the programs, which keep
// ten distribution times.
void expectRoundTrip(const Job& job) {
  // The text is written once and read twice: first by the library's readJob from a file, then by
  // the programs' reader straight from the text. The second read runs only when NTIMES is at most
  // ten, because the programs keep ten distribution times and would read a longer list short.
  const std::string text = inputFileText(job);
  test::expectSameValues(job.values, readJob(test::writeJobFile("ROUND.INP", text), job.program).values);
  if (job.values.NTIMES <= 10) test::expectSameValues(job.values, readText(text, job.program));
}

// Values that a plain shortest decimal does not always bring back through a
// reader that accumulates digits and scales once by a power of ten.
const double AWKWARD[] = {0.1,
                          1.0 / 3.0,
                          1e-300,
                          4.9406564584124654e-324 /* smallest subnormal */,
                          2.2250738585072009e-308 /* largest subnormal */,
                          2.2250738585072014e-308,
                          1.7976931348623157e308,
                          -0.0,
                          0.0,
                          1e23,
                          8.98846567431158e307,
                          123456789012345678.0,
                          5e-324 * 12345,
                          -2.5e-310,
                          0.3,
                          1e-5,
                          2.0 / 3.0,
                          9007199254740993.0,
                          1e300,
                          6.02214076e23,
                          -1.0 / 7.0,
                          8.6e-5,
                          3.8e-4,
                          1e-320,
                          7.0e-45,
                          1.5e308};

TEST(InputFileText, AwkwardValuesReadBackBitForBit) {
  for (int program = 1; program <= 4; ++program) {
    for (std::size_t start = 0; start < std::size(AWKWARD); ++start) {
      std::size_t i = start;
      // The trace names the first value, so a failure points to the rotation that caused it.
      SCOPED_TRACE("program " + std::to_string(program) + ", first value " + std::to_string(AWKWARD[start]));
      // i is captured by reference and advanced on every draw. The modulo wraps it around because
      // a job draws more values than the array holds, so every awkward value reaches every field
      // over the runs.
      expectRoundTrip(jobFrom(program, [&] { return AWKWARD[i++ % std::size(AWKWARD)]; }));
    }
  }
}

TEST(InputFileText, RandomDoublesReadBackBitForBit) {
  // A fixed seed makes a failing round reproducible.
  std::mt19937_64 bits(20261213);
  auto next = [&] {
    while (true) {
      // Reinterpreting 64 random bits covers every exponent, subnormals included. The loop drops
      // NaN and the infinities, which an input file refuses.
      const double v = std::bit_cast<double>(bits());
      if (std::isfinite(v)) return v;
    }
  };
  // round % 4 cycles through programs 1 to 4, 75 rounds each.
  for (int round = 0; round < 300; ++round) expectRoundTrip(jobFrom(1 + round % 4, next));
}

TEST(InputFileText, CountsWithoutListsAndSurplusTimes) {
  int n = 0;
  // The values are 0.5, 1, 1.5 and so on, all distinct, so a value that lands in the wrong field
  // shows up.
  Job job = jobFrom(3, [&] { return 0.5 * ++n; });
  job.values.NOBS = 0, job.values.XOBS.clear(), job.values.YOBS.clear(), job.values.ZOBS.clear();
  job.values.tMIN = job.values.tMAX = job.values.DELt = 0;  // not written, read as 0
  // Twelve times are more than the programs keep, so expectRoundTrip checks only readJob here.
  job.values.NTIMES = 12;
  job.values.TIMES = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  expectRoundTrip(job);
  job.values.TIMES.resize(10);  // as the programs read it: the last two are written as zeros
  test::expectSameValues(job.values, readText(inputFileText(job), job.program));
  // A negative count, with no list and a zeroed grid, must still round trip. Since -1 is at most
  // ten, both readers are checked.
  job.values.NTIMES = -1;
  job.values.TIMES.clear();
  for (double* v : {&job.values.XMIN, &job.values.XMAX, &job.values.DX, &job.values.YMIN, &job.values.YMAX,
                    &job.values.DY, &job.values.ZMIN, &job.values.ZMAX, &job.values.DZ}) {
    *v = 0;
  }
  expectRoundTrip(job);
}

TEST(InputFileText, RecordsEndInCrLfAndNameTheirValues) {
  int n = 0;
  // The values are 1, 2 and so on, so V is 1. The title is padded with 70 spaces, but only "Round
  // trip" is written before CR LF, so the padding is dropped.
  const std::string text = inputFileText(jobFrom(1, [&] { return ++n; }));
  EXPECT_EQ(text.substr(0, 12), "Round trip\r\n");
  // The second record starts at offset 12 and runs through its LF: the value, then the name V,
  // then its description.
  EXPECT_EQ(text.substr(12, text.find('\n', 12) + 1 - 12),
            "1.0                     V       average linear velocity\r\n");
  // The first LF sits at offset 11, so text[at - 1] is always inside the string.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ASSERT_EQ(text[at - 1], '\r');
  }
}

TEST(InputFileText, RefusesWhatNoInputFileHolds) {
  int n = 0;
  const Job good = jobFrom(4, [&] { return ++n; });
  struct Case {
    const char* what;
    void (*spoil)(Job&);
    const char* message;  // "": any message
  } cases[] = {
      {"title of 81 characters", [](Job& j) { j.values.TITLE = std::string(81, 'x'); },
       "the title holds 81 bytes, more than the 80 of an input file"},
      // The title's 80 columns are bytes: 41 characters of two bytes each do not fit.
      {"title of 41 characters, 82 bytes",
       [](Job& j) {
         j.values.TITLE.clear();
         for (int i = 0; i < 41; ++i) j.values.TITLE += "\xC3\xA9";
       },
       "the title holds 82 bytes, more than the 80 of an input file"},
      {"title with a line end", [](Job& j) { j.values.TITLE = "two\r\nlines"; }, ""},
      {"NHIST above its list", [](Job& j) { j.values.NHIST = 4; }, ""},
      {"NOBS below its list", [](Job& j) { j.values.NOBS = 1; }, ""},
      {"TIMES beyond NTIMES", [](Job& j) { j.values.TIMES.push_back(9); }, ""},
      {"a value that is not a number", [](Job& j) { j.values.V = std::nan(""); },
       "V = nan: an input file holds finite numbers only"},
      {"an infinite value", [](Job& j) { j.values.DSTAR = -std::numeric_limits<double>::infinity(); },
       "DSTAR = -inf: an input file holds finite numbers only"},
      {"an infinite history time", [](Job& j) { j.values.HTIME[2] = std::numeric_limits<double>::infinity(); },
       "HTIME(3) = inf: an input file holds finite numbers only"},
      {"program 5", [](Job& j) { j.program = 5; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils its own copy of the good program 4 job, so that only one thing is wrong at
    // a time.
    Job job = good;
    c.spoil(job);
    try {
      inputFileText(job);
      ADD_FAILURE() << "not refused";
    } catch (const std::invalid_argument& e) {
      // An empty message accepts any invalid_argument. A non-empty one must match exactly.
      if (*c.message) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
  Job wide = good;
  wide.values.TITLE.clear();
  // Eighty bytes is the limit itself, so forty two-byte characters must be accepted.
  for (int i = 0; i < 40; ++i) wide.values.TITLE += "\xC3\xA9";  // 40 characters, 80 bytes
  EXPECT_NO_THROW(inputFileText(wide));
}

}  // namespace
}  // namespace plumex
