/*
 * Small building blocks of the HTML report. escapeHtml maps characters one by one, and htmlTable
 * runs it over each header and body cell. inlineSvg rewrites an SVG text with regular expressions,
 * and readCsv splits CSV text with a character-by-character state machine.
 */
#include "report/html.hpp"

#include <cctype>
#include <regex>

namespace plumex::report {

std::string escapeHtml(std::string_view text) {
  std::string out;
  // Escaping only ever lengthens the text, so its input size is a lower bound.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // A control character has no place in an HTML page (a title of an
        // older input file may hold one): it is shown as U+FFFD.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string htmlTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  std::string out = "<table>\n<thead><tr>";
  for (const std::string& h : header) out += "<th>" + escapeHtml(h) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const auto& row : rows) {
    out += "<tr>";
    for (const std::string& cell : row) out += "<td>" + escapeHtml(cell) + "</td>";
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

std::optional<std::string> inlineSvg(std::string_view svg, const std::string& idPrefix) {
  // Everything before the first "<svg", such as an XML declaration or document type, is dropped.
  const std::size_t start = svg.find("<svg");
  if (start == std::string_view::npos) return std::nullopt;
  std::string text(svg.substr(start));
  static const std::regex kNamespaces(R"(\s+xmlns(:\w+)?="[^"]*")");
  static const std::regex kSize(R"(\s+(width|height)="[0-9.]+(pt|px)?")");
  static const std::regex kIds(R"((\sid="|url\(#|href="#))");
  // The head is the opening tag up to, but not including, its first '>'. Namespaces and the size
  // are stripped only there, and the style is appended just before that '>', which starts the
  // body.
  const std::size_t headEnd = text.find('>');
  std::string head = text.substr(0, headEnd);
  head = std::regex_replace(head, kNamespaces, "");
  head = std::regex_replace(head, kSize, "");
  head += " style=\"width:100%;height:auto\"";
  std::string body = text.substr(headEnd);
  // Inserts the prefix right after ` id="`, `url(#` or `href="#` (which also matches xlink:href):
  // with prefix "f1", id="a" becomes id="f1a" and url(#a) becomes url(#f1a).
  body = std::regex_replace(body, kIds, "$1" + idPrefix);
  body = std::regex_replace(body, kNamespaces, "");
  return head + body;
}

std::vector<std::vector<std::string>> readCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // `any` is set once the current line has a character, so a last line without a line end still
  // becomes a row, while a trailing line end adds none.
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    any = true;
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote; commas and line ends are kept as text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
        field += '"', ++i;
      else if (c == '"')
        quoted = false;
      else
        field += c;
    } else if (c == '"') {
      // A quote outside quotes starts quoting, even in the middle of a field.
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || c == '\r') {
      // CR LF ends one row, not two; an empty line gives a row with one empty field.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      field += c;
    }
  }
  if (any) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace plumex::report
