/*
 * Rethrows a reader's RunStop as ReadingStop with its status and the first line of its message, or
 * of its input/output report when it has none.
 */
#include "api/reading_stops.hpp"

#include <string>

#include "records/run_stop.hpp"

namespace plumex::detail {

void withReadingStops(const std::function<void()>& read) {
  try {
    read();
  } catch (const records::RunStop& stop) {
    std::string text = stop.message;
    if (text.empty() && stop.ioFailure) text = records::ioErrorReport(*stop.ioFailure);
    throw ReadingStop(stop.status, text.substr(0, text.find('\r')));
  }
}

}  // namespace plumex::detail
