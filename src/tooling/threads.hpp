// The thread policy of the products that share work among threads (mc, fit):
// the same rule as the library's evaluation, so that PLUMEX_THREADS means one
// thing for every part of the command.
//
// Thread-safe (reads the environment only).
#pragma once

namespace plumex::tooling {

/// The largest number of threads PLUMEX_THREADS may ask for.
inline constexpr int MAXTHREADS = 256;

/// The threads one process uses: `requested` when above 0 (an option such as
/// --threads); else the environment variable PLUMEX_THREADS when it holds a
/// whole number from 1 to MAXTHREADS and nothing else ("4", not "4x" or " 4");
/// else the processors shared by the `ranks` processes of an MPI run, at
/// least 1.
int threadsPerProcess(int requested, int ranks = 1);

}  // namespace plumex::tooling
