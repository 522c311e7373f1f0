// Concentrations on the plume's centre line computed by the library, for the
// plume length that does not depend on the grid (`info --exact`).
#pragma once

#include "info/plume_report.hpp"
#include "plumex/plumex.hpp"

namespace plumex::post {

/// The centre line y = 0 at height z and time t, evaluated through the library
/// with one workspace that the profiles share (so use them one at a time).
/// Throws plumex::JobError for a job the programs refuse.
CentreLine libraryCentreLine(const Job& job);

}  // namespace plumex::post
