/*
 * Renders compiled-in Markdown as HTML, one line at a time. markdownHtml tracks an open "$$" or
 * "```" fence, whose lines are collected and escaped whole as <pre>. Any other line goes into
 * Blocks, which holds an open paragraph, list item or table and writes it out when a blank line or
 * a different kind of line closes it. inlineHtml turns backtick spans into <code> and escapes the
 * rest of every paragraph, item, heading and table cell.
 */
#include "report/method.hpp"

#include <sstream>
#include <vector>

#include "report/html.hpp"

namespace plumex::report {
namespace {

constexpr std::string_view kModelText =
#include "report/model_text.inc"
    ;

// `code` spans as <code>, the rest escaped.
std::string inlineHtml(std::string_view text) {
  // Each backtick toggles code: "a `b` c" gives "a <code>b</code> c". An unmatched backtick is
  // closed at the end of the text.
  std::string out;
  bool code = false;
  std::size_t from = 0;
  for (std::size_t at = text.find('`'); at != std::string_view::npos; at = text.find('`', from)) {
    out += escapeHtml(text.substr(from, at - from));
    out += code ? "</code>" : "<code>";
    code = !code;
    from = at + 1;
  }
  out += escapeHtml(text.substr(from));
  return code ? out + "</code>" : out;
}

std::vector<std::string> tableCells(std::string_view line) {
  std::vector<std::string> cells;
  // Drops the leading '|' and an optional trailing '|', then splits at every '|' and trims spaces:
  // "| a | `b` |" gives "a" and "<code>b</code>". Cells come out as finished HTML, so closeTable
  // does not escape them again.
  std::string_view inner = line.substr(1);
  if (inner.ends_with('|')) inner.remove_suffix(1);
  std::size_t from = 0;
  for (std::size_t bar = inner.find('|');; bar = inner.find('|', from)) {
    std::string_view cell = inner.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
    while (cell.starts_with(' ')) cell.remove_prefix(1);
    while (cell.ends_with(' ')) cell.remove_suffix(1);
    cells.push_back(inlineHtml(cell));
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  return cells;
}

struct Blocks {
  std::string out, paragraph, item;
  std::vector<std::vector<std::string>> table;
  bool list = false;

  void closeParagraph() {
    if (!paragraph.empty()) out += "<p>" + inlineHtml(paragraph) + "</p>\n";
    paragraph.clear();
  }
  void closeItem() {
    // Writes the item only while a list is open; the item text is cleared either way.
    if (list) out += "<li>" + inlineHtml(item) + "</li>\n";
    item.clear();
  }
  void closeList() {
    closeItem();
    if (list) out += "</ul>\n";
    list = false;
  }
  void closeTable() {
    if (table.empty()) return;
    out += "<table>\n";
    for (std::size_t r = 0; r < table.size(); ++r) {
      // The second row is skipped as the separator line, whatever it holds.
      if (r == 1) continue;  // the |---| line
      out += "<tr>";
      for (const std::string& cell : table[r]) out += (r == 0 ? "<th>" : "<td>") + cell + (r == 0 ? "</th>" : "</td>");
      out += "</tr>\n";
    }
    out += "</table>\n";
    table.clear();
  }
  void closeAll() {
    closeParagraph();
    closeList();
    closeTable();
  }
};

}  // namespace

std::string markdownHtml(std::string_view markdown, int headingShift) {
  Blocks b;
  std::istringstream in{std::string(markdown)};
  std::string pre;
  std::string fence;  // "$$" or "```" while inside such a block
  for (std::string line; std::getline(in, line);) {
    if (!fence.empty()) {
      if (line.starts_with(fence)) {
        b.out += "<pre class=\"math\">" + escapeHtml(pre) + "</pre>\n";
        pre.clear();
        fence.clear();
      } else {
        pre += line + "\n";
      }
      continue;
    }
    if (line.starts_with("$$") || line.starts_with("```")) {
      b.closeAll();
      // Anything after the fence on its opening line, such as a language name, is discarded.
      fence = line.substr(0, line.starts_with("$$") ? 2 : 3);
      continue;
    }
    if (line.empty()) {
      b.closeAll();
    } else if (line.starts_with('#')) {
      b.closeAll();
      const std::size_t hashes = line.find_first_not_of('#');
      // The number of leading '#' plus the shift, at most 6: "## Flow" with a shift of 2 gives
      // <h4>.
      const int level = std::min(6, static_cast<int>(hashes) + headingShift);
      const std::string h = "h" + std::to_string(level);
      b.out += "<" + h + ">" + inlineHtml(line.substr(line.find_first_not_of(' ', hashes))) + "</" + h + ">\n";
    } else if (line.starts_with('|')) {
      b.closeParagraph();
      b.closeList();
      // A table row does not close the table, so consecutive '|' lines build one table.
      b.table.push_back(tableCells(line));
    } else if (line.starts_with("- ")) {
      b.closeParagraph();
      b.closeTable();
      if (b.list) {
        b.closeItem();
      } else {
        b.out += "<ul>\n";
        b.list = true;
      }
      b.item = line.substr(2);
    } else if (b.list && line.starts_with("  ")) {
      b.item += " " + line.substr(line.find_first_not_of(' '));
    } else {
      b.closeList();
      b.closeTable();
      b.paragraph += (b.paragraph.empty() ? "" : " ") + line;
    }
  }
  // A fence still open at the end is emitted anyway.
  if (!fence.empty()) b.out += "<pre class=\"math\">" + escapeHtml(pre) + "</pre>\n";
  b.closeAll();
  return b.out;
}

std::string methodSection() {
  // A shift of 2 puts "#" headings at <h3>, below the section's <h2>.
  return "<section id=\"method\">\n<h2>Method</h2>\n" + markdownHtml(kModelText, 2) + "</section>\n";
}

}  // namespace plumex::report
