/*
 * Reads a finished job back from its files and turns it into Results. checkResultSet first
 * compares the input and the outputs with the sizes and SHA-256 digests the run recorded.
 * programOfListing then takes the program from the listing's first line and confirms that this
 * program writes that listing for the input and reads the input to its last record of data.
 * readFinishedJob reads the input as that program, then the breakthrough text file when there are
 * wells and the binary layer file when there are distribution times, checking each against the
 * counts, times and grid the input gives; failures surface as RunStop through stopReading, or as
 * ResultsError for a refused or failed file check.
 */
#include "api/program_files.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "api/results_access.hpp"
#include "driver/breakthrough_run.hpp"
#include "driver/input_file.hpp"
#include "driver/listing.hpp"
#include "driver/source_history.hpp"
#include "driver/validation.hpp"
#include "records/binary_records.hpp"
#include "records/run_stop.hpp"
#include "records/text_input.hpp"
#include "records/text_output.hpp"

namespace plumex::detail {
namespace {

using Kind = ResultsError::Kind;

// Compared with bytes 16 to 31 of each layer header; it is exactly 16 characters, so it can equal
// that 16-byte substring.
constexpr std::string_view kLayerLabel = "CONCENTRATION   ";
// A layer header: int32 values 1, 1 and 1 at bytes 0, 4 and 8, the time as a float32 at 12, the
// label at 16, then columns, rows and the layer number as int32 at 32, 36 and 40.
constexpr std::size_t kLayerHeaderBytes = 44;

// The listing holds the echo of the input and the source section: a few
// times the input at most.
constexpr std::uintmax_t LISTINGBYTES = 4 * MAXINPUTBYTES;
// A line of JOBID.OBS: 7 blanks and five fields of 13 characters, its line end.
constexpr std::uintmax_t OBSLINEBYTES = 7 + 5 * 13 + 2;
// A record's two markers take at most four bytes each.
constexpr std::uintmax_t MARKERBYTES = 8;

// The one line a stop of the job reader or of a check would have shown.
std::string stopText(const records::RunStop& stop) {
  // A failed read has a report of several lines; only its first line, cut at the first carriage
  // return, is kept.
  if (stop.ioFailure) {
    std::string report = records::ioErrorReport(*stop.ioFailure);
    return report.substr(0, report.find('\r'));
  }
  return stop.message;
}

// Runs `step`; a stop of the driver's readers or checks becomes a post stop
// naming `file`.
template <class Step>
auto withinFile(std::string_view file, Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const records::RunStop& stop) {
    // stopReading always throws, so control never leaves the catch; a failed read keeps its report
    // as it is, while any other stop gets the file's name in front.
    if (stop.ioFailure) stopReading(stopText(stop));
    stopReading(std::string(file) + ": " + stopText(stop));
  }
}

// The input file as the programs' reader takes it.
records::TextInput openInputFile(const std::string& inpName) {
  return records::TextInput::fromBytes(readJobFile(inpName, "job input file"), inpName, true);
}

// Splits at each line feed and drops one carriage return before it; a final line feed adds no
// empty line, so "a\r\nb\n" gives {"a", "b"} and an empty text gives none, while a blank line
// inside the text stays as an empty entry.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Only spaces are trimmed, not tabs: "  Plumex2 " gives "Plumex2", and a text of spaces only gives
// an empty view.
std::string_view trimBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Reads four bytes at `at` as a little-endian int32 whatever the host's byte order; the callers
// check the record's length first, so at + 4 stays within it.
std::int32_t readInt32(std::string_view data, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t b = 0; b < 4; ++b) {
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + b])) << (8 * b);
  }
  return static_cast<std::int32_t>(v);
}

// Takes the same four bytes as the bit pattern of an IEEE single.
float readFloat32(std::string_view data, std::size_t at) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(readInt32(data, at)));
}

// Checks one layer header record against what the job's grid and times demand;
// returns the mismatch, or an empty text.
std::string headerMismatch(std::string_view h, const DistributionGrid& grid, float time, int layer) {
  std::ostringstream why;
  // The checks run in this order, so a header of the wrong size is never read field by field, and
  // only the first mismatch found is reported.
  if (h.size() != kLayerHeaderBytes) {
    why << "a layer header of " << h.size() << " bytes where 44 are expected";
  } else if (readInt32(h, 0) != 1 || readInt32(h, 4) != 1 || readInt32(h, 8) != 1 || h.substr(16, 16) != kLayerLabel) {
    why << "not a concentration layer header";
  } else if (readInt32(h, 32) != grid.NX || readInt32(h, 36) != grid.NY || readInt32(h, 40) != layer) {
    why << "columns " << readInt32(h, 32) << ", rows " << readInt32(h, 36) << ", layer " << readInt32(h, 40)
        << " where the input's grid gives columns " << grid.NX << ", rows " << grid.NY << ", layer " << layer;
  } else if (readFloat32(h, 12) != time) {
    why << "time " << readFloat32(h, 12) << " where the input's distribution time is " << time;
  }
  return why.str();
}

// The listing that `program` writes for the input file `inpName`, as far as
// the program gets: the echo of the input and the source section. A stop of
// the input's reader is returned as its message instead.
struct ExpectedListing {
  // The listing written so far; empty when the input could not be read.
  std::string text;
  // The first line of the reader's stop, set only when reading the input itself failed.
  std::optional<std::string> unreadable;
};

ExpectedListing listingFor(const std::string& inpName, const Program& program) {
  records::TextOutput listing = records::TextOutput::memoryFile("listing");
  ProblemData problem;
  try {
    records::TextInput in = openInputFile(inpName);
    problem = readInputFile(in, program);
  } catch (const records::RunStop& stop) {
    // A stop while reading means the program could not start its run; its message is what the
    // caller reports.
    return {"", stopText(stop)};
  }
  try {
    writeInputEcho(listing, problem, program);
    validatePatch(problem);
    validateSolutionParameters(problem);
    validateTransport(problem);
    runSourceStage(listing, problem, program);
  } catch (const records::RunStop&) {
  }
  return {listing.contents(), std::nullopt};
}

// The number of the last record that `program` reads from the input file
// (0 when it cannot read the file).
std::int64_t lastRecordRead(const std::string& inpName, const Program& program) {
  try {
    records::TextInput in = openInputFile(inpName);
    readInputFile(in, program);
    // The record the reader had reached when the program's last value was read; any stop gives 0.
    return in.recordNumber();
  } catch (const records::RunStop&) {
    return 0;
  }
}

// The number of the last record of `text` that holds anything but blanks.
std::int64_t lastRecordWithData(std::string_view text) {
  std::int64_t record = 0, last = 0;
  for (std::string_view line : splitLines(text)) {
    ++record;
    // Lines holding only blanks, tabs or byte 26 do not count: with data in records 1 to 23 and
    // two blank lines after them, the result is 23.
    if (line.find_first_not_of(" \t\x1a") != std::string_view::npos) last = record;
  }
  return last;
}

// The programs other than `named` that read the input to its last record,
// when `named` stops short of it ("Plumex2", "Plumex3 or Plumex4"); empty otherwise.
std::string programsReadingItAll(const std::string& inpName, const Program& named) {
  const std::int64_t last = lastRecordWithData(readJobFile(inpName, "job input file"));
  // When the named program reads to the last record of data, no other program is tried.
  if (lastRecordRead(inpName, named) == last) return {};
  std::string others;
  for (const Program* program : {&PLUMEX1, &PLUMEX2, &PLUMEX3, &PLUMEX4}) {
    // Each other program reads the input again from the start and is skipped when it stops at
    // another record: if the named one stops at record 20 of 23 and only Plumex3 reaches 23, the
    // result is "Plumex3".
    if (program->number == named.number || lastRecordRead(inpName, *program) != last) continue;
    others += std::string(others.empty() ? "" : " or ") + std::string(program->name);
  }
  return others;
}

// True when one text begins with the other: a listing cut short still agrees.
bool agreeSoFar(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // An empty text agrees with nothing, so an empty listing, or the empty echo of an unreadable
  // input, fails the test.
  return n > 0 && a.substr(0, n) == b.substr(0, n);
}

}  // namespace

std::optional<RecordedSet> checkResultSet(const std::string& stem) {
  const std::string recordName = stem + ".run.json";
  std::error_code ec;
  // symlink_status makes a link that points nowhere count as present, so it goes on to
  // readRegularFile instead of the set check being skipped.
  if (!std::filesystem::exists(std::filesystem::symlink_status(recordName, ec))) return std::nullopt;
  // A record that holds no set (made by hand, or by another tool) has nothing
  // to check against; the report, which shows the record, says what it is. A
  // run's own record is always whole: it is written, then renamed into place.
  std::optional<RecordedSet> set = readRecordedSet(readRegularFile(recordName, "run record"));
  if (!set) return std::nullopt;
  const std::string mixed =
      ": the results are not the set the run recorded in " + recordName +
      " (a run ended while it put its files in place, or a file was changed since); run the job again";
  const std::string changed = ": the input was changed after the run recorded in " + recordName +
                              " (or a run ended while it put its files in place); run the job again";
  const auto check = [&](const std::string& name, std::optional<std::uintmax_t> bytes, const std::string& digest,
                         const char* what) {
    // Outputs carry a byte count and the input does not, which picks the message: a wrong output
    // means a mixed set, a wrong input a changed one.
    const std::string& tail = bytes ? mixed : changed;
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error)) return;  // the reader says what it is
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    // A size that differs is refused before any hashing; a size that cannot be read leaves the
    // file to its reader.
    if (!error && bytes && size != *bytes) {
      throw ResultsError(Kind::refused, name + " holds " + std::to_string(size) + " bytes where the run wrote " +
                                            std::to_string(*bytes) + tail);
    }
    if (error) return;
    std::string actual;
    try {
      actual = fileSha256(name);
    } catch (const std::runtime_error& e) {
      // A digest that cannot be computed is a failure of the check, not a refusal of the file.
      throw ResultsError(Kind::failed, e.what());
    }
    if (actual != digest) throw ResultsError(Kind::refused, name + " is not " + what + " (another SHA-256)" + tail);
  };
  check(stem + ".INP", std::nullopt, set->inputSha256, "the input the run read");
  for (const ProvenanceFile& f : set->outputs) {
    // Each recorded output is matched by its extension, and the file checked is the stem's own
    // with that extension, not the recorded name.
    for (const char* extension : {".LST", ".OBS", ".UCN", ".nc"}) {
      if (f.name.ends_with(extension)) check(stem + extension, f.bytes, f.sha256, "the file the run wrote");
    }
  }
  return set;
}

namespace {

Program programOfListing(const std::string& stem) {
  const std::string lstName = stem + ".LST", inpName = stem + ".INP";
  const std::string listing = readJobFile(lstName, "listing", LISTINGBYTES);
  const std::optional<Program> named = programFromListing(listing);
  if (!named)
    stopReading(lstName + ": the first line does not name the program (Plumex1 to Plumex4); has the job run?");
  if (!std::filesystem::exists(inpName)) return *named;  // the input's reader says so
  const ExpectedListing expected = listingFor(inpName, *named);
  const std::string name(named->name);
  if (expected.unreadable) {
    stopReading(lstName + " names " + name + ", but " + name + " cannot read " + inpName + " (" + *expected.unreadable +
                "): is it another program's job?");
  }
  // A listing may end early; agreeSoFar only asks that the shorter of the two texts begins the
  // longer.
  if (!agreeSoFar(listing, expected.text)) {
    stopReading(lstName + " names " + name + ", but " + name + " does not write that listing for " + inpName +
                ": the input was changed after the run, or is another program's job; run the job again");
  }
  // A listing can agree and the input still be another program's: read as
  // the named program, its values shift, and the program stops short.
  const std::string others = programsReadingItAll(inpName, *named);
  if (!others.empty()) {
    stopReading(lstName + " names " + name + ", but " + inpName + " is a job of " + others + ": " + name +
                " reads it only in part; run the job with the program it was written for");
  }
  return *named;
}

}  // namespace

Program listedProgram(const std::string& stem) {
  // The set is checked only for what it throws; its value is not needed to name the program.
  checkResultSet(stem);
  return programOfListing(stem);
}

std::string readJobFile(const std::string& name, std::string_view what, std::uintmax_t limit) {
  std::error_code ec;
  // An error while asking whether the file exists counts as a missing file and is reported with
  // ENOENT's text.
  if (!std::filesystem::exists(name, ec)) {
    stopReading("cannot read " + name + ": " + std::strerror(ENOENT) + " (has the job been run?)");
  }
  try {
    return readRegularFile(name, what, limit);
  } catch (const ResultsError& failure) {
    // A refused file becomes a reading stop like the other stops here; a failed read stays a
    // ResultsError.
    if (failure.kind() == Kind::refused) stopReading(failure.what());
    throw;
  }
}

// The stop carries no ioFailure, so stopText and withinFile use its message as given.
void stopReading(std::string message) { throw records::RunStop{READINGSTOPSTATUS, std::move(message), std::nullopt}; }

std::size_t nodeIndex(const DistributionGrid& grid, int i, int j, int k) {
  const auto nx = static_cast<std::size_t>(grid.NX);
  const auto ny = static_cast<std::size_t>(grid.NY);
  // Nodes are 1-based with x fastest, then y, then z: with NX = 3 and NY = 2, node (2, 1, 2) sits
  // at 1 + 0 + 6 = 7.
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * nx +
         static_cast<std::size_t>(k - 1) * nx * ny;
}

std::optional<Program> programFromListing(std::string_view listing) {
  // Only the first line counts: ten blanks, then the program's name with blanks around it trimmed;
  // anything else names no program.
  const std::string_view first = listing.substr(0, listing.find_first_of("\r\n"));
  if (first.substr(0, 10) != "          ") return std::nullopt;
  for (const Program* program : {&PLUMEX1, &PLUMEX2, &PLUMEX3, &PLUMEX4}) {
    if (trimBlanks(first.substr(10)) == program->name) return *program;
  }
  return std::nullopt;
}

std::optional<double> readExponentField(std::string_view field) {
  std::string_view s = trimBlanks(field);
  if (s.empty()) return std::nullopt;
  // A field of asterisks only is read as NaN rather than refused.
  if (s.find_first_not_of('*') == std::string_view::npos) return std::numeric_limits<double>::quiet_NaN();
  // The exponent begins at the letter, or (three-digit exponents) at the last
  // sign that is not the mantissa's own.
  std::size_t split = s.find_first_of("EeDd");
  std::size_t exponentAt = split == std::string_view::npos ? split : split + 1;
  // Without a letter, a sign after the first character starts the exponent: "1.234-105" splits at
  // index 5 into "1.234" and "-105"; a sign at index 0 is the mantissa's, so "-2.5" has no
  // exponent.
  if (split == std::string_view::npos) {
    split = s.find_last_of("+-");
    if (split == 0) split = std::string_view::npos;
    exponentAt = split;
  }
  std::string text(s.substr(0, split));
  // from_chars takes no leading plus, so the mantissa's is dropped here and the exponent's below.
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  if (split != std::string_view::npos) {
    const std::string_view exponent = s.substr(exponentAt);
    // The exponent may hold digits and one sign, at its start only; "1.0E" leaves it empty and is
    // refused.
    if (exponent.empty() || exponent.find_first_not_of("+-0123456789") != std::string_view::npos ||
        exponent.find_first_of("+-", 1) != std::string_view::npos) {
      return std::nullopt;
    }
    text += 'e';
    // "0.5D+02" becomes "0.5e02".
    text += exponent.front() == '+' ? exponent.substr(1) : exponent;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used: trailing characters make the field unreadable rather than cut
  // off.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

BreakthroughCurves readObservationFile(std::string_view text, const ProblemData& problem, std::int32_t NOUT,
                                       std::string_view name) {
  constexpr std::size_t kFieldsPerLine = 5, kFirstIndent = 7, kFieldWidth = 13;
  // Each output time writes its time and then one value per well, five fields to a line: NOBS = 7
  // gives 8 items on 2 lines.
  const auto items = static_cast<std::size_t>(problem.NOBS) + 1;
  const std::size_t linesPerTime = (items + kFieldsPerLine - 1) / kFieldsPerLine;
  const std::vector<std::string_view> lines = splitLines(text);
  const std::size_t needed = linesPerTime * static_cast<std::size_t>(NOUT);
  // The line count must match exactly, so an early end or extra lines are refused before any field
  // is read.
  if (lines.size() != needed) {
    stopReading(std::string(name) + ": " + std::to_string(lines.size()) + " lines where " + std::to_string(NOUT) +
                " output times of " + std::to_string(problem.NOBS) + " wells need " + std::to_string(needed) +
                " (is the run finished?)");
  }

  BreakthroughCurves curves;
  std::size_t line = 0;
  for (std::int32_t k = 1; k <= NOUT; ++k) {
    std::vector<double> values;
    for (std::size_t item = 0; item < items; ++item) {
      const std::size_t row = line + item / kFieldsPerLine;
      // The first line of a time is indented by 7 columns and its continuation lines are not; each
      // field is 13 columns and its first column is skipped. With NOBS = 7, item 6 is on the
      // second line at start 13, read from columns 15 to 26.
      const std::size_t start = (item < kFieldsPerLine ? kFirstIndent : 0) + (item % kFieldsPerLine) * kFieldWidth;
      const std::string_view content = lines[row];
      std::optional<double> value;
      // A line too short for the field leaves value empty and so stops the read.
      if (content.size() >= start + kFieldWidth) value = readExponentField(content.substr(start + 1, 12));
      if (!value) {
        stopReading(std::string(name) + ": line " + std::to_string(row + 1) + " has no number in columns " +
                    std::to_string(start + 2) + " to " + std::to_string(start + kFieldWidth));
      }
      values.push_back(*value);
    }
    line += linesPerTime;

    // The expected time comes from the input, and it, not the printed one, is stored.
    const double t = static_cast<double>(k - 1) * problem.DELt + problem.tMIN;
    // The printed time must lie within 5.01e-4 of it relatively: for t = 20 any reading from
    // 19.98998 to 20.01002 passes. A NaN fails, and t = 0 needs an exact 0.
    if (!(std::fabs(values[0] - t) <= 5.01e-4 * std::fabs(t))) {
      std::ostringstream why;
      why << name << ": output time " << k << " reads " << values[0] << " where the input gives " << t;
      stopReading(why.str());
    }
    curves.times.push_back(t);
    // Only the time column is checked; well values are stored as read, NaN included.
    curves.concentration.emplace_back(values.begin() + 1, values.end());
  }
  return curves;
}

DistributionGrid distributionGrid(const ProblemData& problem) {
  validateGrid(problem);
  return buildDistributionGrid(problem);
}

std::vector<Distribution> readLayerFile(std::string_view bytes, const ProblemData& problem,
                                        const DistributionGrid& grid, std::string_view name) {
  const records::BinaryWalk walk = records::walkBinaryRecords(bytes);
  if (!walk.ok()) stopReading(std::string(name) + ": " + walk.error);
  const auto times = static_cast<std::size_t>(problem.NTIMES);
  const auto layers = static_cast<std::size_t>(grid.NZ);
  // Each layer of each time is a header record followed by a value record: 2 times of 3 layers
  // need 12 records.
  const std::size_t needed = 2 * layers * times;
  if (walk.records.size() != needed) {
    stopReading(std::string(name) + ": " + std::to_string(walk.records.size()) + " records where " +
                std::to_string(times) + " times of " + std::to_string(layers) + " layers need " +
                std::to_string(needed) + " (is the run finished?)");
  }

  // Four bytes per node, each a float32.
  const std::size_t layerBytes = static_cast<std::size_t>(grid.NX) * static_cast<std::size_t>(grid.NY) * 4;
  std::vector<Distribution> distributions(times);
  std::size_t r = 0;
  for (std::size_t n = 0; n < times; ++n) {
    Distribution& d = distributions[n];
    d.time = problem.TIMES[n];
    d.storedTime = static_cast<float>(d.time);
    d.concentration.assign(layers * layerBytes / 4, 0.0f);
    // r moves two records per layer and is not reset between times, so it walks the records in
    // file order.
    for (int m = 1; m <= grid.NZ; ++m, r += 2) {
      const std::string why = headerMismatch(walk.records[r].data, grid, d.storedTime, m);
      if (!why.empty()) stopReading(std::string(name) + ": record " + std::to_string(r + 1) + " holds " + why);
      const std::string_view values = walk.records[r + 1].data;
      if (values.size() != layerBytes) {
        stopReading(std::string(name) + ": record " + std::to_string(r + 2) + " holds " +
                    std::to_string(values.size()) + " bytes where a layer of the input's grid has " +
                    std::to_string(layerBytes));
      }
      // Rows from the largest y down, each along x; layer 1 is the top layer.
      const int k = grid.NZ - m + 1;
      std::size_t at = 0;
      // Rows are stored from j = NY down to 1, so the value record is read in order while each
      // node lands at its nodeIndex place; with NZ = 3, file layer m = 1 fills k = 3.
      for (int j = grid.NY; j >= 1; --j) {
        for (int i = 1; i <= grid.NX; ++i, at += 4) d.concentration[nodeIndex(grid, i, j, k)] = readFloat32(values, at);
      }
    }
  }
  return distributions;
}

FinishedJob readFinishedJob(const std::string& stem, bool setChecked) {
  FinishedJob job;
  job.stem = stem;
  const std::string lstName = stem + ".LST", inpName = stem + ".INP";

  // A caller that has already checked the set passes setChecked to skip hashing every file again.
  if (!setChecked) checkResultSet(stem);
  job.program = programOfListing(stem);

  // The input is read as the program the listing names, so its values fall where that program puts
  // them.
  records::TextInput in = openInputFile(inpName);
  job.problem = withinFile(inpName, [&] {
    ProblemData problem = readInputFile(in, job.program);
    in.close();
    return problem;
  });
  const ProblemData& problem = job.problem;

  if (problem.NOBS > 0) {
    const std::int32_t NOUT = withinFile(inpName, [&] {
      validateObservations(problem);
      return countOutputTimes(problem);
    });
    const std::string obsName = stem + ".OBS";
    // (NOBS + 5) / 5 is the lines per time for NOBS + 1 items: NOBS = 4 gives 1, NOBS = 5 gives 2.
    const auto lines = static_cast<std::uintmax_t>(NOUT) * ((static_cast<std::uintmax_t>(problem.NOBS) + 5) / 5);
    // The limit allows twice the expected bytes plus 4096.
    const std::string text = readJobFile(obsName, "breakthrough file", 2 * lines * OBSLINEBYTES + 4096);
    job.curves = readObservationFile(text, problem, NOUT, obsName);
  }
  if (problem.NTIMES > 0) {
    job.grid = withinFile(inpName, [&] { return distributionGrid(problem); });
    const std::string ucnName = stem + ".UCN";
    const auto layers = static_cast<std::uintmax_t>(problem.NTIMES) * static_cast<std::uintmax_t>(job.grid.NZ);
    const auto layerBytes = static_cast<std::uintmax_t>(job.grid.NX) * static_cast<std::uintmax_t>(job.grid.NY) * 4;
    // Per layer: a header, a value record and the markers of both records, with 4096 bytes of room
    // beyond.
    const std::string bytes =
        readJobFile(ucnName, "layer file", layers * (kLayerHeaderBytes + layerBytes + 2 * MARKERBYTES) + 4096);
    job.distributions = readLayerFile(bytes, problem, job.grid, ucnName);
  }
  return job;
}

}  // namespace plumex::detail

namespace plumex::detail {

Results resultsOf(const FinishedJob& finished, JobLabels labels) {
  Results r;
  r.job = Job{finished.program.number, finished.problem};
  r.precision = Precision::printed;
  const ProblemData& p = finished.problem;
  if (!finished.curves.times.empty()) {
    // Wells are listed only when the breakthrough file gave at least one time, so a job without
    // output times has no wells either.
    for (std::size_t w = 0; w < static_cast<std::size_t>(p.NOBS); ++w)
      r.wells.push_back({p.XOBS[w], p.YOBS[w], p.ZOBS[w]});
  }
  r.wellTimes = finished.curves.times;
  r.grid = GridAxes{finished.grid.X, finished.grid.Y, finished.grid.Z};
  for (const Distribution& d : finished.distributions) r.gridTimes.push_back(d.time);
  completeLabels(labels, r.job, r.wells.size());
  r.labels = std::move(labels);

  Quantity& c = r.quantities.emplace_back();
  c.name = CONCENTRATION;
  c.unit = r.labels.concentrationUnit;
  c.wells.resize(r.wells.size() * r.wellTimes.size());
  for (std::size_t t = 0; t < r.wellTimes.size(); ++t) {
    // The curves are indexed [time][well] and are copied into wellIndex's layout.
    for (std::size_t w = 0; w < r.wells.size(); ++w) c.wells[r.wellIndex(w, t)] = finished.curves.concentration[t][w];
  }
  // A layer holds its nodes x fastest, then y, then z: [z][y][x] already.
  c.grid.reserve(r.gridTimes.size() * r.nodes());
  // Distributions are appended in time order, so c.grid holds every node of the first time, then
  // of the next.
  for (const Distribution& d : finished.distributions)
    c.grid.insert(c.grid.end(), d.concentration.begin(), d.concentration.end());
  return r;
}

}  // namespace plumex::detail
