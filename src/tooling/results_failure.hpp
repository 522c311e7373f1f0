// A run's results read for a product: the library's readResults with its
// ResultsError as the command's one failure type, by kind. The one mapping of
// the kinds to exit statuses; products and the command both use it.
#pragma once

#include <filesystem>
#include <utility>

#include "plumex/results.hpp"
#include "tooling/failure.hpp"

namespace plumex::tooling {

/// The failure of results that cannot be read or written, its message the
/// error's: unusable status 2, refused 1, failed 4.
inline Failure resultsFailure(const ResultsError& error) {
  switch (error.kind()) {
    case ResultsError::Kind::unusable: return Failure(USAGESTATUS, error.what());
    case ResultsError::Kind::refused: return Failure(REFUSEDSTATUS, error.what());
    case ResultsError::Kind::failed: break;
  }
  return Failure(IOSTATUS, error.what());
}

/// plumex::readResults(stem, labels); throws resultsFailure of its ResultsError.
inline Results readRunResults(const std::filesystem::path& stem, JobLabels labels = {}) {
  try {
    return readResults(stem, std::move(labels));
  } catch (const ResultsError& e) {
    throw resultsFailure(e);
  }
}

}  // namespace plumex::tooling
