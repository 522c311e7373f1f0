// plumex_speed JOBFILE PROGRAM [SAMPLE]
//
// Evaluates the job's breakthrough curves and distributions twice in one
// process: point by point through sourceResponse and the plain kernel, and
// through the batch evaluation (factor tables, node accumulation, threads) that
// the runs use. Checks that every value is the same double, bit for bit, and
// prints both wall times; the last line is "ratio: R", the plain time divided by
// the batch time with the default number of threads (PLUMEX_THREADS, else one
// per processor). The batch evaluation is also timed on one thread; its times
// are the best of repeated runs.
//
// The plain evaluation of a large job takes minutes. With SAMPLE = n > 1 only
// every n-th grid node and output time goes through the plain kernel; its time
// is then scaled by the number of values over the number sampled, and the
// output says so. Only the sampled values are compared.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/batch_response.hpp"
#include "driver/breakthrough_run.hpp"
#include "driver/distribution_run.hpp"
#include "driver/input_file.hpp"
#include "driver/job.hpp"
#include "driver/program.hpp"
#include "driver/source_history.hpp"
#include "driver/validation.hpp"
#include "kernel/gauss_legendre.hpp"
#include "kernel/unit_point_solution.hpp"
#include "records/run_stop.hpp"
#include "records/text_input.hpp"
#include "records/text_output.hpp"

namespace {

using namespace plumex;
using Clock = std::chrono::steady_clock;

// Everything the two runs need, set up as the main sequence sets it up.
struct BenchJob {
  const Program* program = nullptr;
  ProblemData problem;
  SourceHistory history;
  std::int32_t NOUT = 0;
  DistributionGrid grid;
  kernel::DerivedCoefficients coefficients;
  RunJob job() const { return RunJob{*program, problem, history, coefficients}; }
  std::size_t nodes() const {
    return static_cast<std::size_t>(grid.NX) * static_cast<std::size_t>(grid.NY) * static_cast<std::size_t>(grid.NZ);
  }
};

BenchJob loadJob(const std::string& path, const Program& program) {
  BenchJob b;
  b.program = &program;
  records::TextInput in = records::TextInput::openFile(path);
  b.problem = readInputFile(in, program);
  records::TextOutput listing = records::TextOutput::memoryFile("listing");
  validatePatch(b.problem);
  validateSolutionParameters(b.problem);
  validateTransport(b.problem);
  b.history = runSourceStage(listing, b.problem, program);
  if (b.problem.NOBS > 0) {
    validateObservations(b.problem);
    b.NOUT = countOutputTimes(b.problem);
  }
  if (b.problem.NTIMES > 0) {
    validateGrid(b.problem);
    records::TextOutput cnf = records::TextOutput::memoryFile("cnf");
    records::TextOutput msh = records::TextOutput::memoryFile("msh");
    b.grid = setUpGrid(b.problem, cnf, msh);
  }
  b.coefficients = kernel::deriveCoefficients(b.problem);
  return b;
}

// All values of one evaluation: the breakthrough curves (NOUT x NOBS), then the
// grids (NTIMES x nodes), in the order the runs write them.
struct Values {
  std::vector<double> curves, grids;
  std::vector<bool> curveSampled, gridSampled;  // plain evaluation: which values it produced
};

bool sharedRule(const BenchJob& b) { return b.program->kernel == kernel::KernelVariant::SharedRule; }

void buildRule(const BenchJob& b, double t, kernel::GaussRule& rule) {
  kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), b.problem.NGAUSS, rule);
}

// Point by point, as the runs did before the batch evaluation; only every
// `sample`-th output time and node. Returns the number of values evaluated.
std::size_t evaluatePlain(const BenchJob& b, std::size_t sample, Values& v) {
  const RunJob job = b.job();
  const ProblemData& p = b.problem;
  const auto nobs = static_cast<std::size_t>(std::max(p.NOBS, 0));
  kernel::GaussRule rule;
  std::size_t evaluated = 0;
  for (std::int32_t k = 1; k <= b.NOUT; ++k) {
    if (static_cast<std::size_t>(k - 1) % sample != 0) continue;
    const double t = outputTime(p, k);
    if (sharedRule(b)) buildRule(b, t, rule);
    for (std::size_t j = 0; j < nobs; ++j) {
      const std::size_t at = static_cast<std::size_t>(k - 1) * nobs + j;
      v.curves[at] = sourceResponse(job, rule, p.XOBS[j], p.YOBS[j], p.ZOBS[j], t);
      v.curveSampled[at] = true;
      ++evaluated;
    }
  }
  const std::size_t nodes = b.nodes();
  const auto nx = static_cast<std::size_t>(b.grid.NX), ny = static_cast<std::size_t>(b.grid.NY);
  for (std::int32_t n = 0; n < std::max(p.NTIMES, 0); ++n) {
    const double t = p.TIMES[static_cast<std::size_t>(n)];
    if (sharedRule(b)) buildRule(b, t, rule);
    for (std::size_t node = 0; node < nodes; node += sample) {
      const double x = b.grid.X[node % nx], y = b.grid.Y[node / nx % ny], z = b.grid.Z[node / (nx * ny)];
      const std::size_t at = static_cast<std::size_t>(n) * nodes + node;
      v.grids[at] = sourceResponse(job, rule, x, y, z, t);
      v.gridSampled[at] = true;
      ++evaluated;
    }
  }
  return evaluated;
}

// The runs' batch evaluation: output times in blocks over `threads` threads,
// each grid with all threads.
void evaluateBatch(const BenchJob& b, int threads, Values& v) {
  const RunJob job = b.job();
  const ProblemData& p = b.problem;
  const auto nobs = static_cast<std::size_t>(std::max(p.NOBS, 0));
  if (b.NOUT > 0) {
    const kernel::PointSet points = observationPoints(p);
    std::vector<PointsWorkspace> workspaces(static_cast<std::size_t>(threads));
    constexpr std::int32_t block = 128;
    for (std::int32_t first = 1; first <= b.NOUT; first += block) {
      const std::int32_t count = std::min(block, b.NOUT - first + 1);
      concentrationsAtOutputTimes(job, points, first, count, workspaces,
                                  std::span<double>(v.curves).subspan(static_cast<std::size_t>(first - 1) * nobs,
                                                                      static_cast<std::size_t>(count) * nobs));
    }
  }
  const std::size_t nodes = b.nodes();
  kernel::GaussRule rule;
  ResponseWorkspace workspace;
  for (std::int32_t n = 0; n < std::max(p.NTIMES, 0); ++n) {
    const double t = p.TIMES[static_cast<std::size_t>(n)];
    if (sharedRule(b)) buildRule(b, t, rule);
    sourceResponseOnGrid(job, rule, {b.grid.X, b.grid.Y, b.grid.Z}, t, threads, workspace,
                         std::span<double>(v.grids).subspan(static_cast<std::size_t>(n) * nodes, nodes));
  }
}

template <class F>
double secondsOf(F&& f) {
  const Clock::time_point start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of several runs (at least 10, and for at least 2 s, at most 100): the
// batch evaluation is short enough to repeat, and the best run is the one that
// other work on the machine disturbed least.
template <class F>
double bestSecondsOf(F&& f) {
  double best = 1e300, total = 0;
  for (int r = 0; r < 100 && (r < 10 || total < 2.0); ++r) {
    const double s = secondsOf(f);
    best = std::min(best, s);
    total += s;
  }
  return best;
}

// Values that differ in any bit, among those the plain evaluation produced.
std::size_t countDifferences(const std::vector<double>& plain, const std::vector<bool>& sampled,
                             const std::vector<double>& batch) {
  std::size_t differences = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (!sampled[i]) continue;
    if (std::bit_cast<std::uint64_t>(plain[i]) != std::bit_cast<std::uint64_t>(batch[i])) {
      if (differences < 5) std::printf("  differs at %zu: %.17g plain, %.17g batch\n", i, plain[i], batch[i]);
      ++differences;
    }
  }
  return differences;
}

int run(const std::string& path, int number, std::size_t sample) {
  static constexpr const Program* programs[] = {&PLUMEX1, &PLUMEX2, &PLUMEX3, &PLUMEX4};
  const BenchJob b = loadJob(path, *programs[number - 1]);
  if (!batchEvaluationPossible(b.job())) {
    std::printf("NGAUSS %d has no rule: the runs evaluate point by point\n", b.problem.NGAUSS);
    return 1;
  }
  const auto nobs = static_cast<std::size_t>(std::max(b.problem.NOBS, 0));
  const std::size_t curveValues = static_cast<std::size_t>(b.NOUT) * nobs;
  const std::size_t gridValues = static_cast<std::size_t>(std::max(b.problem.NTIMES, 0)) * b.nodes();
  std::printf("job %s, plumex%d: %d output times x %zu points, %d times x %zu nodes (%d x %d x %d)\n", path.c_str(),
              number, b.NOUT, nobs, std::max(b.problem.NTIMES, 0), b.nodes(), b.grid.NX, b.grid.NY, b.grid.NZ);

  const int threads = evaluationThreads();
  Values batch{std::vector<double>(curveValues), std::vector<double>(gridValues), {}, {}};
  const double batchOne = bestSecondsOf([&] { evaluateBatch(b, 1, batch); });
  const double batchAll = bestSecondsOf([&] { evaluateBatch(b, threads, batch); });
  std::printf("batch evaluation: %.4f s on 1 thread, %.4f s on %d threads (speed-up %.2f)\n", batchOne, batchAll,
              threads, batchOne / batchAll);
  std::fflush(stdout);

  Values plain{std::vector<double>(curveValues), std::vector<double>(gridValues), std::vector<bool>(curveValues),
               std::vector<bool>(gridValues)};
  std::size_t evaluated = 0;
  const double plainSampled = secondsOf([&] { evaluated = evaluatePlain(b, sample, plain); });
  double plainSeconds = plainSampled;
  if (sample > 1) {
    plainSeconds = plainSampled * static_cast<double>(curveValues + gridValues) / static_cast<double>(evaluated);
    std::printf("plain evaluation: %.2f s for %zu of %zu values (every %zu-th), scaled to %.2f s\n", plainSampled,
                evaluated, curveValues + gridValues, sample, plainSeconds);
  } else {
    std::printf("plain evaluation: %.2f s for all %zu values\n", plainSeconds, evaluated);
  }

  const std::size_t differences = countDifferences(plain.curves, plain.curveSampled, batch.curves) +
                                  countDifferences(plain.grids, plain.gridSampled, batch.grids);
  if (differences != 0) {
    std::printf("NOT bit-identical: %zu values differ\n", differences);
    return 1;
  }
  std::printf("bit-identical: %zu values compared\n", evaluated);
  std::printf("ratio: %.1f\n", plainSeconds / batchAll);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: plumex_speed JOBFILE PROGRAM [SAMPLE]\n");
    return 2;
  }
  const int number = std::atoi(argv[2]);
  const long sample = argc == 4 ? std::atol(argv[3]) : 1;
  if (number < 1 || number > 4 || sample < 1) {
    std::fprintf(stderr, "PROGRAM is 1 to 4, SAMPLE at least 1\n");
    return 2;
  }
  try {
    return run(argv[1], number, static_cast<std::size_t>(sample));
  } catch (const records::RunStop& stop) {
    std::fprintf(stderr, "the job stops: %s\n",
                 stop.ioFailure ? records::ioErrorReport(*stop.ioFailure).c_str() : stop.message.c_str());
  } catch (const kernel::GaussRuleStop&) {
    std::fprintf(stderr, "the job stops: NGAUSS has no rule\n");
  }
  return 1;
}
