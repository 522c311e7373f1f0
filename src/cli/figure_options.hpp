// The figure options shared by the commands that draw figures (plot and
// report): one definition of their names, checks and help texts.
#pragma once

#include <string>
#include <vector>

#include "figures/plots.hpp"

namespace CLI {
class App;
}

namespace plumex::post {

/// Adds --z, --log, --floor, --units, --scale, --true-scale, --standard,
/// --size and --dpi to `command`, stored in `options` (which must outlive the
/// parse). With `standardTexts`, --standard keeps there the standards as
/// typed ("5 ug/L", or bare in the job's unit: typedStandards converts them
/// once the job is read) instead of bare numbers in options.standards.
void addFigureOptions(CLI::App& command, PlotOptions& options, std::vector<std::string>* standardTexts = nullptr);

}  // namespace plumex::post
