#include "fit/figures.hpp"

#include <plstream.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "figures/png_figure.hpp"
#include "tooling/failure.hpp"

namespace plumex::fit {

namespace {

// The figure being drawn, as the user will see it (DIR/NAME), for PLplot's
// error handler, which takes no context.
thread_local std::string drawing;

int stopOnPlotError(PLCHAR_VECTOR message) {
  tooling::ioFailure("cannot write " + drawing + ": PLplot: " + (message ? message : "error"));
}

// A figure drawn into the folder's temporary file of `name`, which the
// folder checks (PNG signature and end chunk) before it puts it in place.
std::unique_ptr<plstream> openFigure(tooling::WholeFolder& folder, const std::string& name) {
  drawing = (folder.target() / name).string();
  return figures::openPngFigure(folder.pathOf(name), stopOnPlotError, [](const std::filesystem::path&) {
    tooling::ioFailure("cannot write " + drawing + ": " + std::strerror(errno));
  });
}

PLINT colourOf(std::size_t well) { return static_cast<PLINT>(2 + well % 10); }

struct Range {
  double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
  }
  std::pair<double, double> open() const {
    if (!(hi >= lo)) return {0, 1};
    if (hi > lo) return {lo - 0.03 * (hi - lo), hi + 0.03 * (hi - lo)};
    const double pad = lo == 0 ? 1.0 : 0.5 * std::fabs(lo);
    return {lo - pad, hi + pad};
  }
};

double log10Floor(double v, double floor) { return std::log10(std::max(v, floor)); }

// The wells' colours, as plumex plot's breakthrough legend, right of the box.
void legend(plstream& pls, const std::vector<WellSeries>& wells) {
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

void frame(plstream& pls, Range x, Range y, const char* xBox, const char* yBox, const char* xLabel, const char* yLabel,
           const std::string& title, double right = 0.95) {
  auto [x0, x1] = x.open();
  auto [y0, y1] = y.open();
  pls.vpor(0.09, right, 0.11, 0.9);
  pls.wind(x0, x1, y0, y1);
  pls.col0(1);
  pls.box(xBox, 0, 0, yBox, 0, 0);
  pls.lab(xLabel, yLabel, "");
  pls.mtex("t", 2.2, 0.5, 0.5, title.c_str());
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
  return std::isfinite(smallest) ? 0.3 * smallest : 1e-30;
}

std::string breakthroughFigure(const std::vector<WellSeries>& wells, const Observations& o, const Calibration& c,
                               bool log, const std::string& title, tooling::WholeFolder& folder) {
  const std::string name = "fit_breakthrough.png";
  const double floor = plotFloor(o, c);
  auto y = [&](double v) { return log ? log10Floor(v, floor) : v; };
  Range tr, cr;
  for (const WellSeries& w : wells) {
    for (std::size_t k = 0; k < w.times.size(); ++k) tr.add(w.times[k]), cr.add(y(w.fitted[k]));
    for (std::size_t i : w.rows) tr.add(o.rows[i].time), cr.add(y(o.rows[i].value));
  }
  if (!log) cr.add(0);
  auto pls = openFigure(folder, name);
  frame(*pls, tr, cr, "bcnstg", log ? "bcnstglv" : "bcnstgv", "time", "concentration",
        title + ": observed (points; open triangles: non-detects) and fitted", 0.78);
  for (std::size_t n = 0; n < wells.size(); ++n) {
    const WellSeries& w = wells[n];
    pls->col0(colourOf(n));
    pls->width(2);
    std::vector<PLFLT> t(w.times), f;
    for (double v : w.fitted) f.push_back(y(v));
    if (t.size() > 1) pls->line(static_cast<PLINT>(t.size()), t.data(), f.data());
    pls->width(1);
    std::vector<PLFLT> mt, mc, nt, nc;
    for (std::size_t i : w.rows) (o.rows[i].nonDetect ? nt : mt).push_back(o.rows[i].time);
    for (std::size_t i : w.rows) (o.rows[i].nonDetect ? nc : mc).push_back(y(o.rows[i].value));
    points(*pls, mt, mc, 17);
    points(*pls, nt, nc, 11);
  }
  legend(*pls, wells);
  return name;
}

std::string observedFittedFigure(const Observations& o, const Calibration& c, const std::string& title,
                                 tooling::WholeFolder& folder) {
  const std::string name = "fit_observed_fitted.png";
  const double floor = plotFloor(o, c);
  Range r;
  std::vector<PLFLT> mx, my, nx, ny;
  for (std::size_t i = 0; i < o.rows.size(); ++i) {
    const double x = log10Floor(o.rows[i].value, floor), y = log10Floor(c.modelled[i], floor);
    r.add(x), r.add(y);
    (o.rows[i].nonDetect ? nx : mx).push_back(x);
    (o.rows[i].nonDetect ? ny : my).push_back(y);
  }
  auto pls = openFigure(folder, name);
  frame(*pls, r, r, "bcnstgl", "bcnstglv", "observed concentration", "fitted concentration",
        title + ": observed against fitted, with the 1:1 line");
  auto [lo, hi] = r.open();
  pls->col0(9);
  pls->join(lo, lo, hi, hi);
  pls->col0(2);
  points(*pls, mx, my, 17);
  pls->col0(3);
  points(*pls, nx, ny, 11);
  return name;
}

std::string residualFigure(const std::vector<WellSeries>& wells, const Observations& o, const Calibration& c,
                           const std::string& title, tooling::WholeFolder& folder) {
  const std::string name = "fit_residuals.png";
  Range tr, rr;
  rr.add(0);
  for (std::size_t i = 0; i < o.rows.size(); ++i) tr.add(o.rows[i].time), rr.add(c.residuals[i]);
  auto pls = openFigure(folder, name);
  frame(*pls, tr, rr, "bcnstg", "bcnstgv", "time", "weighted residual", title + ": residuals against time", 0.78);
  auto [t0, t1] = tr.open();
  pls->join(t0, 0, t1, 0);
  for (std::size_t n = 0; n < wells.size(); ++n) {
    std::vector<PLFLT> t, r;
    for (std::size_t i : wells[n].rows) t.push_back(o.rows[i].time), r.push_back(c.residuals[i]);
    pls->col0(colourOf(n));
    points(*pls, t, r, 17);
  }
  legend(*pls, wells);
  return name;
}

}  // namespace

std::vector<std::string> drawFitFigures(const std::vector<WellSeries>& wells, const Observations& o,
                                        const Calibration& c, Scale scale, const std::string& title,
                                        tooling::WholeFolder& folder) {
  return {breakthroughFigure(wells, o, c, scale == Scale::log, title, folder),
          observedFittedFigure(o, c, title, folder), residualFigure(wells, o, c, title, folder)};
}

std::vector<std::string> drawHistoryFigures(const HistoryEstimate& h, const std::vector<double>& starts,
                                            double lastTime, const std::string& title, tooling::WholeFolder& folder) {
  // The steps as a staircase with the band as a second and third staircase.
  auto staircase = [&](const std::vector<double>& level, std::vector<PLFLT>& t, std::vector<PLFLT>& c) {
    for (std::size_t k = 0; k < starts.size(); ++k) {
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
  for (double v : cu) cr.add(v);
  {
    auto pls = openFigure(folder, "history.png");
    frame(*pls, tr, cr, "bcnstg", "bcnstgv", "time", "source concentration",
          title + ": estimated release history with its 95 % band");
    pls->col0(9);
    pls->line(static_cast<PLINT>(tl.size()), tl.data(), cl.data());
    pls->line(static_cast<PLINT>(tu.size()), tu.data(), cu.data());
    pls->col0(2);
    pls->width(2);
    pls->line(static_cast<PLINT>(t.size()), t.data(), c.data());
  }
  Range mr, rr;
  std::vector<PLFLT> lm, lr;
  for (const LCurvePoint& p : h.lcurve) {
    lm.push_back(std::log10(std::max(p.misfit, 1e-300)));
    lr.push_back(std::log10(std::max(p.roughness, 1e-300)));
    mr.add(lm.back()), rr.add(lr.back());
  }
  auto pls = openFigure(folder, "lcurve.png");
  frame(*pls, mr, rr, "bcnstgl", "bcnstglv", "misfit |W(Gc - d)|", "roughness |Lc|",
        title + ": L-curve (the circle: lambda chosen by GCV)");
  pls->col0(2);
  pls->line(static_cast<PLINT>(lm.size()), lm.data(), lr.data());
  for (const LCurvePoint& p : h.lcurve)
    if (p.lambda == h.lambda) {
      PLFLT x[] = {std::log10(std::max(p.misfit, 1e-300))}, y[] = {std::log10(std::max(p.roughness, 1e-300))};
      pls->col0(3);
      pls->ssym(0, 2.5);
      pls->poin(1, x, y, 4);
    }
  return {"history.png", "lcurve.png"};
}

}  // namespace plumex::fit
