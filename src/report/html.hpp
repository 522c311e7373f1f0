// The pieces of the HTML report: escaping, tables, inline SVG figures, and the
// small readers of what the report shows (JSON provenance records, CSV tables).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jobs/json_rows.hpp"

namespace plumex::report {

/// Text with &, <, >, " and ' replaced by their character references, and
/// control characters other than tab and line ends by U+FFFD.
std::string escapeHtml(std::string_view text);

/// A table with a header row; every cell escaped.
std::string htmlTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);

/// An SVG file made fit to stand inside an HTML page: the XML declaration and
/// document type dropped, the namespace declarations removed (an HTML parser
/// needs none, and the file then names no URL), every id and reference to one
/// prefixed with `idPrefix` so that figures on one page keep their own, and
/// the fixed size replaced by the page's width. nullopt when there is no <svg.
std::optional<std::string> inlineSvg(std::string_view svg, const std::string& idPrefix);

/// The JSON reader of the run records (jobs/json_rows.hpp).
using jobs::flattenJson;

/// The rows of a CSV text: fields split at commas, "quoted" fields with ""
/// for a quote; line ends LF or CR LF.
std::vector<std::vector<std::string>> readCsv(std::string_view text);

}  // namespace plumex::report
