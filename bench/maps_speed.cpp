// Speed of the map export and the plume metrics on the largest grids the
// programs write (251 x 251 nodes per layer). Run by hand:
//   build/bench/plumex_maps_speed --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "gis/map_export.hpp"
#include "gis/plume_outlines.hpp"
#include "metrics/plume_metrics.hpp"

namespace {

constexpr int N = 251;

// A plume along y = 0: c = exp(-x/400 - (y/60)^2 - ((z - 10)/8)^2) on x 0..2500
// by 10, y -1250..1250 by 10, z 0..20 by 20/(nz-1).
struct Plume {
  std::vector<double> x, y, z, values;
  explicit Plume(int nz) {
    for (int i = 0; i < N; ++i) x.push_back(10.0 * i), y.push_back(-1250 + 10.0 * i);
    for (int k = 0; k < nz; ++k) z.push_back(nz == 1 ? 10 : 20.0 * k / (nz - 1));
    for (double zk : z) {
      for (double yj : y) {
        for (double xi : x) values.push_back(std::exp(-xi / 400 - (yj / 60) * (yj / 60) - std::pow((zk - 10) / 8, 2)));
      }
    }
  }
};

void BM_plumeMetrics(benchmark::State& state) {
  const Plume p(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(plumex::metrics::plumeMetrics({p.x, p.y, p.z, 10, 10, p.values}, 0.01));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.values.size()));
}
BENCHMARK(BM_plumeMetrics)->Arg(1)->Arg(80)->Unit(benchmark::kMillisecond);

void BM_plumeOutline(benchmark::State& state) {
  const Plume p(1);
  plumex::gis::SitePlacement site;
  site.azimuth = 30;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plumex::gis::plumeOutline(site, {0, 10, -1250, 10, N, N}, p.values, 0.01));
  }
}
BENCHMARK(BM_plumeOutline)->Unit(benchmark::kMillisecond);

// One distribution time of ten layers: ten layer rasters, the maxima and the
// GeoPackage; node rasters (0) beside north-up ones (1).
void BM_exportMaps(benchmark::State& state) {
  const Plume p(10);
  plumex::gis::MapExport job;
  job.name = "BENCH";
  job.distributions = {{0, 10, -1250, 10, N, N}, p.z, {1000}, {p.values}};
  job.WIDTH = 40, job.Z1 = 5, job.Z2 = 15;
  job.standards = {0.01, 0.1};
  job.northUp = state.range(0) == 1;
  plumex::gis::SitePlacement site;
  site.azimuth = 30;
  site.epsg = 32633;
  const auto folder = std::filesystem::temp_directory_path() / "plumex_maps_speed";
  for (auto _ : state) plumex::gis::exportMaps(folder, site, job);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_exportMaps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
