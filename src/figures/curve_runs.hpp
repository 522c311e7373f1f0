// Where a curve is drawn: the runs of its values a line joins. A value that
// is missing, or on a log axis below the axis' floor, breaks the line, so
// that no curve is drawn along a clipped floor or across a gap. Header-only
// and pure, as plot's, mc's and fit's curves use it alike.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace plumex::figures {

/// The runs [first, last) of consecutive values that are finite and, with
/// `log`, at least `floor`; a run of a single value is left out (it makes no line).
inline std::vector<std::pair<std::size_t, std::size_t>> curveRuns(const std::vector<double>& values, bool log,
                                                                  double floor) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t first = 0;
  for (std::size_t k = 0; k <= values.size(); ++k) {
    const bool shown = k < values.size() && std::isfinite(values[k]) && (!log || values[k] >= floor);
    if (shown) continue;
    if (k - first > 1) runs.emplace_back(first, k);
    first = k + 1;
  }
  return runs;
}

}  // namespace plumex::figures
