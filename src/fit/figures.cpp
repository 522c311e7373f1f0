/*
 * Draws the fit's PNG figures with PLplot: breakthrough curves per well, observed against fitted,
 * residuals against time, and for a release history its staircase with a band and the L-curve.
 * Each figure goes through openFigure, which points the thread-local drawing name at it and sizes
 * text on the page's millimetre scale, then frame for box, axes and titles, then the series, then
 * finishFigure. PLplot errors reach stopOnPlotError, which names the figure through drawing
 * because the handler gets no context. Log axes plot log10 values held at a floor from plotFloor.
 */
#include "fit/figures.hpp"

#include <plstream.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "figures/curve_runs.hpp"
#include "figures/date_axis.hpp"
#include "figures/png_figure.hpp"
#include "tooling/failure.hpp"
#include "tooling/text.hpp"

namespace plumex::fit {

namespace {

// The figure being drawn, as the user will see it (DIR/NAME), for PLplot's
// error handler, which takes no context.
thread_local std::string drawing;

// Installed as PLplot's error handler; reports through tooling::ioFailure that the current figure
// cannot be written, with PLplot's message or "error".
int stopOnPlotError(PLCHAR_VECTOR message) {
  tooling::ioFailure("cannot write " + drawing + ": PLplot: " + (message ? message : "error"));
}

// A figure drawn into the folder's temporary file of `base` and the page's
// extension, which the folder checks (PNG signature and end chunk) before it
// puts it in place.
struct Figure {
  std::unique_ptr<plstream> pls;
  std::filesystem::path path;
  std::string name;
  double mm = 1;  // PLplot's millimetres per millimetre of the page
  plstream& operator*() const { return *pls; }
  plstream* operator->() const { return pls.get(); }
};

Figure openFigure(tooling::WholeFolder& folder, const std::string& base, const FitFigureStyle& style) {
  Figure f;
  f.name = base + style.page.extension();
  f.path = folder.pathOf(f.name);
  // Set before the stream opens, since errors while opening already report this name.
  drawing = (folder.target() / f.name).string();
  f.pls = figures::openPngFigure(f.path, style.page, stopOnPlotError, [](const std::filesystem::path&) {
    tooling::ioFailure("cannot write " + drawing + ": " + std::strerror(errno));
  });
  PLFLT x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  f.pls->gspa(x0, x1, y0, y1);
  // gspa gives the page's extent in PLplot millimetres; dividing by the width in mm (widthCm x 10)
  // gives the factor applied to every text size. 200 across a 20 cm page gives 1.
  f.mm = (x1 - x0) / (10 * style.page.widthCm);
  f.pls->schr(f.mm * figures::kTextMm, 1.0);
  return f;
}

std::string finishFigure(Figure& f, const FitFigureStyle& style) {
  figures::finishPngFigure(f.pls, f.path, style.page, drawing);
  return f.name;
}

std::string withUnit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

// Colours 2 to 11 of colour map 0, repeating every ten wells.
PLINT colourOf(std::size_t well) { return static_cast<PLINT>(2 + well % 10); }

// Bounds of the finite values added; lo > hi until one arrives.
struct Range {
  double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
  }
  // No finite value gives 0 to 1; a span gets 3 % on each side (0 to 10 becomes -0.3 to 10.3); a
  // single value is padded by half its magnitude (4 becomes 2 to 6), or by 1 at 0.
  std::pair<double, double> open() const {
    if (!(hi >= lo)) return {0, 1};
    if (hi > lo) return {lo - 0.03 * (hi - lo), hi + 0.03 * (hi - lo)};
    const double pad = lo == 0 ? 1.0 : 0.5 * std::fabs(lo);
    return {lo - pad, hi + pad};
  }
};

// Values at or below the floor, 0 and negatives included, are placed at the floor's logarithm.
double log10Floor(double v, double floor) { return std::log10(std::max(v, floor)); }

// The wells' colours, as plumex plot's breakthrough legend, right of the box.
void legend(plstream& pls, const std::vector<WellSeries>& wells) {
  // texts points into the wells' labels, which stay alive through the legend call.
  std::vector<const char*> texts;
  std::vector<PLINT> kinds, colours, styles, textColours;
  std::vector<PLFLT> widths;
  for (std::size_t n = 0; n < wells.size(); ++n) {
    texts.push_back(wells[n].label.c_str());
    kinds.push_back(PL_LEGEND_LINE);
    colours.push_back(colourOf(n));
    styles.push_back(1);
    widths.push_back(2);
    textColours.push_back(1);
  }
  pls.col0(1);
  PLFLT width = 0, height = 0;
  pls.legend(&width, &height, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX, PL_POSITION_RIGHT | PL_POSITION_OUTSIDE,
             0.02, 0.0, 0.06, 0, 1, 1, 0, 0, static_cast<PLINT>(wells.size()), kinds.data(), 1.0, 0.8, 2.0, 0.0,
             textColours.data(), texts.data(), nullptr, nullptr, nullptr, nullptr, colours.data(), styles.data(),
             widths.data(), nullptr, nullptr, nullptr, nullptr);
}

// The box of a figure with its axes, titles and a caption below the title.
// A time axis ("time" as `xLabel`) shows dates on a job's clock.
struct Frame {
  const char *xBox, *yBox;
  std::string xLabel, yLabel, title, caption;
  double right = 0.95;
};

void frame(const Figure& f, Range x, Range y, const Frame& fr, const FitFigureStyle& style) {
  auto [x0, x1] = x.open();
  auto [y0, y1] = y.open();
  plstream& pls = *f;
  pls.vpor(0.11, fr.right, 0.13, 0.86);
  pls.wind(x0, x1, y0, y1);
  pls.col0(1);
  std::string xLabel = fr.xLabel;
  // With a job clock, box draws only the frame of the time axis and drawDateAxis adds date ticks
  // and returns the label; without one the label takes the time unit.
  if (fr.xLabel == "time" && style.clock) {
    pls.box("bc", 0, 0, fr.yBox, 0, 0);
    xLabel = figures::drawDateAxis(pls, figures::dateTicks(*style.clock, x0, x1), true);
  } else {
    pls.box(fr.xBox, 0, 0, fr.yBox, 0, 0);
    if (fr.xLabel == "time") xLabel = withUnit("time", style.timeUnit);
  }
  pls.lab(xLabel.c_str(), fr.yLabel.c_str(), "");
  pls.mtex("t", 2.4, 0.5, 0.5, fr.title.c_str());
  if (!fr.caption.empty()) {
    // The caption uses the smaller size, then the normal size is restored for all later text.
    pls.schr(f.mm * figures::kSmallTextMm, 1.0);
    pls.mtex("t", 1.0, 0.5, 0.5, fr.caption.c_str());
    pls.schr(f.mm * figures::kTextMm, 1.0);
  }
}

// Log axis labels: the concentration at each decade.
void decadeLabels(PLINT, PLFLT value, char* label, PLINT length, PLPointer) {
  // value is the decade's exponent on the log axis; the label is the text of 10^value, so -2 is
  // labelled as 0.01.
  std::snprintf(label, static_cast<std::size_t>(length), "%s", tooling::shortestText(std::pow(10.0, value)).c_str());
}

// A curve broken where it has no value or, on a log axis, where it falls
// below the axis' floor, rather than drawn along the floor.
void brokenLine(plstream& pls, const std::vector<double>& t, const std::vector<double>& v, bool log, double floor) {
  // curveRuns gives the half-open runs [first, last) that can be drawn; each becomes its own line,
  // leaving gaps between them.
  for (const auto& [first, last] : figures::curveRuns(v, log, floor)) {
    std::vector<PLFLT> x(t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(last)),
        y;
    for (std::size_t k = first; k < last; ++k) y.push_back(log ? std::log10(v[k]) : v[k]);
    pls.line(static_cast<PLINT>(x.size()), x.data(), y.data());
  }
}

void points(plstream& pls, const std::vector<PLFLT>& x, const std::vector<PLFLT>& y, PLINT symbol) {
  if (!x.empty()) pls.poin(static_cast<PLINT>(x.size()), x.data(), y.data(), symbol);
}

// The smallest positive value shown on a log axis.
double plotFloor(const Observations& o, const Calibration& c) {
  double smallest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < o.rows.size(); ++i) {
    if (o.rows[i].value > 0) smallest = std::min(smallest, o.rows[i].value);
    if (c.modelled[i] > 0) smallest = std::min(smallest, c.modelled[i]);
  }
  // Three tenths of the smallest positive observed or modelled value, so the lowest points sit
  // above the axis' floor: 0.02 gives 0.006. 1e-30 when nothing is positive.
  return std::isfinite(smallest) ? 0.3 * smallest : 1e-30;
}

// The markers: measured values as filled circles, non-detects as open
// diamonds at their limit (PLplot's symbols 17 and 11), as the captions say.
constexpr PLINT kMeasured = 17, kNonDetect = 11;

std::string breakthroughFigure(const std::vector<WellSeries>& wells, const Observations& o, const Calibration& c,
                               bool log, const std::string& title, tooling::WholeFolder& folder,
                               const FitFigureStyle& style) {
  const double floor = plotFloor(o, c);
  // Maps a concentration to its plotted coordinate: the floored log10 on a log axis, unchanged
  // otherwise.
  auto y = [&](double v) { return log ? log10Floor(v, floor) : v; };
  Range tr, cr;
  for (const WellSeries& w : wells) {
    for (std::size_t k = 0; k < w.times.size(); ++k) tr.add(w.times[k]), cr.add(y(w.fitted[k]));
    for (std::size_t i : w.rows) tr.add(o.rows[i].time), cr.add(y(o.rows[i].value));
  }
  // A linear axis always shows 0.
  if (!log) cr.add(0);
  Figure f = openFigure(folder, "fit_breakthrough", style);
  // The decade labeller applies only while frame draws the log axis and is removed straight after.
  if (log) f->slabelfunc(decadeLabels, nullptr);
  frame(
      f, tr, cr,
      {"bcnstg", log ? "bcnstglv" : "bcnstgv", "time",
       withUnit("concentration", style.concentrationUnit) + (log ? ", log scale" : ""), title + ": observed and fitted",
       "lines: fitted; filled circles: measured; open diamonds: non-detects at their limit", 0.78},
      style);
  if (log) f->slabelfunc(nullptr, nullptr);
  for (std::size_t n = 0; n < wells.size(); ++n) {
    const WellSeries& w = wells[n];
    f->col0(colourOf(n));
    f->width(2);
    brokenLine(*f, w.times, w.fitted, log, floor);
    f->width(1);
    std::vector<PLFLT> mt, mc, nt, nc;
    // Both loops split by nonDetect over the same rows, so times and values stay paired.
    for (std::size_t i : w.rows) (o.rows[i].nonDetect ? nt : mt).push_back(o.rows[i].time);
    for (std::size_t i : w.rows) (o.rows[i].nonDetect ? nc : mc).push_back(y(o.rows[i].value));
    points(*f, mt, mc, kMeasured);
    points(*f, nt, nc, kNonDetect);
  }
  legend(*f, wells);
  return finishFigure(f, style);
}

std::string observedFittedFigure(const Observations& o, const Calibration& c, const std::string& title,
                                 tooling::WholeFolder& folder, const FitFigureStyle& style) {
  const double floor = plotFloor(o, c);
  Range r;
  std::vector<PLFLT> mx, my, nx, ny;
  for (std::size_t i = 0; i < o.rows.size(); ++i) {
    // Both axes are floored log10 and share the range r, so the 1:1 line runs corner to corner.
    const double x = log10Floor(o.rows[i].value, floor), y = log10Floor(c.modelled[i], floor);
    r.add(x), r.add(y);
    (o.rows[i].nonDetect ? nx : mx).push_back(x);
    (o.rows[i].nonDetect ? ny : my).push_back(y);
  }
  Figure f = openFigure(folder, "fit_observed_fitted", style);
  frame(f, r, r,
        {"bcnstgl", "bcnstglv", withUnit("observed concentration", style.concentrationUnit),
         withUnit("fitted concentration", style.concentrationUnit), title + ": observed against fitted",
         "grey: the 1:1 line; filled circles: measured; open diamonds: non-detects at their limit"},
        style);
  auto [lo, hi] = r.open();
  f->col0(9);
  // The caption's grey 1:1 line across the padded range.
  f->join(lo, lo, hi, hi);
  f->col0(2);
  points(*f, mx, my, kMeasured);
  f->col0(3);
  points(*f, nx, ny, kNonDetect);
  return finishFigure(f, style);
}

// The residual's axis title with its unit: a weighted or logarithmic
// residual is a pure number, a plain linear one a concentration.
std::string residualLabel(const Observations& o, Scale scale, const std::string& unit) {
  // Chosen by scale first, then by how the observations give their spread.
  if (scale == Scale::log) return "residual, ln(fitted / observed) x weight (-)";
  if (o.spread == Spread::sd) return "residual in standard deviations (-)";
  if (o.spread == Spread::weight)
    return withUnit("weighted residual, fitted - observed", unit.empty() ? "" : "weight x " + unit);
  return withUnit("residual, fitted - observed", unit);
}

std::string residualFigure(const std::vector<WellSeries>& wells, const Observations& o, const Calibration& c,
                           Scale scale, const std::string& title, tooling::WholeFolder& folder,
                           const FitFigureStyle& style) {
  Range tr, rr;
  // Including 0 keeps the zero line, drawn after the frame, inside the box.
  rr.add(0);
  for (std::size_t i = 0; i < o.rows.size(); ++i) tr.add(o.rows[i].time), rr.add(c.residuals[i]);
  Figure f = openFigure(folder, "fit_residuals", style);
  frame(f, tr, rr,
        {"bcnstg", "bcnstgv", "time", residualLabel(o, scale, style.concentrationUnit),
         title + ": residuals against time", "", 0.78},
        style);
  auto [t0, t1] = tr.open();
  f->join(t0, 0, t1, 0);
  for (std::size_t n = 0; n < wells.size(); ++n) {
    std::vector<PLFLT> t, r;
    // The ranges cover all rows, but only rows listed in a well are plotted.
    for (std::size_t i : wells[n].rows) t.push_back(o.rows[i].time), r.push_back(c.residuals[i]);
    f->col0(colourOf(n));
    points(*f, t, r, kMeasured);
  }
  legend(*f, wells);
  return finishFigure(f, style);
}

}  // namespace

FitFigureStyle figureStyleOf(const jobs::JobDefinition& job, const figures::FigureStyle& page) {
  return {page, job.units().time, job.units().concentration, jobs::JobClock::of(job.labels())};
}

std::vector<std::string> drawFitFigures(const std::vector<WellSeries>& wells, const Observations& o,
                                        const Calibration& c, Scale scale, const std::string& title,
                                        tooling::WholeFolder& folder, const FitFigureStyle& style) {
  // Names come back in drawing order: breakthrough, observed against fitted, residuals.
  return {breakthroughFigure(wells, o, c, scale == Scale::log, title, folder, style),
          observedFittedFigure(o, c, title, folder, style), residualFigure(wells, o, c, scale, title, folder, style)};
}

std::vector<std::string> drawHistoryFigures(const HistoryEstimate& h, const std::vector<double>& starts,
                                            double lastTime, const std::string& title, tooling::WholeFolder& folder,
                                            const FitFigureStyle& style) {
  // The steps as a staircase with the band as a second and third staircase.
  auto staircase = [&](const std::vector<double>& level, std::vector<PLFLT>& t, std::vector<PLFLT>& c) {
    for (std::size_t k = 0; k < starts.size(); ++k) {
      // The last step ends at lastTime, or past its start when lastTime is earlier: start 100 and
      // lastTime 50 give max(50, 111) = 111.
      const double end = k + 1 < starts.size() ? starts[k + 1] : std::max(lastTime, starts[k] * 1.1 + 1);
      t.insert(t.end(), {starts[k], end});
      c.insert(c.end(), {level[k], level[k]});
    }
  };
  Range tr, cr;
  cr.add(0);
  std::vector<PLFLT> t, c, tl, cl, tu, cu;
  staircase(h.concentration, t, c);
  staircase(h.lower95, tl, cl);
  staircase(h.upper95, tu, cu);
  for (double v : t) tr.add(v);
  // The vertical range comes from 0 and the upper band's levels only.
  for (double v : cu) cr.add(v);
  std::vector<std::string> names;
  {
    Figure f = openFigure(folder, "history", style);
    frame(f, tr, cr,
          {"bcnstg", "bcnstgv", "time", withUnit("source concentration", style.concentrationUnit),
           title + ": estimated release history", "blue: the estimate; grey: its 95 % band"},
          style);
    f->col0(9);
    f->line(static_cast<PLINT>(tl.size()), tl.data(), cl.data());
    f->line(static_cast<PLINT>(tu.size()), tu.data(), cu.data());
    f->col0(2);
    f->width(2);
    f->line(static_cast<PLINT>(t.size()), t.data(), c.data());
    names.push_back(finishFigure(f, style));
  }
  Range mr, rr;
  std::vector<PLFLT> lm, lr;
  for (const LCurvePoint& p : h.lcurve) {
    // The 1e-300 floor keeps log10 finite for a misfit or roughness of 0.
    lm.push_back(std::log10(std::max(p.misfit, 1e-300)));
    lr.push_back(std::log10(std::max(p.roughness, 1e-300)));
    mr.add(lm.back()), rr.add(lr.back());
  }
  Figure f = openFigure(folder, "lcurve", style);
  const std::string unit = style.concentrationUnit;
  frame(f, mr, rr,
        {"bcnstgl", "bcnstglv", "misfit |W(Gc - d)| (weighted " + (unit.empty() ? "concentration" : unit) + ")",
         withUnit("roughness |Lc|", unit.empty() ? "concentration" : unit), title + ": L-curve",
         "the circle: lambda chosen by generalised cross-validation"},
        style);
  f->col0(2);
  f->line(static_cast<PLINT>(lm.size()), lm.data(), lr.data());
  for (const LCurvePoint& p : h.lcurve)
    if (p.lambda == h.lambda) {
      PLFLT x[] = {std::log10(std::max(p.misfit, 1e-300))}, y[] = {std::log10(std::max(p.roughness, 1e-300))};
      f->col0(3);
      f->ssym(0, 2.5);
      f->poin(1, x, y, 4);
    }
  names.push_back(finishFigure(f, style));
  return names;
}

}  // namespace plumex::fit
