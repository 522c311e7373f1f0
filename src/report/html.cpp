#include "report/html.hpp"

#include "tooling/text.hpp"

#include <cctype>
#include <regex>

namespace plumex::report {

std::string escapeHtml(std::string_view text) {
  std::string out;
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
  const std::size_t start = svg.find("<svg");
  if (start == std::string_view::npos) return std::nullopt;
  std::string text(svg.substr(start));
  static const std::regex kNamespaces(R"(\s+xmlns(:\w+)?="[^"]*")");
  static const std::regex kSize(R"(\s+(width|height)="[0-9.]+(pt|px)?")");
  static const std::regex kIds(R"((\sid="|url\(#|href="#))");
  const std::size_t headEnd = text.find('>');
  std::string head = text.substr(0, headEnd);
  head = std::regex_replace(head, kNamespaces, "");
  head = std::regex_replace(head, kSize, "");
  head += " style=\"width:100%;height:auto\"";
  std::string body = text.substr(headEnd);
  body = std::regex_replace(body, kIds, "$1" + idPrefix);
  body = std::regex_replace(body, kNamespaces, "");
  return head + body;
}

namespace {

// A recursive reader of JSON text that writes the flattened rows as it goes.
class JsonFlattener {
 public:
  explicit JsonFlattener(std::string_view text) : text_(text) {}

  bool run(std::vector<std::pair<std::string, std::string>>& rows) {
    rows_ = &rows;
    if (!value("")) return false;
    skipBlanks();
    return pos_ == text_.size();
  }

 private:
  void skipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool take(char c) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
    return false;
  }

  bool string(std::string& out) {
    if (!take('"')) return false;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      c = text_[pos_++];
      if (c == 'u') {
        unsigned code = 0;
        if (!hexCode(code)) return false;
        // A character beyond the first 65536 comes as a pair of surrogates.
        unsigned low = 0;
        if (code >= 0xD800 && code <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
          pos_ += 2;
          if (!hexCode(low) || low < 0xDC00 || low > 0xDFFF) return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        tooling::appendUtf8(out, code);
      } else {
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'b' ? '\b' : c == 'f' ? '\f' : c;
      }
    }
    return take('"');
  }

  // Four hexadecimal digits of a \u escape.
  bool hexCode(unsigned& code) {
    if (pos_ + 4 > text_.size()) return false;
    code = 0;
    for (const char c : text_.substr(pos_, 4)) {
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : c >= 'a' && c <= 'f'                      ? c - 'a' + 10
                        : c >= 'A' && c <= 'F'                      ? c - 'A' + 10
                                                                    : -1;
      if (digit < 0) return false;
      code = code * 16 + static_cast<unsigned>(digit);
    }
    pos_ += 4;
    return true;
  }

  // A number, true, false or null as written.
  bool literal(std::string& out) {
    skipBlanks();
    const std::size_t from = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '-' ||
                                   text_[pos_] == '+' || text_[pos_] == '.')) {
      ++pos_;
    }
    out = text_.substr(from, pos_ - from);
    return !out.empty();
  }

  // A plain value (no object or list) into `out`.
  bool plain(std::string& out) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '"') return string(out);
    return literal(out);
  }

  // Objects and lists nest MAXDEPTH deep at most: a record is flat, and the
  // reader's stack is bounded whatever the text.
  static constexpr int MAXDEPTH = 64;

  bool value(const std::string& path) {
    skipBlanks();
    if (depth_ == MAXDEPTH) return false;
    if (take('{')) return nested([&] { return object(path); });
    if (take('[')) return nested([&] { return list(path); });
    std::string text;
    if (!plain(text)) return false;
    rows_->emplace_back(path, text);
    return true;
  }

  bool object(const std::string& path) {
    if (take('}')) return true;
    do {
      std::string key;
      if (!string(key) || !take(':')) return false;
      if (!value(path.empty() ? key : path + "." + key)) return false;
    } while (take(','));
    return take('}');
  }

  // A list of plain values is one row; a list of objects or lists a row per item.
  bool list(const std::string& path) {
    skipBlanks();
    if (take(']')) return rows_->emplace_back(path, ""), true;
    const bool nested = pos_ < text_.size() && (text_[pos_] == '{' || text_[pos_] == '[');
    std::string joined;
    int index = 0;
    do {
      ++index;
      if (nested) {
        if (!value(path + "[" + std::to_string(index) + "]")) return false;
      } else {
        std::string item;
        if (!plain(item)) return false;
        joined += (index > 1 ? ", " : "") + item;
      }
    } while (take(','));
    if (!nested) rows_->emplace_back(path, joined);
    return take(']');
  }

  template <class Read>
  bool nested(Read read) {
    ++depth_;
    const bool ok = read();
    --depth_;
    return ok;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::vector<std::pair<std::string, std::string>>* rows_ = nullptr;
};

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> flattenJson(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> rows;
  if (JsonFlattener(text).run(rows)) return rows;
  return std::nullopt;
}

std::vector<std::vector<std::string>> readCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    any = true;
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || c == '\r') {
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
