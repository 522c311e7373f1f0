// The numbers a report states about a plume and a well, from plain arrays:
// the plume's length, width and area above a standard on a grid, a well's
// peak and the times its curve rises above and falls below a standard, and the
// plume length on the centre line found to a relative tolerance by bisection.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace plumex::post {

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

struct PlumeMetrics {
  std::size_t nodes = 0;  // nodes above the standard; the rest is 0 when none
  double length = 0;      // furthest x where C > standard somewhere in y and z
  double width = 0;       // widest extent in y of the vertical maxima above it
  double area = 0;        // cells (DX by DY) of the vertical maxima above it
  unsigned edges = 0;     // GridEdge bits: where length or width stop at the grid
};

/// The length is interpolated linearly between the last column whose largest
/// value exceeds the standard and the next; the width's ends likewise between
/// rows of the vertical maxima. An extent that ends on the last column, or on
/// the first or last row, is the grid's and sets the edge.
PlumeMetrics plumeMetrics(const GridValues& grid, double standard);

/// A breakthrough curve's numbers: NaN where there is none.
struct WellMetrics {
  double peak = 0, peakTime = 0;       // the largest value and its (first) time
  double firstAbove = 0, lastAbove = 0;  // when C first rises above and last falls to the standard
};

/// Crossing times are interpolated linearly between output times; a curve
/// above the standard at its first (last) time gives that time. NaN values
/// (fields that did not fit the file) count as not above.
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

}  // namespace plumex::post
