// The figures of a fit, drawn with PLplot's cairo devices in the look of
// plumex plot's: observed and fitted breakthrough per well (non-detects as
// open triangles at their limit), observed against fitted on log-log axes
// with the 1:1 line, residuals against time; for a release history the steps
// with their 95 % band and the L-curve.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fit/calibration.hpp"
#include "fit/release_history.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::fit {

/// One well (or point) of the observations with its fitted curve.
struct WellSeries {
  std::string label;
  std::vector<double> times, fitted;  // the curve at the best estimates
  std::vector<std::size_t> rows;      // its observations
};

/// Draws fit_breakthrough.png, fit_observed_fitted.png and fit_residuals.png
/// into `folder` (through WholeFolder::pathOf, so that its commit checks that
/// each is a complete PNG); returns the names. Throws tooling::Failure (status 4) naming the
/// figure when PLplot fails.
std::vector<std::string> drawFitFigures(const std::vector<WellSeries>& wells, const Observations& o,
                                        const Calibration& c, Scale scale, const std::string& title,
                                        tooling::WholeFolder& folder);

/// Draws history.png and lcurve.png, as drawFitFigures does.
std::vector<std::string> drawHistoryFigures(const HistoryEstimate& h, const std::vector<double>& starts,
                                            double lastTime, const std::string& title, tooling::WholeFolder& folder);

}  // namespace plumex::fit
