// The starts of a multi-start fit shared over MPI ranks. Ranks own contiguous
// blocks of starts, solve them with their own threads, and every rank gathers
// every fit in start order (one fixed-order all-gather), so each rank holds
// the same result as one process would; rank 0 writes the files.
//
// MPI is started only here (Session), and only when the process was launched
// by mpirun: started on its own, nothing initialises an MPI runtime.
#pragma once

#include <vector>

#include "fit/multi_start.hpp"

namespace plumex::fit::mpi {

/// True when Open MPI's launcher (or a PMI launcher) started this process.
bool launchedByMpirun();

/// MPI for the lifetime of the object when launched by mpirun; one process
/// (rank 0 of 1) otherwise.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool active() const { return active_; }
  int rank() const { return rank_; }
  int size() const { return size_; }

 private:
  bool active_ = false;
  int rank_ = 0, size_ = 1;
};

/// The block of starts of `rank` among `size` ranks: [first, last).
std::pair<int, int> blockOf(int starts, int rank, int size);

/// A solver for MultiStartOptions::solver sharing the starts over the ranks of
/// `session` (all local when it is not active).
StartSolver rankSolver(const Session& session);

}  // namespace plumex::fit::mpi
