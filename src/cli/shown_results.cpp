/*
 * Reads a stem's results and returns them whole when any quantity is named concentration;
 * otherwise it refuses with the names of all the quantities found.
 */
#include "cli/shown_results.hpp"

#include <algorithm>

#include "tooling/failure.hpp"

namespace plumex::cli {

Results shownResults(const std::string& stem, std::string_view command) {
  Results results = readResults(stem);
  const auto& q = results.quantities;
  if (std::any_of(q.begin(), q.end(), [](const Quantity& c) { return c.name == "concentration"; })) return results;
  std::string names;
  // The separator goes only between names, so PCE then TCE gives "PCE, TCE".
  for (const Quantity& c : q) names += (names.empty() ? "" : ", ") + c.name;
  tooling::refuse(stem + ": a site job (species " + names + "): plumex " + std::string(command) +
                  " does not show one yet; its results are " + stem + ".nc and its tables");
}

}  // namespace plumex::cli
