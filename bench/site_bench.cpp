// Site jobs: what a chain, a screen and a control plane cost beside the
// single-species point values they are built from.
//
//   BM_siteChain/N      evaluate(site) with a chain of N species (1 or 4), ten
//                       point wells and twenty times: N distinct rates cost N
//                       unit problems plus the weights (target: 4 <= 4.2x 1).
//   BM_siteScreens/S    the same ten wells as points (0) and as screens (1)
//   BM_kernelPoint      one unit point solution (kernel, plumex3's variant)
//   BM_kernelScreen     the same point's screen mean (target <= 1.5x a point)
//   BM_kernelPlane      a window's integral across y and z (target <= 10 points)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kernel/gauss_legendre.hpp"
#include "kernel/unit_point_solution.hpp"
#include "kernel/window_solution.hpp"
#include "plumex/site.hpp"

namespace {

plumex::ProblemData problem() {
  plumex::ProblemData p;
  p.V = 0.3, p.ALPHAL = 10, p.ALPHATH = 1, p.ALPHATV = 0.05, p.DSTAR = 1e-4;
  p.THICK = 20, p.DECAY = 0.001, p.RETARD = 1.5, p.NGAUSS = 104, p.NTERMS = 50;
  p.WIDTH = 15, p.Z1 = 8, p.Z2 = 12, p.CO = 1;
  return p;
}

plumex::SiteJob chainSite(int n) {
  plumex::SiteJob site;
  site.aquifer.program = 1;
  site.aquifer.values = problem();
  const double rates[] = {0.0006, 0.0009, 0.0004, 0.0003};
  for (int i = 0; i < n; ++i) {
    plumex::Species s;
    s.name = "S" + std::to_string(i);
    s.decay = rates[i];
    if (i > 0) s.parent = "S" + std::to_string(i - 1), s.yield = 0.8;
    site.species.push_back(s);
  }
  plumex::SiteSource source;
  source.width = 15, source.bottom = 8, source.top = 12;
  for (int i = 0; i < n; ++i) source.levels.push_back({i == 0 ? 20.0 : 0.0});
  site.sources = {source};
  for (int w = 0; w < 10; ++w) {
    plumex::SiteWell well;
    well.at = {50.0 + 30 * w, 2.0 * w, 4.0 + w};
    site.wells.push_back(well);
  }
  for (int t = 1; t <= 20; ++t) site.times.push_back(180.0 * t);
  return site;
}

void BM_siteChain(benchmark::State& state) {
  const plumex::SiteJob site = chainSite(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    plumex::Results r = plumex::evaluate(site, plumex::EvaluationOptions{.threads = 1});
    benchmark::DoNotOptimize(r.quantities.back().wells.data());
  }
}
BENCHMARK(BM_siteChain)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The same ten wells as points (0; the batch evaluation) and as screens (1).
void BM_siteScreens(benchmark::State& state) {
  plumex::SiteJob site = chainSite(1);
  if (state.range(0) == 1) {
    for (plumex::SiteWell& w : site.wells) w.screen = plumex::Screen{w.at.z - 2, w.at.z + 2};
  }
  for (auto _ : state) {
    plumex::Results r = plumex::evaluate(site, plumex::EvaluationOptions{.threads = 1});
    benchmark::DoNotOptimize(r.quantities.back().wells.data());
  }
}
BENCHMARK(BM_siteScreens)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct KernelCase {
  plumex::ProblemData p = problem();
  plumex::kernel::DerivedCoefficients c = plumex::kernel::deriveCoefficients(p);
  plumex::kernel::GaussRule rule;
  plumex::kernel::WindowSeries series;
};

void BM_kernelPoint(benchmark::State& state) {
  KernelCase k;
  double t = 900;
  for (auto _ : state) {
    t += 1e-9;  // keeps the compiler from hoisting the call
    benchmark::DoNotOptimize(
        plumex::kernel::unitPointSolution(k.p, k.c, plumex::kernel::KernelVariant::Standard, k.rule, 150, 5, 6, t));
  }
}
BENCHMARK(BM_kernelPoint);

void BM_kernelScreen(benchmark::State& state) {
  KernelCase k;
  const plumex::kernel::Window window{.yFrom = 5, .yTo = 0, .acrossY = false, .zBottom = 2, .zTop = 10};
  plumex::kernel::prepareWindowSeries(k.p, k.c, window, k.series);  // once per well and job
  double t = 900;
  for (auto _ : state) {
    t += 1e-9;
    benchmark::DoNotOptimize(plumex::kernel::unitWindowSolution(k.p, k.c, plumex::kernel::KernelVariant::Standard,
                                                                k.series, k.rule, 150, window, t));
  }
}
BENCHMARK(BM_kernelScreen);

void BM_kernelPlane(benchmark::State& state) {
  KernelCase k;
  const plumex::kernel::Window window{.yFrom = -40, .yTo = 60, .acrossY = true, .zBottom = 0, .zTop = 14};
  plumex::kernel::prepareWindowSeries(k.p, k.c, window, k.series);  // once per plane and job
  double t = 900;
  for (auto _ : state) {
    t += 1e-9;
    benchmark::DoNotOptimize(plumex::kernel::unitWindowSolution(k.p, k.c, plumex::kernel::KernelVariant::Standard,
                                                                k.series, k.rule, 150, window, t));
  }
}
BENCHMARK(BM_kernelPlane);

}  // namespace
