#include "mc/figures.hpp"

#include <plstream.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "figures/curve_runs.hpp"
#include "figures/date_axis.hpp"
#include "figures/label_places.hpp"
#include "figures/map_symbols.hpp"
#include "figures/png_figure.hpp"
#include "jobs/dates.hpp"
#include "tooling/text.hpp"

namespace plumex::mc {
namespace {

// The figure being drawn, as messages name it (figures are drawn on one thread).
std::string drawing;

// PLplot ends the process on a fatal error unless its handler leaves by itself.
int stopOnPlotError(PLCHAR_VECTOR message) {
  tooling::ioFailure("cannot write " + drawing + ": PLplot: " + (message ? message : "error"));
}

bool hasPngDevice() {
  std::vector<const char*> menus(256), names(256);
  const char** menuList = menus.data();
  const char** nameList = names.data();
  int count = static_cast<int>(names.size());
  plgDevs(&menuList, &nameList, &count);
  for (int d = 0; d < count; ++d)
    if (nameList[d] != nullptr && std::string_view(nameList[d]) == "pngcairo") return true;
  return false;
}

// A figure being drawn: its stream, its file and its page in millimetres.
struct Figure {
  std::unique_ptr<plstream> pls;
  std::filesystem::path path;
  std::string name;
  double mm = 1;  // PLplot's millimetres per millimetre of the page
  plstream& operator*() const { return *pls; }
  plstream* operator->() const { return pls.get(); }
};

// `base` is the name without its extension.
Figure openFigure(const FigurePath& pathOf, const FigureInput& in, const std::string& base) {
  Figure f;
  f.name = base + in.style.extension();
  f.path = pathOf(f.name);
  drawing = (in.shownFolder / f.name).string();
  f.pls = figures::openPngFigure(f.path, in.style, stopOnPlotError, [](const std::filesystem::path&) {
    tooling::ioFailure("cannot write " + drawing + ": " + std::strerror(errno));
  });
  PLFLT x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  f.pls->gspa(x0, x1, y0, y1);
  f.mm = (x1 - x0) / (10 * in.style.widthCm);
  f.pls->schr(f.mm * figures::kTextMm, 1.0);
  return f;
}

std::string finishFigure(Figure& f, const FigureInput& in) {
  figures::finishPngFigure(f.pls, f.path, in.style, drawing);
  return f.name;
}

std::pair<double, double> openRange(double lo, double hi) {
  if (hi > lo) return {lo, hi};
  const double pad = lo == 0 ? 1.0 : 0.5 * std::fabs(lo);
  return {lo - pad, hi + pad};
}

std::string withUnit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

// The figure's title, and below it a smaller caption, above the box.
void headings(const Figure& f, const std::string& title, const std::string& caption) {
  f->mtex("t", 2.4, 0.5, 0.5, title.c_str());
  if (caption.empty()) return;
  f->schr(f.mm * figures::kSmallTextMm, 1.0);
  f->mtex("t", 1.0, 0.5, 0.5, caption.c_str());
  f->schr(f.mm * figures::kTextMm, 1.0);
}

// The band between two curves as one filled polygon.
void fillBand(plstream& pls, const std::vector<double>& t, const std::vector<double>& low,
              const std::vector<double>& high, PLINT colour) {
  std::vector<PLFLT> x(t.begin(), t.end()), y(low.begin(), low.end());
  x.insert(x.end(), t.rbegin(), t.rend());
  y.insert(y.end(), high.rbegin(), high.rend());
  pls.col0(colour);
  pls.fill(static_cast<PLINT>(x.size()), x.data(), y.data());
}

// A curve that is broken where it has no value or, on a log axis, where it
// falls below the axis' floor, rather than drawn along the floor.
void brokenLine(plstream& pls, const std::vector<double>& t, const std::vector<double>& v, bool log, double floor) {
  for (const auto& [first, last] : figures::curveRuns(v, log, floor)) {
    std::vector<PLFLT> x(t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(last)),
        y;
    for (std::size_t k = first; k < last; ++k) y.push_back(log ? std::log10(v[k]) : v[k]);
    pls.line(static_cast<PLINT>(x.size()), x.data(), y.data());
  }
}

// A threshold or standard drawn across a curve's figure.
struct Level {
  double value = 0;
  std::string label;
};

// One curve of the well values: the values [first, first + times), its
// figure's file, title, value axis and levels.
struct Curve {
  std::size_t first = 0;
  std::string name, title, valueLabel;
  std::vector<Level> levels;
};

// The time axis: dates with the job's [time] origin, else model times.
std::optional<jobs::JobClock> clockOf(const FigureInput& in) {
  return in.job ? jobs::JobClock::of(in.job->labels()) : std::nullopt;
}

void timeAxis(const Figure& f, const FigureInput& in, double t0, double t1, const std::string& yBox,
              const std::string& yLabel) {
  const std::optional<jobs::JobClock> clock = clockOf(in);
  if (!clock) {
    f->box("bcnstg", 0, 0, yBox.c_str(), 0, 0);
    f->lab(withUnit("time", in.timeUnit).c_str(), yLabel.c_str(), "");
    return;
  }
  f->box("bc", 0, 0, yBox.c_str(), 0, 0);
  const std::string title = figures::drawDateAxis(*f, figures::dateTicks(*clock, t0, t1), true);
  f->lab(title.c_str(), yLabel.c_str(), "");
}

// Log axis labels: the concentration at each decade.
void decadeLabels(PLINT, PLFLT value, char* label, PLINT length, PLPointer) {
  std::snprintf(label, static_cast<std::size_t>(length), "%s", tooling::shortestText(std::pow(10.0, value)).c_str());
}

std::string curveFigure(const FigurePath& pathOf, const FigureInput& in, const Curve& curve) {
  const Outputs& o = *in.outputs;
  const std::size_t nt = o.times.size();
  auto column = [&](std::size_t k) {
    std::vector<double> c(nt);
    for (std::size_t t = 0; t < nt; ++t) c[t] = in.wells->percentiles[(curve.first + t) * kPercentCount + k];
    return c;
  };
  const auto p05 = column(0), p25 = column(2), p50 = column(3), p75 = column(4), p95 = column(6);
  const auto from = in.baseWells.begin() + static_cast<std::ptrdiff_t>(curve.first);
  const std::vector<double> base(from, from + static_cast<std::ptrdiff_t>(nt));
  double top = 0, lowestLevel = INFINITY;
  for (const auto* values : {&p95, &base})
    for (double v : *values)
      if (std::isfinite(v)) top = std::max(top, v);
  for (const Level& l : curve.levels) top = std::max(top, l.value), lowestLevel = std::min(lowestLevel, l.value);
  const bool log = in.style.log;
  const double floor = std::min(1e-4 * (top > 0 ? top : 1.0), 0.1 * lowestLevel);
  auto shown = [&](std::vector<double> v) {
    if (log)
      for (double& c : v) c = std::log10(std::max(std::isfinite(c) ? c : 0.0, floor));
    return v;
  };
  Figure f = openFigure(pathOf, in, curve.name);
  const auto [t0, t1] = openRange(o.times.front(), o.times.back());
  const auto [c0, c1] =
      log ? openRange(std::log10(floor), std::log10(std::max(2 * top, 10 * floor))) : openRange(0.0, 1.05 * top);
  f->vpor(0.11, 0.95, 0.13, 0.86);
  f->wind(t0, t1, c0, c1);
  fillBand(*f, o.times, shown(p05), shown(p95), 12);
  fillBand(*f, o.times, shown(p25), shown(p75), 13);
  f->col0(2);
  f->width(2);
  brokenLine(*f, o.times, p50, log, floor);
  f->col0(1);
  f->lsty(2);
  brokenLine(*f, o.times, base, log, floor);
  f->lsty(1);
  f->width(1);
  // Thresholds as red dash-dotted lines, each labelled above its left end.
  f->col0(5);
  for (const Level& l : curve.levels) {
    const double c = log ? std::log10(std::max(l.value, floor)) : l.value;
    f->lsty(4);
    f->width(1.6);
    f->join(t0, c, t1, c);
    f->lsty(1);
    f->width(1);
    f->ptex(t0 + 0.01 * (t1 - t0), c + 0.02 * (c1 - c0), 1, 0, 0, l.label.c_str());
  }
  f->col0(1);
  if (log) f->slabelfunc(decadeLabels, nullptr);
  timeAxis(f, in, t0, t1, log ? "bcgnstvlo" : "bcnstgv", curve.valueLabel + (log ? ", log scale" : ""));
  if (log) f->slabelfunc(nullptr, nullptr);
  const std::string title = curve.title + ": " + std::to_string(in.evaluated) + " realisations";
  std::string caption = "P05-P95 and P25-P75 bands, median (blue), base job (dashed)";
  if (!curve.levels.empty()) caption += curve.levels.size() == 1 ? ", threshold (red)" : ", thresholds (red)";
  headings(f, title, caption);
  return finishFigure(f, in);
}

// The rank correlations with the peak, metric `metric`, of the curve of `title`.
std::string tornadoFigure(const FigurePath& pathOf, const FigureInput& in, std::size_t metric, const std::string& name,
                          const std::string& title) {
  const SensitivityTable& s = *in.sensitivity;
  std::vector<std::size_t> order(s.parameters.size());
  for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::fabs(s.rho[a][metric]) < std::fabs(s.rho[b][metric]);
  });
  Figure f = openFigure(pathOf, in, name);
  const double n = static_cast<double>(order.size());
  f->vpor(0.42, 0.95, 0.13, 0.86);
  f->wind(-1, 1, 0, std::max(n, 1.0));
  // The parameters' keys in the small text, so that the longest fits left of the box.
  f->schr(f.mm * figures::kSmallTextMm, 1.0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const double rho = s.rho[order[k]][metric];
    const double row = static_cast<double>(k);
    const PLFLT x[] = {0, rho, rho, 0}, y[] = {row + 0.15, row + 0.15, row + 0.85, row + 0.85};
    f->col0(rho < 0 ? 2 : 5);
    f->fill(4, x, y);
    f->col0(1);
    f->mtex("lv", 0.5, (row + 0.5) / std::max(n, 1.0), 1.0, s.parameters[order[k]].c_str());
  }
  f->schr(f.mm * figures::kTextMm, 1.0);
  f->box("bcnstg", 0, 0, "bc", 0, 0);
  f->lab("Spearman rank correlation with the peak (-)", "", "");
  headings(f, title + ": what drives the peak", "red: a larger value raises the peak; blue: lowers it");
  return finishFigure(f, in);
}

// A map's box on the page, in millimetres.
struct LabelBox {
  double left, right, bottom, top;
};

// The wells as crosses labelled by name, no label over another, on a map
// whose window is (u0..u1, v0..v1) over `box`.
void drawWells(const Figure& f, const Outputs& o, const LabelBox& box, double u0, double u1, double v0, double v1) {
  f->col0(1);
  f->ssym(0, 1.0);
  const double perU = (box.right - box.left) / (u1 - u0), perV = (box.top - box.bottom) / (v1 - v0);
  f->schr(f.mm * figures::kSmallTextMm, 1.0);
  std::vector<figures::LabelPlace> places;
  for (std::size_t w = 0; w < o.wells.size(); ++w) {
    places.push_back({box.left + (o.wells[w].x - u0) * perU + 1.2, box.bottom + (o.wells[w].y - v0) * perV,
                      0.62 * figures::kSmallTextMm * static_cast<double>(o.wellNames[w].size())});
  }
  const std::vector<double> shifts = figures::labelShifts(places, 1.25 * figures::kSmallTextMm);
  for (std::size_t w = 0; w < o.wells.size(); ++w) {
    const PLFLT x[] = {o.wells[w].x}, y[] = {o.wells[w].y};
    f->poin(1, x, y, 5);
    f->ptex(x[0] + 1.2 / perU, y[0] + shifts[w] / perV, 1, 0, 0, o.wellNames[w].c_str());
  }
  f->schr(f.mm * figures::kTextMm, 1.0);
}

// The layer of the grid nearest `z`, as a map [x][y] of P(C > threshold k)
// in percent, at true scale.
std::string exceedanceFigure(const FigurePath& pathOf, const FigureInput& in, std::size_t k, std::size_t t) {
  const Outputs& o = *in.outputs;
  const auto& g = o.grid;
  std::size_t layer = 0;
  for (std::size_t z = 1; z < g.z.size(); ++z)
    if (std::fabs(g.z[z] - in.planZ) < std::fabs(g.z[layer] - in.planZ)) layer = z;
  const std::size_t nx = g.x.size(), ny = g.y.size();
  if (nx < 2 || ny < 2) return "";
  std::vector<std::vector<double>> map(nx, std::vector<double>(ny));
  const double* p = in.grid->exceed.data() + k * o.gridValues() + t * o.nodes() + layer * nx * ny;
  for (std::size_t i = 0; i < nx; ++i)
    for (std::size_t j = 0; j < ny; ++j) map[i][j] = 100 * p[j * nx + i];
  std::vector<const PLFLT*> columns;
  for (const auto& column : map) columns.push_back(column.data());

  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%zu_%02zu", k + 1, t + 1);
  const std::string lengthUnit = in.job ? in.job->units().length : "";
  // The largest box at true scale below the headings, above the strip of the
  // scale bar and north arrow, left of the colour bar (page millimetres); a
  // flat map's page is cut below its strip.
  const double width = 10 * in.style.widthCm;
  constexpr double left = 20, right = 38, strip = 28, headRoom = 16, shortestBar = 50;
  const double u0 = g.x.front(), u1 = g.x.back(), v0 = g.y.front(), v1 = g.y.back();
  double w = width - left - right, h = w * (v1 - v0) / (u1 - u0);
  const double room = 10 * in.style.heightCm - strip - headRoom;
  if (h > room) h = room, w = h * (u1 - u0) / (v1 - v0);
  FigureInput page = in;
  page.style.heightCm = 0.1 * (headRoom + std::max(h, std::min(shortestBar, room)) + strip);
  const double height = 10 * page.style.heightCm;
  const LabelBox box{left, left + w, height - headRoom - h, height - headRoom};
  Figure f = openFigure(pathOf, page, std::string("exceed_") + suffix);
  f->svpa(f.mm * box.left, f.mm * box.right, f.mm * box.bottom, f.mm * box.top);
  f->wind(u0, u1, v0, v1);
  std::vector<PLFLT> levels;
  for (int l = 0; l <= 20; ++l) levels.push_back(5.0 * l);
  f->shades(columns.data(), static_cast<PLINT>(nx), static_cast<PLINT>(ny), nullptr, u0, u1, v0, v1, levels.data(),
            static_cast<PLINT>(levels.size()), 1.0, 0, 0.0, plcallback::fill, true, nullptr, nullptr);
  // The 10, 50 and 90 % contours over the nodes' own coordinates, labelled.
  std::vector<PLFLT> xg(g.x.begin(), g.x.end()), yg(g.y.begin(), g.y.end());
  PLcGrid grid{xg.data(), yg.data(), nullptr, static_cast<PLINT>(nx), static_cast<PLINT>(ny), 0};
  const PLFLT contours[] = {10, 50, 90};
  f->col0(1);
  f->width(2);
  f->setcontlabelformat(3, 2);
  f->setcontlabelparam(0.008, 0.75, 0.35, 1);
  f->cont(columns.data(), static_cast<PLINT>(nx), static_cast<PLINT>(ny), 1, static_cast<PLINT>(nx), 1,
          static_cast<PLINT>(ny), contours, 3, plcallback::tr1, &grid);
  f->setcontlabelparam(0.006, 0.3, 0.1, 0);
  f->width(1);
  // The source: the patch across the flow at x = 0.
  if (in.sourceWidth > 0) {
    f->col0(2);
    f->width(6);
    f->join(0, -0.5 * in.sourceWidth, 0, 0.5 * in.sourceWidth);
    f->width(1);
    f->col0(1);
  }
  drawWells(f, o, box, u0, u1, v0, v1);
  f->box("bcnst", 0, 0, "bcnstv", 0, 0);
  f->lab(withUnit("x", lengthUnit).c_str(), withUnit("y", lengthUnit).c_str(), "");
  const std::string threshold =
      tooling::shortestText(o.thresholds[k]) + (in.concentrationUnit.empty() ? "" : " " + in.concentrationUnit);
  std::string heading = "P(C > " + threshold + ") at time " + tooling::shortestText(o.gridTimes[t]) +
                        (in.timeUnit.empty() ? "" : " " + in.timeUnit);
  if (const auto clock = clockOf(in)) heading += " (" + clock->date(o.gridTimes[t]) + ")";
  heading += ", z = " + tooling::shortestText(g.z[layer]) + (lengthUnit.empty() ? "" : " " + lengthUnit);
  headings(f, heading, "true scale; labelled contours: 10, 50 and 90 % probability; blue: source");
  // The colour bar right of the map.
  const double barBottom = box.top - std::max(h, std::min(shortestBar, room));
  f->svpa(f.mm * (box.right + 4), f.mm * (box.right + 8), f.mm * barBottom, f.mm * box.top);
  f->wind(0, 1, 0, 1);
  PLFLT barWidth = 0, barHeight = 0;
  PLINT labelOptions[] = {PL_COLORBAR_LABEL_RIGHT};
  const char* labels[] = {"probability of exceeding (%)"};
  const char* axisOptions[] = {"bcvtm"};
  PLFLT ticks[] = {20.0};
  PLINT subTicks[] = {0};
  PLINT valueCounts[] = {static_cast<PLINT>(levels.size())};
  const PLFLT* values[] = {levels.data()};
  f->colorbar(&barWidth, &barHeight, PL_COLORBAR_SHADE, PL_POSITION_LEFT | PL_POSITION_INSIDE, 0, 0, 1, 1, 0, 1, 1, 0.0,
              0.0, 0, 0.0, 1, labelOptions, labels, 1, axisOptions, ticks, subTicks, valueCounts, values);
  // The scale bar and, on a site, the north arrow below the map.
  f->vpor(0, 1, 0, 1);
  f->wind(0, width, 0, height);
  f->schr(f.mm * figures::kTextMm, 1.0);
  f->col0(1);
  const double middle = box.bottom - 13 - post::kNorthArrowRadius;
  double used = box.left;
  if (const double length = post::scaleBarLength(u1 - u0); length > 0) {
    used = post::drawScaleBar(*f, box.left, middle, length * (box.right - box.left) / (u1 - u0),
                              tooling::shortestText(length) + (lengthUnit.empty() ? "" : " " + lengthUnit),
                              figures::kTextMm);
  }
  if (in.job && in.job->site()) {
    const double arrowX = std::max(box.right, used + 2 + 2 * post::kNorthArrowRadius) - post::kNorthArrowRadius;
    post::drawNorthArrow(*f, arrowX, middle, post::gridNorth(in.job->site()->azimuth), figures::kTextMm);
  }
  return finishFigure(f, page);
}

}  // namespace

bool figuresAvailable() { return hasPngDevice(); }

namespace {

std::string valueLabel(const std::string& quantity, const std::string& unit) { return withUnit(quantity, unit); }

// "threshold 5 mg/L" or "standard 5 mg/L".
Level levelOf(const std::string& kind, double value, const std::string& unit) {
  return {value, kind + " " + tooling::shortestText(value) + (unit.empty() ? "" : " " + unit)};
}

// A site job's figures: per species and well its band and tornado, per
// species and control plane the band of its discharge; files named by the
// well's or plane's number and the species (well_1_PCE.png).
void drawSiteFigures(const FigurePath& pathOf, const FigureInput& in, std::vector<std::string>& names) {
  const Outputs& o = *in.outputs;
  const std::size_t nt = o.times.size(), perWell = 2 + o.concentrationRows;
  if (nt == 0) return;
  for (std::size_t s = 0; s < o.species.size(); ++s) {
    // A job without [[species]] keeps the plain names.
    const std::string part = o.namedSpecies ? std::string(1, '_').append(tooling::fileNamePart(o.species[s])) : "";
    std::vector<Level> levels;
    for (std::size_t r = 0; r < o.concentrationRows; ++r) {
      const std::size_t at = s * o.concentrationRows + r;
      if (at < o.rowThresholds.size() && std::isfinite(o.rowThresholds[at]))
        levels.push_back(
            levelOf(o.rowNames[r] == "standard" ? "standard" : "threshold", o.rowThresholds[at], in.concentrationUnit));
    }
    for (std::size_t w = 0; w < o.wells.size(); ++w) {
      const std::string number = std::to_string(w + 1), title = "well " + o.wellNames[w] + ", " + o.species[s];
      names.push_back(curveFigure(pathOf, in,
                                  {(s * o.wells.size() + w) * nt, "well_" + number + part, title,
                                   valueLabel("concentration", in.concentrationUnit), levels}));
      if (!in.sensitivity->parameters.empty())
        names.push_back(
            tornadoFigure(pathOf, in, (s * o.wells.size() + w) * perWell, "tornado_" + number + part, title));
    }
    std::vector<Level> discharge;
    if (std::isfinite(o.dischargeThreshold))
      discharge.push_back(levelOf("threshold", o.dischargeThreshold, in.dischargeUnit));
    for (std::size_t k = 0; k < o.planes.size(); ++k)
      names.push_back(
          curveFigure(pathOf, in,
                      {o.pointValues() + (s * o.planes.size() + k) * nt, "plane_" + std::to_string(k + 1) + part,
                       "control plane " + o.planeNames[k] + ", " + o.species[s],
                       valueLabel("discharge", in.dischargeUnit), discharge}));
  }
}

}  // namespace

std::vector<std::string> drawFigures(const FigurePath& pathOf, const FigureInput& in) {
  std::vector<std::string> names;
  const Outputs& o = *in.outputs;
  if (o.site()) {
    drawSiteFigures(pathOf, in, names);
    return names;
  }
  std::vector<Level> levels;
  for (std::size_t k = 0; k < o.thresholds.size(); ++k)
    levels.push_back(levelOf("threshold", o.thresholds[k], in.concentrationUnit));
  for (std::size_t w = 0; w < o.wells.size() && !o.times.empty(); ++w) {
    const std::string number = std::to_string(w + 1), title = "well " + o.wellNames[w];
    names.push_back(curveFigure(
        pathOf, in,
        {w * o.times.size(), "well_" + number, title, valueLabel("concentration", in.concentrationUnit), levels}));
    if (!in.sensitivity->parameters.empty())
      names.push_back(tornadoFigure(pathOf, in, w * (2 + o.thresholds.size()), "tornado_" + number, title));  // peak:W
  }
  for (std::size_t k = 0; k < o.thresholds.size(); ++k)
    for (std::size_t t = 0; t < o.gridTimes.size(); ++t)
      if (auto name = exceedanceFigure(pathOf, in, k, t); !name.empty()) names.push_back(name);
  return names;
}

}  // namespace plumex::mc
