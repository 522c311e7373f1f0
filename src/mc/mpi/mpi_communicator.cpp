// The MPI communicator: the one place where MPI starts and ends. Only built
// when CMake finds MPI; made only when mpirun started the process.
#include <mpi.h>

#include <climits>
#include <stdexcept>

#include "mc/communicator.hpp"

namespace plumex::mc {
namespace {

// Messages longer than an int counts are sent in pieces.
constexpr std::size_t kPiece = std::size_t(1) << 28;

class MpiCommunicator final : public Communicator {
 public:
  // MPI is started here only if no one started it before. owner_ makes sure only the starter
  // finalises it.
  MpiCommunicator() {
    int started = 0;
    MPI_Initialized(&started);
    if (!started) {
      int provided = 0;
      // FUNNELED: only the thread that started MPI may make MPI calls, even when worker threads
      // evaluate.
      MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
      owner_ = true;
    }
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
  }
  ~MpiCommunicator() override {
    if (owner_) MPI_Finalize();
  }

  int rank() const override { return rank_; }
  int size() const override { return size_; }

  void sumOverRanks(std::span<std::int64_t> values) override {
    // Pieces of kPiece elements keep each count within int. Example: 600 million values take three
    // calls of 268435456, 268435456 and 63128768.
    for (std::size_t at = 0; at < values.size(); at += kPiece) {
      const int n = static_cast<int>(std::min(kPiece, values.size() - at));
      MPI_Allreduce(MPI_IN_PLACE, values.data() + at, n, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
    }
  }
  void send(int to, std::span<const double> values) override {
    // Sender and receiver split equal lengths the same way, so send and receive spans must have
    // the same size for the pieces to pair.
    for (std::size_t at = 0; at < values.size(); at += kPiece) {
      const int n = static_cast<int>(std::min(kPiece, values.size() - at));
      MPI_Send(values.data() + at, n, MPI_DOUBLE, to, 0, MPI_COMM_WORLD);
    }
  }
  void receive(int from, std::span<double> values) override {
    for (std::size_t at = 0; at < values.size(); at += kPiece) {
      const int n = static_cast<int>(std::min(kPiece, values.size() - at));
      MPI_Recv(values.data() + at, n, MPI_DOUBLE, from, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    }
  }
  void broadcast(std::span<double> values) override {
    for (std::size_t at = 0; at < values.size(); at += kPiece) {
      const int n = static_cast<int>(std::min(kPiece, values.size() - at));
      // Rank 0's values overwrite the span on every other rank.
      MPI_Bcast(values.data() + at, n, MPI_DOUBLE, 0, MPI_COMM_WORLD);
    }
  }
  void barrier() override { MPI_Barrier(MPI_COMM_WORLD); }
  void abort(int status) override { MPI_Abort(MPI_COMM_WORLD, status); }

 private:
  // Before MPI answers, these defaults are those of a single process.
  int rank_ = 0, size_ = 1;
  bool owner_ = false;
};

}  // namespace

std::unique_ptr<Communicator> startMpiCommunicator() { return std::make_unique<MpiCommunicator>(); }

}  // namespace plumex::mc
