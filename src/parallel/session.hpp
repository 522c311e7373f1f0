// The one MPI session of the command. MPI starts here, once per process, and
// only when an MPI launcher (mpirun) started the process; a process started on
// its own is rank 0 of 1 and never loads an MPI runtime. MPI ends when the
// process exits. The Monte Carlo runs (mc::Communicator) and the calibration's
// shared starts (fit::mpi::rankSolver) sit on top of it; nothing else of the
// project touches MPI, and the library never does.
//
// The collectives follow MPI's rules: every rank calls them, in the same
// order. The session starts MPI with MPI_THREAD_FUNNELED: only the thread that
// started it calls these functions.
//
// Builds without MPI have the same interface; a process is then always one
// rank of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace plumex::parallel {

/// True when an MPI launcher started this process (Open MPI's mpirun, or a PMI
/// or PMIx launcher), as its environment tells before MPI is touched.
bool launchedByMpirun();

class Session {
 public:
  /// The session of this process, started on first use (MPI_Init_thread when
  /// launched by mpirun in a build with MPI); it lives until the process exits.
  static Session& start();
  /// The session when one was started, else nullptr: asking does not start MPI.
  static Session* running() noexcept;

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// True while MPI runs (launched by mpirun, with MPI in the build).
  bool active() const { return active_; }
  int rank() const { return rank_; }
  int size() const { return size_; }

  /// Element-wise sum over every rank, the result on every rank. Integer sums
  /// do not depend on the order in which they are taken.
  void sumOverRanks(std::span<std::int64_t> values);
  /// Sends doubles to rank `to` / receives exactly values.size() from `from`
  /// (std::logic_error in a process on its own, which has no other rank).
  void send(int to, std::span<const double> values);
  void receive(int from, std::span<double> values);
  /// Rank 0's values on every rank.
  void broadcast(std::span<double> values);
  /// Every rank's `mine` on every rank, in rank order: `counts[r]` values of
  /// rank r (`counts` alike on every rank), `all` holding their sum.
  void allGather(std::span<const double> mine, std::span<const std::size_t> counts, std::span<double> all);
  /// Waits for every rank.
  void barrier();
  /// Ends every rank at once with `status`: a failure the others cannot see,
  /// which would leave them waiting. A process on its own just exits.
  [[noreturn]] void abort(int status);

 private:
  Session();
  ~Session();

  bool active_ = false, owner_ = false;
  int rank_ = 0, size_ = 1;
};

}  // namespace plumex::parallel
