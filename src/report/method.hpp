// The report's method section: the text of docs/model.md, compiled in, as
// HTML. Equations stay as their LaTeX text in <pre class="math"> (no script,
// no network); headings, paragraphs, lists, tables and `code` are rendered.
#pragma once

#include <string>
#include <string_view>

namespace plumex::report {

/// The Markdown of the subset docs/ use as HTML: "#" headings (shifted down
/// by `headingShift` levels, at most h6), paragraphs, "- " lists, pipe tables,
/// "$$" and fenced blocks as <pre>, `code` spans; everything escaped.
std::string markdownHtml(std::string_view markdown, int headingShift);

/// <section id="method"> with the model's text.
std::string methodSection();

}  // namespace plumex::report
