/*
 * Draws quick-look figures of a finished job with PLplot. plotJob checks the options and computes
 * one set of contour levels shared by every distribution. It then writes a breakthrough chart and,
 * for each distribution time, a plan figure and a section figure. Each figure gets its own
 * plstream from openFigure, which installs the error handler, checks the device and output file,
 * and sets the page, colours and character size. The drawing helpers then draw on that stream, and
 * several of them set colour and width back to 1 for whatever is drawn next.
 */
#include "post/plots.hpp"

#include <plstream.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "post/export_files.hpp"

namespace plumex::post {
namespace {

// 21 evenly spaced levels bound 20 bands; contourLevels fills them, and the colour bar shows the
// same values.
constexpr int kLevels = 21;  // contour levels, so 20 shades

// Colour map 0: white background, black axes and text, then the curve colours.
void setColours(plstream& pls) {
  static constexpr PLINT r[] = {255, 0, 31, 255, 44, 214, 148, 140, 227, 127, 188, 23, 0, 0, 0, 0};
  static constexpr PLINT g[] = {255, 0, 119, 127, 160, 39, 103, 86, 119, 127, 189, 190, 0, 0, 0, 0};
  static constexpr PLINT b[] = {255, 0, 180, 14, 44, 40, 189, 75, 194, 127, 34, 207, 0, 0, 0, 0};
  // Sixteen entries. Index 0 is the background and 1 is used for axes and text. Breakthrough
  // curves take indices 2 to 11 through 2 + w % 10, so well 11 reuses the colour of well 1.
  pls.scmap0(r, g, b, 16);
  // Colour map 1 for the shading: pale yellow through orange and red to dark red.
  static constexpr PLFLT at[] = {0.0, 0.3, 0.6, 0.85, 1.0};
  static constexpr PLFLT cr[] = {1.0, 0.996, 0.988, 0.8, 0.4};
  static constexpr PLFLT cg[] = {1.0, 0.851, 0.42, 0.094, 0.0};
  static constexpr PLFLT cb[] = {0.8, 0.463, 0.2, 0.11, 0.05};
  // The five control points at positions 0 to 1 are interpolated in RGB (the first argument true)
  // over 256 colours.
  pls.scmap1n(256);
  pls.scmap1l(true, 5, at, cr, cg, cb, nullptr);
}

const char* deviceFor(const std::string& format) {
  if (format == "svg") return "svgcairo";
  if (format == "pdf") return "pdfcairo";
  // Any other format falls back to pngcairo, but plotJob accepts only png, svg and pdf before it
  // draws any figure.
  return "pngcairo";
}

// PLplot ends the process on a fatal error unless its exit handler leaves by
// itself: the handler turns the error into the tool's one-line stop.
int stopOnPlotError(PLCHAR_VECTOR message) { postStop(std::string("PLplot: ") + (message ? message : "error")); }

// Whether PLplot has the device; without it PLplot would ask on the console.
bool hasDevice(std::string_view device) {
  std::vector<const char*> menus(256), names(256);
  const char** menuList = menus.data();
  const char** nameList = names.data();
  int count = static_cast<int>(names.size());
  // count passes the room in both lists; after the call it holds the number of devices listed.
  plgDevs(&menuList, &nameList, &count);
  for (int d = 0; d < count; ++d) {
    // Null entries are skipped before comparing names.
    if (nameList[d] != nullptr && device == nameList[d]) return true;
  }
  return false;
}

// PLplot ends the process when it cannot open its output, so the file is
// opened here first and a failure reported as any other.
std::unique_ptr<plstream> openFigure(const std::string& name, const std::string& format) {
  // The handler is installed before the stream is made, so errors during construction and init
  // also end in postStop.
  plsexit(stopOnPlotError);
  auto pls = std::make_unique<plstream>();
  if (!hasDevice(deviceFor(format))) {
    postStop(std::string("PLplot has no ") + deviceFor(format) + " device (Debian package plplot-driver-cairo)");
  }
  // Opening with trunc creates or empties the file at once. The temporary ofstream closes at the
  // end of this statement, before PLplot opens the file.
  if (!std::ofstream(name, std::ios::binary | std::ios::trunc)) postStop("cannot write " + name);
  pls->sdev(deviceFor(format));
  pls->sfnam(name.c_str());
  // A page of 1000 by 640 with no offset.
  pls->spage(0, 0, 1000, 640, 0, 0);
  setColours(*pls);
  pls->init();
  // adv(0) moves to the first subpage. The character scale 0.9 is the size drawJobTitle returns to
  // after its smaller text.
  pls->adv(0);
  pls->schr(0, 0.9);
  pls->col0(1);
  return pls;
}

// A window that PLplot accepts: an empty range is widened around its value.
std::pair<double, double> openRange(double lo, double hi) {
  if (hi > lo) return {lo, hi};
  // Example: lo = hi = 3 gives a pad of 1.5 and the window 1.5..4.5; lo = hi = 0 gives -1..1.
  const double pad = lo == 0 ? 1.0 : 0.5 * std::fabs(lo);
  return {lo - pad, hi + pad};
}

std::string trimmedTitle(const ProblemData& p) {
  // Trailing blanks are dropped: "PLUME   " gives "PLUME", and an all-blank title gives "".
  const std::size_t end = p.TITLE.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : p.TITLE.substr(0, end + 1);
}

std::string jobName(const FinishedJob& job) {
  // "runs/site" gives "site"; a stem without '/' is used whole.
  const std::size_t slash = job.stem.find_last_of('/');
  return slash == std::string::npos ? job.stem : job.stem.substr(slash + 1);
}

std::string figureName(const FinishedJob& job, const std::string& what, const std::string& format) {
  // The stem keeps its folder, so figures land beside the job: stem "runs/site", what "plan_03"
  // and png give "runs/site_plan_03.png".
  return job.stem + "_" + what + "." + format;
}

double largestConcentration(const FinishedJob& job) {
  // Starts at 0, so a job with no positive finite value gives 0; NaN and infinite values are
  // skipped.
  double largest = 0;
  for (const Distribution& d : job.distributions) {
    for (float c : d.concentration) {
      if (std::isfinite(c)) largest = std::max(largest, static_cast<double>(c));
    }
  }
  return largest;
}

// A shaded map over nodes: a[ix][iy] at node coordinates u[ix], v[iy].
struct NodeMap {
  std::vector<double> u, v;
  std::vector<std::vector<double>> a;
};

// PLplot shades a rectangle between the outer nodes; an axis with a single
// node becomes a band one spacing wide, so every map has an area.
void widenSingleNodes(NodeMap& map, double du, double dv) {
  // Example: u = {5} with du = 2 becomes {4, 6}, and the single column of values is repeated so a
  // keeps one column per u node. A single v node likewise duplicates the value in every column.
  if (map.u.size() == 1) {
    map.u = {map.u[0] - 0.5 * du, map.u[0] + 0.5 * du};
    map.a.push_back(map.a[0]);
  }
  if (map.v.size() == 1) {
    map.v = {map.v[0] - 0.5 * dv, map.v[0] + 0.5 * dv};
    for (auto& column : map.a) column.push_back(column[0]);
  }
}

// The shaded map, its colour bar on the right and the axes, in the current stream.
void drawShadedMap(plstream& pls, NodeMap map, double du, double dv, const std::vector<double>& levels,
                   bool log, const std::string& xLabel, const std::string& yLabel, const std::string& title) {
  // `map` is a copy, so the widening and the log transform leave the caller's values unchanged.
  widenSingleNodes(map, du, dv);
  // In log mode the levels are log10 values, and 10 to the lowest level is the smallest
  // concentration shown. Values below it are raised to it before log10, so 0 does not become minus
  // infinity. Non-finite values take the lowest level in log mode and 0 in linear mode.
  const double floor = std::pow(10.0, levels.front());
  for (auto& column : map.a) {
    for (double& c : column) {
      if (!std::isfinite(c)) c = log ? levels.front() : 0.0;
      else if (log) c = std::log10(std::max(c, floor));
    }
  }
  std::vector<const PLFLT*> columns;
  for (const auto& column : map.a) columns.push_back(column.data());

  // The viewport stops at 0.84 of the width, leaving room for the colour bar on the right.
  pls.vpor(0.09, 0.84, 0.11, 0.9);
  pls.wind(map.u.front(), map.u.back(), map.v.front(), map.v.back());
  // columns holds a pointer to each column of a, giving the [ix][iy] array that shades reads. The
  // window and the shading both span the outer nodes.
  pls.shades(columns.data(), static_cast<PLINT>(map.u.size()), static_cast<PLINT>(map.v.size()), nullptr,
             map.u.front(), map.u.back(), map.v.front(), map.v.back(), levels.data(),
             static_cast<PLINT>(levels.size()), 1.0, 0, 0.0, plcallback::fill, true, nullptr, nullptr);
  pls.col0(1);
  pls.width(1.0);
  pls.box("bcnst", 0, 0, "bcnstv", 0, 0);
  pls.lab(xLabel.c_str(), yLabel.c_str(), "");
  pls.mtex("t", 2.2, 0.5, 0.5, title.c_str());

  PLFLT barWidth = 0, barHeight = 0;
  PLINT labelOptions[] = {PL_COLORBAR_LABEL_RIGHT};
  const std::string barLabel = log ? "log#d10#u concentration" : "concentration";
  const char* labels[] = {barLabel.c_str()};
  const char* axisOptions[] = {"bcvtm"};
  PLFLT ticks[] = {0.0};
  PLINT subTicks[] = {0};
  // The bar uses the same levels as the map, so its colours match the shading.
  PLINT valueCounts[] = {static_cast<PLINT>(levels.size())};
  const PLFLT* values[] = {levels.data()};
  pls.colorbar(&barWidth, &barHeight, PL_COLORBAR_SHADE, PL_POSITION_RIGHT, 0.02, 0.0, 0.03, 1.0, 0, 1, 1, 0.0,
               0.0, 0, 0.0, 1, labelOptions, labels, 1, axisOptions, ticks, subTicks, valueCounts, values);
}

// Wells as small crosses with their numbers beside them; wells that fall on
// the same spot of the view share one label ("4,5").
void drawWells(plstream& pls, const std::vector<double>& u, const std::vector<double>& v) {
  pls.col0(1);
  pls.ssym(0, 1.5);
  PLFLT x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  pls.gvpw(x0, x1, y0, y1);
  // 1.2% of the window width in world units, so labels sit at the same relative distance in every
  // figure.
  const double gap = 0.012 * (x1 - x0);  // labels start just right of the cross
  std::vector<bool> labelled(u.size(), false);
  for (std::size_t w = 0; w < u.size(); ++w) {
    const PLFLT x[] = {u[w]}, y[] = {v[w]};
    // Every well gets its cross, even one whose number already appears in an earlier label.
    pls.poin(1, x, y, 5);
    if (labelled[w]) continue;
    std::string label;
    // Only exactly equal coordinates share a label. Wells 4 and 5 at the same point give "4,5"
    // beside well 4, and well 5 is then skipped as already labelled.
    for (std::size_t other = w; other < u.size(); ++other) {
      if (u[other] != u[w] || v[other] != v[w]) continue;
      labelled[other] = true;
      if (!label.empty()) label += ',';
      label += std::to_string(other + 1);
    }
    pls.ptex(u[w] + gap, v[w], 1, 0, 0, label.c_str());
  }
}

// The job's title in small letters between the figure's title and its box.
void drawJobTitle(plstream& pls, const ProblemData& p) {
  // Drawn at 0.7, then put back to 0.9, the scale openFigure set, so later text keeps its size.
  pls.schr(0, 0.7);
  pls.mtex("t", 0.8, 0.5, 0.5, trimmedTitle(p).c_str());
  pls.schr(0, 0.9);
}

// The patch as a thick blue segment on x = 0.
void drawPatch(plstream& pls, double from, double to) {
  pls.col0(2);
  pls.width(6);
  // The segment runs along x = 0 from `from` to `to` in world coordinates, so it follows whatever
  // axis is vertical in the figure.
  pls.join(0, from, 0, to);
  pls.width(1);
  pls.col0(1);
}

std::string breakthroughFigure(const FinishedJob& job, const PlotOptions& options) {
  const std::string name = figureName(job, "btc", options.format);
  const BreakthroughCurves& curves = job.curves;
  const ProblemData& p = job.problem;
  // Only finite values set the top. With nothing above 0, openRange(0, 0) gives the window -1..1.
  double top = 0;
  for (const auto& row : curves.concentration) {
    for (double c : row) {
      if (std::isfinite(c)) top = std::max(top, c);
    }
  }
  const auto [t0, t1] = openRange(curves.times.front(), curves.times.back());
  // The factor 1.05 leaves 5% headroom above the highest point.
  const auto [c0, c1] = openRange(0.0, 1.05 * top);

  auto pls = openFigure(name, options.format);
  // The viewport ends at 0.72 of the width, so the legend fits outside on the right.
  pls->vpor(0.09, 0.72, 0.11, 0.9);
  pls->wind(t0, t1, c0, c1);
  pls->box("bcnstg", 0, 0, "bcnstgv", 0, 0);
  pls->lab("time", "concentration", "");
  pls->mtex("t", 2.2, 0.5, 0.5, (jobName(job) + ": breakthrough curves").c_str());

  // The number of curves comes from NOBS, and each row of concentration is indexed up to that many
  // wells.
  const auto wells = static_cast<std::size_t>(p.NOBS);
  std::vector<std::string> texts;
  std::vector<PLINT> kinds, colours, styles;
  std::vector<PLFLT> widths;
  for (std::size_t w = 0; w < wells; ++w) {
    const PLINT colour = static_cast<PLINT>(2 + w % 10);
    pls->col0(colour);
    pls->width(2);
    // A field without a value breaks the curve rather than joining across it.
    std::vector<PLFLT> t, c;
    // k runs one past the last time so the final segment is flushed. A segment of a single point
    // is not drawn, since a line needs two.
    for (std::size_t k = 0; k <= curves.times.size(); ++k) {
      const bool ends = k == curves.times.size() || !std::isfinite(curves.concentration[k][w]);
      if (ends) {
        if (t.size() > 1) pls->line(static_cast<PLINT>(t.size()), t.data(), c.data());
        t.clear();
        c.clear();
      } else {
        t.push_back(curves.times[k]);
        c.push_back(curves.concentration[k][w]);
      }
    }
    // For example "well 2 (100, 0, 5)", built from the well's coordinates.
    texts.push_back("well " + std::to_string(w + 1) + " (" + shortestText(p.XOBS[w]) + ", " +
                    shortestText(p.YOBS[w]) + ", " + shortestText(p.ZOBS[w]) + ")");
    kinds.push_back(PL_LEGEND_LINE);
    colours.push_back(colour);
    styles.push_back(1);
    widths.push_back(2);
  }
  pls->width(1);
  pls->col0(1);
  std::vector<const char*> textPointers;
  for (const auto& text : texts) textPointers.push_back(text.c_str());
  std::vector<PLINT> textColours(wells, 1);
  PLFLT legendWidth = 0, legendHeight = 0;
  // One line entry per well, in the curve's colour and width, with the text in colour 1.
  pls->legend(&legendWidth, &legendHeight, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
              PL_POSITION_RIGHT | PL_POSITION_OUTSIDE, 0.02, 0.0, 0.06, 0, 1, 1, 0, 0,
              static_cast<PLINT>(wells), kinds.data(), 1.0, 0.8, 2.0, 0.0, textColours.data(), textPointers.data(),
              nullptr, nullptr, nullptr, nullptr, colours.data(), styles.data(), widths.data(), nullptr, nullptr,
              nullptr, nullptr);
  drawJobTitle(*pls, p);
  return name;
}

std::string planFigure(const FinishedJob& job, std::size_t n, const std::vector<double>& levels,
                       const PlotOptions& options) {
  const std::string name = figureName(job, "plan_" + twoDigits(n), options.format);
  const ProblemData& p = job.problem;
  const DistributionGrid& g = job.grid;
  const Distribution& d = job.distributions[n - 1];
  // The layer is the grid node nearest the requested z, or nearest the middle of the patch Z1..Z2
  // when none is given. nearestIndex counts from 1, as nodeIndex expects.
  const int k = nearestIndex(g.Z, options.z.value_or(0.5 * (p.Z1 + p.Z2)));

  // Columns run over x (i) and hold the values along y (j), the layout NodeMap describes.
  NodeMap map{g.X, g.Y, {}};
  for (int i = 1; i <= g.NX; ++i) {
    auto& column = map.a.emplace_back();
    for (int j = 1; j <= g.NY; ++j) column.push_back(d.concentration[nodeIndex(g, i, j, k)]);
  }
  auto pls = openFigure(name, options.format);
  const std::string title = jobName(job) + ": plan view at z = " + shortestText(g.Z[static_cast<std::size_t>(k - 1)]) +
                            ", time " + shortestText(d.time);
  drawShadedMap(*pls, map, p.DX, p.DY, levels, options.log, "x", "y", title);
  // In plan view the vertical axis is y, so the patch spans y from -WIDTH/2 to WIDTH/2.
  drawPatch(*pls, -0.5 * p.WIDTH, 0.5 * p.WIDTH);
  drawJobTitle(*pls, p);
  // Wells come last, so their crosses and labels sit above the shading and the patch.
  drawWells(*pls, p.XOBS, p.YOBS);
  return name;
}

std::string sectionFigure(const FinishedJob& job, std::size_t n, const std::vector<double>& levels,
                          const PlotOptions& options) {
  const std::string name = figureName(job, "section_" + twoDigits(n), options.format);
  const ProblemData& p = job.problem;
  const DistributionGrid& g = job.grid;
  const Distribution& d = job.distributions[n - 1];
  // The section lies on the row whose y node is nearest 0.
  const int j = nearestIndex(g.Y, 0.0);

  NodeMap map{g.X, g.Z, {}};
  for (int i = 1; i <= g.NX; ++i) {
    auto& column = map.a.emplace_back();
    for (int k = 1; k <= g.NZ; ++k) column.push_back(d.concentration[nodeIndex(g, i, j, k)]);
  }
  auto pls = openFigure(name, options.format);
  const std::string title = jobName(job) + ": section at y = " + shortestText(g.Y[static_cast<std::size_t>(j - 1)]) +
                            ", time " + shortestText(d.time);
  drawShadedMap(*pls, map, p.DX, p.DZ, levels, options.log, "x", "z", title);
  // In the section the vertical axis is z, so the patch spans the heights Z1 to Z2.
  drawPatch(*pls, p.Z1, p.Z2);
  drawJobTitle(*pls, p);
  drawWells(*pls, p.XOBS, p.ZOBS);
  return name;
}

}  // namespace

int nearestIndex(const std::vector<double>& coordinates, double value) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < coordinates.size(); ++i) {
    // The strict < keeps the first on a tie: coordinates {0, 10, 20} with value 15 give index 2
    // (the node at 10).
    if (std::fabs(coordinates[i] - value) < std::fabs(coordinates[best] - value)) best = i;
  }
  return static_cast<int>(best) + 1;
}

std::vector<double> contourLevels(double smallest, double largest, bool log, std::optional<double> floor) {
  double lo = 0, hi = 0;
  if (log) {
    // Without a positive largest value the top is 1; by default the floor is four decades below
    // the top.
    const double top = largest > 0 ? largest : 1.0;
    const double bottom = floor.value_or(1e-4 * top);
    lo = std::log10(bottom);
    hi = std::log10(top);
  } else {
    // The linear scale starts at 0 unless some value is negative.
    lo = std::min(0.0, smallest);
    hi = largest;
  }
  // An empty or reversed range gets one unit: with smallest and largest both 0, linear levels run
  // from 0 to 1.
  if (!(hi > lo)) hi = lo + 1;
  std::vector<double> levels(kLevels);
  // Example: linear from 0 to 2 gives 0, 0.1, ..., 2. Log with largest 50 and no floor runs from
  // log10(0.005) ≈ -2.3 to log10(50) ≈ 1.7 in steps of 0.2.
  for (int l = 0; l < kLevels; ++l) levels[static_cast<std::size_t>(l)] = lo + (hi - lo) * l / (kLevels - 1);
  return levels;
}

std::vector<std::string> plotJob(const FinishedJob& job, const PlotOptions& options) {
  // Both checks come before any figure, so a bad format or floor writes no file.
  if (options.format != "png" && options.format != "svg" && options.format != "pdf") {
    postStop("unknown figure format " + options.format + " (png, svg or pdf)");
  }
  if (options.log && options.floor && !(*options.floor > 0)) postStop("the floor of a log scale must be above 0");
  std::vector<std::string> written;
  if (!job.curves.times.empty()) written.push_back(breakthroughFigure(job, options));
  if (!job.distributions.empty()) {
    // Starts at 0, so only negative values move the start of a linear scale below 0.
    double smallest = 0;
    for (const Distribution& d : job.distributions) {
      for (float c : d.concentration) {
        if (std::isfinite(c)) smallest = std::min(smallest, static_cast<double>(c));
      }
    }
    // One set of levels for all times keeps the colours comparable between figures.
    const std::vector<double> levels = contourLevels(smallest, largestConcentration(job), options.log, options.floor);
    for (std::size_t n = 1; n <= job.distributions.size(); ++n) {
      written.push_back(planFigure(job, n, levels, options));
      written.push_back(sectionFigure(job, n, levels, options));
    }
  }
  // This is reached only when the job has neither output times nor distributions.
  if (written.empty()) postStop(job.stem + ".INP asks for neither breakthrough curves nor distributions");
  return written;
}

}  // namespace plumex::post
