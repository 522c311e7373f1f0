// The starts of a multi-start fit shared over the MPI ranks of the process's
// session (parallel/session.hpp). Ranks own contiguous blocks of starts, solve
// them with their own threads, and every rank gathers every fit in start order
// (one fixed-order all-gather), so each rank holds the same result as one
// process would; rank 0 writes the files.
#pragma once

#include <vector>

#include "fit/multi_start.hpp"
#include "parallel/session.hpp"

namespace plumex::fit::mpi {

/// The block of starts of `rank` among `size` ranks: [first, last).
std::pair<int, int> blockOf(int starts, int rank, int size);

/// A solver for MultiStartOptions::solver sharing the starts over the ranks of
/// `session` (all local, the default solver, for a process on its own).
StartSolver rankSolver(parallel::Session& session);

}  // namespace plumex::fit::mpi
