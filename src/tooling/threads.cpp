/*
 * Chooses a thread count by precedence: an explicit request first, then a strictly parsed
 * PLUMEX_THREADS, otherwise the processors shared among ranks.
 */
#include "tooling/threads.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace plumex::tooling {

int threadsPerProcess(int requested, int ranks) {
  if (requested > 0) return requested;
  if (const char* text = std::getenv("PLUMEX_THREADS")) {
    const std::string_view s(text);
    int n = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (error == std::errc() && end == s.data() + s.size() && n >= 1 && n <= MAXTHREADS) return n;
  }
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // For example, 16 processors over 3 ranks give 5. A ranks value below 1 counts as 1, and so does
  // a hardware_concurrency of 0.
  return std::max(1, processors / std::max(1, ranks));
}

}  // namespace plumex::tooling
