// The library against the runs' batch evaluation it is built on: 10 wells x
// 100 output times evaluated again after V changed, once through
// plumex::breakthrough with a reused workspace (checks, history, coefficients
// and the wells' point set included) and once by concentrationsAtOutputTimes
// called directly with its records prepared. Both use evaluationThreads()
// threads. Compare the two real times side by side:
//   build/bench/plumex_bench --benchmark_filter=Reevaluate
// range(0): the program (4: bench/jobs/p4-wells.INP as it is, 50 discharge
// periods; 1: the same job as a constant source).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "driver/batch_response.hpp"
#include "driver/job.hpp"
#include "driver/program.hpp"
#include "driver/source_history.hpp"
#include "plumex/plumex.hpp"

namespace {

plumex::Job benchJob(int program) {
  plumex::Job job = plumex::readJob(std::string(PLUMEX_BENCH_JOBS) + "/p4-wells.INP", 4);
  job.program = program;
  job.values.CO = 100;
  job.values.tMIN = 50, job.values.tMAX = 5000, job.values.DELt = 50;  // 100 output times
  return job;
}

// A velocity that moves a little every iteration, so no result can be reused.
double nextV(double V) { return V < 0.3 ? V + 0.001 : 0.2; }

void BM_ReevaluateLibrary(benchmark::State& state) {
  plumex::Job job = benchJob(static_cast<int>(state.range(0)));
  const plumex::ProblemData& p = job.values;
  std::vector<plumex::Point> wells;
  for (int j = 0; j < p.NOBS; ++j) wells.push_back({p.XOBS[j], p.YOBS[j], p.ZOBS[j]});
  const std::vector<double> times = plumex::jobOutputTimes(job);
  std::vector<double> c(wells.size() * times.size());
  plumex::Workspace workspace(plumex::EvaluationOptions{.threads = plumex::evaluationThreads()});
  for (auto _ : state) {
    job.values.V = nextV(job.values.V);
    plumex::breakthrough(job, wells, times, workspace, c);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(c.size()));
}

void BM_ReevaluateDriverBatch(benchmark::State& state) {
  plumex::Job job = benchJob(static_cast<int>(state.range(0)));
  plumex::ProblemData& p = job.values;
  const plumex::Program& program = state.range(0) == 1 ? plumex::PLUMEX1 : plumex::PLUMEX4;
  plumex::SourceHistory history;
  plumex::buildSourceHistory(p, program, history);
  const plumex::kernel::PointSet points = plumex::observationPoints(p);
  std::vector<plumex::PointsWorkspace> workspaces(static_cast<std::size_t>(plumex::evaluationThreads()));
  std::vector<double> c(static_cast<std::size_t>(p.NOBS) * 100);
  for (auto _ : state) {
    p.V = nextV(p.V);
    const plumex::kernel::DerivedCoefficients coefficients = plumex::kernel::deriveCoefficients(p);
    const plumex::RunJob run{program, p, history, coefficients};
    plumex::concentrationsAtOutputTimes(run, points, 1, 100, workspaces, c);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(c.size()));
}

BENCHMARK(BM_ReevaluateLibrary)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReevaluateDriverBatch)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
