/*
 * Keeps all of the process's MPI use in one Session, which start() holds as a function-local
 * static, so MPI starts at most once and ends at process exit. The constructor initialises MPI
 * only under a launcher and publishes the session in current for running(). Each operation calls
 * MPI only while active_. Otherwise sums, broadcast and barrier do nothing, allGather copies, send
 * and receive throw, and abort exits.
 */
#include "parallel/session.hpp"

#ifdef PLUMEX_WITH_MPI
#include <mpi.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace plumex::parallel {
namespace {

std::atomic<Session*> current{nullptr};

#ifdef PLUMEX_WITH_MPI
// Messages longer than an int counts go in pieces.
constexpr std::size_t kPiece = std::size_t(1) << 28;

// Calls `step(at, n)` for the pieces of a message of `size` values.
template <class Step>
void inPieces(std::size_t size, Step&& step) {
  // A zero size makes no call. 600,000,000 values go as 268,435,456 + 268,435,456 + 63,129,088,
  // and send and receive cut a message the same way, so equal sizes pair piece for piece.
  for (std::size_t at = 0; at < size; at += kPiece) step(at, static_cast<int>(std::min(kPiece, size - at)));
}

// MPI_Allgatherv takes int counts and int offsets in a single call, not in pieces, so a count or
// offset above INT_MAX is refused.
int intCount(std::size_t n) {
  if (n > static_cast<std::size_t>(INT_MAX)) throw std::length_error("an MPI gather of more than INT_MAX values");
  return static_cast<int>(n);
}
#endif

}  // namespace

bool launchedByMpirun() {
  // mpirun (Open MPI) and other launchers (PMI, PMIx) leave these behind.
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"})
    if (std::getenv(name) != nullptr) return true;
  return false;
}

Session& Session::start() {
  static Session session;
  return session;
}

Session* Session::running() noexcept { return current.load(); }

Session::Session() {
#ifdef PLUMEX_WITH_MPI
  if (launchedByMpirun()) {
    int started = 0;
    MPI_Initialized(&started);
    // When MPI was already initialised, the session uses it but leaves owner_ false, so its
    // destructor does not finalise it.
    if (!started) {
      int provided = 0;
      MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
      owner_ = true;
    }
    active_ = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
  }
#endif
  current.store(this);
}

Session::~Session() {
  // Cleared before MPI_Finalize, so running() never returns a session whose MPI is ending.
  current.store(nullptr);
#ifdef PLUMEX_WITH_MPI
  if (owner_) MPI_Finalize();
#endif
}

void Session::sumOverRanks(std::span<std::int64_t> values) {
#ifdef PLUMEX_WITH_MPI
  if (active_) {
    inPieces(values.size(), [&](std::size_t at, int n) {
      MPI_Allreduce(MPI_IN_PLACE, values.data() + at, n, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
    });
  }
#else
  (void)values;
#endif
}

void Session::send(int to, std::span<const double> values) {
#ifdef PLUMEX_WITH_MPI
  if (active_) {
    inPieces(values.size(),
             [&](std::size_t at, int n) { MPI_Send(values.data() + at, n, MPI_DOUBLE, to, 0, MPI_COMM_WORLD); });
    return;
  }
#endif
  (void)to, (void)values;
  throw std::logic_error("a single process sends to no other");
}

void Session::receive(int from, std::span<double> values) {
#ifdef PLUMEX_WITH_MPI
  if (active_) {
    inPieces(values.size(), [&](std::size_t at, int n) {
      MPI_Recv(values.data() + at, n, MPI_DOUBLE, from, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    });
    return;
  }
#endif
  (void)from, (void)values;
  throw std::logic_error("a single process receives from no other");
}

void Session::broadcast(std::span<double> values) {
#ifdef PLUMEX_WITH_MPI
  if (active_) {
    inPieces(values.size(),
             [&](std::size_t at, int n) { MPI_Bcast(values.data() + at, n, MPI_DOUBLE, 0, MPI_COMM_WORLD); });
  }
#else
  (void)values;
#endif
}

void Session::allGather(std::span<const double> mine, std::span<const std::size_t> counts, std::span<double> all) {
#ifdef PLUMEX_WITH_MPI
  if (active_) {
    std::vector<int> sizes, offsets;
    std::size_t at = 0;
    for (const std::size_t n : counts) {
      sizes.push_back(intCount(n));
      // Offsets are running sums: counts {3, 2, 4} give offsets {0, 3, 5}, and all must hold 9
      // values.
      offsets.push_back(intCount(at));
      at += n;
    }
    MPI_Allgatherv(mine.data(), intCount(mine.size()), MPI_DOUBLE, all.data(), sizes.data(), offsets.data(), MPI_DOUBLE,
                   MPI_COMM_WORLD);
    return;
  }
#endif
  (void)counts;
  // A process on its own has only its own values, so all receives mine and counts go unused.
  std::copy(mine.begin(), mine.end(), all.begin());
}

void Session::barrier() {
#ifdef PLUMEX_WITH_MPI
  if (active_) MPI_Barrier(MPI_COMM_WORLD);
#endif
}

void Session::abort(int status) {
#ifdef PLUMEX_WITH_MPI
  if (active_) MPI_Abort(MPI_COMM_WORLD, status);
#endif
  // Reached by a process on its own, or if MPI_Abort returns.
  std::exit(status);
}

}  // namespace plumex::parallel
