// The products' thread policy: an option first, then PLUMEX_THREADS when it
// is a whole number from 1 to 256 and nothing else, then the processors
// shared by the ranks.
#include "tooling/threads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace plumex::tooling {
namespace {

// PLUMEX_THREADS set (or unset) for one scope, the caller's value put back.
class ThreadsVariable {
 public:
  explicit ThreadsVariable(const char* value) {
    if (const char* old = std::getenv("PLUMEX_THREADS")) old_ = old;
    if (value)
      ::setenv("PLUMEX_THREADS", value, 1);
    else
      ::unsetenv("PLUMEX_THREADS");
  }
  ~ThreadsVariable() {
    if (old_)
      ::setenv("PLUMEX_THREADS", old_->c_str(), 1);
    else
      ::unsetenv("PLUMEX_THREADS");
  }

 private:
  std::optional<std::string> old_;
};

TEST(ThreadsPerProcess, OptionThenVariableThenProcessorsSharedByRanks) {
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  struct Case {
    const char* variable;
    int requested, ranks, expected;
  };
  const Case cases[] = {
      {"3", 5, 1, 5},  // the option wins
      {"3", 0, 1, 3},
      {"256", 0, 4, 256},
      {"1", 0, 2, 1},
      {nullptr, 0, 1, processors},      // no variable: one per processor
      {nullptr, 0, processors, 1},      // shared by as many ranks
      {nullptr, 0, 4 * processors, 1},  // never below one
      {"0", 0, 1, processors},
      {"257", 0, 1, processors},
      {"4x", 0, 1, processors},
      {" 4", 0, 1, processors},
      {"", 0, 1, processors},
      {"-2", 0, 1, processors},
  };
  for (const Case& c : cases) {
    const ThreadsVariable variable(c.variable);
    EXPECT_EQ(threadsPerProcess(c.requested, c.ranks), c.expected)
        << (c.variable ? c.variable : "(unset)") << ", " << c.requested << ", " << c.ranks;
  }
}

}  // namespace
}  // namespace plumex::tooling
