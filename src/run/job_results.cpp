/*
 * Wraps the library's readers of a finished job's files so that each failure they report reaches
 * the products as a tooling::Failure carrying a status. Each public reader hands a lambda to
 * asProducts, which runs it under withReadingStops and maps reading stops and ResultsError kinds
 * to statuses. distributionGrid is forwarded without that mapping.
 */
#include "run/job_results.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "api/reading_stops.hpp"
#include "tooling/failure.hpp"

namespace plumex::post {
namespace {

// Runs `read`; a stop of the library's readers and a ResultsError become the
// tooling::Failure of their status, the one failure the products know.
template <class Read>
auto asProducts(Read&& read) -> decltype(read()) {
  using Value = decltype(read());
  try {
    // The branch is needed because std::optional cannot hold void.
    if constexpr (std::is_void_v<Value>) {
      detail::withReadingStops(read);
    } else {
      // The value is set inside the callback that withReadingStops runs, so an optional carries it
      // out without needing a default constructor.
      std::optional<Value> value;
      detail::withReadingStops([&] { value.emplace(read()); });
      return std::move(*value);
    }
  } catch (const detail::ReadingStop& stop) {
    // A stop with status 0 becomes the usage status.
    throw tooling::Failure(stop.status() == 0 ? tooling::USAGESTATUS : stop.status(), stop.what());
  } catch (const ResultsError& e) {
    // Unusable results map to the usage status and refused ones to the refused status; failed
    // falls through to the I/O status below.
    switch (e.kind()) {
      case ResultsError::Kind::unusable: throw tooling::Failure(tooling::USAGESTATUS, e.what());
      case ResultsError::Kind::refused: throw tooling::Failure(tooling::REFUSEDSTATUS, e.what());
      case ResultsError::Kind::failed: break;
    }
    throw tooling::Failure(tooling::IOSTATUS, e.what());
  }
}

}  // namespace

Program listedProgram(const std::string& stem) {
  return asProducts([&] { return detail::listedProgram(stem); });
}

void checkResultSet(const std::string& stem) {
  asProducts([&] { detail::checkResultSet(stem); });
}

FinishedJob readFinishedJob(const std::string& stem) {
  return asProducts([&] { return detail::readFinishedJob(stem); });
}

std::string readJobFile(const std::string& name, std::string_view what, std::uintmax_t limit) {
  return asProducts([&] { return detail::readJobFile(name, what, limit); });
}

// Not wrapped, so anything it throws passes through unchanged.
DistributionGrid distributionGrid(const ProblemData& problem) { return detail::distributionGrid(problem); }

}  // namespace plumex::post
