// `plumex fit` as the command runs it, for the tests that fit in-process: the
// exit status, the failure's line on `errors`.
#pragma once

#include <ostream>

#include "command_status.hpp"
#include "fit/job_fit.hpp"

namespace plumex::fit {

inline int runFit(const FitOptions& options, std::ostream& console, std::ostream& errors) {
  return test::commandStatus(errors, [&] { fitJob(options, console); });
}

}  // namespace plumex::fit
