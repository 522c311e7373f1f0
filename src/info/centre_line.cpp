/*
 * Turns a validated job into a CentreLine: each call fixes time t and height z and returns a
 * profile that evaluates breakthrough at points (x, 0, z).
 */
#include "info/centre_line.hpp"

#include <array>
#include <memory>
#include <vector>

namespace plumex::post {

CentreLine libraryCentreLine(const Job& job) {
  validate(job);
  struct State {
    Job job;
    Workspace workspace;
    std::vector<Point> points;
  };
  auto state = std::make_shared<State>(State{job, Workspace{}, {}});
  return [state](double t, double z) -> metrics::LineProfile {
    return [state, t, z](std::span<const double> x, std::span<double> c) {
      // The shared point buffer is refilled on every call, so two profiles must not run at once.
      state->points.resize(x.size());
      for (std::size_t n = 0; n < x.size(); ++n) state->points[n] = {x[n], 0, z};
      const std::array<double, 1> times{t};
      breakthrough(state->job, state->points, times, state->workspace, c);
    };
  };
}

}  // namespace plumex::post
