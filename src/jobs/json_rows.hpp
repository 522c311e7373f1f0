// A JSON document read as rows of (path, value): how the run records beside
// results (STEM.run.json) are read for what they say and what they show.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plumex::jobs {

using JsonRows = std::vector<std::pair<std::string, std::string>>;

/// A JSON document flattened to (path, value) rows in document order: members
/// as "input.file", list items as "outputs[2].bytes", strings unquoted and
/// unescaped (a pair of \u surrogates as one character), numbers, true, false
/// and null as written. A list of plain values is one row, its items joined by
/// ", ". nullopt when the text is not JSON, or nests objects and lists more
/// than 64 deep.
/// Thread-safe: reads its argument only.
std::optional<JsonRows> flattenJson(std::string_view text);

}  // namespace plumex::jobs
