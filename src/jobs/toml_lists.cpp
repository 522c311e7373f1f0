#include "jobs/toml_lists.hpp"

#include <cctype>
#include <charconv>
#include <map>
#include <optional>

#include "jobs/job_values.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"

namespace plumex::jobs {
namespace {

constexpr int MAXDEPTH = 64;          // arrays and inline tables within each other
constexpr std::size_t MAXKEY = 1024;  // a longer key is the parser's to refuse

// The first list found longer than its limit, counted on to its end.
struct Finding {
  std::string key;
  int line = 0;
  long long count = 0;
  int limit = 0;
  bool complete = false;
};

struct NotUnderstood {};  // the parser will say what is wrong with the text
struct TooManyValues {};

// One pass over the text, TOML's grammar as far as the lists' counts need it:
//
//   statement  key = value, one a line, then at most a comment
//   header     [key] or [[key]], one a line
//   key        bare (A-Z a-z 0-9 _ -) or quoted parts, joined by dots
//   value      "basic", 'literal', """multi-line""", '''multi-line''',
//              [array, ...] (over lines, comments within), {inline = table},
//              or a bare text up to , ] } # or the line's end (numbers,
//              booleans, dates; "1979-05-27 07:32:00" holds a blank)
//
// The path of what is being read is kept in one string, grown and cut back,
// so that millions of entries are counted without a string made for each.
class ListWalk {
 public:
  explicit ListWalk(std::string_view text) : text_(tooling::withoutByteOrderMark(text)) {}

  std::optional<Finding> finding;
  std::optional<std::pair<std::string, int>> tooManyValues;  // the key and line of value MAXJOBVALUES + 1

  void walk() {
    try {
      for (;;) {
        skipBlank(true);
        if (done()) break;
        if (peek() == '[') {
          header();
        } else {
          statement();
        }
        endOfLine();
      }
      if (finding) finding->complete = true;
    } catch (const NotUnderstood&) {
    } catch (const TooManyValues&) {
    }
  }

 private:
  bool done() const { return at_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
  bool startsWith(std::string_view s) const { return text_.substr(at_).starts_with(s); }
  void expect(char c) {
    if (peek() != c) throw NotUnderstood{};
    ++at_;
  }
  void skipSpaces() {
    while (peek() == ' ' || peek() == '\t') ++at_;
  }
  // Blanks and comments, and line ends where `lines` allows them.
  void skipBlank(bool lines) {
    for (;;) {
      skipSpaces();
      if (peek() == '#') {
        while (!done() && peek() != '\n' && peek() != '\r') ++at_;
      }
      if (!lines) return;
      if (peek() == '\r' && peek(1) == '\n') ++at_;
      if (peek() != '\n') return;
      ++at_, ++line_;
    }
  }
  void endOfLine() {
    skipBlank(false);
    if (peek() == '\r') ++at_;
    if (!done() && peek() != '\n') throw NotUnderstood{};
  }

  // A list's limit, by its key.
  int limitOf(std::string_view key) const {
    if (key == "wells") return MAXSITEWELLS;
    if (key == "distribution.times") return MAXSITETIMES;
    if (key == "source.history" && program_ == 3) return maxHistory(3);
    return MAXLISTENTRIES;
  }
  // Entry n of the list `key`; `line` is where the list is said to be.
  bool counts(std::string_view key, long long n, int line) {
    if (!finding && n == limitOf(key) + 1) finding = Finding{std::string(key), line, n, limitOf(key), false};
    if (!finding || finding->key != key) return false;
    finding->count = n;
    return true;
  }
  // "[12]" after the path: the entry's own path, for a list within it.
  void appendIndex(long long n) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    path_ += '[';
    path_.append(digits, static_cast<std::size_t>(end - digits));
    path_ += ']';
  }
  void countValue() {
    if (++values_ > MAXJOBVALUES && !finding) {
      tooManyValues.emplace(path_, line_);
      throw TooManyValues{};
    }
  }

  void simpleKey() {
    const char c = peek();
    if (c == '"' || c == '\'') {
      if (startsWith(c == '"' ? "\"\"\"" : "'''")) throw NotUnderstood{};
      quoted(c, &path_);
    } else {
      const std::size_t start = at_;
      while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_' || peek() == '-') ++at_;
      if (at_ == start) throw NotUnderstood{};
      path_.append(text_.substr(start, at_ - start));
    }
    if (path_.size() > MAXKEY) throw NotUnderstood{};
  }
  // key, appended to the path: "source" + "history" gives "source.history".
  void key() {
    for (;;) {
      if (!path_.empty()) path_ += '.';
      simpleKey();
      skipSpaces();
      if (peek() != '.') return;
      ++at_;
      skipSpaces();
    }
  }

  void header() {
    ++at_;
    const bool tables = peek() == '[';
    if (tables) ++at_;
    skipSpaces();
    path_.clear();
    key();
    expect(']');
    if (!tables) {
      table_ = path_;
      return;
    }
    expect(']');
    countValue();
    // Counted by key while nothing is found (as many keys as values at most,
    // MAXJOBVALUES), and then only the list found.
    long long n = 0;
    if (!finding || finding->key == path_) {
      n = ++tableCounts_[path_];
      counts(path_, n, line_);
    }
    appendIndex(n);
    table_ = path_;
  }

  void statement() {
    path_ = table_;
    key();
    const bool program = table_.empty() && path_ == "program";
    expect('=');
    skipSpaces();
    value();
    if (program) {
      int n = 0;
      const auto [end, error] = std::from_chars(token_.data(), token_.data() + token_.size(), n);
      if (error == std::errc() && end == token_.data() + token_.size()) program_ = n;
    }
  }

  void value() {
    countValue();
    token_ = {};
    switch (peek()) {
      case '"':
      case '\'': startsWith("\"\"\"") || startsWith("'''") ? multiLine(peek()) : quoted(peek(), nullptr); break;
      case '[': array(); break;
      case '{': inlineTable(); break;
      default: bare();
    }
  }

  void bare() {
    const char first = peek();
    if (!std::isalnum(static_cast<unsigned char>(first)) && first != '+' && first != '-' && first != '.') {
      throw NotUnderstood{};
    }
    const std::size_t start = at_;
    while (!done() && std::string_view(",]}#\r\n").find(peek()) == std::string_view::npos) ++at_;
    std::size_t end = at_;
    while (end > start && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) --end;
    if (end == start) throw NotUnderstood{};
    token_ = text_.substr(start, end - start);
  }

  // "basic" (with escapes) or 'literal', on one line; its text appended to
  // `text` when given (a quoted key's escapes are kept as written).
  void quoted(char quote, std::string* text) {
    ++at_;
    for (;;) {
      const char c = peek();
      if (done() || c == '\n' || c == '\r') throw NotUnderstood{};
      ++at_;
      if (c == quote) return;
      if (c == '\\' && quote == '"') {
        if (done() || peek() == '\n' || peek() == '\r') throw NotUnderstood{};
        if (text) *text += c;
        ++at_;
        if (text) *text += text_[at_ - 1];
        continue;
      }
      if (text) *text += c;
    }
  }

  // """...""" or '''...''': ends at three quotes, which up to two more may follow.
  void multiLine(char quote) {
    const std::string_view close = quote == '"' ? "\"\"\"" : "'''";
    at_ += 3;
    for (;;) {
      if (done()) throw NotUnderstood{};
      if (startsWith(close)) {
        at_ += 3;
        for (int extra = 0; extra < 2 && peek() == quote; ++extra) ++at_;
        return;
      }
      if (peek() == '\\' && quote == '"') ++at_;  // the escaped character, a line end included
      if (peek() == '\n') ++line_;
      if (!done()) ++at_;
    }
  }

  void array() {
    if (++depth_ > MAXDEPTH) throw NotUnderstood{};
    const int line = line_;
    const std::size_t base = path_.size();
    ++at_;
    bool found = false;  // this list is the one found: only its entries are counted on
    for (long long n = 1;; ++n) {
      skipBlank(true);
      if (peek() == ']') break;
      if (found) {
        finding->count = n;
        value();
      } else {
        // The reader names the well beyond the limit, and every other list where it begins.
        found = !finding && counts(path_, n, path_ == "wells" ? line_ : line);
        appendIndex(n);
        value();
        path_.resize(base);
      }
      skipBlank(true);
      if (peek() != ',') break;
      ++at_;
    }
    expect(']');
    --depth_;
  }

  void inlineTable() {
    if (++depth_ > MAXDEPTH) throw NotUnderstood{};
    const std::size_t base = path_.size();
    ++at_;
    skipSpaces();
    while (peek() != '}') {
      key();
      expect('=');
      skipSpaces();
      value();
      path_.resize(base);
      skipSpaces();
      if (peek() != ',') break;
      ++at_;
      skipSpaces();
    }
    expect('}');
    --depth_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  int depth_ = 0;
  int values_ = 0;
  int program_ = 0;
  std::string path_, table_;
  std::string_view token_;  // the last bare value
  std::map<std::string, long long, std::less<>> tableCounts_;
};

std::string countText(const Finding& f) {
  return f.complete ? std::to_string(f.count) : "more than " + std::to_string(f.limit);
}

std::string message(const Finding& f) {
  if (f.key == "wells") return "wells: " + countText(f) + " wells, must be at most " + std::to_string(f.limit);
  if (f.key == "distribution.times") {
    return "distribution.times has " + countText(f) + " times, must have 1 to " + std::to_string(f.limit);
  }
  if (f.key == "source.history") {
    return "source.history has " + countText(f) + " entries, must have 1 to " + std::to_string(f.limit);
  }
  return tooling::printable(f.key) + " has " + countText(f) + " entries, more than the " +
         std::to_string(MAXLISTENTRIES) + " of the longest list of a job";
}

}  // namespace

void checkListLengths(std::string_view text, const std::string& file) {
  ListWalk walk(text);
  walk.walk();
  if (walk.finding) jobFileError(file, walk.finding->line, message(*walk.finding));
  if (walk.tooManyValues) {
    const auto& [key, line] = *walk.tooManyValues;
    jobFileError(file, line,
                 "more than " + std::to_string(MAXJOBVALUES) + " values (at " + tooling::printable(key) +
                     "): no job has as many");
  }
}

}  // namespace plumex::jobs
