// The report as a PDF: JOB_report.html printed by headless Chromium on A4
// (the page's print style breaks pages between sections and never inside a
// figure). The PDF is written through tooling::WholeFile: under a temporary
// name, checked complete (%%EOF), renamed into place.
#pragma once

#include <string>

namespace plumex::report {

/// Where the report looks for Chromium.
inline constexpr const char* CHROMIUM = "/usr/bin/chromium";

/// Prints the page `html` to `pdf` with the browser `chromium`. Throws
/// tooling::Failure: status 4 "cannot write PDF: Chromium is not installed
/// (CHROMIUM); install the package chromium" when the browser is not there, 4
/// when it fails or leaves no complete PDF, 2 when `pdf` is not a regular file.
void writePdf(const std::string& html, const std::string& pdf, const std::string& chromium = CHROMIUM);

}  // namespace plumex::report
