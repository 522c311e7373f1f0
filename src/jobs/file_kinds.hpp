// The commonest slip with the files of mc and fit: a job file given where the
// file that names a job is expected. Told apart from the expected file by its
// name (an input file, .INP) or its top-level TOML keys (a job's tables).
//
// Pure functions: safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plumex::jobs {

/// What `file` (with bytes `text`) is when it is a job file rather than a
/// file of `command` ("mc" or "fit"): the message that says so and names the
/// file expected, e.g. "LANDFILL.toml is a job file; plumex mc reads an
/// uncertainty file that names it: job = \"LANDFILL.toml\" (see docs/mc.md)".
/// nullopt for any other file (its own reader then judges it).
std::optional<std::string> jobFileSlip(const std::filesystem::path& file, std::string_view text,
                                       std::string_view command);

}  // namespace plumex::jobs
