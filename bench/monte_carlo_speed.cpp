// Monte Carlo against the fast path it is built on: the cost of a
// realisation (values set by key, the job derived and checked, evaluated,
// its statistics accumulated) beside one evaluation of the same job through
// plumex::distribution or plumex::breakthrough with a reused workspace. Both
// on one thread; compare items per second side by side:
//   build/bench/plumex_mc_bench
// range(0): 0 the grid job bench/jobs/p3-partial.INP (101 x 51 x 20 nodes,
// 3 times, 5 history steps), 1 the wells job bench/jobs/mc-wells.INP
// (10 wells x 200 times, 50 discharge periods).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mc/evaluation.hpp"

namespace {

namespace fs = std::filesystem;
using namespace plumex::mc;

constexpr std::uint32_t kRealisations = 16;

struct Prepared {
  UncertaintyInput uncertainty;
  plumex::jobs::JobDefinition job;
  plumex::Job base;
  Outputs outputs;
  SampleTable values;
  RealisationChecks checks;
  BaseValues baseline;
};

const Prepared& prepared(int which) {
  static Prepared cases[2];
  static bool ready[2] = {false, false};
  Prepared& p = cases[which];
  if (ready[which]) return p;
  const fs::path folder = fs::temp_directory_path() / "plumex_mc_bench";
  fs::create_directories(folder);
  const fs::path file = folder / (which == 0 ? "grid.toml" : "wells.toml");
  std::ofstream(file) << "job = \"" << PLUMEX_BENCH_JOBS
                      << (which == 0 ? "/p3-partial.INP\"\nprogram = 3\n" : "/mc-wells.INP\"\nprogram = 4\n")
                      << "realisations = " << kRealisations << "\nthresholds = [1, 10]\n[parameters]\n"
                      << "V = { dist = \"lognormal\", median = " << (which == 0 ? 0.5 : 0.2) << ", gsd = 1.3 }\n"
                      << "ALPHAL = { dist = \"uniform\", min = 6, max = 12 }\n"
                      << "RETARD = { dist = \"triangular\", min = 1.2, mode = 1.5, max = 2.5 }\n"
                      << "\"source.factor\" = { dist = \"uniform\", min = 0.5, max = 1.5 }\n";
  p.uncertainty = readUncertaintyHeader(file);
  p.job = loadJob(p.uncertainty);
  const plumex::jobs::JobDefinition& job = p.job;
  p.uncertainty = readUncertaintyFile(file, unitsOracle(job));
  p.base = job.derive();
  p.outputs = outputsOf(p.base, job, p.uncertainty.thresholds);
  p.values = realisedValues(p.uncertainty, job);
  p.checks = checkRealisations(p.uncertainty, job, p.values, 1);
  p.baseline = baseValues(p.base, job, p.outputs);
  ready[which] = true;
  return p;
}

// All realisations on one thread, as a rank's thread evaluates its share.
void BM_McRealisations(benchmark::State& state) {
  const Prepared& p = prepared(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RankResults r =
        evaluateRange(p.uncertainty, p.job, p.values, p.checks, p.outputs, p.baseline, 0, kRealisations, 1, {});
    benchmark::DoNotOptimize(r.wellRows.data());
  }
  state.SetItemsProcessed(state.iterations() * kRealisations);
}

// The same realisations' jobs evaluated directly, with a reused workspace.
void BM_FastPathEvaluations(benchmark::State& state) {
  const Prepared& p = prepared(static_cast<int>(state.range(0)));
  plumex::Job job = p.base;
  std::vector<double> wells(p.outputs.wellValues()), grid(p.outputs.gridValues());
  for (auto _ : state) {
    plumex::Workspace workspace(plumex::EvaluationOptions{1});
    for (std::uint32_t i = 0; i < kRealisations; ++i) {
      job.values.V = p.values.at(i, 0);
      job.values.ALPHAL = p.values.at(i, 1);
      job.values.RETARD = p.values.at(i, 2);
      if (!wells.empty()) plumex::breakthrough(job, p.outputs.wells, p.outputs.times, workspace, wells);
      if (!grid.empty()) plumex::distribution(job, p.outputs.grid, p.outputs.gridTimes, workspace, grid);
      benchmark::DoNotOptimize(grid.data());
      benchmark::DoNotOptimize(wells.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRealisations);
}

// Interleaved, so that both see the same load of a shared machine.
BENCHMARK(BM_McRealisations)->Arg(0)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastPathEvaluations)->Arg(0)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_McRealisations)->Arg(1)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastPathEvaluations)->Arg(1)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
