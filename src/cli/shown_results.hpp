// The results a product shows, read once by the subcommand: the library's
// readResults, refusing what the products do not show yet (the results of a
// site job: several species, sources, screens or control planes) with one
// line that says where those results are.
#pragma once

#include <string>
#include <string_view>

#include "plumex/results.hpp"

namespace plumex::cli {

/// readResults(stem); tooling::Failure (status 1) when the results hold no
/// "concentration" (a site job): "STEM: a site job (species PCE, TCE): plumex
/// COMMAND does not show one yet; its results are STEM.nc and its tables".
Results shownResults(const std::string& stem, std::string_view command);

}  // namespace plumex::cli
