// Figures of a job's results (plumex::Results), drawn with PLplot: the breakthrough curves of all
// wells on one chart, and per distribution time a plan view of one layer and an
// x-z section along the row nearest y = 0, both as shaded contour maps with a
// colour bar, the patch and the wells.
//
// Figures are meant for reports: every axis and colour bar states its unit,
// plan views are drawn at true scale, a section states its vertical
// exaggeration (or is drawn at true scale), log scales are labelled in
// concentration, standards are drawn as labelled contour lines and as
// horizontal lines on the breakthrough curves, and long titles are wrapped.
// Plan views carry a scale bar and, for a job placed on a site, a north arrow
// and the map coordinates of the source centre and two corners.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "figures/map_items.hpp"
#include "plumex/results.hpp"
#include "plumex/site.hpp"

namespace plumex::post {

/// The units the figures state. Empty texts leave a label without its unit.
struct FigureUnits {
  std::string length, time, concentration;
};

/// Parses "m,d,mg/L" (length, time, concentration); nullopt unless there are
/// three non-empty parts.
std::optional<FigureUnits> parseFigureUnits(const std::string& text);

enum class ColourScale {
  PerTime,  // each distribution time shaded from its own largest value
  Shared,   // one scale over all times
};

/// What a site job (plumex/site.hpp) adds to its figures, from the TOML job as run.
struct SiteFigures {
  std::vector<SiteSource> sources;  // drawn instead of the job's own patch; the first sets a plan's default height
  std::vector<double> standards;    // per quantity, in the job's units (NaN where none): each one's default standard
};

struct PlotOptions {
  std::string format = "png";   // png, svg or pdf (cairo devices); "svg-plain": PLplot's own svg device
  std::optional<double> z;      // height of the plan view; default the middle of the (first) source
  bool log = false;             // shade log10 of the concentration, log axis on the breakthrough curves
  std::optional<double> floor;  // smallest concentration shown on a log scale
  FigureUnits units;
  std::vector<std::string> wellNames;  // names of the wells in the legend; default "well 1", ...
  ColourScale scale = ColourScale::PerTime;
  bool trueScale = false;              // sections without vertical exaggeration
  std::vector<double> standards;       // concentrations drawn as lines, in the job's units
  double widthCm = 16, heightCm = 10;  // the figure's size
  double dpi = 300;                    // pixels per inch of the PNG figures, stated in each (pHYs)
  std::string folder;                  // where the figures go; default beside the job
  std::optional<MapPlacement> site;    // a job on a site: north arrow and map coordinates on plans
  std::optional<SiteFigures> siteJob;  // a site job: its sources, its wells named on the maps, its standards
};

/// Parses "16x10" (width x height in centimetres); nullopt unless both are
/// above 0 and at most 200.
std::optional<std::pair<double, double>> parseFigureSize(const std::string& text);

/// Told the name of each figure as soon as it is in place.
using FigureWritten = std::function<void(const std::string& name)>;

/// Draws every figure the job's results allow (their quantity "concentration")
/// and returns the names written: STEM_btc, STEM_plan_NN and STEM_section_NN,
/// beside `stem` (a path without extension) or in options.folder.
/// Results without "concentration" (a site job's species) are drawn per
/// quantity as a job of that one quantity whose stem is STEM_SPECIES (the name
/// as tooling::fileNamePart makes it), the species named in every title and
/// its standard (options.siteJob) the default of options.standards; with
/// two species or more, then per well STEM_WELL_species: every species' curve
/// at that well on a log axis, with their standards. Screened wells are
/// labelled "NAME (x, y, screen B-T m)". Two species or wells whose names
/// would share a file are refused (status 1) before anything is drawn.
/// Each figure is drawn into a temporary file beside it, checked complete
/// (the PNG end chunk, the SVG's closing tag, the PDF's %%EOF) and put in
/// place, so that a figure that fails leaves the earlier one as it was. Bad
/// options, and a figure's place that is not a regular file (a symbolic
/// link, a folder), throw tooling::Failure (status 2) before anything is drawn, and a figure that cannot be written
/// throws it with status 4, the figures before it in place and told to `written`.
std::vector<std::string> plotJob(const Results& results, const std::string& stem, const PlotOptions& options,
                                 const FigureWritten& written = {});

// ---- The pieces, exposed for tests ----

/// Index (from 1) of the coordinate nearest `value`; the first one on a tie.
int nearestIndex(const std::vector<double>& coordinates, double value);

/// The contour levels from the lowest to the highest shaded value: linear from 0
/// (or the smallest value when it is negative) to the largest; with `log`, in
/// log10 from the floor (by default four decades below the largest value).
std::vector<double> contourLevels(double smallest, double largest, bool log, std::optional<double> floor);

/// The largest of 1, 2, 5, 10, 20, 50, ... not above `natural`; 1 when
/// `natural` is below 1 (a section is never compressed vertically).
double verticalExaggeration(double natural);

/// A concentration given as a power of ten, as a label: 10^e for a whole e is
/// "1e-3", ..., "0.01", "0.1", "1", "10", "100", "1e3", ...; between
/// decades, two significant digits ("0.03", "3e-5").
std::string decadeLabel(double exponent);

/// `text` broken at blanks into lines of at most `width` characters (a longer
/// word stands alone on its line).
std::vector<std::string> wrapText(const std::string& text, std::size_t width);

/// "name (unit)", or the name alone when the unit is empty.
std::string withUnit(const std::string& name, const std::string& unit);

}  // namespace plumex::post
