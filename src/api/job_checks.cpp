// Jobs in memory: reading a job's input file, and the programs' checks raised
// as JobError. The checks are the driver's own, run in the order of a program
// run; each stop they end with names its value, which the JobError carries.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "api/job_access.hpp"
#include "driver/breakthrough_run.hpp"
#include "driver/input_file.hpp"
#include "driver/validation.hpp"
#include "plumex/plumex.hpp"
#include "records/run_stop.hpp"
#include "records/text_input.hpp"

namespace plumex {
namespace {

// A list whose length disagrees with its count: only a Job made by hand can
// hold one, as the reader appends exactly the entries it reads.
void checkCount(std::string_view count, std::int32_t n, std::size_t entries, std::string_view list) {
  if (n > 0 && static_cast<std::size_t>(n) != entries) {
    throw JobError(std::string(count), std::string(count) + " = " + std::to_string(n) + " but " + std::string(list) +
                                           " holds " + std::to_string(entries) + " entries");
  }
}

bool hasHistory(const Program& program) {
  return program.source == SourceKind::ConstructedHistory || program.source == SourceKind::SpecifiedHistory;
}

// The rule sizes the kernel has tables for; any other NGAUSS stops a program at
// its first integral, the library before it evaluates.
void checkGaussRule(std::int32_t NGAUSS) {
  if (!isGaussSize(NGAUSS)) {
    throw JobError("NGAUSS", "No Gauss-Legendre rule of NGAUSS = " + std::to_string(NGAUSS) + " points (" +
                                 gaussSizesText() + ")");
  }
}

// The checks of a run, steps 10 to 15, in their order, without count limits.
void runChecks(const ProblemData& p, const Program& program) {
  validatePatch(p);
  validateSolutionParameters(p);
  validateTransport(p);
  if (hasHistory(program) && p.NHIST <= program.MAXHIST) {
    checkCount("NHIST", p.NHIST, std::min(p.HTIME.size(), p.HCONC.size()), "HTIME, HCONC");
  }
  validateSource(p, program);
  if (p.NOBS > 0) {
    checkCount("NOBS", p.NOBS, std::min({p.XOBS.size(), p.YOBS.size(), p.ZOBS.size()}), "XOBS, YOBS, ZOBS");
    validateObservations(p, CountLimits::None);
    countOutputTimes(p);
  }
  if (p.NTIMES > 0) {
    checkCount("NTIMES", p.NTIMES, p.TIMES.size(), "TIMES");
    validateGrid(p);
    validateDistributionCounts(p, gridCount(p.XMIN, p.XMAX, p.DX), gridCount(p.YMIN, p.YMAX, p.DY),
                               gridCount(p.ZMIN, p.ZMAX, p.DZ), CountLimits::None);
  }
}

std::string describe(const records::IoFailure& failure) {
  switch (failure.kind) {
    case records::IoFailureKind::OpenInput: return "cannot be opened";
    case records::IoFailureKind::EndOfFile: return "ends before the job does";
    case records::IoFailureKind::InvalidValue: return "holds a value that is not a number";
    case records::IoFailureKind::NoSeparator: return "holds a number followed by a character that is no separator";
    case records::IoFailureKind::InvalidRepeatCount: return "holds an invalid repeat count";
    case records::IoFailureKind::IntegerOutOfRange: return "holds an integer out of range";
    default: return "cannot be read";
  }
}

// Opening a FIFO for reading waits for a writer, and a device may never end:
// only a regular file (or a link to one) is read. A path that names nothing is
// left to the reader, which says it cannot be opened.
void checkIsFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
  const char* kind = S_ISDIR(st.st_mode)                          ? "a folder"
                     : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                  : "a socket";
  throw InputError(path.string() + ": is " + kind + ", not an input file");
}

}  // namespace

const char* version() noexcept { return PLUMEX_VERSION; }

JobError::JobError(std::string check, const std::string& message)
    : std::runtime_error(message), check_(std::move(check)) {}

Job readJob(const std::filesystem::path& path, int program) {
  const Program& kind = programNumbered(program);
  checkIsFile(path);
  try {
    records::TextInput in = records::TextInput::openFile(path.string());
    Job job{program, readInputFile(in, kind, INT32_MAX)};
    in.close();
    return job;
  } catch (const records::RunStop& stop) {
    std::string where = path.string();
    if (stop.ioFailure && stop.ioFailure->record > 0) where += ":" + std::to_string(stop.ioFailure->record);
    throw InputError(where + ": " + (stop.ioFailure ? describe(*stop.ioFailure) : stop.message));
  }
}

void validate(const Job& job) {
  const Program& program = programNumbered(job.program);
  checkFiniteValues(job.values, job.program);
  try {
    runChecks(job.values, program);
  } catch (const records::RunStop& stop) {
    throw JobError(stop.check, stop.message);
  }
  checkGaussRule(job.values.NGAUSS);
}

namespace {

void finiteNodes(const std::vector<double>& axis, const char* name, const char* check) {
  for (std::size_t i = 0; i < axis.size(); ++i) {
    if (!std::isfinite(axis[i])) notFiniteValue(check, std::string(name) + "[" + std::to_string(i) + "]", axis[i]);
  }
}

}  // namespace

void validatePoints(const ProblemData& p, std::span<const Point> points) {
  for (std::size_t w = 0; w < points.size(); ++w) {
    const Point& at = points[w];
    for (auto [check, field, value] : {std::tuple{"XOBS", "x", at.x}, {"YOBS", "y", at.y}, {"ZOBS", "z", at.z}}) {
      if (!std::isfinite(value)) notFiniteValue(check, "wells[" + std::to_string(w) + "]." + field, value);
    }
  }
  for (const Point& at : points) {
    if (at.x < 0) throw JobError("XOBS", "Invalid x-location");
    if (at.z < 0 || at.z > p.THICK) throw JobError("ZOBS", "Invalid z-location");
  }
}

void validateAxes(const ProblemData& p, const GridAxes& axes) {
  finiteNodes(axes.x, "x", "XMIN");
  finiteNodes(axes.y, "y", "YMIN");
  finiteNodes(axes.z, "z", "ZMIN");
  for (double x : axes.x) {
    if (x < 0) throw JobError("XMIN", "XMIN must be >= 0");
  }
  for (double z : axes.z) {
    if (z < 0) throw JobError("ZMIN", "ZMIN must be >= 0");
    if (z > p.THICK) throw JobError("ZMAX", "ZMAX must be <= THICK");
  }
}

void validateTimes(std::span<const double> times, const char* check, const char* message) {
  for (std::size_t k = 0; k < times.size(); ++k) {
    if (!std::isfinite(times[k])) notFiniteValue(check, "times[" + std::to_string(k) + "]", times[k]);
  }
  for (double t : times) {
    if (t < 0) throw JobError(check, message);
  }
}

}  // namespace plumex
