// The figures of a fit, drawn with PLplot's cairo devices to the standard of
// plumex plot's (a 16 x 10 cm page stating its resolution, units on every
// axis, dates with a [time] origin): observed and fitted breakthrough per
// well (measured values as filled circles, non-detects as open diamonds at
// their limit), observed against fitted on log-log axes with the 1:1 line,
// residuals against time; for a release history the steps with their 95 %
// band and the L-curve.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "figures/figure_style.hpp"
#include "fit/calibration.hpp"
#include "fit/release_history.hpp"
#include "jobs/dates.hpp"
#include "jobs/job_definition.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::fit {

/// One well (or point) of the observations with its fitted curve.
struct WellSeries {
  std::string label;
  std::vector<double> times, fitted;  // the curve at the best estimates
  std::vector<std::size_t> rows;      // its observations
};

/// What the figures state besides the fit: the page, the job's units and its clock.
struct FitFigureStyle {
  figures::FigureStyle page;
  std::string timeUnit, concentrationUnit;
  std::optional<jobs::JobClock> clock;  // a job with a [time] origin: time axes in dates
};

/// The style of a job's figures: `page`, the job's time and concentration
/// units and its clock.
FitFigureStyle figureStyleOf(const jobs::JobDefinition& job, const figures::FigureStyle& page);

/// Draws fit_breakthrough.png, fit_observed_fitted.png and fit_residuals.png
/// into `folder` (through WholeFolder::pathOf, so that its commit checks that
/// each is a complete PNG); returns the names. Throws tooling::Failure (status 4) naming the
/// figure when PLplot fails.
std::vector<std::string> drawFitFigures(const std::vector<WellSeries>& wells, const Observations& o,
                                        const Calibration& c, Scale scale, const std::string& title,
                                        tooling::WholeFolder& folder, const FitFigureStyle& style = {});

/// Draws history.png and lcurve.png, as drawFitFigures does.
std::vector<std::string> drawHistoryFigures(const HistoryEstimate& h, const std::vector<double>& starts,
                                            double lastTime, const std::string& title, tooling::WholeFolder& folder,
                                            const FitFigureStyle& style = {});

}  // namespace plumex::fit
