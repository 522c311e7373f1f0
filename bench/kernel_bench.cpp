// The kernel's hot path: one unit point solution (rule built per call, as in
// plumex2..4) for a full-thickness and a partial patch, erfcSeries per region,
// and the node loops of a grid at each vector width the processor has.
#include <benchmark/benchmark.h>

#include <vector>

#include "kernel/erfc_series.hpp"
#include "kernel/node_accumulation.hpp"
#include "kernel/unit_point_solution.hpp"

namespace {

using namespace plumex::kernel;

plumex::ProblemData benchJob(int ngauss, bool partial) {
  plumex::ProblemData p;
  p.V = 1;
  p.ALPHAL = 1;
  p.ALPHATH = 0.1;
  p.ALPHATV = 0.01;
  p.THICK = 10;
  p.RETARD = 1;
  p.NGAUSS = ngauss;
  p.NTERMS = 50;
  p.WIDTH = 10;
  p.Z1 = partial ? 2 : 0;
  p.Z2 = partial ? 7 : 10;
  return p;
}

// range(0): NGAUSS; range(1): 1 for a partial patch (vertical series of 50 terms).
void BM_unitPointSolution(benchmark::State& state) {
  const plumex::ProblemData p = benchJob(static_cast<int>(state.range(0)), state.range(1) != 0);
  const DerivedCoefficients c = deriveCoefficients(p);
  GaussRule rule;
  double x = 50, y = 0, z = 3.5, t = 100;
  for (auto _ : state) {
    // Prevent the compiler from hoisting the evaluation out of the loop, and
    // move the point around the plume as a grid would.
    x = x < 150 ? x + 0.37 : 1.1;
    y = y < 6 ? y + 0.23 : -6;
    t = t < 300 ? t + 0.5 : 20;
    benchmark::DoNotOptimize(unitPointSolution(p, c, KernelVariant::Standard, rule, x, y, z, t));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_unitPointSolution)->ArgsProduct({{20, 104, 256}, {0, 1}});

// range(0): argument region; 0: power series (a = 1), 1: power series near its
// end (3.3), 2: asymptotic series (4.5), 3: asymptotic near saturation (13).
void BM_erfcSeries(benchmark::State& state) {
  constexpr double bases[] = {1.0, 3.3, 4.5, 13.0};
  const double base = bases[state.range(0)];
  double x = base;
  for (auto _ : state) {
    x = x < base + 0.09 ? x + 1.0e-3 : base;
    benchmark::DoNotOptimize(erfcSeries(x));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_erfcSeries)->DenseRange(0, 3);

// range(0): the vector width (0 baseline, 1 avx2, 2 avx512). The node loops of
// a 101 x 51 x 20 grid (103,020 nodes) with its factor tables, on one thread:
// the same doubles at every width, in less time.
void BM_gridNodeLoops(benchmark::State& state) {
  const auto width = static_cast<VectorWidth>(state.range(0));
  bool has = false;
  for (VectorWidth w : availableVectorWidths()) has = has || w == width;
  if (!has) {
    state.SkipWithError("this processor lacks the width");
    return;
  }
  const VectorWidth before = vectorWidth();
  useVectorWidth(width);
  const plumex::ProblemData p = benchJob(104, true);
  const DerivedCoefficients c = deriveCoefficients(p);
  std::vector<double> x(101), y(51), z(20);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 2.0 * static_cast<double>(i + 1);
  for (std::size_t j = 0; j < y.size(); ++j) y[j] = -25.0 + static_cast<double>(j);
  for (std::size_t k = 0; k < z.size(); ++k) z[k] = 0.5 * static_cast<double>(k);
  UnitSolutionWorkspace ws;
  GaussRule rule;
  std::vector<double> u(x.size() * y.size() * z.size());
  for (auto _ : state) {
    unitSolutionOnGrid(p, c, KernelVariant::Standard, rule, {x, y, z}, 200.0, 1, ws, u);
    benchmark::DoNotOptimize(u.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(u.size()));
  state.SetLabel(vectorWidthName(width));
  useVectorWidth(before);
}
BENCHMARK(BM_gridNodeLoops)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
