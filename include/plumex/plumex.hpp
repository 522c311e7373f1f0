// The Plumex library: the analytical solution for a rectangular patch source,
// evaluated in memory through the same fast path as the programs plumex1 ..
// plumex4, bit for bit.
//
//   #include <plumex/plumex.hpp>
//
//   plumex::Job job = plumex::readJob("LAGOON.INP", 3);
//   plumex::validate(job);                                  // throws plumex::JobError
//   std::vector<plumex::Point> wells{{100, 0, 18.5}};
//   std::vector<double> times{365, 730, 1095};
//   std::vector<double> c = plumex::breakthrough(job, wells, times);   // c[well * times + t]
//
// Units are the job's own throughout (those of its input file). No function
// keeps global state; a Workspace belongs to one caller at a time. The library
// has none of the programs' count limits: any number of wells, times and nodes,
// bounded by memory only. CMake: find_package(plumex), link plumex::plumex.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "plumex/job.hpp"
#include "plumex/problem_data.hpp"

namespace plumex {

/// The project's version, as "MAJOR.MINOR".
const char* version() noexcept;

/// A job that fails one of the programs' checks. what() is the programs' own
/// message ("RETARD must be > 0"); check() names the value the check is about
/// ("RETARD", "Z1", "NGAUSS", "XOBS", ...).
class JobError : public std::runtime_error {
 public:
  JobError(std::string check, const std::string& message);
  const std::string& check() const noexcept { return check_; }

 private:
  std::string check_;
};

/// A job file that cannot be read: missing, unreadable, or a value that is not
/// a number. what() names the file and, where there is one, the record.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads a job's input file exactly as program `program` (1 .. 4) reads it,
/// except that every distribution time is kept (the programs keep ten).
/// Throws InputError ("FILE:RECORD: holds a value that is not a number";
/// "FILE: is a FIFO, not an input file" for anything but a regular file, which
/// is not opened), std::invalid_argument for another program number. Does not
/// validate.
Job readJob(const std::filesystem::path& path, int program);

/// First refuses a value that is not a finite number (NaN, inf) among those
/// the job's program uses, naming it: JobError with check() "HTIME" and
/// what() "HTIME(2) = nan is not a finite number" (a NaN would pass every
/// check, as a comparison with it is false). Then applies the programs' checks
/// in the programs' order and throws JobError for the first that fails: the patch, NGAUSS, NTERMS, transport, the
/// source (with its history capacity, 100 points in plumex3 and 500 in plumex4), the observation points and output
/// times when NOBS > 0, the grid when NTIMES > 0, and last an NGAUSS without a rule (a program stops at its first
/// integral then). The programs' count limits (10 wells, 10 times, 251 x 251 x 80 nodes) are not checked: the library
/// has none. A count that disagrees with its list (NHIST, NOBS, NTIMES; only a hand-made Job has one) is refused under
/// the count's name. std::invalid_argument for a program other than 1 .. 4. Thread-safe (reads the job only).
void validate(const Job& job);

/// A point in the job's coordinates: x along the flow from the source plane,
/// y across it (the patch is centred on y = 0), z up from the aquifer base.
struct Point {
  double x = 0, y = 0, z = 0;
};

/// The axes of a grid of nodes; each axis in the order given.
struct GridAxes {
  std::vector<double> x, y, z;
};

/// The grid of the job's distributions (XMIN, XMAX, DX, ...), node for node as
/// the programs build it; empty when NTIMES <= 0. Validates the job (JobError).
GridAxes jobGrid(const Job& job);

/// The job's output times of the breakthrough curves (tMIN, tMAX, DELt), as
/// the programs count them; empty when NOBS <= 0. Validates the job (JobError).
std::vector<double> jobOutputTimes(const Job& job);

/// Evaluation options.
struct EvaluationOptions {
  /// Threads of an evaluation (the calling one and helpers that are started
  /// once and then wait for work). 0: PLUMEX_THREADS if it holds 1 .. 256,
  /// else one per processor. The values do not depend on it.
  int threads = 0;
};

/// Storage reused from one evaluation to the next: after the first call with a
/// given shape (points, times, NGAUSS, history length), later calls allocate
/// nothing, whatever values of the job changed. Not thread-safe: one workspace
/// per concurrent caller. std::invalid_argument for threads < 0.
class Workspace {
 public:
  explicit Workspace(EvaluationOptions options = {});
  ~Workspace();
  Workspace(Workspace&&) noexcept;
  Workspace& operator=(Workspace&&) noexcept;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

/// Concentrations at `wells` and `times` (any order, repeats allowed):
/// out[w * times.size() + t], in the job's concentration unit. Validates the job
/// first, then the wells as observation points (JobError "XOBS", "YOBS", "ZOBS";
/// "wells[1].y = nan is not a finite number") and the times (JobError "tMIN";
/// "times[0] = inf is not a finite number", "tMIN must be >= 0"). `out` must hold
/// wells.size() * times.size() values (std::invalid_argument otherwise). Each
/// value is the double the programs round for their files, bit for bit.
/// The overload without a workspace makes one for the call.
void breakthrough(const Job& job, std::span<const Point> wells, std::span<const double> times, Workspace& workspace,
                  std::span<double> out);
std::vector<double> breakthrough(const Job& job, std::span<const Point> wells, std::span<const double> times);

/// Concentrations at every node of `axes` and every time:
/// out[((t * nz + k) * ny + j) * nx + i] for x[i], y[j], z[k], i.e. [time][z][y][x].
/// Validates the job first, then the axes as the grid (JobError "XMIN", "YMIN",
/// "ZMIN" for a node that is not finite, "x[3] = nan is not a finite number";
/// "XMIN", "ZMIN", "ZMAX" for a node outside the aquifer) and the times
/// (JobError "TIMES", finite first).
/// `out` must hold times * nz * ny * nx values (std::invalid_argument otherwise).
/// Each value is the double the programs round for their files, bit for bit.
void distribution(const Job& job, const GridAxes& axes, std::span<const double> times, Workspace& workspace,
                  std::span<double> out);
std::vector<double> distribution(const Job& job, const GridAxes& axes, std::span<const double> times);

/// The job as an input file of its program (records ending in CR LF), which
/// readJob reads back to the same values, bit for bit. Throws
/// std::invalid_argument for a value no input file can hold (a title longer
/// than 80 bytes, a value that is not finite, a count that disagrees with its list).
std::string inputFileText(const Job& job);

/// Runs the job as program job.program would and writes its files
/// (STEM.INP, STEM.LST, and as the job asks for them .OBS, .CNF, .MSH, .ASC,
/// .UCN) into `folder`, byte for byte as the program writes them. Throws
/// JobError when a check refuses the job (the listing is left as the program
/// leaves it) and InputError for a failed write.
void run(const Job& job, const std::filesystem::path& folder, const std::string& stem);

}  // namespace plumex
