// Results: what a job gives, as one value that every product takes. The job
// itself with its names and units, the wells' curves [well][time] and the
// grids [time][z][y][x] with their axes, as doubles, for one or more named
// quantities.
//
// Two producers: evaluate(job) computes them in memory on the fast path (the
// doubles the programs round for their files, bit for bit); readResults(stem)
// reads what a run wrote: the results file STEM.nc (NetCDF-4, CF conventions)
// at full precision when it is there and the run recorded it, the four
// programs' files otherwise (values as printed). writeResultsFile writes the
// results file; docs/library.md shows its layout.
//
//   plumex::Results r = plumex::evaluate(plumex::readJob("LAGOON.INP", 3));
//   const plumex::Quantity& c = r.quantity("concentration");
//   double atWell2Time5 = c.wells[r.wellIndex(1, 4)];
//   plumex::writeResultsFile(r, "LAGOON.nc");
//
// Units are the job's own throughout. Thread-safety: a Results is a plain
// value. The functions keep no state; those that read or write a results file
// take turns (the NetCDF library is not thread-safe), the others run at once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plumex/plumex.hpp"

namespace plumex {

/// Names and units of a job as its user wrote them (a TOML job: the jobs layer
/// fills them). Every text is UTF-8; an empty unit is one that is not known
/// (a programs' input file names none). The library fills what is left empty:
/// the title from the job's TITLE (its trailing blanks removed, read as
/// Latin-1 when it is not UTF-8), and the wells "1", "2", ... in input order.
struct JobLabels {
  std::string title;
  std::string lengthUnit;         // "m"
  std::string timeUnit;           // "d"
  std::string concentrationUnit;  // "mg/L"
  /// The date of time 0, ISO 8601 ("2019-03-01" or "2019-03-01T12:00:00Z");
  /// empty when not known, as in every job file today. The results file says
  /// "d since 2019-03-01" only with one.
  std::string timeOrigin;
  std::vector<std::string> wellNames;  // one per well, or empty
};

/// A well's screened interval, bottom < top, within the aquifer.
struct Screen {
  double bottom = 0, top = 0;
};

/// A control plane's window: x = `x`, y in [yFrom, yTo], z in [zFrom, zTo].
/// The y bounds may be infinite (the whole width); z within the aquifer.
struct PlaneWindow {
  double x = 0;
  double yFrom = 0, yTo = 0;
  double zFrom = 0, zTo = 0;
};

/// One named quantity over the wells and the grid. Today every job has one,
/// "concentration"; further species, screened wells and control planes add
/// their own. A quantity that a part of the results does not have leaves its
/// values there empty.
struct Quantity {
  std::string name;           // "concentration"
  std::string unit;           // the job's concentration unit; empty when not known
  std::vector<double> wells;  // [well][time]: wells.size() * wellTimes.size(), or empty
  std::vector<double> grid;   // [time][z][y][x]: gridTimes.size() * nodes(), or empty
  /// Across the control planes, [plane][time] (planes.size() * planeTimes.size(),
  /// or empty): the advective mass discharge (mass per time; see
  /// SiteJob::massPerConcentrationVolume) and the flow-weighted mean
  /// concentration (NaN for a window of infinite width).
  std::vector<double> discharge;
  std::vector<double> planeMean;
};

/// How exact the values are.
enum class Precision {
  full,     // doubles as computed: evaluate(), or a results file of them
  printed,  // as the programs printed them: four significant digits at the
            // wells (NaN for a field of asterisks), single precision on the grid
};

struct Results {
  Job job;
  JobLabels labels;               // complete: a title, a name per well
  std::vector<Point> wells;       // the job's observation points (XOBS, YOBS, ZOBS)
  std::vector<double> wellTimes;  // the curves' times (tMIN, tMAX, DELt)
  GridAxes grid;                  // the distributions' nodes
  std::vector<double> gridTimes;  // the distribution times (TIMES)
  std::vector<Quantity> quantities;
  Precision precision = Precision::full;
  /// The wells' screens when any well has one (one per well; a point well's
  /// bottom and top are NaN), else empty: a screened well's values are the
  /// means over its screen, and its Point's z is not used.
  std::vector<Screen> screens;
  /// The control planes, with their names and the times of their values.
  std::vector<std::string> planeNames;
  std::vector<PlaneWindow> planes;
  std::vector<double> planeTimes;

  std::size_t nodes() const { return grid.x.size() * grid.y.size() * grid.z.size(); }
  /// Positions in Quantity::wells and Quantity::grid, every index from 0.
  std::size_t wellIndex(std::size_t well, std::size_t time) const { return well * wellTimes.size() + time; }
  std::size_t planeIndex(std::size_t plane, std::size_t time) const { return plane * planeTimes.size() + time; }
  std::size_t gridIndex(std::size_t time, std::size_t k, std::size_t j, std::size_t i) const {
    return ((time * grid.z.size() + k) * grid.y.size() + j) * grid.x.size() + i;
  }
  /// The quantity of this name; std::out_of_range naming it when there is none.
  const Quantity& quantity(std::string_view name) const;
};

/// Results that cannot be read or written. what() is one line naming the file.
class ResultsError : public std::runtime_error {
 public:
  enum class Kind {
    /// A file is missing or is no regular file, or the programs' files do not
    /// belong together (another program's listing, a run not finished). The
    /// command's exit status 2.
    unusable,
    /// The files are not the set the run recorded (a file changed since, or a
    /// run killed while it put them in place), or a file is refused: larger
    /// than any run writes, or not a results file plumex writes. Status 1.
    refused,
    /// A read or a write that the system failed. Status 4.
    failed,
  };
  ResultsError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

/// The job's own outputs computed in memory: its wells at its output times
/// and its grid at its distribution times, one quantity "concentration", each
/// value the double that breakthrough() and distribution() give for them.
/// `labels` name the job (what they leave empty is filled, see JobLabels).
/// Validates the job first (JobError); std::invalid_argument for labels that
/// name another number of wells than the job has.
Results evaluate(const Job& job, JobLabels labels = {}, EvaluationOptions options = {});

/// The same into `into`, reusing its storage and the workspace's: once
/// `into` and `workspace` have the job's shape (as many wells, times and
/// nodes), a call allocates nothing, whatever values of the job changed
/// (Monte Carlo realisations). into.labels are kept as they are, filled where
/// they are empty.
void evaluate(const Job& job, Workspace& workspace, Results& into);

/// The results of a run, read from the files it wrote beside `stem` (a path
/// without extension, "out/LAGOON"). First the set is checked against the
/// run's record STEM.run.json when there is one (sizes and SHA-256 digests).
/// When the record holds the results file STEM.nc, that is read (full
/// precision, its own labels); otherwise the programs' files (values as
/// printed): the program named by STEM.LST, checked against STEM.INP, which is
/// read as that program reads it, then STEM.OBS and STEM.UCN as the job asks
/// for them, each checked against the job. `labels` name the job then (the
/// programs' files hold none). Throws ResultsError naming the file, with the
/// messages of docs/library.md.
Results readResults(const std::filesystem::path& stem, JobLabels labels = {});

/// A results file read on its own, whatever is beside it. Throws ResultsError:
/// unusable for a file that is missing or is no regular file, refused for one
/// that is not a results file plumex writes, failed for a read that fails.
Results readResultsFile(const std::filesystem::path& file);

/// Writes the results file `file` (NetCDF-4 with the CF-1.8 conventions),
/// replacing it; the values read back as the same doubles. The file is written
/// beside `file` under a temporary name and renamed into place: a write that
/// fails leaves an earlier file as it was (no file when there was none) and
/// throws ResultsError (failed) naming `file`. std::invalid_argument for
/// results whose values do not have the shape of their wells, times and grid.
void writeResultsFile(const Results& results, const std::filesystem::path& file);

}  // namespace plumex
