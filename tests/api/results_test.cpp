// Results as a value: evaluate() is the library's breakthrough and
// distribution for the job's own outputs, bit for bit; the results file reads
// back as the same doubles; the programs' files read back as printed (the
// curves parsed here from the text of JOB.OBS, the grid as single-precision
// roundings); and what cannot be read is refused with one whole line.
#include "plumex/results.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../programs/harness.hpp"
#include "api/run_record.hpp"

namespace plumex {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Tests the results API on the four example jobs, each read from examples/<stem>.INP with the
// program number given beside it. evaluate() must equal breakthrough() and distribution() bit for
// bit. writeResultsFile and readResultsFile must round-trip every field, and refused or failed
// writes must leave no file and no change to an earlier one. readResults is checked in three ways:
// against the text and layer files that the harness's run() makes, against a results file that a
// .run.json record lists, and for each way that set of files can be spoiled. The shared helpers
// compare doubles by their bytes and rebuild the curves from the printed text of JOB.OBS.
struct Example {
  const char* stem;
  int program;
};
constexpr Example kExamples[] = {{"LANDFILL", 1}, {"TANKLEAK", 2}, {"LAGOON", 3}, {"PLANT", 4}};

// The program number comes from the table and is not read from the input file.
Job exampleJob(const Example& e) {
  return readJob(fs::path(PLUMEX_SOURCE_DIR) / "examples" / (std::string(e.stem) + ".INP"), e.program);
}

// The same doubles, bit for bit (NaN included).
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  // memcmp compares bytes, so a NaN equals a NaN of the same bits, while 0.0 and -0.0 differ; two
  // empty vectors are decided by their sizes alone.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Builds the wells in input order from NOBS and the XOBS, YOBS and ZOBS arrays, to ask
// breakthrough() for the same points that evaluate() used.
std::vector<Point> wellsOf(const Job& job) {
  std::vector<Point> wells;
  for (std::size_t w = 0; w < static_cast<std::size_t>(job.values.NOBS); ++w) {
    wells.push_back({job.values.XOBS[w], job.values.YOBS[w], job.values.ZOBS[w]});
  }
  return wells;
}

// Compares every part of two Results. The doubles are compared by bits, so any rounding in a file
// round trip fails the test.
void expectSameResults(const Results& a, const Results& b) {
  EXPECT_EQ(a.job.program, b.job.program);
  EXPECT_EQ(a.job.values.TITLE, b.job.values.TITLE);
  EXPECT_EQ(inputFileText(a.job), inputFileText(b.job));  // every value, as the input file holds it
  EXPECT_EQ(a.labels.title, b.labels.title);
  EXPECT_EQ(a.labels.lengthUnit, b.labels.lengthUnit);
  EXPECT_EQ(a.labels.timeUnit, b.labels.timeUnit);
  EXPECT_EQ(a.labels.concentrationUnit, b.labels.concentrationUnit);
  EXPECT_EQ(a.labels.timeOrigin, b.labels.timeOrigin);
  EXPECT_EQ(a.labels.wellNames, b.labels.wellNames);
  ASSERT_EQ(a.wells.size(), b.wells.size());
  for (std::size_t w = 0; w < a.wells.size(); ++w) {
    // Each well's three coordinates are packed into a vector, so one sameBits call checks the
    // whole well.
    EXPECT_TRUE(sameBits({a.wells[w].x, a.wells[w].y, a.wells[w].z}, {b.wells[w].x, b.wells[w].y, b.wells[w].z}));
  }
  EXPECT_TRUE(sameBits(a.wellTimes, b.wellTimes));
  EXPECT_TRUE(sameBits(a.grid.x, b.grid.x) && sameBits(a.grid.y, b.grid.y) && sameBits(a.grid.z, b.grid.z));
  EXPECT_TRUE(sameBits(a.gridTimes, b.gridTimes));
  EXPECT_EQ(a.precision, b.precision);
  ASSERT_EQ(a.quantities.size(), b.quantities.size());
  for (std::size_t q = 0; q < a.quantities.size(); ++q) {
    EXPECT_EQ(a.quantities[q].name, b.quantities[q].name);
    EXPECT_EQ(a.quantities[q].unit, b.quantities[q].unit);
    EXPECT_TRUE(sameBits(a.quantities[q].wells, b.quantities[q].wells));
    EXPECT_TRUE(sameBits(a.quantities[q].grid, b.quantities[q].grid));
  }
}

// For each example, the well values must be breakthrough() at jobOutputTimes, and the grid values
// must be distribution() over jobGrid's axes at TIMES, with no bit different.
TEST(Evaluate, IsTheLibrarysBreakthroughAndDistributionBitForBit) {
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.stem);
    const Job job = exampleJob(e);
    const Results r = evaluate(job);
    EXPECT_EQ(r.precision, Precision::full);
    EXPECT_TRUE(sameBits(r.wellTimes, jobOutputTimes(job)));
    const GridAxes axes = jobGrid(job);
    EXPECT_TRUE(sameBits(r.grid.x, axes.x) && sameBits(r.grid.y, axes.y) && sameBits(r.grid.z, axes.z));
    EXPECT_TRUE(sameBits(r.gridTimes, job.values.TIMES));
    ASSERT_EQ(r.wells.size(), static_cast<std::size_t>(job.values.NOBS));
    ASSERT_GT(r.wells.size() * r.nodes(), 0u);  // every example has wells and a grid
    const Quantity& c = r.quantity("concentration");
    EXPECT_TRUE(sameBits(c.wells, breakthrough(job, wellsOf(job), jobOutputTimes(job))));
    EXPECT_TRUE(sameBits(c.grid, distribution(job, axes, job.values.TIMES)));
    // A value where the layout puts it: the well 2 at the output time 3.
    EXPECT_EQ(c.wells[r.wellIndex(1, 2)], breakthrough(job, std::vector{r.wells[1]}, std::vector{r.wellTimes[2]})[0]);
  }
}

// LAGOON has five wells. Without labels, the title is TITLE with its trailing blanks dropped, the
// wells are named by their numbers, and the units are empty.
TEST(Evaluate, LabelsAreCompletedFromTheJob) {
  const Job job = exampleJob(kExamples[2]);
  const Results plain = evaluate(job);
  EXPECT_EQ(plain.labels.title, "Seepage lagoon: nitrate from measured pond concentrations, top 5 m (m, d, mg/L)");
  EXPECT_EQ(plain.labels.wellNames, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(plain.labels.lengthUnit, "");
  EXPECT_EQ(plain.quantity("concentration").unit, "");

  // Labels that are given replace the derived ones, and the concentration unit becomes the unit of
  // the quantity.
  JobLabels labels{.title = "Lagune",
                   .lengthUnit = "m",
                   .timeUnit = "d",
                   .concentrationUnit = "mg/L",
                   .timeOrigin = "",
                   .wellNames = {"MW-1", "MW-2", "MW-3", "MW-4", "MW-5"}};
  const Results named = evaluate(job, labels);
  EXPECT_EQ(named.labels.title, "Lagune");
  EXPECT_EQ(named.labels.wellNames[4], "MW-5");
  EXPECT_EQ(named.quantity("concentration").unit, "mg/L");

  // A title of the programs' code page reads as Latin-1.
  Job latin = job;
  // Six bytes and 74 blanks fill the 80 characters of TITLE; the bytes E9 and F4 come out in their
  // two-byte UTF-8 forms, and the blanks are trimmed.
  latin.values.TITLE = "D\xE9p\xF4t " + std::string(74, ' ');
  EXPECT_EQ(evaluate(latin).labels.title, "D\xC3\xA9p\xC3\xB4t");

  // With four names for five wells, evaluate throws std::invalid_argument with both counts.
  labels.wellNames.pop_back();
  try {
    evaluate(job, labels);
    FAIL() << "no std::invalid_argument";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "the labels name 4 wells, the job has 5");
  }
  // Asking for a quantity the results do not hold throws std::out_of_range with the name in
  // quotes.
  try {
    (void)plain.quantity("mass flux");
    FAIL() << "no std::out_of_range";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "the results hold no quantity \"mass flux\"");
  }
}

// evaluate validates the job before it computes anything; a retardation of zero is refused as a
// JobError with the validator's message.
TEST(Evaluate, RefusesWhatValidateRefuses) {
  Job job = exampleJob(kExamples[2]);
  job.values.RETARD = 0;
  try {
    evaluate(job);
    FAIL() << "no JobError";
  } catch (const JobError& e) {
    EXPECT_STREQ(e.what(), "RETARD must be > 0");
  }
}

// The results file holds the doubles, the job and its labels: what is read
// back is what was written, for each example and for a job without wells or
// without a grid.
TEST(ResultsFile, ReadsBackAsTheSameDoubles) {
  ScratchDir dir;
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.stem);
    const Job job = exampleJob(e);
    // These labels hold multi-byte UTF-8 text and a time origin, so the file must keep text byte
    // for byte, not only ASCII.
    JobLabels labels{.title = "Site \xE2\x80\x93 \xC2\xB5g/L",
                     .lengthUnit = "m",
                     .timeUnit = "d",
                     .concentrationUnit = "\xC2\xB5g/L",
                     .timeOrigin = "2020-01-01",
                     .wellNames = {}};
    // The test gives one name per well, which is the count that evaluate checks.
    for (int w = 0; w < job.values.NOBS; ++w) labels.wellNames.push_back("Brunnen " + std::to_string(w + 1));
    const Results written = evaluate(job, labels);
    const fs::path file = dir.work() / (std::string(e.stem) + ".nc");
    writeResultsFile(written, file);
    expectSameResults(readResultsFile(file), written);
  }
  // A job without output times has an empty grid, and a job without wells has no well values; the
  // file must round-trip these empty parts too.
  Job noGrid = exampleJob(kExamples[0]);
  noGrid.values.NTIMES = 0, noGrid.values.TIMES.clear();
  Job noWells = exampleJob(kExamples[0]);
  noWells.values.NOBS = 0, noWells.values.XOBS.clear(), noWells.values.YOBS.clear(), noWells.values.ZOBS.clear();
  for (const Job& job : {noGrid, noWells}) {
    const Results written = evaluate(job);
    writeResultsFile(written, dir.work() / "part.nc");
    expectSameResults(readResultsFile(dir.work() / "part.nc"), written);
  }
  // A title that is no UTF-8 comes back byte for byte; the shown title is UTF-8.
  Job latin = exampleJob(kExamples[0]);
  latin.values.TITLE = "D\xE9p\xF4t " + std::string(74, ' ');
  const Results written = evaluate(latin);
  writeResultsFile(written, dir.work() / "latin.nc");
  expectSameResults(readResultsFile(dir.work() / "latin.nc"), written);
}

// A results file that cannot be read: one line naming it. A file that NetCDF
// cannot open, or that lacks what plumex writes, is refused with NetCDF's
// reason or the part that is missing.
TEST(ResultsFile, RefusalsNameTheFile) {
  using Kind = ResultsError::Kind;
  ScratchDir dir;
  const fs::path good = dir.work() / "good.nc";
  // A valid LAGOON file is the source of the spoiled copies below.
  writeResultsFile(evaluate(exampleJob(kExamples[2])), good);
  const std::string bytes = ScratchDir::readBytes(good);
  // A text file and a file cut to half its bytes are not NetCDF that can be read; NetCDF's own
  // reason ends up in the message.
  std::ofstream(dir.work() / "text.nc") << "hello\n";
  std::ofstream(dir.work() / "half.nc", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  // A folder with a results file's name is reported as a folder and is never handed to NetCDF.
  fs::create_directory(dir.work() / "folder.nc");
  // other.nc is valid NetCDF but lacks the global attribute value_precision. nc_redef enters
  // define mode, which nc_del_att needs, and nc_close writes the change.
  fs::copy_file(good, dir.work() / "other.nc");
  int nc = 0;
  ASSERT_EQ(nc_open((dir.work() / "other.nc").c_str(), NC_WRITE, &nc), NC_NOERR);
  ASSERT_EQ(nc_redef(nc), NC_NOERR);
  ASSERT_EQ(nc_del_att(nc, NC_GLOBAL, "value_precision"), NC_NOERR);
  ASSERT_EQ(nc_close(nc), NC_NOERR);
  struct Case {
    const char* name;
    Kind kind;
    const char* reason;
  };
  // unusable is for a path that is missing or is a folder, and refused is for a file that exists
  // but is no plumex results. Each message is the path followed by its reason.
  const Case kCases[] = {
      {"missing.nc", Kind::unusable, ": no such results file"},
      {"folder.nc", Kind::unusable, ": is a folder, not a results file"},
      {"text.nc", Kind::refused, ": not a results file of plumex (NetCDF: Invalid argument)"},
      {"half.nc", Kind::refused, ": not a results file of plumex (NetCDF: HDF error)"},
      {"other.nc", Kind::refused, ": not a results file of plumex (no value_precision)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.work() / c.name;
    try {
      readResultsFile(file);
      ADD_FAILURE() << "no ResultsError";
    } catch (const ResultsError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.what(), file.string() + c.reason);
    }
  }
}

// A write that fails leaves no file and names it; results whose values do not
// have their shape are refused before anything is written.
TEST(ResultsFile, WritesThatFailLeaveNothing) {
  ScratchDir dir;
  const Results good = evaluate(exampleJob(kExamples[2]));
  // The parent folder does not exist, so the write fails, and errno's text follows the path.
  const fs::path nowhere = dir.work() / "missing" / "JOB.nc";
  try {
    writeResultsFile(good, nowhere);
    ADD_FAILURE() << "no ResultsError";
  } catch (const ResultsError& e) {
    EXPECT_EQ(e.kind(), ResultsError::Kind::failed);
    EXPECT_EQ(e.what(), "cannot write " + nowhere.string() + ": No such file or directory");
  }
  Results cut = good;  // LAGOON: 5 wells x 21 times, 21 x 17 x 4 nodes x 2 times
  // Dropping one grid value leaves 2855 of the 21*17*4*2 = 2856 that the shape needs, while the
  // 5*21 = 105 well values still fit, so the write is refused.
  cut.quantities.front().grid.pop_back();
  try {
    writeResultsFile(cut, dir.work() / "cut.nc");
    ADD_FAILURE() << "no std::invalid_argument";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "quantity \"concentration\" holds 105 values at the wells and 2855 on the grid, not 105 and 2856");
  }
  Results unnamed = good;
  // Having one well name fewer than the wells is also refused before anything is written.
  unnamed.labels.wellNames.pop_back();
  EXPECT_THROW(writeResultsFile(unnamed, dir.work() / "unnamed.nc"), std::invalid_argument);
  // Neither refused write left a file behind.
  EXPECT_FALSE(fs::exists(dir.work() / "cut.nc") || fs::exists(dir.work() / "unnamed.nc"));
  // An earlier file, or a folder of that name, is left as it was, and no
  // temporary stays beside it.
  const fs::path earlier = dir.work() / "earlier.nc";
  // With umask 022, a newly created file gets mode 0644, and the assertion asks for that mode.
  const mode_t mask = ::umask(022);
  writeResultsFile(good, earlier);
  ::umask(mask);
  struct stat made {};
  ASSERT_EQ(::stat(earlier.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0644u) << "a new file's mode, not mkstemp's 0600";
  // This size is compared at the end, to show that none of the failed writes below changed the
  // earlier file.
  const auto bytes = fs::file_size(earlier);
  // A write that is refused by its shape leaves an existing file as it was.
  EXPECT_THROW(writeResultsFile(cut, earlier), std::invalid_argument);
  fs::create_directory(dir.work() / "folder.nc");
  try {
    writeResultsFile(good, dir.work() / "folder.nc");
    ADD_FAILURE() << "no ResultsError";
  } catch (const ResultsError& e) {
    EXPECT_EQ(e.what(), "cannot write " + (dir.work() / "folder.nc").string() + ": Is a directory");
  }
  {  // a full disk, stood for by a limit on the size of a file
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    rlimit small = was;
    // 4096 bytes is less than the results file, so the write passes the limit. Because SIGXFSZ is
    // ignored, the write fails with File too large and the process is not killed.
    small.rlim_cur = 4096;
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
      writeResultsFile(good, earlier);
      ADD_FAILURE() << "no ResultsError";
    } catch (const ResultsError& e) {
      EXPECT_EQ(e.what(), "cannot write " + earlier.string() + ": File too large");
    }
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, handler);
  }
  // The earlier file keeps both its size and its grid values after all the failed writes.
  EXPECT_EQ(fs::file_size(earlier), bytes);
  EXPECT_EQ(readResultsFile(earlier).quantity("concentration").grid, good.quantity("concentration").grid);
  // Only earlier.nc and folder.nc remain, so no temporary or partial file was left.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.work())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"earlier.nc", "folder.nc"}));
}

// The values of JOB.OBS as its text prints them: per output time 7 blanks,
// then fields of 13 characters, five to a line, continuation lines from
// column 1; a field without exponent letter has a three-digit exponent.
std::vector<std::vector<double>> printedCurves(const std::string& text, int wells) {
  // The fields are kept in file order; each output time gives wells+1 fields, its own time first,
  // so printed[t][w+1] is well w.
  std::vector<double> fields;
  std::istringstream lines(text);
  std::string line;
  std::size_t item = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // item counts the fields read so far, and a line starting a new output time is indented 7
    // blanks. With 5 wells, 6 fields make a time: items 0-4 sit on the indented line, item 5 on
    // the next line at column 1, and item 6 starts indented again.
    const std::size_t indent = item % static_cast<std::size_t>(wells + 1) == 0 ? 7 : 0;
    // Only whole 13-character fields are taken; a shorter piece at a line's end is ignored.
    for (std::size_t at = indent; at + 13 <= line.size(); at += 13, ++item) {
      // The first character of a field is dropped, leaving the 12 characters of the value.
      std::string field = line.substr(at + 1, 12);
      // A sign with no E that lies to the right of the field's first non-blank character and the
      // one after it is the exponent of the three-digit form, so "  -2.500-123" becomes "
      // -2.500E-123" for stod. A leading minus is found at find_first_not_of(' ') and is left as
      // it is.
      const std::size_t sign = field.find_last_of("+-");
      if (field.find('E') == std::string::npos && sign != std::string::npos &&
          sign > field.find_first_not_of(' ') + 1) {
        field = field.substr(0, sign) + "E" + field.substr(sign);
      }
      fields.push_back(std::stod(field));
    }
  }
  std::vector<std::vector<double>> byTime;
  // Cuts the flat list into rows of wells+1 fields, one for each output time.
  for (std::size_t at = 0; at < fields.size(); at += static_cast<std::size_t>(wells + 1)) {
    byTime.emplace_back(fields.begin() + static_cast<std::ptrdiff_t>(at),
                        fields.begin() + static_cast<std::ptrdiff_t>(at) + wells + 1);
  }
  return byTime;
}

// Each example is run by the programs, and their files are read back. The precision is printed;
// the job, the times and the x and z axes equal the computed ones; the well values equal the text
// of the .OBS exactly; and each grid value is the float rounding of the computed double.
TEST(ReadResults, ProgramsFilesGiveTheValuesAsPrinted) {
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.stem);
    const Job job = exampleJob(e);
    ScratchDir dir;
    run(job, dir.work(), e.stem);
    const Results read = readResults(dir.work() / e.stem, JobLabels{.title = "",
                                                                    .lengthUnit = "m",
                                                                    .timeUnit = "d",
                                                                    .concentrationUnit = "mg/L",
                                                                    .timeOrigin = "",
                                                                    .wellNames = {}});
    EXPECT_EQ(read.precision, Precision::printed);
    EXPECT_EQ(read.labels.lengthUnit, "m");
    EXPECT_EQ(read.quantity("concentration").unit, "mg/L");
    const Results computed = evaluate(job);
    EXPECT_EQ(inputFileText(read.job), inputFileText(job));
    EXPECT_TRUE(sameBits(read.wellTimes, computed.wellTimes));
    EXPECT_TRUE(sameBits(read.grid.x, computed.grid.x) && sameBits(read.grid.z, computed.grid.z));
    EXPECT_TRUE(sameBits(read.gridTimes, computed.gridTimes));

    const auto printed = printedCurves(dir.read(std::string(e.stem) + ".OBS"), job.values.NOBS);
    ASSERT_EQ(printed.size(), read.wellTimes.size());
    const Quantity& c = read.quantity("concentration");
    for (std::size_t t = 0; t < printed.size(); ++t) {
      for (std::size_t w = 0; w < read.wells.size(); ++w) {
        // A value at a well must equal the printed field exactly, not only closely.
        EXPECT_EQ(c.wells[read.wellIndex(w, t)], printed[t][w + 1]) << "well " << w << ", time " << t;
      }
    }
    // The grid as the layer file holds it: each double rounded to single precision.
    const std::vector<double>& full = computed.quantity("concentration").grid;
    ASSERT_EQ(c.grid.size(), full.size());
    for (std::size_t n = 0; n < full.size(); ++n) {
      // The first node that differs is reported and the loop stops, so one fault does not give
      // thousands of failures.
      if (c.grid[n] != static_cast<double>(static_cast<float>(full[n]))) {
        ADD_FAILURE() << "node " << n << ": " << c.grid[n] << " where the layer file holds "
                      << static_cast<float>(full[n]);
        break;
      }
    }
  }
}

// The programs' values as printed survive the results file as they are, a
// field of asterisks (NaN) included.
TEST(ResultsFile, PrintedValuesAndMissingOnesReadBack) {
  ScratchDir dir;
  const Job job = exampleJob(kExamples[2]);
  run(job, dir.work(), "LAGOON");
  // Without labels, what is read is the printed values.
  Results read = readResults(dir.work() / "LAGOON");
  // Well value 3 is set to NaN, the value that a field of asterisks reads as, to show NaN survives
  // the file.
  read.quantities.front().wells[3] = std::nan("");
  writeResultsFile(read, dir.work() / "LAGOON.nc");
  const Results back = readResultsFile(dir.work() / "LAGOON.nc");
  EXPECT_EQ(back.precision, Precision::printed);
  EXPECT_TRUE(std::isnan(back.quantities.front().wells[3]));
  expectSameResults(back, read);
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A run's record beside the files: the set it recorded, each file with its
// size and digest, as plumex run writes it.
void writeRecord(const fs::path& folder, const std::string& stem, const std::vector<std::string>& outputs) {
  // The record is JSON holding the input's name and SHA-256 and, for each output, its name, size
  // in bytes and SHA-256, all taken from the files as they are when it is written.
  std::string text = "{\"input\": {\"file\": \"" + stem + ".INP\", \"sha256\": \"" +
                     detail::fileSha256(folder / (stem + ".INP")) + "\"}, \"outputs\": [";
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const fs::path file = folder / (stem + outputs[i]);
    text += std::string(i ? ", " : "") + "{\"file\": \"" + stem + outputs[i] +
            "\", \"bytes\": " + std::to_string(fs::file_size(file)) + ", \"sha256\": \"" + detail::fileSha256(file) +
            "\"}";
  }
  writeText(folder / (stem + ".run.json"), text + "]}\n");
}

// With a record that holds the results file, that is read: the doubles.
TEST(ReadResults, ResultsFileOfTheRecordIsReadAtFullPrecision) {
  ScratchDir dir;
  const Job job = exampleJob(kExamples[2]);
  run(job, dir.work(), "LAGOON");
  JobLabels labels{.title = "Lagoon",
                   .lengthUnit = "m",
                   .timeUnit = "d",
                   .concentrationUnit = "mg/L",
                   .timeOrigin = "",
                   .wellNames = {"a", "b", "c", "d", "e"}};
  const Results computed = evaluate(job, labels);
  // The results file sits beside the programs' files, but readResults reads it only when a record
  // lists it with a matching digest.
  writeResultsFile(computed, dir.work() / "LAGOON.nc");
  // Without a record that holds it, the results file is not the run's.
  EXPECT_EQ(readResults(dir.work() / "LAGOON").precision, Precision::printed);
  // A record without .nc leaves readResults on the printed files.
  writeRecord(dir.work(), "LAGOON", {".LST", ".OBS", ".UCN"});
  EXPECT_EQ(readResults(dir.work() / "LAGOON").precision, Precision::printed);
  // With .nc in the record and its digest matching, the doubles come back with the labels that
  // were given to evaluate.
  writeRecord(dir.work(), "LAGOON", {".LST", ".OBS", ".UCN", ".nc"});
  expectSameResults(readResults(dir.work() / "LAGOON"), computed);
}

// Every refusal: one line naming the file, of the kind that gives the
// command's exit status.
TEST(ReadResults, RefusalsNameTheFile) {
  using Kind = ResultsError::Kind;
  ScratchDir dir;
  const fs::path work = dir.work();
  const std::string stem = (work / "JOB").string();
  const Job lagoon = exampleJob(kExamples[2]);
  // A job with another V writes files whose digests differ from LAGOON's, so they can stand in for
  // another run's files.
  Job changed = lagoon;
  changed.values.V = 0.4;
  run(changed, work / "changed", "JOB");
  // This is the tail shared by the messages about files that do not match the record.
  const std::string mixed = ": the results are not the set the run recorded in " + stem +
                            ".run.json (a run ended while it put its files in place, or a file was changed since); "
                            "run the job again";
  struct Case {
    const char* what;
    std::function<void()> spoil;
    Kind kind;
    std::string message;
  };
  // Each case starts from a fresh run of LAGOON named JOB and spoils one thing. A missing file, a
  // folder, or a listing that names the wrong program is unusable, and a digest that differs from
  // the record is refused.
  const Case kCases[] = {
      {"no listing", [&] { fs::remove(work / "JOB.LST"); }, Kind::unusable,
       "cannot read " + stem + ".LST: No such file or directory (has the job been run?)"},
      {"no curves", [&] { fs::remove(work / "JOB.OBS"); }, Kind::unusable,
       "cannot read " + stem + ".OBS: No such file or directory (has the job been run?)"},
      {"no layers", [&] { fs::remove(work / "JOB.UCN"); }, Kind::unusable,
       "cannot read " + stem + ".UCN: No such file or directory (has the job been run?)"},
      {"layers that are a folder",
       [&] {
         fs::remove(work / "JOB.UCN");
         fs::create_directory(work / "JOB.UCN");
       },
       Kind::unusable, stem + ".UCN: is a folder, not a layer file"},
      {"the listing of another program",
       [&] {
         std::string listing = ScratchDir::readBytes(work / "JOB.LST");
         // Putting Plumex4 in place of Plumex3 makes the listing name a program that would not
         // write this listing for the input.
         listing.replace(listing.find("Plumex3"), 7, "Plumex4");
         writeText(work / "JOB.LST", listing);
       },
       Kind::unusable,
       stem + ".LST names Plumex4, but Plumex4 does not write that listing for " + stem +
           ".INP: the input was changed after the run, or is another program's job; run the job again"},
      {"the curves of another run",
       [&] {
         // The record is written before the swap, so the copied .OBS no longer matches its
         // recorded SHA-256.
         writeRecord(work, "JOB", {".LST", ".OBS", ".UCN"});
         fs::copy_file(work / "changed" / "JOB.OBS", work / "JOB.OBS", fs::copy_options::overwrite_existing);
       },
       Kind::refused, stem + ".OBS is not the file the run wrote (another SHA-256)" + mixed},
      {"the results file of another run",
       [&] {
         // The record holds the digest of the first .nc, and writing the changed job's results
         // over it breaks the match.
         writeResultsFile(evaluate(lagoon), work / "JOB.nc");
         writeRecord(work, "JOB", {".LST", ".OBS", ".UCN", ".nc"});
         writeResultsFile(evaluate(changed), work / "JOB.nc");
       },
       Kind::refused, stem + ".nc is not the file the run wrote (another SHA-256)" + mixed},
      {"an input changed since the run",
       [&] {
         // Writing the input again after the record was made changes its SHA-256.
         writeRecord(work, "JOB", {".LST", ".OBS", ".UCN"});
         writeText(work / "JOB.INP", inputFileText(changed));
       },
       Kind::refused,
       stem + ".INP is not the input the run read (another SHA-256): the input was changed after the run recorded in " +
           stem + ".run.json (or a run ended while it put its files in place); run the job again"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // remove_all is used because one case turns JOB.UCN into a folder. The other files are removed
    // so that each case starts without a record or a .nc.
    fs::remove_all(work / "JOB.UCN");
    for (const char* ext : {".INP", ".LST", ".OBS", ".UCN", ".nc", ".run.json"})
      fs::remove(work / ("JOB" + std::string(ext)));
    // The run happens first and the spoiling after it, so each case differs from a good run by one
    // change.
    run(lagoon, work, "JOB");
    c.spoil();
    try {
      readResults(stem);
      ADD_FAILURE() << "no ResultsError";
    } catch (const ResultsError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace plumex
