#include "records/text_input.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "records/run_stop.hpp"

namespace plumex::records {

// ---------------------------------------------------------------------------
// The source of bytes and the character reader.

namespace {

constexpr int CR = 13;
constexpr int LF = 10;
constexpr char ENDOFDATA = 26;  // Ctrl-Z: a file's data end at the first one

std::string cutAtEndOfData(std::string bytes) {
  std::size_t end = bytes.find(ENDOFDATA);
  if (end != std::string::npos) bytes.resize(end);
  return bytes;
}

enum class ReadOutcome { Read, Unreadable, TooLarge };

// Reads a whole file of at most MAXINPUTBYTES into `bytes`. Growing the text
// may fail for want of memory: that is an input/output failure too.
ReadOutcome readWholeFile(const std::string& name, std::string& bytes) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadOutcome::Unreadable;
  std::array<char, 1 << 16> chunk;
  ReadOutcome outcome = ReadOutcome::Read;
  for (;;) {
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      outcome = ReadOutcome::Unreadable;  // a directory, for example
      break;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > MAXINPUTBYTES) {
      outcome = ReadOutcome::TooLarge;
      break;
    }
    try {
      bytes.append(chunk.data(), static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      ::close(fd);
      ioErrorStop({IoFailureKind::OutOfMemory, name, 0});
    }
  }
  ::close(fd);
  return outcome;
}

}  // namespace

TextInput TextInput::openFile(std::string name) {
  // A name holding a NUL byte names no file (the system would read it cut short).
  if (name.find('\0') != std::string::npos) ioErrorStop({IoFailureKind::OpenInput, name, 0});
  std::string bytes;
  switch (readWholeFile(name, bytes)) {
    case ReadOutcome::Read: break;
    case ReadOutcome::Unreadable: ioErrorStop({IoFailureKind::OpenInput, name, 0});
    case ReadOutcome::TooLarge: ioErrorStop({IoFailureKind::InputTooLarge, name, 0});
  }
  return fromBytes(std::move(bytes), std::move(name), true);
}

TextInput TextInput::console() {
  TextInput in;
  in.console_ = true;
  return in;
}

TextInput TextInput::fromBytes(std::string bytes, std::string name, bool isFile) {
  TextInput in;
  in.name_ = std::move(name);
  in.data_ = isFile ? cutAtEndOfData(std::move(bytes)) : std::move(bytes);
  return in;
}

void TextInput::close() {
  open_ = false;
  data_.clear();
  data_.shrink_to_fit();
}

const std::string& TextInput::name() const { return name_; }

std::int64_t TextInput::recordNumber() const { return record_; }

int TextInput::peekByte() {
  if (!open_) return -1;
  if (!console_) return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_]) : -1;
  // The console is read one byte at a time: a person types the answer, and
  // nothing after the line being read may be taken from standard input.
  if (consoleSlot_ == -2) {
    unsigned char byte = 0;
    ssize_t n;
    for (;;) {
      stopIfInterrupted();  // a person waiting at the prompt may give up
      n = ::read(STDIN_FILENO, &byte, 1);
      if (n >= 0 || errno != EINTR) break;
    }
    consoleSlot_ = n == 1 ? byte : -1;
  }
  return consoleSlot_;
}

void TextInput::takeByte() {
  if (!console_) {
    if (pos_ < data_.size()) ++pos_;
  } else if (consoleSlot_ >= 0) {
    consoleSlot_ = -2;  // the end of the console data stays where it is
  }
}

void TextInput::beginRecord() {
  if (inRecord_) {
    while (peek() != RECORDEND) advance();
  }
  if (dropNext_) {
    // A line feed right after a carriage return belongs to the same record end.
    // It is looked at only now, so the console never waits for it.
    dropNext_ = false;
    if (peekByte() == LF) takeByte();
  }
  if (peekByte() < 0) {
    ioErrorStop({IoFailureKind::EndOfFile, name_, console_ ? 0 : record_ + 1});
  }
  inRecord_ = true;
  recordEnded_ = false;
  ++record_;
}

int TextInput::peek() {
  if (!inRecord_ || recordEnded_) return RECORDEND;
  int byte = peekByte();
  if (byte < 0) {
    recordEnded_ = true;  // the data end inside the record: it ends here
    return RECORDEND;
  }
  // A record ends at CR LF, at a lone LF (files written on Unix) or at a lone
  // CR; either way the line end is seen as one blank.
  if (byte == CR || byte == LF) {
    takeByte();
    recordEnded_ = true;
    dropNext_ = byte == CR;
    return RECORDEND;
  }
  return byte;
}

void TextInput::advance() {
  if (peek() != RECORDEND) takeByte();
}

void TextInput::fail(IoFailureKind kind) const { ioErrorStop({kind, name_, console_ ? 0 : record_}); }

// ---------------------------------------------------------------------------
// Fixed-width text fields.

std::string readTextField(TextInput& in, int width) {
  in.beginRecord();
  std::size_t size = width > 0 ? static_cast<std::size_t>(width) : 0;
  std::string field;
  field.reserve(size);
  // The field takes the record as it is, up to its line end; past the field
  // the rest of the record is skipped.
  for (int c = in.peek(); c != TextInput::RECORDEND; c = in.peek()) {
    if (field.size() < size) field.push_back(static_cast<char>(c));
    in.advance();
  }
  field.resize(size, ' ');
  return field;
}

// ---------------------------------------------------------------------------
// Free-form values.
//
// A value is one of:
//   number       [sign] digits [. digits] [exponent]   or  [sign] . digits [exponent]
//   r*number     the number for this item and the next r-1 items (r >= 1)
//   r*           r null values (the asterisk followed by a separator)
//   null         nothing between two commas, a comma at the start of the call,
//                or a slash, which makes every remaining item of the call null
// An exponent is a letter E, D, e or d with an optional sign and digits (no
// digits: exponent 0), or a sign followed by digits without a letter. The tricky
// case is that last form: "1.5-3" is one number, 1.5E-3, and a sign after a
// complete mantissa is read as the start of its exponent, so "1.5+" alone is
// invalid rather than 1.5 followed by a bad character. Separators are blank,
// tab, comma, slash and the record end. A number is accepted only when the
// character after it is a separator, and only when it is finite: 1E400 is an
// invalid value, not infinity (1E-400 underflows to 0 and is kept).

namespace {

constexpr int MAXMANTISSACHARS = 30;                       // sign and digits before the exponent
constexpr std::int64_t EXPONENTCAP = 1000000000;           // far past any finite result
constexpr std::int64_t REPEATCAP = std::int64_t{1} << 62;  // a count beyond any call's items
constexpr int LARGESTPOWER = 308;
constexpr double EXACTINTEGER = 9007199254740992.0;  // 2^53: integers below it are exact
constexpr std::int64_t EXACTPOWER = 22;              // 10^22 is the largest exact power of ten

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isSeparator(int c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == TextInput::RECORDEND; }

// 10^k correctly rounded to double, k = 0..308.
const std::array<double, LARGESTPOWER + 1>& powersOfTen() {
  static const std::array<double, LARGESTPOWER + 1> table = [] {
    std::array<double, LARGESTPOWER + 1> t{};
    for (int k = 0; k <= LARGESTPOWER; ++k) {
      std::string text = "1e" + std::to_string(k);
      std::from_chars(text.data(), text.data() + text.size(), t[k]);
    }
    return t;
  }();
  return table;
}

// integer / 10^n for n > 0, integer * 10^-n for n < 0. Beyond 10^308 the power
// is applied in steps, which ends at zero or infinity within a few steps.
double scaleByPowerOfTen(double integer, std::int64_t n) {
  const auto& powers = powersOfTen();
  std::int64_t left = n < 0 ? -n : n;
  double result = integer;
  while (left > 0 && result != 0 && std::isfinite(result)) {
    std::int64_t step = left > LARGESTPOWER ? LARGESTPOWER : left;
    result = n > 0 ? result / powers[step] : result * powers[step];
    left -= step;
  }
  return result;
}

// The number syntax as a state machine fed one character at a time. `accept`
// consumes a character that continues the number and refuses the first one
// that does not; `value` then converts what was read.
class NumberBuilder {
 public:
  bool accept(int c) {
    switch (state_) {
      case State::Start:
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          ++mantissaChars_;
          state_ = State::Sign;
          return true;
        }
        [[fallthrough]];
      case State::Sign:
      case State::Whole:
        if (isDigit(c)) return addDigit(c, State::Whole);
        if (c == '.') {
          state_ = State::Fraction;
          return true;
        }
        return startExponent(c);
      case State::Fraction:
        if (isDigit(c)) {
          ++fractionDigits_;
          return addDigit(c, State::Fraction);
        }
        return startExponent(c);
      case State::Letter:
        if (c == '+' || c == '-') {
          exponentNegative_ = c == '-';
          state_ = State::LetterSign;
          return true;
        }
        [[fallthrough]];
      case State::LetterSign:
      case State::SignOnly:
      case State::ExponentDigits:
        if (!isDigit(c)) return false;
        if (exponent_ < EXPONENTCAP) exponent_ = exponent_ * 10 + (c - '0');
        state_ = State::ExponentDigits;
        return true;
    }
    return false;
  }

  // The converted value, or nullopt for an invalid value: no digit, too many
  // characters, a sign that begins an exponent without digits, or a magnitude
  // beyond the range of double precision.
  std::optional<double> value() const {
    if (digits_ == 0 || mantissaChars_ > MAXMANTISSACHARS || state_ == State::SignOnly) {
      return std::nullopt;
    }
    std::int64_t exponent = exponentNegative_ ? -exponent_ : exponent_;
    const std::int64_t n = fractionDigits_ - exponent;
    // Digits that accumulate exactly, scaled by an exact power of ten, give the
    // correctly rounded value in one operation; beyond that the accumulation
    // would lose the last bit, and the value is converted correctly rounded.
    const bool exact = integer_ < EXACTINTEGER && n >= -EXACTPOWER && n <= EXACTPOWER;
    double magnitude = exact || integer_ == 0 ? scaleByPowerOfTen(integer_, n) : correctlyRounded(n);
    if (!std::isfinite(magnitude)) return std::nullopt;
    return negative_ ? -magnitude : magnitude;
  }

 private:
  enum class State { Start, Sign, Whole, Fraction, Letter, LetterSign, SignOnly, ExponentDigits };

  // The digits times 10^-n, correctly rounded: infinity past the largest
  // double, zero below half the smallest subnormal.
  double correctlyRounded(std::int64_t n) const {
    char text[MAXMANTISSACHARS + 24];
    std::copy(digitText_.begin(), digitText_.begin() + digitCount_, text);
    const std::int64_t exponent = std::clamp<std::int64_t>(-n, -100000, 100000);
    const auto [end, ec] = std::to_chars(text + digitCount_ + 1, text + sizeof text, exponent);
    text[digitCount_] = 'e';
    double value = 0;
    if (std::from_chars(text, end, value).ec == std::errc()) return value;
    // Out of range: the leading digit's place decides which way.
    const std::int64_t leading = std::find_if(text, text + digitCount_, [](char d) { return d != '0'; }) - text;
    const std::int64_t place = (digitCount_ - leading - 1) + exponent;
    return place > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }

  bool addDigit(int c, State next) {
    if (digitCount_ < static_cast<std::int64_t>(digitText_.size())) digitText_[digitCount_++] = static_cast<char>(c);
    integer_ = integer_ * 10 + (c - '0');
    ++digits_;
    ++mantissaChars_;
    state_ = next;
    return true;
  }

  // After the mantissa: an exponent letter, or a sign without a letter. Only a
  // mantissa with a digit can carry an exponent.
  bool startExponent(int c) {
    if (digits_ == 0) return false;
    if (c == 'E' || c == 'D' || c == 'e' || c == 'd') {
      state_ = State::Letter;
      return true;
    }
    if (c == '+' || c == '-') {
      exponentNegative_ = c == '-';
      state_ = State::SignOnly;
      return true;
    }
    return false;
  }

  State state_ = State::Start;
  bool negative_ = false;
  double integer_ = 0;  // the digits as one integer, point ignored
  std::int64_t digits_ = 0;
  std::int64_t fractionDigits_ = 0;
  std::int64_t mantissaChars_ = 0;
  std::array<char, MAXMANTISSACHARS> digitText_{};  // the digits as written
  std::int64_t digitCount_ = 0;
  bool exponentNegative_ = false;
  std::int64_t exponent_ = 0;  // capped at EXPONENTCAP
};

}  // namespace

FreeFormRead::FreeFormRead(TextInput& in) : in_(in) { in_.beginRecord(); }

void FreeFormRead::skipWhite() {
  for (;;) {
    int c = in_.peek();
    if (c == ' ' || c == '\t') {
      in_.advance();
    } else if (c == TextInput::RECORDEND) {
      in_.beginRecord();  // any number of empty or blank records
    } else {
      return;
    }
  }
}

bool FreeFormRead::readValue(double& value) {
  skipWhite();
  bool callStart = std::exchange(callStart_, false);
  if (!callStart && in_.peek() == ',') {
    // The comma after the previous value: blanks and line ends around it make
    // one separator with it.
    in_.advance();
    skipWhite();
  }
  int c = in_.peek();
  if (c == '/') {
    slash_ = true;
    return false;
  }
  if (c == ',') return false;  // left for the next item to step over

  // A leading run of digits is a repeat count when an asterisk follows it, and
  // otherwise the start of the number.
  NumberBuilder number;
  std::int64_t digits = 0;
  std::int64_t repeat = 0;
  while (isDigit(c = in_.peek())) {
    repeat = repeat < REPEATCAP / 10 ? repeat * 10 + (c - '0') : REPEATCAP;
    ++digits;
    number.accept(c);
    in_.advance();
  }
  if (digits > 0 && c == '*') {
    if (repeat < 1) in_.fail(IoFailureKind::InvalidRepeatCount);
    in_.advance();
    repeatLeft_ = repeat - 1;
    repeatNull_ = isSeparator(in_.peek());
    if (repeatNull_) return false;
    number = NumberBuilder();
  }

  while (number.accept(in_.peek())) in_.advance();
  std::optional<double> converted = number.value();
  if (!converted) in_.fail(IoFailureKind::InvalidValue);
  if (!isSeparator(in_.peek())) in_.fail(IoFailureKind::NoSeparator);
  value = *converted;
  repeatValue_ = value;
  return true;
}

void FreeFormRead::store(FreeFormItem destination, double value) const {
  if (double** real = std::get_if<double*>(&destination)) {
    **real = value;
    return;
  }
  // An integer item: the real value must lie in the 32-bit range; it is then
  // cut toward zero.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) {
    in_.fail(IoFailureKind::IntegerOutOfRange);
  }
  *std::get<std::int32_t*>(destination) = static_cast<std::int32_t>(value);
}

void FreeFormRead::item(FreeFormItem destination) {
  if (slash_) return;
  if (repeatLeft_ > 0) {
    --repeatLeft_;
    if (!repeatNull_) store(destination, repeatValue_);
    return;
  }
  double value = 0;
  if (readValue(value)) store(destination, value);
}

void FreeFormRead::skipReals(std::int64_t count) {
  while (count > 0 && !slash_) {
    if (repeatLeft_ > 0) {
      std::int64_t covered = repeatLeft_ < count ? repeatLeft_ : count;
      repeatLeft_ -= covered;
      count -= covered;
      continue;
    }
    double ignored = 0;
    readValue(ignored);
    --count;
  }
}

void FreeFormRead::finish() {
  while (in_.peek() != TextInput::RECORDEND) in_.advance();
}

void readFreeForm(TextInput& in, std::span<const FreeFormItem> items) {
  FreeFormRead read(in);
  for (const FreeFormItem& destination : items) read.item(destination);
  read.finish();
}

}  // namespace plumex::records
