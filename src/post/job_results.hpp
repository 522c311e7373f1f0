// A finished job read back for the companion tool: the program named in the
// listing, ProblemData from JOBID.INP, the distribution grid, the breakthrough
// curves of JOBID.OBS and the layers of JOBID.UCN. Nothing here writes a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/distribution_run.hpp"
#include "driver/program.hpp"
#include "kernel/problem_data.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"

namespace plumex::post {

// The status of a finished job that cannot be read: a missing or unfitting
// result file is a tooling::Failure with status 2 (tooling::usageFailure).
inline constexpr int POSTFAILURESTATUS = tooling::USAGESTATUS;

// The breakthrough curves: the output times as the run computes them, and per
// time one value per well as read from JOBID.OBS (NaN for a field of asterisks).
struct BreakthroughCurves {
  std::vector<double> times;
  std::vector<std::vector<double>> concentration;  // [output time][well]
};

// One distribution time of JOBID.UCN, in node order: node (i, j, k) at
// (i-1) + (j-1)*NX + (k-1)*NX*NY, x fastest, then y, then z.
struct Distribution {
  double time = 0;        // TIMES(n) of the input file
  float storedTime = 0;   // the time as the layer headers hold it
  std::vector<float> concentration;
};

struct FinishedJob {
  std::string stem;            // as given, possibly with a folder in front
  Program program = PLUMEX1;
  ProblemData problem;
  DistributionGrid grid;       // counts 0 when the job has no distribution times
  BreakthroughCurves curves;   // empty when the job has no observation points
  std::vector<Distribution> distributions;
};

// The program named on the first line of JOB.LST, checked against JOB.INP: the
// listing must agree, as far as it goes, with the one that program writes for
// the input. A listing of another program's job, or of an input changed since,
// throws tooling::Failure (status 2) naming the program the input fits. The set is checked
// first (checkResultSet).
Program listedProgram(const std::string& stem);

// When JOB.run.json is there and holds a set (a run of `plumex run`): JOB.INP,
// JOB.LST, JOB.OBS and JOB.UCN, the files the readers read, must have the
// sizes and SHA-256 digests the record holds. A file that does not, as a run
// killed while it put its set in place leaves them, or a file changed since
// the run, is refused with tooling::Failure, status 1, naming it. A missing
// file is left to the reader that needs it; a record that holds no set (no
// JSON, or no digests) is left to the report that shows it.
void checkResultSet(const std::string& stem);

// Reads the job's LST (its program, see listedProgram), INP, and the OBS and UCN files the input
// asks for; any missing or inconsistent file throws tooling::Failure (status 2).
FinishedJob readFinishedJob(const std::string& stem);

// The bytes of one of the job's files (`what` names its kind in messages): a
// regular file only, read whole up to `limit` bytes, so that a FIFO, a device
// or a folder named like it is refused at once instead of blocking or filling
// the memory. Throws tooling::Failure: status 2 for a missing file, one that
// is not a regular file and one larger than `limit`, 4 for a read that fails.
std::string readJobFile(const std::string& name, std::string_view what,
                        std::uintmax_t limit = tooling::MAXINPUTBYTES);

// Position of node (i, j, k), counted from 1, in a Distribution.
std::size_t nodeIndex(const DistributionGrid& grid, int i, int j, int k);

// ---- The pieces, exposed for tests ----

// The program whose name the listing's first line holds: ten blanks and
// "Plumex1" .. "Plumex4".
std::optional<Program> programFromListing(std::string_view listing);

// One exponent field as the programs write it, blanks around it allowed:
// "   1.234E+01", "  -5.000E-03", "   1.000-100" (three-digit exponent, no
// letter), "   0.000E+00". Twelve asterisks read as NaN. nullopt when the text
// is not such a number.
std::optional<double> readExponentField(std::string_view field);

// The groups of JOBID.OBS: per output time 7 blanks and then NOBS + 1 fields of
// one blank and 12 characters (the time first), five to a line; continuation
// lines start at column 1. `name` goes into the messages.
BreakthroughCurves readObservationFile(std::string_view text, const ProblemData& problem,
                                       std::int32_t NOUT, std::string_view name);

// The layers of JOBID.UCN checked against the grid and times of the input file.
std::vector<Distribution> readLayerFile(std::string_view bytes, const ProblemData& problem,
                                        const DistributionGrid& grid, std::string_view name);

// The grid as the distribution run builds it: counts in extended precision,
// coordinates computed from their index. Stops when the input's grid is invalid.
DistributionGrid distributionGrid(const ProblemData& problem);

}  // namespace plumex::post
