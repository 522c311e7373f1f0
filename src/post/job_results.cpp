/*
 * Wraps the readers of the detail namespace so that a ResultsError they throw becomes a
 * tooling::Failure whose status depends on its kind. distributionGrid passes through unwrapped,
 * and postStop forwards its message to detail::stopReading.
 */
#include "post/job_results.hpp"

#include <utility>

#include "records/run_stop.hpp"
#include "tooling/failure.hpp"

namespace plumex::post {
namespace {

// Runs `read`; a ResultsError becomes the tooling::Failure of its status.
template <class Read>
auto asProducts(Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const ResultsError& e) {
    // unusable maps to the usage status and refused to the refused status. failed, or any other
    // kind, leaves the switch and gets the I/O status.
    switch (e.kind()) {
      case ResultsError::Kind::unusable: throw tooling::Failure(tooling::USAGESTATUS, e.what());
      case ResultsError::Kind::refused: throw tooling::Failure(tooling::REFUSEDSTATUS, e.what());
      case ResultsError::Kind::failed: break;
    }
    throw tooling::Failure(tooling::IOSTATUS, e.what());
  }
}

}  // namespace

void postStop(std::string message) { detail::stopReading(std::move(message)); }

Program listedProgram(const std::string& stem) {
  return asProducts([&] { return detail::listedProgram(stem); });
}

void checkResultSet(const std::string& stem) {
  // read() returns void here, so asProducts returns void as well.
  asProducts([&] { detail::checkResultSet(stem); });
}

FinishedJob readFinishedJob(const std::string& stem) {
  return asProducts([&] { return detail::readFinishedJob(stem); });
}

std::string readJobFile(const std::string& name, std::string_view what, std::uintmax_t limit) {
  return asProducts([&] { return detail::readJobFile(name, what, limit); });
}

DistributionGrid distributionGrid(const ProblemData& problem) { return detail::distributionGrid(problem); }

}  // namespace plumex::post
