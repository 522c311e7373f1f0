// plumex_distribution_time JOBFILE PROGRAM NX NY NZ T REPS: times the library's
// distribution on an NX x NY x NZ grid spread over the job's grid box, at time
// T, with one reused workspace, after one call that is not timed. Prints the
// wall time of each call in seconds, one per line. bench/python_distribution.py
// runs it beside the same call from Python.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "plumex/plumex.hpp"

namespace {

std::vector<double> spread(double min, double max, int n) {
  std::vector<double> axis(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) axis[static_cast<std::size_t>(i)] = n > 1 ? min + (max - min) * i / (n - 1) : min;
  return axis;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: plumex_distribution_time JOBFILE PROGRAM NX NY NZ T REPS\n");
    return 2;
  }
  try {
    const plumex::Job job = plumex::readJob(argv[1], std::stoi(argv[2]));
    const plumex::ProblemData& p = job.values;
    const plumex::GridAxes axes{spread(p.XMIN, p.XMAX, std::stoi(argv[3])), spread(p.YMIN, p.YMAX, std::stoi(argv[4])),
                                spread(p.ZMIN, p.ZMAX, std::stoi(argv[5]))};
    const std::vector<double> times{std::stod(argv[6])};
    std::vector<double> out(axes.x.size() * axes.y.size() * axes.z.size());
    plumex::Workspace workspace;
    plumex::distribution(job, axes, times, workspace, out);
    for (int rep = 0; rep < std::stoi(argv[7]); ++rep) {
      const auto start = std::chrono::steady_clock::now();
      plumex::distribution(job, axes, times, workspace, out);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      std::printf("%.6f\n", took.count());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plumex_distribution_time: %s\n", e.what());
    return 1;
  }
}
