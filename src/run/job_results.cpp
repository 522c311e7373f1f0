#include "run/job_results.hpp"

#include <string>

#include "records/run_stop.hpp"
#include "tooling/failure.hpp"

namespace plumex::post {
namespace {

// Runs `read`; a stop of the library's readers and a ResultsError become the
// tooling::Failure of their status, the one failure the products know.
template <class Read>
auto asProducts(Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const records::RunStop& stop) {
    std::string text = stop.message;
    if (text.empty() && stop.ioFailure) text = records::ioErrorReport(*stop.ioFailure);
    throw tooling::Failure(stop.status == 0 ? tooling::USAGESTATUS : stop.status, text.substr(0, text.find('\r')));
  } catch (const ResultsError& e) {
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

DistributionGrid distributionGrid(const ProblemData& problem) { return detail::distributionGrid(problem); }

}  // namespace plumex::post
