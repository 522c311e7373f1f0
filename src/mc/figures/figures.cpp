#include "mc/figures.hpp"

#include <plstream.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "figures/png_figure.hpp"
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

std::unique_ptr<plstream> openFigure(const FigurePath& pathOf, const FigureInput& in, const std::string& name) {
  drawing = (in.shownFolder / name).string();
  return figures::openPngFigure(pathOf(name), stopOnPlotError, [](const std::filesystem::path&) {
    tooling::ioFailure("cannot write " + drawing + ": " + std::strerror(errno));
  });
}

std::pair<double, double> openRange(double lo, double hi) {
  if (hi > lo) return {lo, hi};
  const double pad = lo == 0 ? 1.0 : 0.5 * std::fabs(lo);
  return {lo - pad, hi + pad};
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

// One curve of the well values: the values [first, first + times), its
// figure's file, title and value axis.
struct Curve {
  std::size_t first = 0;
  std::string name, title, valueLabel;
};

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
  const double top = std::max(*std::max_element(p95.begin(), p95.end()), *std::max_element(base.begin(), base.end()));
  const std::string& name = curve.name;
  auto pls = openFigure(pathOf, in, name);
  const auto [t0, t1] = openRange(o.times.front(), o.times.back());
  const auto [c0, c1] = openRange(0.0, 1.05 * top);
  pls->vpor(0.09, 0.95, 0.11, 0.9);
  pls->wind(t0, t1, c0, c1);
  fillBand(*pls, o.times, p05, p95, 12);
  fillBand(*pls, o.times, p25, p75, 13);
  pls->col0(2);
  pls->width(2);
  pls->line(static_cast<PLINT>(nt), o.times.data(), p50.data());
  pls->col0(1);
  pls->lsty(2);
  pls->line(static_cast<PLINT>(nt), o.times.data(), base.data());
  pls->lsty(1);
  pls->width(1);
  pls->box("bcnstg", 0, 0, "bcnstgv", 0, 0);
  const std::string timeLabel = in.timeUnit.empty() ? "time" : "time (" + in.timeUnit + ")";
  pls->lab(timeLabel.c_str(), curve.valueLabel.c_str(), "");
  const std::string title = curve.title + ": " + std::to_string(in.evaluated) + " realisations";
  pls->mtex("t", 2.2, 0.5, 0.5, title.c_str());
  pls->schr(0, 0.7);
  pls->mtex("t", 0.8, 0.5, 0.5, "P05-P95 and P25-P75 bands, median (blue), base job (dashed)");
  pls->schr(0, 0.9);
  return name;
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
  auto pls = openFigure(pathOf, in, name);
  const double n = static_cast<double>(order.size());
  pls->vpor(0.42, 0.95, 0.11, 0.9);
  pls->wind(-1, 1, 0, std::max(n, 1.0));
  for (std::size_t k = 0; k < order.size(); ++k) {
    const double rho = s.rho[order[k]][metric];
    const double row = static_cast<double>(k);
    const PLFLT x[] = {0, rho, rho, 0}, y[] = {row + 0.15, row + 0.15, row + 0.85, row + 0.85};
    pls->col0(rho < 0 ? 2 : 5);
    pls->fill(4, x, y);
    pls->col0(1);
    pls->mtex("lv", 0.5, (row + 0.5) / std::max(n, 1.0), 1.0, s.parameters[order[k]].c_str());
  }
  pls->box("bcnstg", 0, 0, "bc", 0, 0);
  pls->lab("Spearman rank correlation with the peak", "", "");
  const std::string heading = title + ": what drives the peak";
  pls->mtex("t", 2.2, 0.5, 0.5, heading.c_str());
  return name;
}

// The layer of the grid nearest `z`, as a map [x][y] of P(C > threshold k).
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
    for (std::size_t j = 0; j < ny; ++j) map[i][j] = p[j * nx + i];
  std::vector<const PLFLT*> columns;
  for (const auto& column : map) columns.push_back(column.data());

  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%zu_%02zu.png", k + 1, t + 1);
  const std::string name = std::string("exceed_") + suffix;
  auto pls = openFigure(pathOf, in, name);
  pls->vpor(0.09, 0.84, 0.11, 0.9);
  pls->wind(g.x.front(), g.x.back(), g.y.front(), g.y.back());
  std::vector<PLFLT> levels;
  for (int l = 0; l <= 20; ++l) levels.push_back(l / 20.0);
  pls->shades(columns.data(), static_cast<PLINT>(nx), static_cast<PLINT>(ny), nullptr, g.x.front(), g.x.back(),
              g.y.front(), g.y.back(), levels.data(), static_cast<PLINT>(levels.size()), 1.0, 0, 0.0, plcallback::fill,
              true, nullptr, nullptr);
  // The 10, 50 and 90 % contours over the nodes' own coordinates.
  std::vector<PLFLT> xg(g.x.begin(), g.x.end()), yg(g.y.begin(), g.y.end());
  PLcGrid grid{xg.data(), yg.data(), nullptr, static_cast<PLINT>(nx), static_cast<PLINT>(ny), 0};
  const PLFLT contours[] = {0.1, 0.5, 0.9};
  pls->col0(1);
  pls->width(2);
  pls->cont(columns.data(), static_cast<PLINT>(nx), static_cast<PLINT>(ny), 1, static_cast<PLINT>(nx), 1,
            static_cast<PLINT>(ny), contours, 3, plcallback::tr1, &grid);
  pls->width(1);
  pls->box("bcnst", 0, 0, "bcnstv", 0, 0);
  pls->lab("x", "y", "");
  char title[200];
  std::snprintf(title, sizeof title, "P(C > %s) at t = %g, z = %g (contours 10, 50, 90 %%)",
                in.thresholdTexts[k].c_str(), o.gridTimes[t], g.z[layer]);
  pls->mtex("t", 2.2, 0.5, 0.5, title);
  PLFLT barWidth = 0, barHeight = 0;
  PLINT labelOptions[] = {PL_COLORBAR_LABEL_RIGHT};
  const char* labels[] = {"probability of exceeding"};
  const char* axisOptions[] = {"bcvtm"};
  PLFLT ticks[] = {0.0};
  PLINT subTicks[] = {0};
  PLINT valueCounts[] = {static_cast<PLINT>(levels.size())};
  const PLFLT* values[] = {levels.data()};
  pls->colorbar(&barWidth, &barHeight, PL_COLORBAR_SHADE, PL_POSITION_RIGHT, 0.02, 0.0, 0.03, 1.0, 0, 1, 1, 0.0, 0.0, 0,
                0.0, 1, labelOptions, labels, 1, axisOptions, ticks, subTicks, valueCounts, values);
  return name;
}

}  // namespace

bool figuresAvailable() { return hasPngDevice(); }

namespace {

std::string valueLabel(const std::string& quantity, const std::string& unit) {
  return unit.empty() ? quantity : quantity + " (" + unit + ")";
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
    const std::string part =
        o.namedSpecies ? std::string(1, '_').append(tooling::fileNamePart(o.species[s])).append(".png") : ".png";
    for (std::size_t w = 0; w < o.wells.size(); ++w) {
      const std::string number = std::to_string(w + 1), title = "well " + o.wellNames[w] + ", " + o.species[s];
      names.push_back(curveFigure(pathOf, in,
                                  {(s * o.wells.size() + w) * nt, "well_" + number + part, title,
                                   valueLabel("concentration", in.concentrationUnit)}));
      if (!in.sensitivity->parameters.empty())
        names.push_back(
            tornadoFigure(pathOf, in, (s * o.wells.size() + w) * perWell, "tornado_" + number + part, title));
    }
    for (std::size_t k = 0; k < o.planes.size(); ++k)
      names.push_back(curveFigure(
          pathOf, in,
          {o.pointValues() + (s * o.planes.size() + k) * nt, "plane_" + std::to_string(k + 1) + part,
           "control plane " + o.planeNames[k] + ", " + o.species[s], valueLabel("discharge", in.dischargeUnit)}));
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
  for (std::size_t w = 0; w < o.wells.size() && !o.times.empty(); ++w) {
    const std::string number = std::to_string(w + 1), title = "well " + o.wellNames[w];
    names.push_back(curveFigure(
        pathOf, in,
        {w * o.times.size(), "well_" + number + ".png", title, valueLabel("concentration", in.concentrationUnit)}));
    if (!in.sensitivity->parameters.empty())
      names.push_back(
          tornadoFigure(pathOf, in, w * (2 + o.thresholds.size()), "tornado_" + number + ".png", title));  // peak:W
  }
  for (std::size_t k = 0; k < o.thresholds.size(); ++k)
    for (std::size_t t = 0; t < o.gridTimes.size(); ++t)
      if (auto name = exceedanceFigure(pathOf, in, k, t); !name.empty()) names.push_back(name);
  return names;
}

}  // namespace plumex::mc
