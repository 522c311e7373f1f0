// Breakthrough curves of a job at its own wells, and again with the velocity
// doubled, as a table: time, then one column per well.
//   breakthrough_table LAGOON.INP 3
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <plumex/plumex.hpp>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: breakthrough_table JOBFILE PROGRAM\n");
    return 2;
  }
  try {
    plumex::Job job = plumex::readJob(argv[1], std::atoi(argv[2]));
    const plumex::ProblemData& p = job.values;
    std::vector<plumex::Point> wells;
    for (int j = 0; j < p.NOBS; ++j) wells.push_back({p.XOBS[j], p.YOBS[j], p.ZOBS[j]});
    const std::vector<double> times = plumex::jobOutputTimes(job);
    std::vector<double> c(wells.size() * times.size());
    plumex::Workspace workspace;
    for (double factor : {1.0, 2.0}) {
      job.values.V = p.V * factor;  // a changed value is checked again by the call
      plumex::breakthrough(job, wells, times, workspace, c);
      std::printf("# V = %g\n", job.values.V);
      for (std::size_t t = 0; t < times.size(); ++t) {
        std::printf("%10.4g", times[t]);
        for (std::size_t w = 0; w < wells.size(); ++w) std::printf(" %11.4e", c[w * times.size() + t]);
        std::printf("\n");
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "breakthrough_table: %s\n", error.what());
    return 1;
  }
  return 0;
}
