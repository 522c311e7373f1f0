// The one definition of each plume metric, from plain values (axes and
// concentrations as doubles, whatever produced them): the plume's length,
// width and area above a standard on a grid and the grid edges it reaches, a
// well's peak and its time and the times its curve first rises above and last
// falls to a standard, and the plume length on the centre line found to a
// relative tolerance by bisection. `plumex info`, `plumex mc` and the map
// export all take their numbers from here; docs/maps-and-metrics.md states
// each definition for users. Pure functions: no files, no state, safe to call
// from any number of threads at once (furthestCrossing as far as the profile it
// calls is). Units are those of the values given.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace plumex::metrics {

/// Concentrations of one time on a regular grid: values[(k * ny + j) * nx + i]
/// at x[i], y[j], z[k] (x fastest), axes ascending; DX and DY are the spacings.
struct GridValues {
  std::span<const double> x, y, z;
  double DX = 0, DY = 0;
  std::span<const double> values;
};

/// Edges of the grid that a plume's extent reaches, as bits.
enum GridEdge : unsigned { EDGE_XMAX = 1, EDGE_YMIN = 2, EDGE_YMAX = 4 };

/// "XMAX", "YMIN YMAX", ...; empty for none.
std::string edgeNames(unsigned edges);

/// A plume above a standard. With no node above, length and width are NaN
/// ("no plume", which a length of 0 would not tell from a plume ending at x = 0)
/// and area is 0.
struct PlumeMetrics {
  std::size_t nodes = 0;  // nodes above the standard
  double length = 0;      // furthest x where C > standard somewhere in y and z
  double width = 0;       // widest extent in y of the vertical maxima above it
  double area = 0;        // cells (DX by DY) of the vertical maxima above it
  unsigned edges = 0;     // GridEdge bits: where length or width stop at the grid
};

/// "Above" is strictly greater. The length is interpolated linearly between
/// the last column whose largest value exceeds the standard and the next; the
/// width's ends likewise between rows of the vertical maxima. An extent that
/// ends on the last column, or on the first or last row, is the grid's and sets
/// the edge. Throws std::invalid_argument when values is not nx * ny * nz long.
PlumeMetrics plumeMetrics(const GridValues& grid, double standard);

/// A breakthrough curve's numbers: NaN where there is none.
struct WellMetrics {
  double peak = 0, peakTime = 0;         // the largest value and the last time it holds
  double firstAbove = 0, lastAbove = 0;  // when C first rises above and last falls to the standard
};

/// The peak is the largest value at an output time, and its time the last
/// output time that holds it: values rounded for print tie where a curve levels
/// off towards a steady state, and the exact curve, still rising there, peaks
/// at the last of them. A curve never above 0 has no peak time. Crossing times
/// are interpolated linearly between output times; a curve above the standard
/// at its first (last) time gives that time. NaN values (fields that did not
/// fit the file) count as not above and are never the peak.
WellMetrics wellMetrics(std::span<const double> times, std::span<const double> c, double standard);

/// Concentrations at points x of a line: fills c[n] for x[n].
using LineProfile = std::function<void(std::span<const double> x, std::span<double> c)>;

/// The furthest x where `profile` exceeds `standard`: the profile is scanned at
/// `scan` (ascending), beyond the last scan point in doubling steps while it is
/// still above, and the last crossing is bisected until its bracket is below
/// `tolerance` times its position. nullopt when no scan point is above, or the
/// profile stays above for 60 doublings.
std::optional<double> furthestCrossing(const LineProfile& profile, std::span<const double> scan, double standard,
                                       double tolerance = 1e-6);

}  // namespace plumex::metrics
