// Evaluation from Python: array-likes in, float64 arrays out, through the
// library's breakthrough and distribution with the job's own workspace.
#include "py_job.hpp"

#include <cstddef>
#include <span>
#include <utility>

namespace plumex::python {
namespace {

py::array_t<double> toArray(const std::vector<double>& values) {
  py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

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

}  // namespace

PyJob::PyJob(Job job, std::string stem) : job_(std::move(job)), stem_(std::move(stem)) {}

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
  Workspace workspace(EvaluationOptions{.threads = threads});  // std::invalid_argument below 0
  std::lock_guard guard(*lock_);
  workspace_ = std::move(workspace);
  threads_ = threads;
}

Results PyJob::evaluateSite() {
  const EvaluationOptions options{.threads = threads_};
  py::gil_scoped_release released;
  std::lock_guard guard(*lock_);
  SiteJob site = *site_;
  site.aquifer = job_;
  return plumex::evaluate(site, options);
}

void PyJob::run(const std::filesystem::path& folder, const std::string& stem) {
  py::gil_scoped_release released;
  std::lock_guard guard(*lock_);
  plumex::run(job_, folder, stem);
}

py::array_t<double> PyJob::breakthrough(const std::optional<py::object>& wells,
                                        const std::optional<py::object>& times) {
  const DoubleArray w = wellsArray(wells ? *wells : py::object(getWells(job_.values)));
  const DoubleArray t = times ? toDoubles(*times, 1, "times") : DoubleArray(toArray(jobOutputTimes(job_)));
  const std::size_t nw = static_cast<std::size_t>(w.size()) / 3, nt = static_cast<std::size_t>(t.size());
  py::array_t<double> out({static_cast<py::ssize_t>(nw), static_cast<py::ssize_t>(nt)});
  const std::span<double> c(out.mutable_data(), nw * nt);
  {
    py::gil_scoped_release released;
    std::lock_guard guard(*lock_);
    wells_.resize(nw);
    for (std::size_t i = 0; i < nw; ++i) wells_[i] = Point{w.data()[3 * i], w.data()[3 * i + 1], w.data()[3 * i + 2]};
    plumex::breakthrough(job_, wells_, valuesOf(t), workspace_, c);
  }
  return out;
}

py::array_t<double> PyJob::distribution(const std::optional<py::object>& x, const std::optional<py::object>& y,
                                        const std::optional<py::object>& z, const std::optional<py::object>& times) {
  GridAxes grid;
  if (!x || !y || !z) grid = jobGrid(job_);
  const DoubleArray ax = toDoubles(x ? *x : py::object(toArray(grid.x)), 1, "x");
  const DoubleArray ay = toDoubles(y ? *y : py::object(toArray(grid.y)), 1, "y");
  const DoubleArray az = toDoubles(z ? *z : py::object(toArray(grid.z)), 1, "z");
  const DoubleArray t = times ? toDoubles(*times, 1, "times") : DoubleArray(toArray(job_.values.TIMES));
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
