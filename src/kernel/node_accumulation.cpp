/*
 * Computes the unit point solution over a grid of nodes or a scattered set of points from the
 * factor tables. Each call prepares the rule, shapes and fills the tables, sums W(i)*((FY*FX)*FZ)
 * per node, scales off-plane nodes by 4 and their final factor, and then writes the source-plane
 * nodes directly. The summing loops come in three instruction-set builds, picked through a
 * process-wide vector width that starts at the widest the processor reports. Parallel steps run on
 * a pool of helper threads that persists between calls. With the decaying source, a second summing
 * pass with folded x factors replaces values that came out inf or NaN.
 */
#include "kernel/node_accumulation.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "kernel/unit_point_factors.hpp"

namespace plumex::kernel {
namespace {

// SUM = SUM + W(i)*((FY*FX)*FZ) over the rule, for `count` nodes that share y
// and z: their x factors lie side by side in each table row.
// The loops are written once, inlined into one function per vector width
// (each compiled for its instruction set), and called through the one chosen.
// Nodes go in blocks of four vectors of L lanes whose sums stay in registers
// over the whole rule, instead of being loaded and stored again for every rule
// point; each sum still takes its terms one by one in the rule's order, with
// the same operations, so every lane gives the plain loop's double. The nodes
// after the last whole block take the plain loop.
template <int L>
[[gnu::always_inline]] inline void rowLoop(const FactorTables& tables, const GaussRule& rule, std::size_t iy,
                                           std::size_t iz, double* __restrict sum) noexcept {
  using Vector = double __attribute__((vector_size(L * sizeof(double))));
  // Example: with L = 4 (avx2) a block holds 16 nodes, so for nx = 37 two blocks cover nodes 0..31
  // and the plain loop takes the last 5.
  constexpr std::size_t BLOCK = 4 * L;
  const std::size_t count = tables.nx;
  // memcpy loads and stores let a block start at any offset in a row, with no alignment needed.
  const auto load = [](const double* at) {
    Vector v;
    __builtin_memcpy(&v, at, sizeof v);
    return v;
  };
  std::size_t first = 0;
  for (; first + BLOCK <= count; first += BLOCK) {
    Vector s0{}, s1{}, s2{}, s3{};
    for (int i = 0; i < tables.points; ++i) {
      const double w = rule.W[static_cast<std::size_t>(i)];
      const double fy = tables.yRow(i)[iy];
      const double fz = tables.zRow(i)[iz];
      const double* fx = tables.xRow(i) + first;
      // Each lane keeps the scalar grouping: (fy * fx) first, then * fz, then * w, then added to
      // the running sum.
      s0 = s0 + w * ((fy * load(fx)) * fz);
      s1 = s1 + w * ((fy * load(fx + L)) * fz);
      s2 = s2 + w * ((fy * load(fx + 2 * L)) * fz);
      s3 = s3 + w * ((fy * load(fx + 3 * L)) * fz);
    }
    // The sums are stored only once the whole rule has been summed, so `sum` need not be zeroed
    // beforehand.
    __builtin_memcpy(sum + first, &s0, sizeof s0);
    __builtin_memcpy(sum + first + L, &s1, sizeof s1);
    __builtin_memcpy(sum + first + 2 * L, &s2, sizeof s2);
    __builtin_memcpy(sum + first + 3 * L, &s3, sizeof s3);
  }
  if (first == count) return;
  // The tail is zeroed because the plain loop adds into `sum`.
  std::fill(sum + first, sum + count, 0.0);
  for (int i = 0; i < tables.points; ++i) {
    const double w = rule.W[static_cast<std::size_t>(i)];
    const double fy = tables.yRow(i)[iy];
    const double fz = tables.zRow(i)[iz];
    const double* __restrict fx = tables.xRow(i);
    // `sum` must not overlap the tables, since both pointers are declared restrict.
    for (std::size_t j = first; j < count; ++j) sum[j] = sum[j] + w * ((fy * fx[j]) * fz);
  }
}

// Each point gathers its own ix, iy, iz entries, so points cannot share a contiguous load. The
// outer loop still runs over rule points, so each point takes its terms in the rule's order.
[[gnu::always_inline]] inline void pointsLoop(const FactorTables& tables, const GaussRule& rule,
                                              std::span<const PointIndex> points, double* __restrict sums) noexcept {
  std::fill_n(sums, points.size(), 0.0);
  for (int i = 0; i < tables.points; ++i) {
    const double w = rule.W[static_cast<std::size_t>(i)];
    const double* fx = tables.xRow(i);
    const double* fy = tables.yRow(i);
    const double* fz = tables.zRow(i);
    for (std::size_t p = 0; p < points.size(); ++p) {
      const PointIndex& at = points[p];
      sums[p] = sums[p] + w * ((fy[at.iy] * fx[at.ix]) * fz[at.iz]);
    }
  }
}

using RowLoop = void (*)(const FactorTables&, const GaussRule&, std::size_t, std::size_t, double*) noexcept;
using PointsLoop = void (*)(const FactorTables&, const GaussRule&, std::span<const PointIndex>, double*) noexcept;

// Two lanes per vector, compiled without a target attribute.
void rowBaseline(const FactorTables& t, const GaussRule& r, std::size_t iy, std::size_t iz, double* s) noexcept {
  rowLoop<2>(t, r, iy, iz, s);
}
// The target attribute permits wider instructions in this function only. It may be called only
// when processorHas reports the width, which vectorWidth ensures.
[[gnu::target("avx2")]] void rowAvx2(const FactorTables& t, const GaussRule& r, std::size_t iy, std::size_t iz,
                                     double* s) noexcept {
  rowLoop<4>(t, r, iy, iz, s);
}
[[gnu::target("avx512f")]] void rowAvx512(const FactorTables& t, const GaussRule& r, std::size_t iy, std::size_t iz,
                                          double* s) noexcept {
  rowLoop<8>(t, r, iy, iz, s);
}
void pointsBaseline(const FactorTables& t, const GaussRule& r, std::span<const PointIndex> p, double* s) noexcept {
  pointsLoop(t, r, p, s);
}
[[gnu::target("avx2")]] void pointsAvx2(const FactorTables& t, const GaussRule& r, std::span<const PointIndex> p,
                                        double* s) noexcept {
  pointsLoop(t, r, p, s);
}
[[gnu::target("avx512f")]] void pointsAvx512(const FactorTables& t, const GaussRule& r, std::span<const PointIndex> p,
                                             double* s) noexcept {
  pointsLoop(t, r, p, s);
}

// The check runs at run time. An out-of-range enum value reports false.
bool processorHas(VectorWidth width) noexcept {
  switch (width) {
    case VectorWidth::avx512: return __builtin_cpu_supports("avx512f");
    case VectorWidth::avx2: return __builtin_cpu_supports("avx2");
    case VectorWidth::baseline: return true;
  }
  return false;
}

// Widths are tried widest first.
VectorWidth widestWidth() noexcept {
  for (VectorWidth w : {VectorWidth::avx512, VectorWidth::avx2}) {
    if (processorHas(w)) return w;
  }
  return VectorWidth::baseline;
}

// The static is initialised once, on first use. Relaxed ordering is enough because only the choice
// of loop depends on it.
std::atomic<VectorWidth>& chosenWidth() noexcept {
  static std::atomic<VectorWidth> width{widestWidth()};
  return width;
}

void accumulateRow(const FactorTables& tables, const GaussRule& rule, std::size_t iy, std::size_t iz,
                   double* sum) noexcept {
  // The table is indexed by the enum's value, so its order must follow VectorWidth's.
  static constexpr RowLoop loops[] = {rowBaseline, rowAvx2, rowAvx512};
  loops[static_cast<int>(vectorWidth())](tables, rule, iy, iz, sum);
}

// The plain kernel's test, kept as it is written there (a NaN is not on the plane).
bool onSourcePlane(double x) { return x <= detail::SOURCE_PLANE; }

// The test is true if any x is off the source plane; a NaN counts as off.
bool needsIntegral(std::span<const double> x) {
  return std::any_of(x.begin(), x.end(), [](double v) { return !onSourcePlane(v); });
}

// The rule for this elapsed time, built where the plain kernel builds it; in the
// SharedRule variant the caller's rule is used as it is.
void prepareRule(const ProblemData& p, KernelVariant variant, double t, GaussRule& rule) {
  // The rule runs over tau in [0, t^(1/4)], for example [0, 2] at t = 16. This call can throw
  // GaussRuleStop when NGAUSS is an unsupported size.
  if (variant != KernelVariant::SharedRule) gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), p.NGAUSS, rule);
}

void formFinalFactors(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant,
                      std::span<const double> x, double t, std::vector<double>& finalFactors) {
  // There is one factor per x value, shared by every row.
  finalFactors.resize(x.size());
  for (std::size_t j = 0; j < x.size(); ++j) finalFactors[j] = detail::finalFactor(p, c, variant, x[j], t);
}

// u = (4 SUM) * final factor, for the nodes off the source plane of rows [first, last).
void finishRows(std::span<const double> x, const std::vector<double>& finalFactors, std::size_t first, std::size_t last,
                double* u) {
  // Row r is y index r % ny and z index r / ny; u holds each row's nx values side by side.
  const std::size_t nx = x.size();
  for (std::size_t r = first; r < last; ++r) {
    double* row = u + r * nx;
    for (std::size_t j = 0; j < nx; ++j) {
      // Source-plane columns keep their raw sums here; the caller overwrites them afterwards.
      if (!onSourcePlane(x[j])) row[j] = (4.0 * row[j]) * finalFactors[j];
    }
  }
}

// The decaying source's overflow guard, for the nodes whose value came out inf
// or NaN: their sum again, with exp(-SRCDECAY t) folded into every x factor,
// times the front factor alone. The x factors are replaced by the folded ones.
void guardGridOverflow(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, const GaussRule& rule,
                       const TableAxes& grid, double t, UnitSolutionWorkspace& ws, std::span<double> u) {
  const std::size_t nx = grid.x.size();
  const std::size_t rows = grid.y.size() * grid.z.size();
  // The folded x factors are formed once, at the first overflowing row, and replace the plain ones
  // in the tables.
  bool folded = false;
  for (std::size_t r = 0; r < rows; ++r) {
    if (stopRequested(ws.stop)) return;
    const double* row = u.data() + r * nx;
    bool overflow = false;
    for (std::size_t j = 0; j < nx; ++j) overflow = overflow || (!onSourcePlane(grid.x[j]) && !std::isfinite(row[j]));
    if (!overflow) continue;
    if (!folded) {
      fillFoldedXFactors(p, c, variant, rule, grid.x, p.SRCDECAY * t, ws.tables);
      ws.scratch.resize(nx);
      folded = true;
    }
    // Example: ny = 3, r = 7 gives iy = 1, iz = 2. The whole row is summed into scratch, but only
    // non-finite entries are replaced.
    accumulateRow(ws.tables, rule, r % grid.y.size(), r / grid.y.size(), ws.scratch.data());
    for (std::size_t j = 0; j < nx; ++j) {
      double& value = u[r * nx + j];
      if (!onSourcePlane(grid.x[j]) && !std::isfinite(value)) {
        // Only the front factor is applied, because exp(-SRCDECAY t) is already folded into the x
        // factors.
        value = (4.0 * ws.scratch[j]) * detail::frontFactor(p, c, grid.x[j]);
      }
    }
  }
}

// Values are compared by bit pattern, so 0.0 and -0.0 get separate entries. The search is linear,
// so forming a set costs up to points × distinct values comparisons.
std::size_t distinctIndex(std::vector<double>& values, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(values[i]) == bits) return i;
  }
  values.push_back(v);
  return values.size() - 1;
}

// The helper threads of runParts: started as they are first needed, then
// waiting for the next parallel step until the process ends.
class HelperThreads {
 public:
  // stopping_ is set under the lock before notifying, so no helper misses the wakeup; each helper
  // is then joined.
  ~HelperThreads() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }

  void run(int parts, detail::PartCall call, void* body) {
    // A nested step from another thread waits here until the current step ends.
    const std::lock_guard oneStepAtATime(running_);
    {
      const std::lock_guard lock(mutex_);
      // Helpers are only ever added. In a step with fewer parts, the extra helpers wake up and go
      // back to waiting.
      while (helpers_.size() < static_cast<std::size_t>(parts - 1)) {
        const int index = static_cast<int>(helpers_.size());
        helpers_.emplace_back([this, index] { serve(index + 1); });
      }
      call_ = call;
      body_ = body;
      parts_ = parts;
      pending_ = parts - 1;
      // pending_ counts only helper parts; part 0 runs on the calling thread.
      errors_.assign(static_cast<std::size_t>(parts), nullptr);
      ++step_;
    }
    wake_.notify_all();
    runPart(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    // Only the lowest-numbered part's exception is rethrown; any others are dropped.
    for (const std::exception_ptr& error : errors_) {
      if (error) std::rethrow_exception(error);
    }
  }

 private:
  // insidePart makes any runParts call made from within a part run serially on that thread. A
  // nested call would otherwise block on running_ or wait for helpers that include itself.
  void runPart(int part) {
    insidePart = true;
    try {
      call_(body_, part, parts_);
    } catch (...) {
      errors_[static_cast<std::size_t>(part)] = std::current_exception();
    }
    insidePart = false;
  }

  void serve(int part) {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      // Each helper remembers the last step it saw, and a new step_ value wakes it exactly once.
      wake_.wait(lock, [&] { return stopping_ || step_ != seen; });
      if (stopping_) return;
      seen = step_;
      // Parts at or past parts_ do not touch pending_, matching its count of parts - 1.
      if (part >= parts_) continue;
      lock.unlock();
      runPart(part);
      lock.lock();
      // Only the helper that brings pending_ to zero wakes the caller.
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex running_;  // one parallel step at a time
  std::mutex mutex_;    // everything below
  std::condition_variable wake_, done_;
  std::vector<std::thread> helpers_;
  std::uint64_t step_ = 0;
  detail::PartCall call_ = nullptr;
  void* body_ = nullptr;
  int parts_ = 0;
  int pending_ = 0;
  std::vector<std::exception_ptr> errors_;
  bool stopping_ = false;

 public:
  static thread_local bool insidePart;
};

thread_local bool HelperThreads::insidePart = false;

}  // namespace

// Nested calls take their parts in order on the current thread.
void detail::runParts(int parts, PartCall call, void* body) {
  if (HelperThreads::insidePart) {
    for (int part = 0; part < parts; ++part) call(body, part, parts);
    return;
  }
  // The pool is created on the first parallel step and joined at process exit.
  static HelperThreads helpers;
  helpers.run(parts, call, body);
}

// The split covers [0, count) without overlap. Example: count = 10, parts = 3 gives [0,3), [3,6),
// [6,10).
std::pair<std::size_t, std::size_t> partRange(std::size_t count, int part, int parts) noexcept {
  const auto n = static_cast<std::size_t>(parts);
  const auto k = static_cast<std::size_t>(part);
  return {count * k / n, count * (k + 1) / n};
}

// Row r's sums go to sums + r * nx. A stop request is honoured between rows.
void accumulateRows(const FactorTables& tables, const GaussRule& rule, std::size_t firstRow, std::size_t lastRow,
                    double* sums, StopRequest stop) noexcept {
  for (std::size_t r = firstRow; r < lastRow; ++r) {
    if (stopRequested(stop)) return;
    accumulateRow(tables, rule, r % tables.ny, r / tables.ny, sums + r * tables.nx);
  }
}

PointSet makePointSet(std::span<const double> x, std::span<const double> y, std::span<const double> z) {
  PointSet set;
  makePointSet(x, y, z, set);
  return set;
}

// y and z must hold at least x.size() values; every point p gets indices into the distinct values
// of each axis.
void makePointSet(std::span<const double> x, std::span<const double> y, std::span<const double> z, PointSet& set) {
  for (std::vector<double>* axis : {&set.x, &set.y, &set.z}) {
    axis->clear();
    axis->reserve(x.size());  // room for every point's value, however many are distinct
  }
  set.index.resize(x.size());
  for (std::size_t p = 0; p < x.size(); ++p) {
    set.index[p] = {distinctIndex(set.x, x[p]), distinctIndex(set.y, y[p]), distinctIndex(set.z, z[p])};
  }
}

void accumulatePoints(const FactorTables& tables, const GaussRule& rule, std::span<const PointIndex> points,
                      double* sums) noexcept {
  static constexpr PointsLoop loops[] = {pointsBaseline, pointsAvx2, pointsAvx512};
  loops[static_cast<int>(vectorWidth())](tables, rule, points, sums);
}

// Widths are listed narrowest first, baseline always included.
std::vector<VectorWidth> availableVectorWidths() {
  std::vector<VectorWidth> widths;
  for (VectorWidth w : {VectorWidth::baseline, VectorWidth::avx2, VectorWidth::avx512}) {
    if (processorHas(w)) widths.push_back(w);
  }
  return widths;
}

// The choice applies process-wide, to every later accumulation.
void useVectorWidth(VectorWidth width) {
  if (!processorHas(width)) {
    throw std::invalid_argument(std::string("this processor has no ") + vectorWidthName(width) + " instructions");
  }
  chosenWidth().store(width, std::memory_order_relaxed);
}

VectorWidth vectorWidth() noexcept { return chosenWidth().load(std::memory_order_relaxed); }

const char* vectorWidthName(VectorWidth width) noexcept {
  switch (width) {
    case VectorWidth::avx512: return "avx512";
    case VectorWidth::avx2: return "avx2";
    case VectorWidth::baseline: return "baseline";
  }
  return "baseline";
}

void unitSolutionOnGrid(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, GaussRule& rule,
                        const TableAxes& grid, double t, int threads, UnitSolutionWorkspace& ws, std::span<double> u) {
  const std::size_t nx = grid.x.size();
  const std::size_t rows = grid.y.size() * grid.z.size();
  // When the integral runs, every row is overwritten, so u is zeroed only when it does not run.
  if (t <= 0.0 || !needsIntegral(grid.x)) std::fill(u.begin(), u.end(), 0.0);
  if (t <= 0.0) return;

  if (needsIntegral(grid.x)) {  // every row is written
    prepareRule(p, variant, t, rule);
    shapeFactorTables(ws.tables, p, grid);
    formFinalFactors(p, c, variant, grid.x, t, ws.finalFactors);
    // Filling and summing are two separate steps so that every rule point's rows exist before any
    // row is summed.
    forEachPart(threads, [&](int part, int parts) {
      fillFactorTables(p, c, variant, rule, grid, part, parts, ws.tables, ws.stop);
    });
    forEachPart(threads, [&](int part, int parts) {
      const auto [first, last] = partRange(rows, part, parts);
      accumulateRows(ws.tables, rule, first, last, u.data(), ws.stop);
      finishRows(grid.x, ws.finalFactors, first, last, u.data());
    });
    // The guard runs after the finish step, so it sees each node's final value and detects
    // overflow there.
    if (variant == KernelVariant::DecayingSource) guardGridOverflow(p, c, variant, rule, grid, t, ws, u);
  }

  // Source-plane nodes are written last, replacing the raw sums left in their columns.
  for (std::size_t j = 0; j < nx; ++j) {
    if (!onSourcePlane(grid.x[j])) continue;
    for (std::size_t r = 0; r < rows; ++r) {
      const double y = grid.y[r % grid.y.size()];
      const double z = grid.z[r / grid.y.size()];
      u[r * nx + j] = detail::sourcePlaneValue(p, c, variant, y, z, t);
    }
  }
}

void unitSolutionAtPoints(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, GaussRule& rule,
                          const PointSet& points, double t, UnitSolutionWorkspace& ws, std::span<double> u) {
  std::fill(u.begin(), u.end(), 0.0);
  if (t <= 0.0) return;

  if (needsIntegral(points.x)) {
    prepareRule(p, variant, t, rule);
    const TableAxes axes = points.axes();
    shapeFactorTables(ws.tables, p, axes);
    // All rule points are filled on this thread, as the single part 0 of 1.
    fillFactorTables(p, c, variant, rule, axes, 0, 1, ws.tables, ws.stop);
    accumulatePoints(ws.tables, rule, points.index, u.data());
    bool overflow = false;
    for (std::size_t q = 0; q < points.index.size(); ++q) {
      const double x = points.x[points.index[q].ix];
      if (onSourcePlane(x)) continue;
      // Overflow is noted during scaling so that the folded pass runs only when some point needs
      // it.
      u[q] = (4.0 * u[q]) * detail::finalFactor(p, c, variant, x, t);
      overflow = overflow || !std::isfinite(u[q]);
    }
    if (variant == KernelVariant::DecayingSource && overflow) {
      // As on the grid: the folded sums, taken only where the value overflowed.
      fillFoldedXFactors(p, c, variant, rule, points.x, p.SRCDECAY * t, ws.tables);
      ws.scratch.resize(points.index.size());
      accumulatePoints(ws.tables, rule, points.index, ws.scratch.data());
      for (std::size_t q = 0; q < points.index.size(); ++q) {
        const double x = points.x[points.index[q].ix];
        if (!onSourcePlane(x) && !std::isfinite(u[q])) u[q] = (4.0 * ws.scratch[q]) * detail::frontFactor(p, c, x);
      }
    }
  }

  // Source-plane points take the direct value, whatever the summing pass left in them.
  for (std::size_t q = 0; q < points.index.size(); ++q) {
    const PointIndex& at = points.index[q];
    if (onSourcePlane(points.x[at.ix])) {
      u[q] = detail::sourcePlaneValue(p, c, variant, points.y[at.iy], points.z[at.iz], t);
    }
  }
}

}  // namespace plumex::kernel
