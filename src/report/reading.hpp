// Numbers and times as a report's reader reads them: four significant digits
// and dates to the day. The CSV files beside the job keep full precision; only
// the page rounds. Pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jobs/dates.hpp"
#include "plumex/results.hpp"

namespace plumex::report {

/// `value` to four significant digits, without trailing zeros: "263.5",
/// "0.005", "0.0001234", "12350", and in exponent form outside 1e-4 .. 1e6:
/// "1.235e-05", "4.2e+07" (below 1e4 the text of printf's "%.4g"). Rounded to nearest, an exact tie to even digits as
/// printf does (12345 gives "12340"). "-" for NaN, "inf" and "-inf" for the values that are not finite.
std::string readable(double value);

/// A CSV cell for reading: a number (as std::from_chars reads one, whole)
/// rounded by readable(), any other text as it is.
std::string readableCell(const std::string& cell);

/// The times of a job for reading: with a [time] origin the date of a model
/// time ("2031-04-17"), else the model time with its unit ("1095 d").
class ReadingClock {
 public:
  explicit ReadingClock(const JobLabels& labels);
  /// "-" for NaN (a time that does not exist, as "never above").
  std::string text(double t) const;
  /// The heading of a column of times: "date" or "time" (its cells carry the unit).
  std::string heading() const;
  bool dated() const { return clock_.has_value(); }

 private:
  std::optional<jobs::JobClock> clock_;
  std::string unit_;
};

}  // namespace plumex::report
