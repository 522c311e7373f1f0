#include "api/alternative_values.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "driver/batch_response.hpp"
#include "kernel/unit_point_factors.hpp"

namespace plumex {
namespace {

namespace detail = kernel::detail;
using Spans = std::vector<std::span<double>>;

// Series terms are taken in blocks: the coefficients of a block serve every
// rule point, and each block starts its recurrence afresh from two
// exponentials, so rounding cannot grow beyond a block's length.
constexpr std::int64_t SERIES_BLOCK = 64;

bool onSourcePlane(double x) { return x <= detail::SOURCE_PLANE; }

bool needsIntegral(std::span<const double> x) {
  return std::any_of(x.begin(), x.end(), [](double v) { return !onSourcePlane(v); });
}

// The job at the set's rule size with no series terms: the kernel's tables
// then hold the x and y factors, and the span Z2 - Z1 as the z factor.
ProblemData withoutSeries(const CheckedJob& job, std::int32_t NGAUSS) {
  ProblemData p = job.problem;
  p.NGAUSS = NGAUSS;
  p.NTERMS = 0;
  return p;
}

// The series' coefficients (sin(n a2) - sin(n a1)) / n * cos(n az) for the
// terms first .. last and every z value, at [(n - first) * nz + k].
void formCoefficients(const detail::VerticalSeriesSetup& v, std::span<const double> z, std::int64_t first,
                      std::int64_t last, std::vector<double>& coefficients) {
  const std::size_t nz = z.size();
  coefficients.resize(static_cast<std::size_t>(last - first + 1) * nz);
  for (std::int64_t n = first; n <= last; ++n) {
    const auto dn = static_cast<double>(n);
    const double sine = detail::seriesSineDifference(dn, v) / dn;
    double* row = &coefficients[static_cast<std::size_t>(n - first) * nz];
    for (std::size_t k = 0; k < nz; ++k) row[k] = sine * detail::seriesCosine(z[k] * v.k, dn, v);
  }
}

// The z factors of every series length, ws.FZ[j] laid out like the kernel's
// tables: Z2 - Z1 + (2L/pi) SZ, SZ summed over n = 1 .. NTERMS(j) and, for each
// rule point, only as far as the term's exponent n^2 a (a = (pi/L)^2 DISPZ s)
// stays at or below 50.
//
// The rule points are taken in order of increasing a, so those whose series is
// still going at term n are always the first few; the inner loops then run over
// contiguous rule points with no branch, which the compiler vectorises.
void fillSeries(const ProblemData& p, const kernel::DerivedCoefficients& c, const AlternativeSet& set,
                std::span<const double> z, AlternativeWorkspace& ws) {
  const detail::VerticalSeriesSetup v = detail::makeVerticalSeriesSetup(p);
  const auto points = static_cast<std::size_t>(ws.tables.points);
  const std::size_t nz = z.size();
  const double rate1 = detail::seriesRate(1.0, c.DISPZ, v);

  ws.order.resize(points);
  for (std::size_t i = 0; i < points; ++i) ws.order[i] = i;
  const auto rateOf = [&](std::size_t i) {
    const double tau = ws.rule.X[i];
    return rate1 * (((tau * tau) * tau) * tau);
  };
  std::sort(ws.order.begin(), ws.order.end(), [&](std::size_t a, std::size_t b) { return rateOf(a) < rateOf(b); });
  ws.rate.resize(points), ws.lastTerm.resize(points), ws.q.resize(points), ws.r.resize(points), ws.g.resize(points);
  for (std::size_t i = 0; i < points; ++i) {
    ws.rate[i] = rateOf(ws.order[i]);
    const double limit = ws.rate[i] > 0 ? std::floor(std::sqrt(detail::EXPONENT_CUTOFF / ws.rate[i])) : 4.0e18;
    ws.lastTerm[i] = static_cast<std::int64_t>(std::min(limit, 4.0e18));  // non-increasing in i
  }
  ws.seriesSums.assign(nz * points, 0.0);  // [k * points + i], i in sorted order

  ws.FZ.resize(set.NTERMS.size());
  std::size_t alive = points;  // rule points whose series goes on at term n
  std::int64_t n = 1;
  for (std::size_t j = 0; j < set.NTERMS.size(); ++j) {
    const std::int64_t length = set.NTERMS[j];
    while (n <= length) {
      while (alive > 0 && ws.lastTerm[alive - 1] < n) --alive;
      if (alive == 0) {
        n = length + 1;
        break;
      }
      const std::int64_t last = std::min(n + SERIES_BLOCK - 1, length);
      formCoefficients(v, z, n, last, ws.coefficients);
      const auto dn = static_cast<double>(n);
      for (std::size_t i = 0; i < alive; ++i) {
        ws.q[i] = std::exp(-ws.rate[i] * (dn * dn));
        ws.r[i] = std::exp(-ws.rate[i] * (2.0 * dn + 1.0));
        ws.g[i] = std::exp(-2.0 * ws.rate[i]);
      }
      std::size_t live = alive;
      for (std::int64_t m = n; m <= last; ++m) {
        while (live > 0 && ws.lastTerm[live - 1] < m) --live;
        const double* cf = &ws.coefficients[static_cast<std::size_t>(m - n) * nz];
        double* __restrict q = ws.q.data();
        double* __restrict r = ws.r.data();
        const double* __restrict g = ws.g.data();
        for (std::size_t k = 0; k < nz; ++k) {
          double* __restrict SZ = &ws.seriesSums[k * points];
          const double ck = cf[k];
          for (std::size_t i = 0; i < live; ++i) SZ[i] = SZ[i] + ck * q[i];
        }
        for (std::size_t i = 0; i < live; ++i) {
          q[i] = q[i] * r[i];
          r[i] = r[i] * g[i];
        }
      }
      n = last + 1;
    }
    ws.FZ[j].resize(points * nz);
    for (std::size_t i = 0; i < points; ++i) {
      for (std::size_t k = 0; k < nz; ++k) {
        ws.FZ[j][ws.order[i] * nz + k] = detail::partialZFactor(ws.seriesSums[k * points + i], v);
      }
    }
  }
}

// Runs `sum(j)` for each series length with its z factors in the tables.
template <class Sum>
void forEachLength(const kernel::DerivedCoefficients& c, std::size_t lengths, AlternativeWorkspace& ws, Sum&& sum) {
  for (std::size_t j = 0; j < lengths; ++j) {
    if (c.PARTIAL) std::swap(ws.tables.FZ, ws.FZ[j]);
    sum(j);
    if (c.PARTIAL) std::swap(ws.tables.FZ, ws.FZ[j]);
  }
}

// The tables of one elapsed time: the rule, the x and y factors (threads share
// them), the z factors of every length, and the factor after the integral.
void prepareTables(const CheckedJob& job, const ProblemData& p, const AlternativeSet& set,
                   const kernel::TableAxes& axes, double e, int threads, AlternativeWorkspace& ws) {
  const kernel::KernelVariant variant = job.program.kernel;
  kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(e)), p.NGAUSS, ws.rule);
  kernel::shapeFactorTables(ws.tables, p, axes);
  kernel::forEachPart(threads, [&](int part, int parts) {
    kernel::fillFactorTables(p, job.coefficients, variant, ws.rule, axes, part, parts, ws.tables);
  });
  if (job.coefficients.PARTIAL) fillSeries(p, job.coefficients, set, axes.z, ws);
  ws.finalFactors.resize(axes.x.size());
  for (std::size_t i = 0; i < axes.x.size(); ++i) {
    ws.finalFactors[i] = detail::finalFactor(p, job.coefficients, variant, axes.x[i], e);
  }
}

// Unit responses of every length at every grid node, elapsed time e.
void unitOnGrid(const CheckedJob& job, const ProblemData& p, const AlternativeSet& set, const kernel::TableAxes& grid,
                double e, int threads, AlternativeWorkspace& ws) {
  const std::size_t nx = grid.x.size(), rows = grid.y.size() * grid.z.size();
  ws.unit.resize(set.NTERMS.size());
  for (std::vector<double>& u : ws.unit) u.assign(nx * rows, 0.0);
  if (e <= 0.0) return;
  if (needsIntegral(grid.x)) {
    prepareTables(job, p, set, grid, e, threads, ws);
    forEachLength(job.coefficients, set.NTERMS.size(), ws, [&](std::size_t j) {
      kernel::forEachPart(threads, [&](int part, int parts) {
        const auto [first, last] = kernel::partRange(rows, part, parts);
        kernel::accumulateRows(ws.tables, ws.rule, first, last, ws.unit[j].data());
      });
    });
    for (std::vector<double>& u : ws.unit) {
      for (std::size_t n = 0; n < u.size(); ++n) {
        if (!onSourcePlane(grid.x[n % nx])) u[n] = (4.0 * u[n]) * ws.finalFactors[n % nx];
      }
    }
    // The decaying source's overflow guard, as the kernel applies it.
    if (job.program.kernel == kernel::KernelVariant::DecayingSource &&
        std::any_of(ws.unit.begin(), ws.unit.end(), [](const std::vector<double>& u) {
          return std::any_of(u.begin(), u.end(), [](double v) { return !std::isfinite(v); });
        })) {
      kernel::fillFoldedXFactors(p, job.coefficients, job.program.kernel, ws.rule, grid.x, p.SRCDECAY * e, ws.tables);
      ws.folded.resize(nx * rows);
      forEachLength(job.coefficients, set.NTERMS.size(), ws, [&](std::size_t j) {
        kernel::accumulateRows(ws.tables, ws.rule, 0, rows, ws.folded.data());
        for (std::size_t n = 0; n < ws.folded.size(); ++n) {
          double& u = ws.unit[j][n];
          if (!onSourcePlane(grid.x[n % nx]) && !std::isfinite(u)) {
            u = (4.0 * ws.folded[n]) * detail::frontFactor(p, job.coefficients, grid.x[n % nx]);
          }
        }
      });
    }
  }
  for (std::size_t n = 0; n < nx * rows; ++n) {
    if (!onSourcePlane(grid.x[n % nx])) continue;
    const double y = grid.y[(n / nx) % grid.y.size()], z = grid.z[n / (nx * grid.y.size())];
    for (std::vector<double>& u : ws.unit)
      u[n] = detail::sourcePlaneValue(p, job.coefficients, job.program.kernel, y, z, e);
  }
}

// Unit responses of every length at the points of a set, elapsed time e.
void unitAtPoints(const CheckedJob& job, const ProblemData& p, const AlternativeSet& set,
                  const kernel::PointSet& points, double e, AlternativeWorkspace& ws) {
  const std::size_t count = points.index.size();
  ws.unit.resize(set.NTERMS.size());
  for (std::vector<double>& u : ws.unit) u.assign(count, 0.0);
  if (e <= 0.0) return;
  const auto xOf = [&](std::size_t q) { return points.x[points.index[q].ix]; };
  if (needsIntegral(points.x)) {
    prepareTables(job, p, set, points.axes(), e, 1, ws);
    forEachLength(job.coefficients, set.NTERMS.size(), ws, [&](std::size_t j) {
      kernel::accumulatePoints(ws.tables, ws.rule, points.index, ws.unit[j].data());
    });
    bool overflow = false;
    for (std::vector<double>& u : ws.unit) {
      for (std::size_t q = 0; q < count; ++q) {
        if (onSourcePlane(xOf(q))) continue;
        u[q] = (4.0 * u[q]) * ws.finalFactors[points.index[q].ix];
        overflow = overflow || !std::isfinite(u[q]);
      }
    }
    if (job.program.kernel == kernel::KernelVariant::DecayingSource && overflow) {
      kernel::fillFoldedXFactors(p, job.coefficients, job.program.kernel, ws.rule, points.x, p.SRCDECAY * e, ws.tables);
      ws.folded.resize(count);
      forEachLength(job.coefficients, set.NTERMS.size(), ws, [&](std::size_t j) {
        kernel::accumulatePoints(ws.tables, ws.rule, points.index, ws.folded.data());
        for (std::size_t q = 0; q < count; ++q) {
          double& u = ws.unit[j][q];
          if (!onSourcePlane(xOf(q)) && !std::isfinite(u)) {
            u = (4.0 * ws.folded[q]) * detail::frontFactor(p, job.coefficients, xOf(q));
          }
        }
      });
    }
  }
  for (std::size_t q = 0; q < count; ++q) {
    if (!onSourcePlane(xOf(q))) continue;
    const kernel::PointIndex& at = points.index[q];
    for (std::vector<double>& u : ws.unit) {
      u[q] = detail::sourcePlaneValue(p, job.coefficients, job.program.kernel, points.y[at.iy], points.z[at.iz], e);
    }
  }
}

// The concentrations at time t from the unit responses, superposed over the
// source steps as sourceResponse does; `unit(e)` fills ws.unit for elapsed time e.
template <class Unit>
void superpose(const CheckedJob& job, double t, AlternativeWorkspace& ws, const Spans& values, Unit&& unit) {
  if (job.program.source == SourceKind::Constant || job.program.source == SourceKind::Decaying) {
    unit(t);
    for (std::size_t j = 0; j < values.size(); ++j) {
      for (std::size_t n = 0; n < values[j].size(); ++n) values[j][n] = ws.unit[j][n] * job.problem.CO;
    }
    return;
  }
  for (const std::span<double>& v : values) std::fill(v.begin(), v.end(), 0.0);
  for (const SourceStep& step : job.history.steps) {
    const double elapsed = t - step.tStart;
    if (!(elapsed > 0.0)) continue;
    unit(elapsed);
    for (std::size_t j = 0; j < values.size(); ++j) {
      for (std::size_t n = 0; n < values[j].size(); ++n) values[j][n] = ws.unit[j][n] * step.dConc + values[j][n];
    }
  }
}

}  // namespace

void alternativeGridValues(const CheckedJob& job, const AlternativeSet& set, const kernel::TableAxes& grid, double t,
                           int threads, AlternativeWorkspace& ws, std::vector<std::vector<double>>& values) {
  const ProblemData p = withoutSeries(job, set.NGAUSS);
  const std::size_t nodes = grid.x.size() * grid.y.size() * grid.z.size();
  values.resize(set.NTERMS.size());
  Spans spans;
  for (std::vector<double>& v : values) v.resize(nodes), spans.emplace_back(v);
  superpose(job, t, ws, spans, [&](double e) { unitOnGrid(job, p, set, grid, e, threads, ws); });
}

void alternativeValuesAtOutputTimes(const CheckedJob& job, const AlternativeSet& set, const kernel::PointSet& points,
                                    std::int32_t first, std::int32_t count, std::vector<AlternativeWorkspace>& ws,
                                    std::vector<std::vector<double>>& values) {
  const ProblemData p = withoutSeries(job, set.NGAUSS);
  const std::size_t nobs = points.index.size();
  values.resize(set.NTERMS.size());
  for (std::vector<double>& v : values) v.resize(static_cast<std::size_t>(count) * nobs);
  kernel::forEachPart(static_cast<int>(ws.size()), [&](int part, int parts) {
    AlternativeWorkspace& mine = ws[static_cast<std::size_t>(part)];
    for (std::int32_t b = part; b < count; b += parts) {
      Spans spans;
      for (std::vector<double>& v : values)
        spans.push_back(std::span<double>(v).subspan(static_cast<std::size_t>(b) * nobs, nobs));
      superpose(job, outputTime(job.problem, first + b), mine, spans,
                [&](double e) { unitAtPoints(job, p, set, points, e, mine); });
    }
  });
}

}  // namespace plumex
