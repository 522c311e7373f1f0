#include "mc/communicator.hpp"

#include <cstdlib>

namespace plumex::mc {

#ifdef PLUMEX_WITH_MPI
std::unique_ptr<Communicator> startMpiCommunicator();  // mpi/mpi_communicator.cpp
#endif

std::unique_ptr<Communicator> startCommunicator() {
#ifdef PLUMEX_WITH_MPI
  // mpirun (Open MPI) and other launchers (PMI, PMIx) leave these behind;
  // without them MPI is never started, so a plain run needs no MPI runtime.
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"})
    if (std::getenv(name) != nullptr) return startMpiCommunicator();
#endif
  return std::make_unique<SerialCommunicator>();
}

}  // namespace plumex::mc
