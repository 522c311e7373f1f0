// plumex_fit_bench: the cost of calibration against the fast path it rests on.
//
//   BM_breakthroughAtWells   the library's breakthrough of the bench job at
//                            3 wells x 20 times, one thread, reused workspace
//   BM_modelEvaluation       one evaluation of the fit's model: the values set
//                            on the job, the job derived, the same 60 values
//   BM_fiveValueFit          a 5-value fit (V, ALPHAL, ALPHATH, ALPHATV,
//                            source) from 10 starts on 2 threads; the counter
//                            "evaluations" is the number of model evaluations
//
// Never run by the tests. Run: build/bench/plumex_fit_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fit/calibration.hpp"
#include "fit/job_model.hpp"

namespace {

using namespace plumex;
using namespace plumex::fit;

const std::filesystem::path kJob = PLUMEX_FIT_BENCH_JOB;

struct Setup {
  jobs::JobDefinition definition = jobs::JobDefinition::fromInput(kJob, 1);
  Job job = definition.derive();
  Observations observations;
  std::vector<std::string> keys{"V", "ALPHAL", "ALPHATH", "ALPHATV", "source.factor"};
  std::vector<Parameter> parameters{{"V", 0.5, 0.05, 2, true},
                                    {"ALPHAL", 20, 1, 100, true},
                                    {"ALPHATH", 2, 0.1, 20, true},
                                    {"ALPHATV", 0.2, 0.01, 2, true},
                                    {"source", 1, 0.1, 10, true}};
  PointGroups groups;

  // Observations: the job's own values at its 3 wells and 20 times (noise-free).
  Setup() {
    std::vector<Point> wells;
    for (int j = 0; j < job.values.NOBS; ++j)
      wells.push_back({job.values.XOBS[j], job.values.YOBS[j], job.values.ZOBS[j]});
    std::vector<double> times;
    for (int k = 1; k <= 20; ++k) times.push_back(50.0 * k);
    std::vector<double> c = breakthrough(job, wells, times);
    for (std::size_t w = 0; w < wells.size(); ++w)
      for (std::size_t k = 0; k < times.size(); ++k)
        observations.rows.push_back({0, "", "", wells[w], times[k], c[w * times.size() + k], false, 0, 1});
    groups = groupByPoint(observations);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_breakthroughAtWells(benchmark::State& state) {
  Setup& s = setup();
  Workspace workspace(EvaluationOptions{1});
  std::vector<double> buffer, out(s.observations.rows.size());
  for (auto _ : state) {
    evaluateAt(s.job, s.groups, workspace, buffer, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(out.size()));
}
BENCHMARK(BM_breakthroughAtWells)->Unit(benchmark::kMicrosecond);

void BM_modelEvaluation(benchmark::State& state) {
  Setup& s = setup();
  JobModel model(jobs::JobDefinition::fromInput(kJob, 1), s.keys, s.groups);
  std::vector<double> out(s.observations.rows.size());
  std::vector<double> values{0.2, 10, 1, 0.1, 1};
  for (auto _ : state) {
    values[0] = values[0] == 0.2 ? 0.2000001 : 0.2;  // a new value each time, as the solver gives
    benchmark::DoNotOptimize(model.concentrations(values, out));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(out.size()));
}
BENCHMARK(BM_modelEvaluation)->Unit(benchmark::kMicrosecond);

void BM_fiveValueFit(benchmark::State& state) {
  Setup& s = setup();
  CalibrationSettings settings;
  settings.residuals = {Scale::log, defaultFloor(s.observations)};
  settings.search.starts = 10;
  settings.search.threads = 2;
  ModelFactory factory = [&s] {
    return std::make_unique<JobModel>(jobs::JobDefinition::fromInput(kJob, 1), s.keys, s.groups);
  };
  long evaluations = 0;
  for (auto _ : state) {
    Calibration c = calibrate(factory, s.observations, s.parameters, settings);
    evaluations = c.search.evaluations;
    benchmark::DoNotOptimize(c.objective);
  }
  state.counters["evaluations"] = static_cast<double>(evaluations);
}
BENCHMARK(BM_fiveValueFit)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
