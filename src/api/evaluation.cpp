// Evaluation in memory: the runs' batch evaluation (driver/batch_response.hpp)
// for any points, axes and times, into the caller's storage. Each value is the
// double sourceResponse gives, which the programs round for their files.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/job_access.hpp"
#include "driver/batch_response.hpp"
#include "driver/breakthrough_run.hpp"
#include "driver/distribution_run.hpp"
#include "driver/job.hpp"
#include "driver/source_history.hpp"
#include "driver/validation.hpp"
#include "kernel/gauss_legendre.hpp"
#include "kernel/node_accumulation.hpp"
#include "kernel/unit_point_solution.hpp"
#include "plumex/plumex.hpp"

namespace plumex {

// Everything an evaluation needs beyond the job, kept from call to call: the
// derived records of the job (rebuilt by every call, into the same storage),
// the wells as a point set, one rule and workspace per thread for the wells'
// times, and the grid's rule and workspace.
struct Workspace::Impl {
  int threads = 1;
  kernel::DerivedCoefficients coefficients;
  SourceHistory history;
  std::vector<double> x, y, z;  // the wells' coordinates, split
  kernel::PointSet points;
  std::vector<PointsWorkspace> perThread;
  std::vector<double> byTime;  // the wells' values, [time][well]
  kernel::GaussRule gridRule;
  ResponseWorkspace grid;
};

Workspace::Workspace(EvaluationOptions options) : impl_(std::make_unique<Impl>()) {
  if (options.threads < 0) throw std::invalid_argument("threads must be >= 0");
  impl_->threads = options.threads > 0 ? options.threads : evaluationThreads();
}
Workspace::~Workspace() = default;
Workspace::Workspace(Workspace&&) noexcept = default;
Workspace& Workspace::operator=(Workspace&&) noexcept = default;

namespace {

void checkSize(std::span<double> out, std::size_t needed, const char* what) {
  if (out.size() != needed) {
    throw std::invalid_argument(std::string(what) + ": out holds " + std::to_string(out.size()) + " values, " +
                                std::to_string(needed) + " needed");
  }
}

// The records of a run, as the driver's steps 12 and 16 make them, for a job
// that has passed validate.
RunJob prepareRun(const Job& job, Workspace::Impl& ws) {
  const Program& program = programNumbered(job.program);
  buildSourceHistory(job.values, program, ws.history);
  ws.coefficients = kernel::deriveCoefficients(job.values);
  return RunJob{program, job.values, ws.history, ws.coefficients};
}

// plumex1 builds the rule of each time before its values; the others build it
// inside the kernel as working storage.
void prepareSharedRule(const RunJob& run, double t, kernel::GaussRule& rule) {
  if (run.program.kernel == kernel::KernelVariant::SharedRule) {
    kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), run.problem.NGAUSS, rule);
  }
}

void makeWellSet(std::span<const Point> wells, Workspace::Impl& ws) {
  for (std::vector<double>* axis : {&ws.x, &ws.y, &ws.z}) axis->resize(wells.size());
  for (std::size_t w = 0; w < wells.size(); ++w) {
    ws.x[w] = wells[w].x;
    ws.y[w] = wells[w].y;
    ws.z[w] = wells[w].z;
  }
  kernel::makePointSet(ws.x, ws.y, ws.z, ws.points);
}

}  // namespace

void breakthrough(const Job& job, std::span<const Point> wells, std::span<const double> times, Workspace& workspace,
                  std::span<double> out) {
  validate(job);
  validatePoints(job.values, wells);
  validateTimes(times, "tMIN", "tMIN must be >= 0");
  const std::size_t nw = wells.size(), nt = times.size();
  checkSize(out, nw * nt, "breakthrough");
  if (out.empty()) return;

  Workspace::Impl& ws = workspace.impl();
  const RunJob run = prepareRun(job, ws);
  makeWellSet(wells, ws);
  ws.byTime.resize(nt * nw);
  // One thread per share of the times: every n-th run of eight (later times
  // cost more once a history has more steps begun), each with its own rule.
  constexpr std::size_t TIMES_TOGETHER = 8;
  const int parts = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(ws.threads), (nt + TIMES_TOGETHER - 1) / TIMES_TOGETHER));
  if (ws.perThread.size() < static_cast<std::size_t>(parts)) ws.perThread.resize(static_cast<std::size_t>(parts));
  kernel::forEachPart(parts, [&](int part, int n) {
    PointsWorkspace& own = ws.perThread[static_cast<std::size_t>(part)];
    const UnitResponseScope kept(own.response.kept, nw, KEPT_POINT_RESPONSES_BYTES);
    for (std::size_t b = 0; b < nt; ++b) {
      if (b / TIMES_TOGETHER % static_cast<std::size_t>(n) != static_cast<std::size_t>(part)) continue;
      prepareSharedRule(run, times[b], own.rule);
      sourceResponseAtPoints(run, own.rule, ws.points, times[b], own.response,
                             std::span<double>(ws.byTime).subspan(b * nw, nw));
    }
  });
  for (std::size_t w = 0; w < nw; ++w) {
    for (std::size_t b = 0; b < nt; ++b) out[w * nt + b] = ws.byTime[b * nw + w];
  }
}

std::vector<double> breakthrough(const Job& job, std::span<const Point> wells, std::span<const double> times) {
  Workspace workspace;
  std::vector<double> out(wells.size() * times.size());
  breakthrough(job, wells, times, workspace, out);
  return out;
}

void distribution(const Job& job, const GridAxes& axes, std::span<const double> times, Workspace& workspace,
                  std::span<double> out) {
  validate(job);
  validateAxes(job.values, axes);
  validateTimes(times, "TIMES", "Invalid time value");
  const std::size_t nodes = axes.x.size() * axes.y.size() * axes.z.size();
  checkSize(out, nodes * times.size(), "distribution");
  if (out.empty()) return;

  Workspace::Impl& ws = workspace.impl();
  const RunJob run = prepareRun(job, ws);
  const kernel::TableAxes grid{axes.x, axes.y, axes.z};
  // One time has no elapsed time twice: nothing to keep (a grid's copy costs).
  const UnitResponseScope kept(ws.grid.kept, nodes, times.size() > 1 ? KEPT_GRID_RESPONSES_BYTES : 0);
  for (std::size_t n = 0; n < times.size(); ++n) {
    prepareSharedRule(run, times[n], ws.gridRule);
    sourceResponseOnGrid(run, ws.gridRule, grid, times[n], ws.threads, ws.grid, out.subspan(n * nodes, nodes));
  }
}

std::vector<double> distribution(const Job& job, const GridAxes& axes, std::span<const double> times) {
  Workspace workspace;
  std::vector<double> out(axes.x.size() * axes.y.size() * axes.z.size() * times.size());
  distribution(job, axes, times, workspace, out);
  return out;
}

GridAxes jobGrid(const Job& job) {
  const ProblemData& p = job.values;
  if (p.NTIMES <= 0) return {};
  validate(job);
  return {axisCoordinates(p.XMIN, p.DX, gridCount(p.XMIN, p.XMAX, p.DX)),
          axisCoordinates(p.YMIN, p.DY, gridCount(p.YMIN, p.YMAX, p.DY)),
          axisCoordinates(p.ZMIN, p.DZ, gridCount(p.ZMIN, p.ZMAX, p.DZ))};
}

std::vector<double> jobOutputTimes(const Job& job) {
  const ProblemData& p = job.values;
  if (p.NOBS <= 0) return {};
  validate(job);
  const std::int32_t NOUT = countOutputTimes(p);
  std::vector<double> times(static_cast<std::size_t>(NOUT));
  for (std::int32_t k = 1; k <= NOUT; ++k) times[static_cast<std::size_t>(k - 1)] = outputTime(p, k);
  return times;
}

}  // namespace plumex
