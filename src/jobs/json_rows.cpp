#include "jobs/json_rows.hpp"

#include <cctype>
#include <cstdint>

#include "tooling/text.hpp"

namespace plumex::jobs {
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

std::optional<JsonRows> flattenJson(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> rows;
  if (JsonFlattener(text).run(rows)) return rows;
  return std::nullopt;
}

}  // namespace plumex::jobs
