// The few collective steps a Monte Carlo run needs between its ranks, as an
// interface that the statistics take (tests give them ranks made of threads).
// The run's own communicator sits on the process's MPI session
// (parallel/session.hpp); the serial one is one process on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace plumex::mc {

class Communicator {
 public:
  virtual ~Communicator() = default;
  virtual int rank() const = 0;
  virtual int size() const = 0;
  /// Element-wise sum over all ranks, the result on every rank. Integer sums
  /// do not depend on the order in which they are taken.
  virtual void sumOverRanks(std::span<std::int64_t> values) = 0;
  /// Sends doubles to rank `to` / receives exactly values.size() from `from`.
  virtual void send(int to, std::span<const double> values) = 0;
  virtual void receive(int from, std::span<double> values) = 0;
  /// Rank 0's values on every rank.
  virtual void broadcast(std::span<double> values) = 0;
  /// Waits for every rank.
  virtual void barrier() = 0;
  /// Ends every rank at once (a failure that the others cannot see).
  virtual void abort(int status) = 0;
};

/// One process on its own: rank 0 of 1.
class SerialCommunicator final : public Communicator {
 public:
  int rank() const override { return 0; }
  int size() const override { return 1; }
  void sumOverRanks(std::span<std::int64_t>) override {}
  void send(int, std::span<const double>) override;
  void receive(int, std::span<double>) override;
  void broadcast(std::span<double>) override {}
  void barrier() override {}
  void abort(int) override {}
};

}  // namespace plumex::mc

namespace plumex::mc {

/// The communicator of this process, on its MPI session: every rank when the
/// build has MPI and the process was started by mpirun (seen in its
/// environment before MPI is touched), else this process alone. MPI ends when
/// the process exits.
std::unique_ptr<Communicator> startCommunicator();

}  // namespace plumex::mc
