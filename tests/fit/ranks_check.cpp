// Fits the one-dimensional test model from 8 starts, sharing the starts over
// the MPI ranks when launched by mpirun, and prints (rank 0) the report and
// every start's values to 17 digits. With arguments FIT OUT it runs
// `plumex fit FIT --out OUT` instead (runFit prints the report on rank 0).
// compare_ranks.cmake runs it with one process and with two ranks and
// compares the outputs.
#include <cstdlib>
#include <iostream>

#include "ade_model.hpp"
#include "fit/fit_output.hpp"
#include "fit/mpi_starts.hpp"

#ifdef PLUMEX_RANKS_CHECK_JOB
#include "run_fit.hpp"
#endif

int main(int argc, char** argv) {
  using namespace plumex::fit;
#ifdef PLUMEX_RANKS_CHECK_JOB
  if (argc == 3) {
    const char* rank = std::getenv("OMPI_COMM_WORLD_RANK");
    if (rank == nullptr || std::string(rank) == "0") std::cerr << (rank ? "2 ranks\n" : "1 ranks\n");
    return runFit({argv[1], std::filesystem::path(argv[2]), false, 1, false}, std::cout, std::cerr);
  }
#endif
  (void)argc, (void)argv;
  plumex::parallel::Session& session = plumex::parallel::Session::start();
  Observations o = testing::adeObservations({0.5, 5.0, 100.0}, 0.1, 2);
  CalibrationSettings s;
  s.residuals = {Scale::log, defaultFloor(o)};
  s.search.starts = 8;
  s.search.threads = 1;
  s.search.solver = mpi::rankSolver(session);
  Calibration c = calibrate([&o] { return std::make_unique<testing::AdeModel>(o); }, o, testing::adeParameters(), s);
  if (session.rank() != 0) return 0;
  std::cerr << session.size() << " ranks\n";
  ReportContext x;
  x.version = "test";
  x.keys = {"V", "ALPHAL", "C0"};
  x.units = {"m/d", "m", "mg/L"};
  x.residuals = s.residuals;
  x.starts = 8;
  std::cout << reportText(c, testing::adeParameters(), o, x) << estimatesCsv(c, testing::adeParameters());
  for (const LocalFit& f : c.search.fits) {
    for (double v : f.values) std::cout << full(v) << ' ';
    std::cout << full(f.sumOfSquares) << ' ' << f.evaluations << '\n';
  }
  return 0;
}
