// What the command makes of a failure (src/cli/command.cpp), for the tests
// that call a product directly: the status of the tooling::Failure thrown, and
// its line "plumex: MESSAGE" on the error stream.
#pragma once

#include <ostream>

#include "tooling/failure.hpp"

namespace plumex::test {

/// Runs `body`: 0 when it returns, else the status of the tooling::Failure
/// it throws, whose line goes to `err`.
template <class Body>
int commandStatus(std::ostream& err, Body&& body) {
  try {
    body();
    return 0;
  } catch (const tooling::Failure& e) {
    err << "plumex: " << e.what() << '\n';
    return e.status();
  }
}

}  // namespace plumex::test
