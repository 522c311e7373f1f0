// The figure options shared by the commands that draw figures (plot and
// report): one definition of their names, checks and help texts.
#pragma once

#include "figures/plots.hpp"

namespace CLI {
class App;
}

namespace plumex::post {

/// Adds --z, --log, --floor, --units, --scale, --true-scale, --standard,
/// --size and --dpi to `command`, stored in `options` (which must outlive the
/// parse).
void addFigureOptions(CLI::App& command, PlotOptions& options);

}  // namespace plumex::post
