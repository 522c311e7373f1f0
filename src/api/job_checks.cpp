// Jobs in memory: reading a job's input file, and the programs' checks raised
// as JobError. The checks are the driver's own, run in the order of a program
// run; each stop they end with is turned into a JobError naming its value.
#include <sys/stat.h>

#include <algorithm>
#include <array>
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
#include "kernel/gauss_legendre.hpp"
#include "plumex/plumex.hpp"
#include "records/run_stop.hpp"
#include "records/text_input.hpp"

namespace plumex {
namespace {

// Each message of the checks and the value it is about.
struct CheckName {
  std::string_view message, check;
};
constexpr std::array kCheckNames{
    CheckName{"Z1 must be >= 0", "Z1"},
    CheckName{"Z2 must be <= thick", "Z2"},
    CheckName{"Z1 must be < z2", "Z1"},
    CheckName{"No Gauss points requested", "NGAUSS"},
    CheckName{"Too many Gauss points requested", "NGAUSS"},
    CheckName{"No Fourier series terms requested", "NTERMS"},
    CheckName{"RETARD must be > 0", "RETARD"},
    CheckName{"V*ALPHAL+DSTAR must be > 0", "ALPHAL"},
    CheckName{"V*ALPHATH+DSTAR must be > 0", "ALPHATH"},
    CheckName{"V*ALPHATV+DSTAR must be >= 0", "ALPHATV"},
    CheckName{"PATCH CONCENTRATION MUST BE > 0.0", "CO"},
    CheckName{"Too many history points times specified", "NHIST"},
    CheckName{"No history points specified", "NHIST"},
    CheckName{"Invalid time history value", "HTIME"},
    CheckName{"Inflow concentration negative!", "HCONC"},
    CheckName{"Invalid x-location", "XOBS"},
    CheckName{"Invalid z-location", "ZOBS"},
    CheckName{"tMIN must be >= 0", "tMIN"},
    CheckName{"tMAX must be >= tMIN", "tMAX"},
    CheckName{"DELt must be > 0", "DELt"},
    CheckName{"Too many output times requested", "DELt"},
    CheckName{"XMIN must be >= 0", "XMIN"},
    CheckName{"XMAX must be >= XMIN", "XMAX"},
    CheckName{"DX must be > 0", "DX"},
    CheckName{"YMAX must be >= YMIN", "YMAX"},
    CheckName{"DY must be > 0", "DY"},
    CheckName{"ZMIN must be >= 0", "ZMIN"},
    CheckName{"ZMAX must be >= ZMIN", "ZMAX"},
    CheckName{"ZMAX must be <= THICK", "ZMAX"},
    CheckName{"DZ must be > 0", "DZ"},
    CheckName{"Invalid time value", "TIMES"},
    CheckName{"No X points requested", "DX"},
    CheckName{"No Y points requested", "DY"},
    CheckName{"No Z points requested", "DZ"},
};

std::string checkOf(std::string_view message) {
  for (const CheckName& name : kCheckNames) {
    if (name.message == message) return std::string(name.check);
  }
  return "job";
}

// A list whose length disagrees with its count: only a Job made by hand can
// hold one, as the reader appends exactly the entries it reads.
void checkCount(std::string_view count, std::int32_t n, std::size_t entries, std::string_view list) {
  if (n > 0 && static_cast<std::size_t>(n) != entries) {
    throw JobError(std::string(count), std::string(count) + " = " + std::to_string(n) + " but " +
                                           std::string(list) + " holds " + std::to_string(entries) +
                                           " entries");
  }
}

bool hasHistory(const Program& program) {
  return program.source == SourceKind::ConstructedHistory || program.source == SourceKind::SpecifiedHistory;
}

// The rule sizes the kernel has tables for; any other NGAUSS stops a program at
// its first integral, the library before it evaluates.
void checkGaussRule(std::int32_t NGAUSS) {
  if (!kernel::isSupportedGaussSize(NGAUSS)) {
    throw JobError("NGAUSS", "No Gauss-Legendre rule of NGAUSS = " + std::to_string(NGAUSS) +
                                 " points (4, 5, 6, 10, 15, 20, 60, 104 or 256)");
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
  const char* kind = S_ISDIR(st.st_mode)                           ? "a folder"
                     : S_ISFIFO(st.st_mode)                        ? "a FIFO"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                   : "a socket";
  throw InputError(path.string() + ": is " + kind + ", not an input file");
}

}  // namespace

std::string checkOfMessage(std::string_view message) { return checkOf(message); }

const char* version() noexcept { return PLUMEX_VERSION; }

JobError::JobError(std::string check, const std::string& message)
    : std::runtime_error(message), check_(std::move(check)) {}

const Program& programOf(int number) {
  switch (number) {
    case 1: return PLUMEX1;
    case 2: return PLUMEX2;
    case 3: return PLUMEX3;
    case 4: return PLUMEX4;
  }
  throw std::invalid_argument("program must be 1, 2, 3 or 4, not " + std::to_string(number));
}

Job readJob(const std::filesystem::path& path, int program) {
  const Program& kind = programOf(program);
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
  const Program& program = programOf(job.program);
  checkFiniteValues(job.values, job.program);
  try {
    runChecks(job.values, program);
  } catch (const records::RunStop& stop) {
    throw JobError(checkOf(stop.message), stop.message);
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
