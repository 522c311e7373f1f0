#include "figures/plots.hpp"

#include <plstream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "figures/curve_runs.hpp"
#include "figures/date_axis.hpp"
#include "figures/label_places.hpp"
#include "figures/map_symbols.hpp"
#include "figures/palette.hpp"
#include "figures/png_resolution.hpp"
#include "jobs/dates.hpp"
#include "tooling/failure.hpp"
#include "tooling/text.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::post {
namespace {

// Page layout in millimetres.
constexpr double kTitleHeight = 3.0;  // characters of the figure's title
constexpr double kLabelHeight = 2.4;  // axis labels, legends, the job's title
constexpr double kLeftMargin = 20, kBottomMargin = 15, kRightMargin = 40;
constexpr double kLegendWidth = 58;  // room for the wells' legend of the breakthrough curves
constexpr double kBarWidth = 4, kBarGap = 4, kShortestBar = 50;
// Below a plan, past its tick labels and x label (kMapItemsBelow under the
// box), a strip for the scale bar and the north arrow: the bottom margin grows
// by kMapStrip.
constexpr double kMapItemsBelow = 10.5;
constexpr double kMapStrip = kMapItemsBelow + 2 * kNorthArrowRadius + 1.5 - kBottomMargin;

const char* deviceFor(const std::string& format) {
  if (format == "svg") return "svgcairo";
  if (format == "svg-plain") return "svg";
  if (format == "pdf") return "pdfcairo";
  return "pngcairo";
}

std::string extensionFor(const std::string& format) { return format == "svg-plain" ? "svg" : format; }

// PLplot ends the process on a fatal error unless its exit handler leaves by
// itself: the handler turns the error into the tool's one-line stop.
int stopOnPlotError(PLCHAR_VECTOR message) {
  tooling::usageFailure(std::string("PLplot: ") + (message ? message : "error"));
}

// Whether PLplot has the device; without it PLplot would ask on the console.
bool hasDevice(std::string_view device) {
  std::vector<const char*> menus(256), names(256);
  const char** menuList = menus.data();
  const char** nameList = names.data();
  int count = static_cast<int>(names.size());
  plgDevs(&menuList, &nameList, &count);
  for (int d = 0; d < count; ++d) {
    if (nameList[d] != nullptr && device == nameList[d]) return true;
  }
  return false;
}

// A figure: the file it is drawn into, its stream and the page size in
// millimetres of the page asked for. PLplot's millimetres depend on the
// device; `mm` converts to them. The stream goes before the file, so that the
// device has let the file go before an unfinished one is removed.
struct Figure {
  std::unique_ptr<tooling::WholeFile> file;
  std::unique_ptr<plstream> pls;
  double width = 0, height = 0;
  double mm = 1;
  double dpi = 0;  // a PNG's pixels per inch; 0 for a vector figure
  double operator()(double millimetres) const { return millimetres * mm; }
};

// The figure is drawn into a temporary file beside its target (PLplot ends
// the process when it cannot open its output, so the file is made here first
// and a failure reported as any other). PNG figures have `dpi` pixels per
// inch; vector figures are laid out in points.
Figure openFigure(const std::string& name, const PlotOptions& options, double heightMm) {
  plsexit(stopOnPlotError);
  const char* device = deviceFor(options.format);
  if (!hasDevice(device)) {
    tooling::usageFailure(std::string("PLplot has no ") + device + " device (Debian package plplot-driver-cairo)");
  }
  Figure f{std::make_unique<tooling::WholeFile>(name, tooling::contentOfName(name)), std::make_unique<plstream>(),
           10 * options.widthCm, heightMm};
  const double perInch = options.format == "png" ? options.dpi : 72.0;
  f.pls->sdev(device);
  f.pls->sfnam(f.file->path().c_str());
  f.pls->spage(perInch, perInch, static_cast<PLINT>(std::lround(options.widthCm / 2.54 * perInch)),
               static_cast<PLINT>(std::lround(heightMm / 25.4 * perInch)), 0, 0);
  figures::usePalette(*f.pls);
  f.pls->init();
  f.pls->adv(0);
  f.pls->col0(1);
  PLFLT x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  f.pls->gspa(x0, x1, y0, y1);
  f.mm = (x1 - x0) / f.width;
  if (options.format == "png") f.dpi = options.dpi;
  return f;
}

// Ends the drawing, which PLplot completes only when its stream ends, gives
// a PNG its resolution and puts the figure in place once its file is checked
// complete; returns its name.
std::string finishFigure(Figure& f) {
  f.pls.reset();
  if (f.dpi > 0) figures::addResolution(f.file->path(), f.dpi, f.file->target().string());
  f.file->commit();
  return f.file->target().string();
}

// A window that PLplot accepts: an empty range is widened around its value.
std::pair<double, double> openRange(double lo, double hi) {
  if (hi > lo) return {lo, hi};
  const double pad = lo == 0 ? 1.0 : 0.5 * std::fabs(lo);
  return {lo - pad, hi + pad};
}

// The job's title as text: an older input file's title in Latin-1 is decoded.
std::string trimmedTitle(const ProblemData& p) {
  const std::size_t end = p.TITLE.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : tooling::utf8Text(p.TITLE.substr(0, end + 1));
}

// The results drawn and the stem the figures are named after.
struct ShownJob {
  const Results& results;
  std::string stem;  // the figures' names: the job's stem, or STEM_SPECIES
  const ProblemData& problem;
  const Quantity& concentration;
  std::string name;     // the job's name in the titles
  std::string species;  // named in the titles; empty for a job's one concentration

  std::size_t wells() const { return results.wells.size(); }
  std::size_t outputTimes() const { return results.wellTimes.size(); }
  std::size_t distributions() const { return results.gridTimes.size(); }
  double well(std::size_t w, std::size_t time) const { return concentration.wells[results.wellIndex(w, time)]; }
  // Node (i, j, k) of distribution time n, every index from 0.
  double node(std::size_t n, std::size_t i, std::size_t j, std::size_t k) const {
    return concentration.grid[results.gridIndex(n, k, j, i)];
  }
};

// One coordinate of every well, as the maps mark them.
std::vector<double> wellCoordinates(const ShownJob& job, double Point::*axis) {
  std::vector<double> c;
  for (const Point& well : job.results.wells) c.push_back(well.*axis);
  return c;
}

std::string jobName(const ShownJob& job) {
  const std::size_t slash = job.stem.find_last_of('/');
  return slash == std::string::npos ? job.stem : job.stem.substr(slash + 1);
}

std::string baseName(const std::string& stem) {
  const std::size_t slash = stem.find_last_of('/');
  return slash == std::string::npos ? stem : stem.substr(slash + 1);
}

// The job's name as the figures show it: a file name need not be UTF-8.
std::string shownName(const ShownJob& job) { return job.name; }

// What a title says the figure shows: "PCE " before "breakthrough curves".
std::string speciesWord(const ShownJob& job) { return job.species.empty() ? "" : job.species + " "; }

std::string concentrationLabel(const ShownJob& job, const PlotOptions& o) {
  return withUnit(speciesWord(job) + "concentration", o.units.concentration);
}

std::string figureName(const ShownJob& job, const std::string& what, const PlotOptions& options) {
  const std::string base = options.folder.empty() ? job.stem : options.folder + "/" + jobName(job);
  return base + "_" + what + "." + extensionFor(options.format);
}

// The names of the figures plotJob draws, in the order it draws them.
std::vector<std::string> figureNames(const ShownJob& job, const PlotOptions& o) {
  std::vector<std::string> names;
  if (job.outputTimes() > 0) names.push_back(figureName(job, "btc", o));
  for (std::size_t n = 1; n <= job.distributions(); ++n) {
    names.push_back(figureName(job, "plan_" + tooling::twoDigits(n), o));
    names.push_back(figureName(job, "section_" + tooling::twoDigits(n), o));
  }
  return names;
}

std::string lengthText(double value, const PlotOptions& o) {
  return tooling::shortestText(value) + (o.units.length.empty() ? "" : " " + o.units.length);
}
std::string timeText(double value, const PlotOptions& o) {
  return tooling::shortestText(value) + (o.units.time.empty() ? "" : " " + o.units.time);
}
// A distribution time in a title: "1825 d", and its date with a [time] origin: "1825 d (2024-12-31)".
std::string datedTimeText(double value, const Results& r, const PlotOptions& o) {
  const std::optional<jobs::JobClock> clock = jobs::JobClock::of(r.labels);
  return timeText(value, o) + (clock ? " (" + clock->date(value) + ")" : "");
}
std::string concentrationText(double value, const PlotOptions& o) {
  return tooling::shortestText(value) + (o.units.concentration.empty() ? "" : " " + o.units.concentration);
}

// The figure's title and, smaller, the job's title, wrapped to the page
// width: each line with its character height and its baseline from the top.
struct TitleLine {
  std::string text;
  double height = 0, fromTop = 0;
};
struct TitleBlock {
  std::vector<TitleLine> lines;
  double height = 0;  // millimetres from the top of the page to the figure below
};

TitleBlock titleBlock(double pageWidth, const std::string& title, const std::string& jobTitle,
                      const std::vector<std::string>& notes = {}) {
  TitleBlock block;
  double y = 2;
  auto add = [&](const std::string& text, double height) {
    const auto width = static_cast<std::size_t>((pageWidth - 12) / (0.8 * height));
    for (const std::string& line : wrapText(text, std::max<std::size_t>(width, 10))) {
      y += 1.5 * height;
      block.lines.push_back({line, height, y});
    }
    y += 0.3 * height;
  };
  add(title, kTitleHeight);
  if (!jobTitle.empty()) add(jobTitle, kLabelHeight);
  for (const std::string& note : notes) add(note, kLabelHeight);
  block.height = y + 3;
  return block;
}

void drawTitles(const Figure& f, const TitleBlock& block) {
  plstream& pls = *f.pls;
  pls.vpor(0, 1, 0, 1);
  pls.wind(0, 1, 0, 1);
  for (const TitleLine& line : block.lines) {
    pls.schr(f(line.height), 1.0);
    pls.ptex(0.5, 1 - (line.fromTop - 0.35 * line.height) / f.height, 1, 0, 0.5, line.text.c_str());
  }
  pls.schr(f(kLabelHeight), 1.0);
}

// Axis and colour bar labels of a log scale: the concentration at each decade.
void decadeLabels(PLINT, PLFLT value, char* label, PLINT length, PLPointer) {
  std::snprintf(label, static_cast<std::size_t>(length), "%s", decadeLabel(value).c_str());
}

// A shaded map over nodes: a[ix][iy] at node coordinates u[ix], v[iy].
struct NodeMap {
  std::vector<double> u, v;
  std::vector<std::vector<double>> a;
};

// PLplot shades a rectangle between the outer nodes; an axis with a single
// node becomes a band one spacing wide, so every map has an area.
void widenSingleNodes(NodeMap& map, double du, double dv) {
  if (map.u.size() == 1) {
    map.u = {map.u[0] - 0.5 * du, map.u[0] + 0.5 * du};
    map.a.push_back(map.a[0]);
  }
  if (map.v.size() == 1) {
    map.v = {map.v[0] - 0.5 * dv, map.v[0] + 0.5 * dv};
    for (auto& column : map.a) column.push_back(column[0]);
  }
}

// Where a map goes on the page, in millimetres.
struct MapBox {
  double left = 0, right = 0, bottom = 0, top = 0;
  double areaBottom = 0, areaTop = 0;  // the height the box may use
};

// The largest box of `aspect` (height over width) that fits below the titles
// of a page `width` x `height` millimetres, with a strip `strip` high below
// its axis labels.
MapBox fitBox(double width, double height, double titles, double aspect, double strip) {
  MapBox box;
  box.areaTop = height - titles;
  box.areaBottom = kBottomMargin;
  const double room = box.areaTop - box.areaBottom - strip;
  double w = width - kLeftMargin - kRightMargin, h = w * aspect;
  if (h > room) h = room, w = room / aspect;
  box.left = kLeftMargin;
  box.right = kLeftMargin + w;
  box.top = box.areaTop;
  box.bottom = box.areaTop - h;
  return box;
}

// The page height a map needs: a flat map at true scale leaves no empty band
// below it, though the colour bar keeps its shortest length.
double trimmedHeight(double height, double titles, const MapBox& box, double strip) {
  return std::min(height, titles + std::max(box.top - box.bottom + strip, kShortestBar) + kBottomMargin);
}

// A map's figure: the page trimmed to the map, the titles drawn, the box in place.
Figure openMap(const std::string& name, const PlotOptions& o, const TitleBlock& titles, double aspect, MapBox& box,
               double strip = 0) {
  const double width = 10 * o.widthCm;
  box = fitBox(width, 10 * o.heightCm, titles.height, aspect, strip);
  const double height = trimmedHeight(10 * o.heightCm, titles.height, box, strip);
  box = fitBox(width, height, titles.height, aspect, strip);
  Figure f = openFigure(name, o, height);
  drawTitles(f, titles);
  return f;
}

std::vector<const PLFLT*> columnPointers(const std::vector<std::vector<double>>& a) {
  std::vector<const PLFLT*> columns;
  for (const auto& column : a) columns.push_back(column.data());
  return columns;
}

// Standards as dashed black contour lines of the concentration, labelled with
// their values.
void drawStandards(plstream& pls, const NodeMap& map, const std::vector<double>& standards) {
  if (standards.empty()) return;
  std::vector<PLFLT> u = map.u, v = map.v;
  PLcGrid grid{u.data(), v.data(), nullptr, static_cast<PLINT>(u.size()), static_cast<PLINT>(v.size()), 0};
  const auto columns = columnPointers(map.a);
  pls.col0(1);
  pls.lsty(2);
  pls.width(1.6);
  pls.setcontlabelformat(3, 2);
  pls.setcontlabelparam(0.008, 0.75, 0.35, 1);
  pls.cont(columns.data(), static_cast<PLINT>(u.size()), static_cast<PLINT>(v.size()), 1, static_cast<PLINT>(u.size()),
           1, static_cast<PLINT>(v.size()), standards.data(), static_cast<PLINT>(standards.size()), plcallback::tr1,
           &grid);
  pls.setcontlabelparam(0.006, 0.3, 0.1, 0);
  pls.lsty(1);
  pls.width(1);
}

// The colour bar beside the map's box: at least kShortestBar tall where the
// page allows, centred on the box.
void drawColourBar(const Figure& f, const MapBox& box, const std::vector<double>& levels, bool log,
                   const std::string& label) {
  const double centre = 0.5 * (box.bottom + box.top);
  const double length = std::min(std::max(box.top - box.bottom, kShortestBar), box.areaTop - box.areaBottom);
  const double bottom = std::clamp(centre - 0.5 * length, box.areaBottom, box.areaTop - length);
  plstream& pls = *f.pls;
  pls.svpa(f(box.right + kBarGap), f(box.right + kBarGap + kBarWidth), f(bottom), f(bottom + length));
  pls.wind(0, 1, 0, 1);
  if (log) pls.slabelfunc(decadeLabels, nullptr);
  PLFLT barWidth = 0, barHeight = 0;
  PLINT labelOptions[] = {PL_COLORBAR_LABEL_RIGHT};
  const char* labels[] = {label.c_str()};
  const char* axisOptions[] = {log ? "bcvtmo" : "bcvtm"};
  PLFLT ticks[] = {log && levels.back() - levels.front() >= 2 ? 1.0 : 0.0};
  PLINT subTicks[] = {0};
  PLINT valueCounts[] = {static_cast<PLINT>(levels.size())};
  const PLFLT* values[] = {levels.data()};
  pls.colorbar(&barWidth, &barHeight, PL_COLORBAR_SHADE, PL_POSITION_LEFT | PL_POSITION_INSIDE, 0, 0, 1, 1, 0, 1, 1,
               0.0, 0.0, 0, 0.0, 1, labelOptions, labels, 1, axisOptions, ticks, subTicks, valueCounts, values);
  if (log) pls.slabelfunc(nullptr, nullptr);
}

// The shaded map with its standards, axes and colour bar; leaves the map's
// viewport and window current for the patch and the wells.
void drawShadedMap(const Figure& f, const MapBox& box, NodeMap map, const std::vector<double>& levels,
                   const PlotOptions& o, const std::string& xLabel, const std::string& yLabel,
                   const std::string& barLabel) {
  NodeMap shaded = map;
  const double floor = std::pow(10.0, levels.front());
  for (auto& column : shaded.a) {
    for (double& c : column) {
      if (!std::isfinite(c))
        c = o.log ? levels.front() : 0.0;
      else if (o.log)
        c = std::log10(std::max(c, floor));
    }
  }
  for (auto& column : map.a) {
    for (double& c : column) c = std::isfinite(c) ? c : 0.0;
  }
  const auto columns = columnPointers(shaded.a);
  plstream& pls = *f.pls;
  pls.svpa(f(box.left), f(box.right), f(box.bottom), f(box.top));
  pls.wind(map.u.front(), map.u.back(), map.v.front(), map.v.back());
  pls.shades(columns.data(), static_cast<PLINT>(map.u.size()), static_cast<PLINT>(map.v.size()), nullptr, map.u.front(),
             map.u.back(), map.v.front(), map.v.back(), levels.data(), static_cast<PLINT>(levels.size()), 1.0, 0, 0.0,
             plcallback::fill, true, nullptr, nullptr);
  drawStandards(pls, map, o.standards);
  pls.col0(1);
  pls.width(1.0);
  pls.box("bcnst", 0, 0, "bcnstv", 0, 0);
  pls.lab(xLabel.c_str(), yLabel.c_str(), "");
  drawColourBar(f, box, levels, o.log, barLabel);
  pls.svpa(f(box.left), f(box.right), f(box.bottom), f(box.top));
  pls.wind(map.u.front(), map.u.back(), map.v.front(), map.v.back());
}

// Wells as small crosses with their labels beside them; wells that fall on
// the same spot of the view share one label ("4,5"), and a label that would
// cover another moves up or down by a line (figures/label_places.hpp).
void drawWells(plstream& pls, const std::vector<double>& u, const std::vector<double>& v,
               const std::vector<std::string>& labels) {
  pls.col0(1);
  pls.ssym(0, 1.0);
  PLFLT x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  pls.gvpw(x0, x1, y0, y1);
  // PLplot's millimetres per unit of the window, and the text height in them.
  PLFLT dx0 = 0, dx1 = 0, dy0 = 0, dy1 = 0, px0 = 0, px1 = 0, py0 = 0, py1 = 0, defaultHeight = 0, height = 0;
  pls.gvpd(dx0, dx1, dy0, dy1);
  pls.gspa(px0, px1, py0, py1);
  pls.gchr(defaultHeight, height);
  const double perU = (dx1 - dx0) * (px1 - px0) / (x1 - x0), perV = (dy1 - dy0) * (py1 - py0) / (y1 - y0);
  const double gap = 0.012 * (x1 - x0);  // labels start just right of the cross
  std::vector<bool> labelled(u.size(), false);
  std::vector<std::pair<std::size_t, std::string>> shown;  // a well and its label
  for (std::size_t w = 0; w < u.size(); ++w) {
    const PLFLT x[] = {u[w]}, y[] = {v[w]};
    pls.poin(1, x, y, 5);
    if (labelled[w]) continue;
    std::string label;
    for (std::size_t other = w; other < u.size(); ++other) {
      if (u[other] != u[w] || v[other] != v[w]) continue;
      labelled[other] = true;
      if (!label.empty()) label += ',';
      label += labels[other];
    }
    shown.emplace_back(w, label);
  }
  std::vector<figures::LabelPlace> places;
  for (const auto& [w, label] : shown) {
    places.push_back({(u[w] + gap - x0) * perU, (v[w] - y0) * perV, 0.62 * height * static_cast<double>(label.size())});
  }
  const std::vector<double> shifts = figures::labelShifts(places, 1.25 * height);
  for (std::size_t n = 0; n < shown.size(); ++n) {
    const std::size_t w = shown[n].first;
    pls.ptex(u[w] + gap, v[w] + shifts[n] / perV, 1, 0, 0, shown[n].second.c_str());
  }
}

// A patch as a thick blue segment on x = `x`.
void drawPatch(plstream& pls, double from, double to, double x = 0) {
  pls.col0(2);
  pls.width(6);
  pls.join(x, from, x, to);
  pls.width(1);
  pls.col0(1);
}

// The wells' labels on the maps: their numbers, a site job's wells their names.
std::vector<std::string> mapWellLabels(const ShownJob& job, const PlotOptions& o) {
  std::vector<std::string> labels;
  const std::vector<std::string>& names = job.results.labels.wellNames;
  for (std::size_t w = 0; w < job.wells(); ++w) {
    labels.push_back(o.siteJob && names.size() == job.wells() ? names[w] : std::to_string(w + 1));
  }
  return labels;
}

// A site job's sources on a plan: each a segment across the flow at its own x.
void drawPlanSources(plstream& pls, const ShownJob& job, const PlotOptions& o) {
  if (!o.siteJob) return drawPatch(pls, -0.5 * job.problem.WIDTH, 0.5 * job.problem.WIDTH);
  for (const SiteSource& s : o.siteJob->sources) drawPatch(pls, s.y - 0.5 * s.width, s.y + 0.5 * s.width, s.x);
}

// On a section along y = `row`, the sources the row crosses, from bottom to top.
void drawSectionSources(plstream& pls, const ShownJob& job, const PlotOptions& o, double row) {
  if (!o.siteJob) return drawPatch(pls, job.problem.Z1, job.problem.Z2);
  for (const SiteSource& s : o.siteJob->sources) {
    if (std::fabs(row - s.y) <= 0.5 * s.width) drawPatch(pls, s.bottom, s.top, s.x);
  }
}

// On a section, a screened well is its screen, a black line from bottom to
// top, labelled at the top; returns the heights of the wells' labels.
std::vector<double> drawScreens(plstream& pls, const ShownJob& job) {
  std::vector<double> z = wellCoordinates(job, &Point::z);
  const std::vector<Screen>& screens = job.results.screens;
  if (screens.empty()) return z;
  pls.col0(1);
  pls.width(3);
  for (std::size_t w = 0; w < screens.size() && w < z.size(); ++w) {
    if (!std::isfinite(screens[w].bottom)) continue;
    const double x = job.results.wells[w].x;
    pls.join(x, screens[w].bottom, x, screens[w].top);
    z[w] = screens[w].top;
  }
  pls.width(1);
  return z;
}

// ", dashed: standard 10 mg/L" for the titles of the maps.
std::string standardsNote(const PlotOptions& o) {
  if (o.standards.empty()) return "";
  std::string note = o.standards.size() == 1 ? "; dashed line: standard " : "; dashed lines: standards ";
  for (std::size_t s = 0; s < o.standards.size(); ++s) {
    note += (s ? ", " : "") + concentrationText(o.standards[s], o);
  }
  return note;
}

std::string scaleNote(const PlotOptions& o) {
  return o.scale == ColourScale::Shared ? "; colour scale shared by all times" : "";
}

// A well's height as its label states it: "10 m", or "screen 2-8 m".
std::string heightText(const Results& r, std::size_t w, const PlotOptions& o) {
  if (w < r.screens.size() && std::isfinite(r.screens[w].bottom)) {
    return "screen " + tooling::shortestText(r.screens[w].bottom) + "-" + lengthText(r.screens[w].top, o);
  }
  return lengthText(r.wells[w].z, o);
}

std::vector<std::string> wellLabels(const ShownJob& job, const PlotOptions& o) {
  std::vector<std::string> labels;
  for (std::size_t w = 0; w < job.wells(); ++w) {
    const Point& at = job.results.wells[w];
    // A site job's results name its wells.
    const std::vector<std::string>& named = o.siteJob ? job.results.labels.wellNames : o.wellNames;
    const std::vector<std::string>& names = o.wellNames.size() == job.wells() ? o.wellNames : named;
    const std::string name = names.size() == job.wells() ? names[w] : "well " + std::to_string(w + 1);
    labels.push_back(name + " (" + tooling::shortestText(at.x) + ", " + tooling::shortestText(at.y) + ", " +
                     heightText(job.results, w, o) + ")");
  }
  return labels;
}

// Standards as dashed horizontal lines across the breakthrough curves, in
// `colour`, each labelled `prefix` "standard 5 mg/L".
void drawStandardLines(plstream& pls, double t0, double t1, double charHeight, const PlotOptions& o, double floor,
                       PLINT colour = 1, const std::string& prefix = "") {
  pls.col0(colour);
  for (double s : o.standards) {
    const double c = o.log ? std::log10(std::max(s, floor)) : s;
    pls.lsty(2);
    pls.width(1.6);
    pls.join(t0, c, t1, c);
    pls.lsty(1);
    pls.width(1);
    const std::string label = prefix + "standard " + concentrationText(s, o);
    pls.ptex(t0 + 0.01 * (t1 - t0), c + 1.5 * charHeight, 1, 0, 0, label.c_str());
  }
}

// One well's curve of `job` in the current colour and width, broken where it
// has no value or falls below a log axis' floor (figures/curve_runs.hpp).
void drawCurve(plstream& pls, const ShownJob& job, std::size_t w, double floor, bool log) {
  const std::vector<double>& times = job.results.wellTimes;
  std::vector<double> values(times.size());
  for (std::size_t k = 0; k < times.size(); ++k) values[k] = job.well(w, k);
  for (const auto& [first, last] : figures::curveRuns(values, log, floor)) {
    std::vector<PLFLT> t, c;
    for (std::size_t k = first; k < last; ++k) {
      t.push_back(times[k]);
      c.push_back(log ? std::log10(values[k]) : values[k]);
    }
    pls.line(static_cast<PLINT>(t.size()), t.data(), c.data());
  }
}

void drawCurves(plstream& pls, const ShownJob& job, double floor, bool log) {
  for (std::size_t w = 0; w < job.wells(); ++w) {
    pls.col0(static_cast<PLINT>(2 + w % 10));
    pls.width(2);
    drawCurve(pls, job, w, floor, log);
  }
  pls.width(1);
  pls.col0(1);
}

void drawWellLegend(plstream& pls, const std::vector<std::string>& texts) {
  const auto wells = texts.size();
  std::vector<const char*> textPointers;
  std::vector<PLINT> kinds(wells, PL_LEGEND_LINE), colours, styles(wells, 1), textColours(wells, 1);
  std::vector<PLFLT> widths(wells, 2);
  for (std::size_t w = 0; w < wells; ++w) {
    textPointers.push_back(texts[w].c_str());
    colours.push_back(static_cast<PLINT>(2 + w % 10));
  }
  PLFLT legendWidth = 0, legendHeight = 0;
  pls.legend(&legendWidth, &legendHeight, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
             PL_POSITION_RIGHT | PL_POSITION_OUTSIDE, 0.02, 0.0, 0.06, 0, 1, 1, 0, 0, static_cast<PLINT>(wells),
             kinds.data(), 1.0, 0.8, 2.0, 0.0, textColours.data(), textPointers.data(), nullptr, nullptr, nullptr,
             nullptr, colours.data(), styles.data(), widths.data(), nullptr, nullptr, nullptr, nullptr);
}

// The time axis of the curves, below a box already drawn without x ticks
// when the job has a [time] origin: dates; else model times in the time
// unit. Returns the axis title.
std::string timeAxis(plstream& pls, const Results& r, double t0, double t1, const PlotOptions& o) {
  if (const std::optional<jobs::JobClock> clock = jobs::JobClock::of(r.labels)) {
    return figures::drawDateAxis(pls, figures::dateTicks(*clock, t0, t1), true);
  }
  return withUnit("time", o.units.time);
}

// The x part of a curve box: PLplot's ticks and numbers, or none when the
// axis shows dates.
const char* timeBox(const Results& r) { return jobs::JobClock::of(r.labels) ? "bc" : "bcnstg"; }

std::string breakthroughFigure(const ShownJob& job, const PlotOptions& o) {
  const std::string name = figureName(job, "btc", o);
  const std::vector<double>& times = job.results.wellTimes;
  double top = 0;
  for (double c : job.concentration.wells) {
    if (std::isfinite(c)) top = std::max(top, c);
  }
  for (double s : o.standards) top = std::max(top, s);
  const auto [t0, t1] = openRange(times.front(), times.back());
  const double floor = o.floor.value_or(1e-4 * (top > 0 ? top : 1.0));
  auto [c0, c1] = openRange(0.0, 1.05 * top);
  if (o.log) std::tie(c0, c1) = openRange(std::log10(floor), std::log10(std::max(2 * top, 10 * floor)));

  const std::string title =
      shownName(job) + ": " + speciesWord(job) + "breakthrough curves" + (o.log ? ", log scale" : "");
  const TitleBlock titles = titleBlock(10 * o.widthCm, title, trimmedTitle(job.problem));
  Figure f = openFigure(name, o, 10 * o.heightCm);
  plstream& pls = *f.pls;
  drawTitles(f, titles);
  const double boxHeight = f.height - titles.height - kBottomMargin;
  pls.svpa(f(kLeftMargin), f(f.width - kLegendWidth), f(kBottomMargin), f(f.height - titles.height));
  pls.wind(t0, t1, c0, c1);
  if (o.log) {
    pls.slabelfunc(decadeLabels, nullptr);
    pls.box(timeBox(job.results), 0, 0, "bcgnstvlo", c1 - c0 >= 2 ? 1.0 : 0.0, 0);
    pls.slabelfunc(nullptr, nullptr);
  } else {
    pls.box(timeBox(job.results), 0, 0, "bcnstgv", 0, 0);
  }
  pls.lab(timeAxis(pls, job.results, t0, t1, o).c_str(), concentrationLabel(job, o).c_str(), "");
  drawCurves(pls, job, floor, o.log);
  drawStandardLines(pls, t0, t1, (c1 - c0) * kLabelHeight / boxHeight, o, floor);
  drawWellLegend(pls, wellLabels(job, o));
  return finishFigure(f);
}

// The strip below a plan, under its x label, so that nothing covers the map:
// the scale bar at the left and, on a site, the north arrow at the right,
// drawn in page millimetres.
void drawMapItems(const Figure& f, const MapBox& box, const NodeMap& map, const PlotOptions& o) {
  const double middle = box.bottom - kMapItemsBelow - kNorthArrowRadius;
  plstream& pls = *f.pls;
  pls.vpor(0, 1, 0, 1);
  pls.wind(0, f.width, 0, f.height);
  pls.schr(f(kLabelHeight), 1.0);
  pls.col0(1);
  const double width = map.u.back() - map.u.front();
  const double length = scaleBarLength(width);
  double used = box.left;  // where the scale bar's label ends
  if (length > 0) {
    const double millimetres = length * (box.right - box.left) / width;
    const std::string label = tooling::shortestText(length) + (o.units.length.empty() ? "" : " " + o.units.length);
    used = drawScaleBar(pls, box.left, middle, millimetres, label, kLabelHeight);
  }
  // Right-aligned with the map, unless a narrow map puts it after the label.
  const double arrowX = std::max(box.right, used + 2 + 2 * kNorthArrowRadius) - kNorthArrowRadius;
  if (o.site) drawNorthArrow(pls, arrowX, middle, gridNorth(o.site->azimuth), kLabelHeight);
}

std::string planFigure(const ShownJob& job, std::size_t n, const std::vector<double>& levels, const PlotOptions& o) {
  const std::string name = figureName(job, "plan_" + tooling::twoDigits(n), o);
  const ProblemData& p = job.problem;
  const GridAxes& g = job.results.grid;
  const double time = job.results.gridTimes[n - 1];
  const bool sources = o.siteJob && !o.siteJob->sources.empty();
  const double middle =
      sources ? 0.5 * (o.siteJob->sources[0].bottom + o.siteJob->sources[0].top) : 0.5 * (p.Z1 + p.Z2);
  const int k = nearestIndex(g.z, o.z.value_or(middle));

  NodeMap map{g.x, g.y, {}};
  for (std::size_t i = 0; i < g.x.size(); ++i) {
    auto& column = map.a.emplace_back();
    for (std::size_t j = 0; j < g.y.size(); ++j)
      column.push_back(job.node(n - 1, i, j, static_cast<std::size_t>(k - 1)));
  }
  widenSingleNodes(map, p.DX, p.DY);
  const std::string title = shownName(job) + ": " + speciesWord(job) +
                            "plan view at z = " + lengthText(g.z[static_cast<std::size_t>(k - 1)], o) + ", time " +
                            datedTimeText(time, job.results, o) + scaleNote(o) + standardsNote(o);
  const double aspect = (map.v.back() - map.v.front()) / (map.u.back() - map.u.front());
  const std::vector<std::string> notes =
      o.site ? mapNotes(*o.site, map.u.front(), map.v.front(), map.u.back(), map.v.back(), o.units.length)
             : std::vector<std::string>{};
  MapBox box;
  Figure f = openMap(name, o, titleBlock(10 * o.widthCm, title, trimmedTitle(p), notes), aspect, box, kMapStrip);
  drawShadedMap(f, box, map, levels, o, withUnit("x", o.units.length), withUnit("y", o.units.length),
                concentrationLabel(job, o));
  drawPlanSources(*f.pls, job, o);
  drawWells(*f.pls, wellCoordinates(job, &Point::x), wellCoordinates(job, &Point::y), mapWellLabels(job, o));
  drawMapItems(f, box, map, o);
  return finishFigure(f);
}

std::string sectionFigure(const ShownJob& job, std::size_t n, const std::vector<double>& levels, const PlotOptions& o) {
  const std::string name = figureName(job, "section_" + tooling::twoDigits(n), o);
  const ProblemData& p = job.problem;
  const GridAxes& g = job.results.grid;
  const double time = job.results.gridTimes[n - 1];
  const int j = nearestIndex(g.y, 0.0);

  NodeMap map{g.x, g.z, {}};
  for (std::size_t i = 0; i < g.x.size(); ++i) {
    auto& column = map.a.emplace_back();
    for (std::size_t k = 0; k < g.z.size(); ++k)
      column.push_back(job.node(n - 1, i, static_cast<std::size_t>(j - 1), k));
  }
  widenSingleNodes(map, p.DX, p.DZ);
  // The exaggeration that would fill the page below a two-line title,
  // rounded down to 1, 2, 5, 10, ...
  const double trueAspect = (map.v.back() - map.v.front()) / (map.u.back() - map.u.front());
  const double room = (10 * o.heightCm - kBottomMargin - 4 * kTitleHeight - 2 * kLabelHeight) /
                      (10 * o.widthCm - kLeftMargin - kRightMargin);
  const double exaggeration = o.trueScale ? 1.0 : verticalExaggeration(room / trueAspect);
  const std::string scale =
      exaggeration == 1 ? ", true scale" : ", vertical exaggeration " + tooling::shortestText(exaggeration) + "x";
  const std::string title = shownName(job) + ": " + speciesWord(job) +
                            "section at y = " + lengthText(g.y[static_cast<std::size_t>(j - 1)], o) + ", time " +
                            datedTimeText(time, job.results, o) + scale + scaleNote(o) + standardsNote(o);
  MapBox box;
  Figure f = openMap(name, o, titleBlock(10 * o.widthCm, title, trimmedTitle(p)), exaggeration * trueAspect, box);
  drawShadedMap(f, box, map, levels, o, withUnit("x", o.units.length), withUnit("z", o.units.length),
                concentrationLabel(job, o));
  drawSectionSources(*f.pls, job, o, g.y[static_cast<std::size_t>(j - 1)]);
  drawWells(*f.pls, wellCoordinates(job, &Point::x), drawScreens(*f.pls, job), mapWellLabels(job, o));
  return finishFigure(f);
}

// The range of the finite values of distribution time `only` (from 0), or of all of them.
std::pair<double, double> valueRange(const ShownJob& job, std::optional<std::size_t> only) {
  const std::vector<double>& grid = job.concentration.grid;
  const std::size_t nodes = job.results.nodes();
  const std::size_t from = only ? *only * nodes : 0, to = only ? from + nodes : grid.size();
  double smallest = 0, largest = 0;
  for (std::size_t n = from; n < to; ++n) {
    if (!std::isfinite(grid[n])) continue;
    smallest = std::min(smallest, grid[n]);
    largest = std::max(largest, grid[n]);
  }
  return {smallest, largest};
}

// The quantities drawn: a job's one concentration, or each species of a site
// job as a job of its own whose stem is STEM_SPECIES, with its standard when
// none is given.
struct ShownSpecies {
  ShownJob job;
  PlotOptions options;
};

std::vector<ShownSpecies> shownSpecies(const Results& r, const std::string& stem, const PlotOptions& o) {
  const std::string name = tooling::utf8Text(baseName(stem));
  const std::vector<Quantity>& q = r.quantities;
  const auto one = std::find_if(q.begin(), q.end(), [](const Quantity& c) { return c.name == "concentration"; });
  if (one != q.end()) return {{ShownJob{r, stem, r.job.values, *one, name, ""}, o}};
  std::vector<ShownSpecies> shown;
  const std::vector<double> none;
  const std::vector<double>& standards = o.siteJob ? o.siteJob->standards : none;
  for (std::size_t s = 0; s < q.size(); ++s) {
    PlotOptions own = o;
    if (own.standards.empty() && s < standards.size() && std::isfinite(standards[s])) own.standards = {standards[s]};
    shown.push_back(
        {ShownJob{r, stem + "_" + tooling::fileNamePart(q[s].name), r.job.values, q[s], name, q[s].name}, own});
  }
  return shown;
}

std::string wellSpeciesName(const Results& r, const std::string& stem, std::size_t w, const PlotOptions& o) {
  const std::string base = o.folder.empty() ? stem : o.folder + "/" + baseName(stem);
  const std::string well = w < r.labels.wellNames.size() ? r.labels.wellNames[w] : std::to_string(w + 1);
  return base + "_" + tooling::fileNamePart(well) + "_species." + extensionFor(o.format);
}

// Species or wells whose names differ only in what a file name cannot hold.
void refuseSharedNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  const auto twice = std::adjacent_find(names.begin(), names.end());
  if (twice != names.end()) {
    tooling::refuse("two species or wells would share the figure " + *twice + ": rename one of them");
  }
}

// Where the standards' lines of the species figure go: across the times t0
// to t1, labels `charHeight` high in axis units, above the log axis' floor.
struct StandardsFrame {
  double t0, t1, charHeight, floor;
};

// Each species' standard as a dashed line in its colour; species of one
// standard share its line (in black when they are several).
void drawSpeciesStandards(plstream& pls, const std::vector<ShownSpecies>& shown, const PlotOptions& o,
                          const StandardsFrame& frame) {
  std::vector<std::pair<double, std::vector<std::size_t>>> standards;
  for (std::size_t s = 0; s < shown.size(); ++s) {
    for (double c : shown[s].options.standards) {
      const auto same = std::find_if(standards.begin(), standards.end(), [c](const auto& l) { return l.first == c; });
      if (same == standards.end())
        standards.push_back({c, {s}});
      else
        same->second.push_back(s);
    }
  }
  PlotOptions line = o;
  line.log = true;
  for (const auto& [c, species] : standards) {
    std::string names;
    for (std::size_t s : species) names += (names.empty() ? "" : ", ") + shown[s].job.species;
    line.standards = {c};
    const auto colour = static_cast<PLINT>(species.size() == 1 ? 2 + species[0] % 10 : 1);
    drawStandardLines(pls, frame.t0, frame.t1, frame.charHeight, line, frame.floor, colour, names + " ");
  }
}

// Every species' curve at well `w` on a log axis, each with its standard in
// its colour: where a chain's daughters cross their standards.
std::string wellSpeciesFigure(const std::vector<ShownSpecies>& shown, const std::string& stem, std::size_t w,
                              const PlotOptions& o) {
  const ShownJob& first = shown.front().job;
  const std::vector<double>& times = first.results.wellTimes;
  const std::string name = wellSpeciesName(first.results, stem, w, o);
  double top = 0, lowestStandard = INFINITY;
  for (const ShownSpecies& one : shown) {
    for (std::size_t k = 0; k < times.size(); ++k) {
      if (std::isfinite(one.job.well(w, k))) top = std::max(top, one.job.well(w, k));
    }
    for (double s : one.options.standards) top = std::max(top, s), lowestStandard = std::min(lowestStandard, s);
  }
  const auto [t0, t1] = openRange(times.front(), times.back());
  const double floor = o.floor.value_or(std::min(1e-4 * (top > 0 ? top : 1.0), 0.1 * lowestStandard));
  const auto [c0, c1] = openRange(std::log10(floor), std::log10(std::max(2 * top, 10 * floor)));

  const std::string title = shownName(first) + ": every species at " + wellLabels(first, o)[w] + ", log scale";
  const TitleBlock titles = titleBlock(10 * o.widthCm, title, trimmedTitle(first.problem));
  Figure f = openFigure(name, o, 10 * o.heightCm);
  plstream& pls = *f.pls;
  drawTitles(f, titles);
  const double boxHeight = f.height - titles.height - kBottomMargin;
  pls.svpa(f(kLeftMargin), f(f.width - kLegendWidth), f(kBottomMargin), f(f.height - titles.height));
  pls.wind(t0, t1, c0, c1);
  pls.slabelfunc(decadeLabels, nullptr);
  pls.box(timeBox(first.results), 0, 0, "bcgnstvlo", c1 - c0 >= 2 ? 1.0 : 0.0, 0);
  pls.slabelfunc(nullptr, nullptr);
  pls.lab(timeAxis(pls, first.results, t0, t1, o).c_str(), withUnit("concentration", o.units.concentration).c_str(),
          "");
  std::vector<std::string> legend;
  for (std::size_t s = 0; s < shown.size(); ++s) {
    const auto colour = static_cast<PLINT>(2 + s % 10);
    pls.col0(colour);
    pls.width(2);
    drawCurve(pls, shown[s].job, w, floor, true);
    pls.width(1);
    legend.push_back(shown[s].job.species);
  }
  drawSpeciesStandards(pls, shown, o, {t0, t1, (c1 - c0) * kLabelHeight / boxHeight, floor});
  pls.col0(1);
  drawWellLegend(pls, legend);
  return finishFigure(f);
}

}  // namespace

std::vector<std::string> plotJob(const Results& results, const std::string& stem, const PlotOptions& options,
                                 const FigureWritten& written) {
  if (options.format != "png" && options.format != "svg" && options.format != "pdf" && options.format != "svg-plain") {
    tooling::usageFailure("unknown figure format " + options.format + " (png, svg or pdf)");
  }
  if (options.log && options.floor && !(*options.floor > 0))
    tooling::usageFailure("the floor of a log scale must be above 0");
  for (double s : options.standards) {
    if (!(s > 0) || !std::isfinite(s))
      tooling::usageFailure("a standard must be a concentration above 0, not " + tooling::shortestText(s));
  }
  const std::vector<ShownSpecies> shown = shownSpecies(results, stem, options);
  if (results.wellTimes.empty() && results.gridTimes.empty()) {
    tooling::usageFailure(stem + ".INP asks for neither breakthrough curves nor distributions");
  }
  // Every figure's place is looked at before any is drawn: one that may not
  // be replaced (a symbolic link, a folder) stops the plot with nothing changed.
  std::vector<std::string> all;
  for (const ShownSpecies& one : shown) {
    for (std::string& name : figureNames(one.job, options)) all.push_back(std::move(name));
  }
  const std::size_t wellFigures = shown.size() > 1 && !results.wellTimes.empty() ? results.wells.size() : 0;
  for (std::size_t w = 0; w < wellFigures; ++w) all.push_back(wellSpeciesName(results, stem, w, options));
  refuseSharedNames(all);
  for (const std::string& name : all) tooling::checkReplaceableFile(name);
  std::vector<std::string> names;
  const auto done = [&](std::string name) {
    names.push_back(std::move(name));
    if (written) written(names.back());
  };
  for (const ShownSpecies& one : shown) {
    const ShownJob& job = one.job;
    if (job.outputTimes() > 0) done(breakthroughFigure(job, one.options));
    for (std::size_t n = 1; n <= job.distributions(); ++n) {
      const std::optional<std::size_t> only =
          options.scale == ColourScale::PerTime ? std::optional<std::size_t>(n - 1) : std::nullopt;
      const auto [smallest, largest] = valueRange(job, only);
      const std::vector<double> levels = contourLevels(smallest, largest, options.log, options.floor);
      done(planFigure(job, n, levels, one.options));
      done(sectionFigure(job, n, levels, one.options));
    }
  }
  for (std::size_t w = 0; w < wellFigures; ++w) done(wellSpeciesFigure(shown, stem, w, options));
  return names;
}

}  // namespace plumex::post
