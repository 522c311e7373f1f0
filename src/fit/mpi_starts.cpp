/*
 * Spreads the starts of a multi-start fit over MPI ranks. Each rank solves its contiguous block of
 * starts and packs each LocalFit into a fixed-size record of doubles. An all-gather collects the
 * records in rank order, which is start order, so unpacking gives every rank the same fits. The
 * termination text is not in the record, so gathered fits have it empty.
 */
#include "fit/mpi_starts.hpp"

#include <numeric>

namespace plumex::fit::mpi {

namespace {

// A fit as a fixed-size record of doubles: start, values, sum of squares,
// converged, evaluations, covariance size, covariance.
std::size_t recordSize(std::size_t p) { return 2 * p + 4 + p * p; }

// The covariance is empty or p*p, so the tail is zero-filled and its stored size lets unpack take
// back only what was there; p = 2 gives records of 4 + 4 + 4 = 12 doubles.
void pack(const LocalFit& f, std::size_t p, double* out) {
  std::copy(f.start.begin(), f.start.end(), out);
  std::copy(f.values.begin(), f.values.end(), out + p);
  out[2 * p] = f.sumOfSquares;
  out[2 * p + 1] = f.converged ? 1 : 0;
  out[2 * p + 2] = static_cast<double>(f.evaluations);
  out[2 * p + 3] = static_cast<double>(f.covariance.size());
  std::fill(out + 2 * p + 4, out + recordSize(p), 0.0);
  std::copy(f.covariance.begin(), f.covariance.end(), out + 2 * p + 4);
}

LocalFit unpack(const double* in, std::size_t p) {
  LocalFit f;
  f.start.assign(in, in + p);
  f.values.assign(in + p, in + 2 * p);
  f.sumOfSquares = in[2 * p];
  f.converged = in[2 * p + 1] != 0;
  // Evaluation counts travel as doubles, exact up to 2^53.
  f.evaluations = static_cast<long>(in[2 * p + 2]);
  f.covariance.assign(in + 2 * p + 4, in + 2 * p + 4 + static_cast<std::size_t>(in[2 * p + 3]));
  return f;
}

}  // namespace

// The edges are starts*r/size rounded down, computed in long long so the product cannot overflow
// int: 10 starts over 3 ranks give [0,3), [3,6), [6,10).
std::pair<int, int> blockOf(int starts, int rank, int size) {
  auto edge = [&](int r) { return static_cast<int>(static_cast<long long>(starts) * r / size); };
  return {edge(rank), edge(rank + 1)};
}

StartSolver rankSolver(parallel::Session& session) {
  // A process on its own returns an empty solver, which stands for the default, all-local one.
  if (session.size() == 1) return {};
  const int rank = session.rank(), size = session.size();
  // The lambda holds session by reference, so the session must outlive the returned solver.
  return
      [&session, rank, size](const FunctionFactory& factory, const std::vector<Parameter>& parameters,
                             const std::vector<std::vector<double>>& points, const SolveOptions& options, int threads) {
        const int n = static_cast<int>(points.size());
        const std::size_t p = parameters.size(), record = recordSize(p);
        auto [first, last] = blockOf(n, rank, size);
        std::vector<int> mine(static_cast<std::size_t>(last - first));
        std::iota(mine.begin(), mine.end(), first);
        std::vector<LocalFit> local = solveStarts(factory, parameters, points, mine, options, threads);

        std::vector<double> sendBuffer(local.size() * record);
        for (std::size_t i = 0; i < local.size(); ++i) pack(local[i], p, sendBuffer.data() + i * record);
        // Every rank computes every rank's count the same way, so all ranks agree on each
        // contribution's size.
        std::vector<std::size_t> counts;
        for (int r = 0; r < size; ++r) {
          auto [a, b] = blockOf(n, r, size);
          counts.push_back(static_cast<std::size_t>(b - a) * record);
        }
        std::vector<double> all(static_cast<std::size_t>(n) * record);
        session.allGather(sendBuffer, counts, all);
        std::vector<LocalFit> fits;
        // Record i of all is start i, because the blocks are contiguous and gathered in rank
        // order.
        for (int i = 0; i < n; ++i) fits.push_back(unpack(all.data() + static_cast<std::size_t>(i) * record, p));
        return fits;
      };
}

}  // namespace plumex::fit::mpi
