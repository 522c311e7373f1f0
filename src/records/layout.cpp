/*
 * Turns layout notation into a flat RecordLayout in one left-to-right pass. parseLayout builds a
 * LayoutParser over the text and calls parse once. parse handles the commas and closing
 * parentheses and hands each item to descriptor, which reads counts and widths through number and
 * pushes a FieldDescriptor. While a group is open, its GroupOpen index sits on a stack; on
 * closing, the GroupOpen and GroupClose store each other's index, or a group holding only a
 * literal is folded into one literal. Every error throws std::invalid_argument naming the column.
 */
#include "records/layout.hpp"

#include <optional>
#include <stdexcept>

#include "records/fields.hpp"

namespace plumex::records {
namespace {

// Larger numbers in a layout are typing errors, not layouts.
constexpr int kLargestNumber = 99999;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the layout left to right. The state is the position, the stack of open
// groups and whether a descriptor or a separator comes next; every error leaves
// through fail().
class LayoutParser {
 public:
  explicit LayoutParser(std::string_view notation) : text_(notation) {}

  RecordLayout parse() {
    skipBlanks();
    if (!take('(')) fail("a layout starts with '('");
    bool expectItem = true;  // false: a ',' or a ')' comes next
    bool listStart = true;   // right after '(': ')' may close an empty list
    for (;;) {
      skipBlanks();
      if (atEnd()) fail("missing ')'");
      // A ')' is accepted after an item or directly after an opening parenthesis. For an inner
      // group, an immediate ')' reaches closeGroup, which rejects the empty group; for the outer
      // one, "()" gives an empty layout.
      if (!expectItem || listStart) {
        if (take(')')) {
          if (openGroups_.empty()) break;
          closeGroup();
          expectItem = false;
          listStart = false;
          continue;
        }
      }
      if (!expectItem) {
        if (!take(',')) fail("expected ',' or ')'");
        expectItem = true;
        continue;
      }
      // After a group opens, an item or ')' comes next, so both flags follow descriptor's result.
      // After any other descriptor only ',' or ')' may follow, so "(I5 I3)" fails.
      listStart = descriptor();
      expectItem = listStart;
    }
    skipBlanks();
    // Trailing blanks are allowed; any other character fails.
    if (!atEnd()) fail("text after the final ')'");
    return std::move(layout_);
  }

 private:
  // One descriptor at the current position. Returns true when it opened a
  // group, whose list starts next.
  bool descriptor() {
    const std::size_t start = pos_;
    // A sign is allowed only before a scale factor: '-1P' gives scale -1, while '+2X' or '-2('
    // fail.
    const bool sign = peek() == '-' || peek() == '+';
    if (sign) ++pos_;
    std::optional<int> prefix = number();
    if (sign && !prefix) fail("a sign must be followed by digits");
    if (sign && peek() != 'P') fail("only a scale factor takes a sign");
    if (sign && text_[start] == '-') prefix = -*prefix;

    // At the end of the text c is '\0', which falls to the default case.
    const char c = atEnd() ? '\0' : text_[pos_++];
    FieldDescriptor d;
    switch (c) {
      case '(':
        d.kind = DescriptorKind::GroupOpen;
        // A missing repeat count means one, and '0(' fails.
        d.repeat = positive(prefix.value_or(1), "repeat count");
        openGroup(std::move(d));
        return true;
      case '\'':
        noPrefix(prefix);
        d.text = literal();
        break;
      case 'X':
        if (!prefix) fail("X needs a column count, as in 1X");
        d.kind = DescriptorKind::Skip;
        d.width = positive(*prefix, "column count");
        break;
      case 'P':
        if (!prefix) fail("P needs a scale factor, as in 1P");
        d.kind = DescriptorKind::Scale;
        d.scale = *prefix;
        break;
      case 'E':
      case 'D':
        noPrefix(prefix);
        d.kind = DescriptorKind::Exponent;
        d.letter = c;
        d.width = positive(requiredNumber(), "field width");
        if (!take('.')) fail("an exponent field is written Ew.d");
        d.digits = requiredNumber();
        // d is capped here so the renderer, which throws for a larger d, never receives one.
        if (d.digits > MAXDIGITS) fail("too many digits after the point");
        break;
      case 'I':
        noPrefix(prefix);
        d.kind = DescriptorKind::Integer;
        d.width = positive(requiredNumber(), "field width");
        break;
      case 'A':
        noPrefix(prefix);
        d.kind = DescriptorKind::Text;
        // A with no digits leaves width 0, the full-length form.
        if (auto w = number()) d.width = positive(*w, "field width");
        break;
      case '/':
        noPrefix(prefix);
        d.kind = DescriptorKind::EndRecord;
        break;
      // Resetting pos_ makes the error column point at the descriptor's first character, sign
      // included.
      default: pos_ = start; fail("descriptor expected");
    }
    layout_.items.push_back(std::move(d));
    return false;
  }

  void openGroup(FieldDescriptor group) {
    if (openGroups_.size() == MAXGROUPDEPTH) fail("groups nested too deeply");
    // Only groups at the outermost level set reversionIndex, and each later one overwrites it: in
    // "(I5, 2(I3), 3(E12.3))" it ends at the GroupOpen of 3(. It is taken before the push, so it
    // names the GroupOpen itself.
    if (openGroups_.empty()) layout_.reversionIndex = layout_.items.size();
    openGroups_.push_back(layout_.items.size());
    layout_.items.push_back(std::move(group));
  }

  // Closes the innermost group; a group holding just one literal becomes that
  // literal written `repeat` times, in the place of the group.
  void closeGroup() {
    auto& items = layout_.items;
    const std::size_t open = openGroups_.back();
    openGroups_.pop_back();
    // A nested group counts as its GroupOpen, its contents and its GroupClose, so it never looks
    // like a lone literal.
    const std::size_t inside = items.size() - open - 1;
    if (inside == 0) fail("empty group");
    // Folding runs innermost first: "2(3('a'))" becomes "aaa" and then one literal "aaaaaa". The
    // GroupOpen slot is reused, so a reversionIndex naming it now names the literal.
    if (inside == 1 && items.back().kind == DescriptorKind::Literal) {
      std::string one = std::move(items.back().text);
      items.pop_back();
      FieldDescriptor& lit = items[open];
      lit.kind = DescriptorKind::Literal;
      lit.text.clear();
      for (int r = 0; r < lit.repeat; ++r) lit.text += one;
      lit.repeat = 1;
      return;
    }
    FieldDescriptor close;
    close.kind = DescriptorKind::GroupClose;
    close.match = open;
    // Each end stores the other's index, so a writer can jump either way.
    items[open].match = items.size();
    items.push_back(std::move(close));
  }

  // The characters up to the closing quote; a doubled quote stands for one.
  std::string literal() {
    std::string s;
    for (;;) {
      if (atEnd()) fail("unterminated literal");
      const char c = text_[pos_++];
      if (c != '\'') {
        s += c;
      } else if (peek() == '\'') {
        s += c;
        ++pos_;
      } else {
        return s;
      }
    }
  }

  std::optional<int> number() {
    // peek gives '\0' at the end, which is no digit, so digit loops stop there without a separate
    // end check.
    if (!isDigit(peek())) return std::nullopt;
    int v = 0;
    while (isDigit(peek())) {
      v = v * 10 + (text_[pos_++] - '0');
      // Checked after every digit, so v is at most 99999 before each multiplication and the int
      // cannot overflow.
      if (v > kLargestNumber) fail("number too large");
    }
    return v;
  }

  int requiredNumber() {
    auto v = number();
    if (!v) fail("digits expected");
    return *v;
  }

  int positive(int v, const char* what) {
    if (v < 1) fail(std::string(what) + " must be at least 1");
    return v;
  }

  void noPrefix(const std::optional<int>& prefix) {
    if (prefix) fail("this descriptor takes no count in front (use a group)");
  }

  void skipBlanks() {
    while (!atEnd() && text_[pos_] == ' ') ++pos_;
  }
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }

  // The column counts from 1, and the whole notation is appended to the message.
  [[noreturn]] void fail(const std::string& why) const {
    throw std::invalid_argument("bad record layout at column " + std::to_string(pos_ + 1) + ": " + why + ": " +
                                std::string(text_));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<std::size_t> openGroups_;
  RecordLayout layout_;
};

}  // namespace

// A fresh parser per call, so no state is carried between layouts.
RecordLayout parseLayout(std::string_view notation) { return LayoutParser(notation).parse(); }

}  // namespace plumex::records
