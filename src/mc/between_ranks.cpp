/*
 * Wraps the process's parallel session as a Communicator, passing each call straight to the
 * session. startCommunicator starts the session and returns the wrapper on the heap.
 */
#include "mc/between_ranks.hpp"

#include "parallel/session.hpp"

namespace plumex::mc {
namespace {

// Each step is the session's own.
class SessionCommunicator final : public Communicator {
 public:
  explicit SessionCommunicator(parallel::Session& session) : session_(session) {}

  int rank() const override { return session_.rank(); }
  int size() const override { return session_.size(); }
  void sumOverRanks(std::span<std::int64_t> values) override { session_.sumOverRanks(values); }
  void send(int to, std::span<const double> values) override { session_.send(to, values); }
  void receive(int from, std::span<double> values) override { session_.receive(from, values); }
  void broadcast(std::span<double> values) override { session_.broadcast(values); }
  void barrier() override { session_.barrier(); }
  void abort(int status) override { session_.abort(status); }

 private:
  // Held by reference, so the session must outlive this communicator.
  parallel::Session& session_;
};

}  // namespace

std::unique_ptr<Communicator> startCommunicator() {
  return std::make_unique<SessionCommunicator>(parallel::Session::start());
}

}  // namespace plumex::mc
