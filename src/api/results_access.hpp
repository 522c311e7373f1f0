// What the library's results files share beyond the public header: the labels
// completed for a job, and the checks of a Results' shape.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "api/utf8.hpp"
#include "plumex/results.hpp"

namespace plumex::detail {

/// The quantity every job has today.
inline constexpr std::string_view CONCENTRATION = "concentration";

/// Fills what `labels` leave empty for `job` with `wells` wells: the title from
/// TITLE (trailing blanks removed, as UTF-8), the wells "1", "2", ...
/// std::invalid_argument when the labels name another number of wells.
void completeLabels(JobLabels& labels, const Job& job, std::size_t wells);

/// std::invalid_argument when a quantity's values have not the shape of the
/// wells, times and grid of `results` (each part holds all its values or none),
/// or the labels name another number of wells.
void checkShape(const Results& results);

/// The results file of `results` (see writeResultsFile) written by NetCDF
/// itself at `path`, a name nobody else writes (HDF5 locks the file while it
/// writes). Throws std::invalid_argument as checkShape does, ResultsError
/// (failed) "cannot write SHOWN: REASON" when it cannot be written, and then
/// leaves no file at `path`.
void writeResultsFileAt(const Results& results, const std::filesystem::path& path, const std::string& shown);

}  // namespace plumex::detail
