// Figures of a Monte Carlo run, to the standard of `plumex plot` (PLplot's
// cairo devices, a 16 x 10 cm page stating its resolution): per well the
// P05-P95 and P25-P75 bands, the median and the base job's curve, with the
// thresholds as lines, on a linear or a log axis, in dates when the job has
// a [time] origin; per threshold and distribution time a plan map at true
// scale of the probability of exceeding it, with its 10, 50 and 90 %
// contours labelled, the source, the wells by name, a scale bar and, for a
// job placed on a site, a north arrow; per well a tornado of the rank
// correlations of the varied values with its peak. A site job: the bands and
// tornado per species and well (well_N_SPECIES.png, tornado_N_SPECIES.png)
// and the discharge's bands per species and control plane
// (plane_K_SPECIES.png), without _SPECIES for a job without species; no plan
// maps (its grid is not sampled).
// Drawn only in builds with PLplot.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "figures/figure_style.hpp"
#include "jobs/job_definition.hpp"
#include "mc/evaluation.hpp"
#include "mc/result_files.hpp"

namespace plumex::mc {

struct FigureInput {
  const Outputs* outputs = nullptr;
  const ValueStatistics* wells = nullptr;
  const ValueStatistics* grid = nullptr;
  const SensitivityTable* sensitivity = nullptr;
  std::vector<double> baseWells;
  std::vector<std::string> thresholdTexts;
  double planZ = 0;  // the height of the plan maps (the layer nearest it)
  std::string concentrationUnit, timeUnit;
  std::string dischargeUnit;  // a site job's control planes
  std::uint64_t evaluated = 0;
  std::filesystem::path shownFolder;  // the results folder, as messages name it
  // The job: its length unit, [site] placement and [time] origin; null: none of them.
  const jobs::JobDefinition* job = nullptr;
  double sourceWidth = 0;      // the patch across y at x = 0 on the plan maps (0: not drawn)
  figures::FigureStyle style;  // resolution, log axes
};

/// Whether this build draws figures.
bool figuresAvailable();

/// Where the figure of a file name is drawn (ResultsFolder::pathOf: into the
/// temporary folder, checked complete when the folder is put in place).
using FigurePath = std::function<std::filesystem::path(const std::string& name)>;

/// Draws every figure at pathOf(its name) and returns the file names (PNG,
/// or SVG with style.svg). Throws tooling::Failure (status 4) when PLplot
/// cannot write one.
std::vector<std::string> drawFigures(const FigurePath& pathOf, const FigureInput& input);

}  // namespace plumex::mc
