// Evaluation from Python: array-likes in, float64 arrays out, through the
// library's breakthrough and distribution with the job's own workspace.
#include "py_job.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>

namespace plumex::python {
namespace {

// A writable copy, unlike readOnlyCopy; it serves as the default for evaluation inputs.
py::array_t<double> toArray(const std::vector<double>& values) {
  py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// Same (n, 3) rule as setWells, but the message also gives the shape that was passed.
DoubleArray wellsArray(py::handle wells) {
  DoubleArray array = toDoubles(wells, 2, "wells");
  if (array.size() > 0 && array.shape(1) != 3) {
    throw py::value_error("wells must be (x, y, z) triples: an array of shape (n, 3), not (" +
                          std::to_string(array.shape(0)) + ", " + std::to_string(array.shape(1)) + ")");
  }
  return array;
}

std::span<const double> valuesOf(const DoubleArray& array) {
  return {array.data(), static_cast<std::size_t>(array.size())};
}

void assign(std::vector<double>& to, const DoubleArray& from) { to.assign(from.data(), from.data() + from.size()); }

// A number for a message: the shortest text that reads back ("13", "0.1").
std::string numberText(double v) {
  // to_chars without a precision writes the shortest text that reads back as the same double, and
  // 32 characters hold any double.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// Each finite entry of `values` in [low, high] (`rule` says so), named as the
// caller gave it: "times[0] = -1 must be >= 0". Non-finite entries are left to
// the library, which names them the same way.
void checkEntries(std::span<const double> values, std::size_t stride, std::size_t offset, double low, double high,
                  const std::string& name, const std::string& suffix, const char* check, const std::string& rule) {
  // stride and offset pick one coordinate out of packed triples: stride 3 and offset 2 read the z
  // values. The index reported is i / stride, so i = 5 is named "wells[1].z".
  for (std::size_t i = offset; i < values.size(); i += stride) {
    const double v = values[i];
    // Non-finite entries are skipped here, and a NaN would fail both comparisons anyway.
    if (std::isfinite(v) && (v < low || v > high)) {
      throw JobError(
          check, name + "[" + std::to_string(i / stride) + "]" + suffix + " = " + numberText(v) + " must be " + rule);
    }
  }
}

// An upper bound of infinity never refuses a finite value, so the check is one-sided.
constexpr double kAny = std::numeric_limits<double>::infinity();

// Wells (x, y, z) triples: x >= 0 and z within the aquifer.
void checkWells(std::span<const double> xyz, double thick) {
  checkEntries(xyz, 3, 0, 0, kAny, "wells", ".x", "XOBS", ">= 0");
  checkEntries(xyz, 3, 2, 0, thick, "wells", ".z", "ZOBS", "from 0 to THICK = " + numberText(thick));
}

// Output times of an evaluation: 0 or later.
void checkTimes(std::span<const double> times) { checkEntries(times, 1, 0, 0, kAny, "times", "", "times", ">= 0"); }

}  // namespace

// Each sum is V * alpha + DSTAR, checked as the sum itself. For example, V = 0.3, ALPHAL = 0 and
// DSTAR = 0 give 0, which fails "> 0"; ALPHATV allows a sum of 0.
void checkAsCalled(const ProblemData& p, bool wells) {
  // The dispersion sums: the check is the sum, with the values that make it.
  const struct {
    double alpha;
    const char *name, *rule;
    bool strict;
  } sums[] = {
      {p.ALPHAL, "ALPHAL", "> 0", true}, {p.ALPHATH, "ALPHATH", "> 0", true}, {p.ALPHATV, "ALPHATV", ">= 0", false}};
  for (const auto& sum : sums) {
    const double value = p.V * sum.alpha + p.DSTAR;
    if (sum.strict ? value > 0 : value >= 0) continue;
    const std::string check = std::string("V*") + sum.name + "+DSTAR";
    throw JobError(check, check + " = " + numberText(value) + " must be " + sum.rule + " (V = " + numberText(p.V) +
                              ", " + sum.name + " = " + numberText(sum.alpha) + ", DSTAR = " + numberText(p.DSTAR) +
                              ")");
  }
  if (!wells) return;
  std::vector<double> xyz;
  // The triples stop at the shorter of XOBS and ZOBS. A missing YOBS entry reads as 0, as y is not
  // checked.
  for (std::size_t j = 0; j < p.XOBS.size() && j < p.ZOBS.size(); ++j) {
    xyz.insert(xyz.end(), {p.XOBS[j], j < p.YOBS.size() ? p.YOBS[j] : 0.0, p.ZOBS[j]});
  }
  checkWells(xyz, p.THICK);
}

PyJob::PyJob(Job job, std::string stem) : job_(std::move(job)), stem_(std::move(stem)) {}

// The twin takes the threads value through setThreads, so it builds a Workspace of its own rather
// than sharing this one.
std::unique_ptr<PyJob> PyJob::copy() {
  auto twin = std::make_unique<PyJob>(job_, stem_);
  twin->units_ = units_;
  twin->labels_ = labels_;
  twin->site_ = site_;
  twin->dischargeUnit_ = dischargeUnit_;
  twin->setThreads(threads_);
  return twin;
}

void PyJob::setThreads(int threads) {
  // The Workspace is built before the lock is taken. A refused thread count throws here and leaves
  // the old workspace and threads_ as they were.
  Workspace workspace(EvaluationOptions{.threads = threads});  // std::invalid_argument below 0
  std::lock_guard guard(*lock_);
  workspace_ = std::move(workspace);
  threads_ = threads;
}

Results PyJob::evaluateSite() {
  const EvaluationOptions options{.threads = threads_};
  // The GIL is released before the lock is taken, so a thread blocked on the lock is not holding
  // the GIL. site_ is dereferenced below, so a site must have been set.
  py::gil_scoped_release released;
  std::lock_guard guard(*lock_);
  SiteJob site = *site_;
  // The copied site gets the job as it is now, so attribute changes made since reading apply to
  // the site evaluation.
  site.aquifer = job_;
  return plumex::evaluate(site, options);
}

void PyJob::run(const std::filesystem::path& folder, const std::string& stem) {
  // The checks run while the GIL is still held, since they raise JobError before any file is
  // written.
  checkAsCalled(job_.values, true);
  py::gil_scoped_release released;
  std::lock_guard guard(*lock_);
  plumex::run(job_, folder, stem);
}

py::array_t<double> PyJob::breakthrough(const std::optional<py::object>& wells,
                                        const std::optional<py::object>& times) {
  // By default, the job's wells (cut to the shortest list, as in getWells) and its output times.
  const DoubleArray w = wellsArray(wells ? *wells : py::object(getWells(job_.values)));
  const DoubleArray t = times ? toDoubles(*times, 1, "times") : DoubleArray(toArray(jobOutputTimes(job_)));
  const std::size_t nw = static_cast<std::size_t>(w.size()) / 3, nt = static_cast<std::size_t>(t.size());
  // Every check runs before the output is allocated and the GIL released. Well z must lie between
  // 0 and THICK.
  checkAsCalled(job_.values, false);
  checkWells(valuesOf(w), job_.values.THICK);
  checkTimes(valuesOf(t));
  py::array_t<double> out({static_cast<py::ssize_t>(nw), static_cast<py::ssize_t>(nt)});
  const std::span<double> c(out.mutable_data(), nw * nt);
  {
    py::gil_scoped_release released;
    std::lock_guard guard(*lock_);
    // wells_ is a reused buffer. It is filled only under the lock because concurrent calls share
    // it.
    wells_.resize(nw);
    for (std::size_t i = 0; i < nw; ++i) wells_[i] = Point{w.data()[3 * i], w.data()[3 * i + 1], w.data()[3 * i + 2]};
    plumex::breakthrough(job_, wells_, valuesOf(t), workspace_, c);
  }
  return out;
}

py::array_t<double> PyJob::distribution(const std::optional<py::object>& x, const std::optional<py::object>& y,
                                        const std::optional<py::object>& z, const std::optional<py::object>& times) {
  GridAxes grid;
  // The job's grid is built only when at least one axis is left to default.
  if (!x || !y || !z) grid = jobGrid(job_);
  const DoubleArray ax = toDoubles(x ? *x : py::object(toArray(grid.x)), 1, "x");
  const DoubleArray ay = toDoubles(y ? *y : py::object(toArray(grid.y)), 1, "y");
  const DoubleArray az = toDoubles(z ? *z : py::object(toArray(grid.z)), 1, "z");
  const DoubleArray t = times ? toDoubles(*times, 1, "times") : DoubleArray(toArray(job_.values.TIMES));
  checkAsCalled(job_.values, false);
  // x must be >= 0 and z from 0 to THICK; y is not checked. Refusals carry the checks XMIN and
  // ZMAX.
  checkEntries(valuesOf(ax), 1, 0, 0, kAny, "x", "", "XMIN", ">= 0");
  checkEntries(valuesOf(az), 1, 0, 0, job_.values.THICK, "z", "", "ZMAX",
               "from 0 to THICK = " + numberText(job_.values.THICK));
  checkTimes(valuesOf(t));
  // Shape [time, z, y, x], matching the order of the library's distribution output.
  py::array_t<double> out({t.size(), az.size(), ay.size(), ax.size()});
  const std::span<double> c(out.mutable_data(), static_cast<std::size_t>(out.size()));
  {
    py::gil_scoped_release released;
    std::lock_guard guard(*lock_);
    assign(axes_.x, ax), assign(axes_.y, ay), assign(axes_.z, az);
    plumex::distribution(job_, axes_, valuesOf(t), workspace_, c);
  }
  return out;
}

}  // namespace plumex::python
