// The files of a finished run read back: the program named in the listing,
// ProblemData from STEM.INP, the distribution grid, the breakthrough curves of
// STEM.OBS and the layers of STEM.UCN, values as the programs printed them; and
// the check of the set against the run's record. Nothing here writes a file.
//
// Failures: the readers' own refusals (a missing file, files that do not
// belong together) are records::RunStop with status 2 and a one-line message
// (stopReading), as the products have always given them; a file that is no
// regular file, a set that is not the one the run recorded and a failed read
// are ResultsError. readResults turns both into ResultsError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/file_reading.hpp"
#include "api/run_record.hpp"
#include "driver/distribution_run.hpp"
#include "driver/program.hpp"
#include "kernel/problem_data.hpp"
#include "plumex/results.hpp"

namespace plumex::detail {

/// The status of the readers' refusals.
inline constexpr int READINGSTOPSTATUS = 2;

/// Throws records::RunStop{READINGSTOPSTATUS, message}.
[[noreturn]] void stopReading(std::string message);

/// The breakthrough curves: the output times as the run computes them, and per
/// time one value per well as read from STEM.OBS (NaN for a field of asterisks).
struct BreakthroughCurves {
  std::vector<double> times;
  std::vector<std::vector<double>> concentration;  // [output time][well]
};

/// One distribution time of STEM.UCN, in node order: node (i, j, k) at
/// (i-1) + (j-1)*NX + (k-1)*NX*NY, x fastest, then y, then z.
struct Distribution {
  double time = 0;       // TIMES(n) of the input file
  float storedTime = 0;  // the time as the layer headers hold it
  std::vector<float> concentration;
};

struct FinishedJob {
  std::string stem;  // as given, possibly with a folder in front
  Program program = PLUMEX1;
  ProblemData problem;
  DistributionGrid grid;      // counts 0 when the job has no distribution times
  BreakthroughCurves curves;  // empty when the job has no observation points
  std::vector<Distribution> distributions;
};

/// The program named on the first line of STEM.LST, checked against STEM.INP:
/// the listing must agree, as far as it goes, with the one that program writes
/// for the input. A listing of another program's job, or of an input changed
/// since, ends in stopReading naming the program the input fits. The set is
/// checked first (checkResultSet).
Program listedProgram(const std::string& stem);

/// When STEM.run.json is there and holds a set (a run of `plumex run`):
/// STEM.INP, STEM.LST, STEM.OBS, STEM.UCN and STEM.nc, the files the readers
/// read, must have the sizes and SHA-256 digests the record holds. A file that
/// does not, as a run killed while it put its set in place leaves them, or a
/// file changed since the run, is refused (ResultsError refused, naming it). A
/// missing file is left to the reader that needs it; a record that holds no
/// set (no JSON, or no digests) is left to the report that shows it. Returns
/// the set, or nullopt when there is no record or it holds none.
std::optional<RecordedSet> checkResultSet(const std::string& stem);

/// Reads the job's LST (its program, see listedProgram), INP, and the OBS and
/// UCN files the input asks for; a missing or inconsistent file ends in
/// stopReading. `setChecked`: checkResultSet has been made already.
FinishedJob readFinishedJob(const std::string& stem, bool setChecked = false);

/// The bytes of one of the job's files (`what` names its kind in messages),
/// read by readRegularFile up to `limit` bytes. A missing file ends in
/// stopReading "cannot read NAME: No such file or directory (has the job been
/// run?)", one larger than `limit` in stopReading with readRegularFile's
/// message; the rest as readRegularFile throws.
std::string readJobFile(const std::string& name, std::string_view what, std::uintmax_t limit = MAXINPUTBYTES);

/// Position of node (i, j, k), counted from 1, in a Distribution.
std::size_t nodeIndex(const DistributionGrid& grid, int i, int j, int k);

/// The results of a finished job's files: the curves [well][time] and layers
/// [time][z][y][x] as doubles, Precision::printed, labelled by `labels`.
Results resultsOf(const FinishedJob& job, JobLabels labels);

// ---- The pieces, exposed for tests ----

/// The program whose name the listing's first line holds: ten blanks and
/// "Plumex1" .. "Plumex4".
std::optional<Program> programFromListing(std::string_view listing);

/// One exponent field as the programs write it, blanks around it allowed:
/// "   1.234E+01", "  -5.000E-03", "   1.000-100" (three-digit exponent, no
/// letter), "   0.000E+00". Twelve asterisks read as NaN. nullopt when the text
/// is not such a number.
std::optional<double> readExponentField(std::string_view field);

/// The groups of STEM.OBS: per output time 7 blanks and then NOBS + 1 fields of
/// one blank and 12 characters (the time first), five to a line; continuation
/// lines start at column 1. `name` goes into the messages.
BreakthroughCurves readObservationFile(std::string_view text, const ProblemData& problem, std::int32_t NOUT,
                                       std::string_view name);

/// The layers of STEM.UCN checked against the grid and times of the input file.
std::vector<Distribution> readLayerFile(std::string_view bytes, const ProblemData& problem,
                                        const DistributionGrid& grid, std::string_view name);

/// The grid as the distribution run builds it: counts in extended precision,
/// coordinates computed from their index. Stops when the input's grid is invalid.
DistributionGrid distributionGrid(const ProblemData& problem);

}  // namespace plumex::detail
