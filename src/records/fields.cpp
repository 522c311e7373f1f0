#include "records/fields.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace plumex::records {
namespace {

// The memo of rendered fields: 2^MEMO_BITS entries per thread, for fields of
// up to MEMO_WIDTH characters (wider ones are rendered each time).
constexpr int MEMO_BITS = 10;
constexpr int MEMO_WIDTH = 24;

// 10^p for 0 <= p <= 19, exactly.
constexpr std::uint64_t integerPowerOfTen(int p) {
  std::uint64_t v = 1;
  for (int i = 0; i < p; ++i) v *= 10;
  return v;
}

// 10^p (p >= 0) in extended precision, by repeated squaring: exact up to
// 10^27, then rounded at each product like any extended-precision result.
long double powerOfTen(int p) {
  long double result = 1.0L;
  long double base = 10.0L;
  while (p > 0) {
    if (p & 1) result *= base;
    p >>= 1;
    if (p > 0) base *= base;
  }
  return result;
}

// The powers a field can ask for: the scale of a double's digits stays within
// 10^(+-(324 + MAXDIGITS + 1)). Each entry is the loop's own result, built once.
constexpr int TABLED_POWERS = 350;

long double tenTo(int p) {
  static const std::array<long double, TABLED_POWERS> table = [] {
    std::array<long double, TABLED_POWERS> t{};
    for (int i = 0; i < TABLED_POWERS; ++i) t[static_cast<std::size_t>(i)] = powerOfTen(i);
    return t;
  }();
  return p < TABLED_POWERS ? table[static_cast<std::size_t>(p)] : powerOfTen(p);
}

// The digit rule: |x| * 10^shift formed in extended precision (a negative
// shift divides by 10^-shift), rounded to double, 0.5 added in double and the
// sum cut to an integer.
std::uint64_t roundScaled(double magnitude, int shift) {
  const long double m = magnitude;
  const long double scaled = shift >= 0 ? m * tenTo(shift) : m / tenTo(-shift);
  const double rounded = static_cast<double>(scaled);
  const double half = rounded + 0.5;
  // A guess of E one too small scales 19 digits past 64 bits: report "too
  // many digits" rather than cut an unrepresentable value.
  constexpr double beyond64Bits = 18446744073709551616.0;
  if (!(half < beyond64Bits)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(half);
}

struct DecimalDigits {
  std::uint64_t N = 0;  // exactly n digits
  int E = 0;            // |x| ~ 0.N x 10^E
};

// Powers of ten as doubles, 10^-330 .. 10^310 (0 and infinity at the ends):
// thresholds for the guess of E below, nothing more.
constexpr int LOWEST_DOUBLE_POWER = -330;
double doublePowerOfTen(int p) {
  static const std::array<double, 641> table = [] {
    std::array<double, 641> t{};
    for (int i = 0; i < 641; ++i) t[static_cast<std::size_t>(i)] = std::pow(10.0, i + LOWEST_DOUBLE_POWER);
    return t;
  }();
  return table[static_cast<std::size_t>(p - LOWEST_DOUBLE_POWER)];
}

// A guess of E: with |x| = f 2^e, f in [0.5, 1), log10|x| lies in
// [(e-1) log10 2, e log10 2), which holds at most one power of ten. Below it
// the guess is never too large; comparing with that power makes it the true E
// but for values within a rounding of the power (subnormal powers of ten are
// too coarse for that, so they are not compared).
int exponentGuess(double magnitude) {
  int e = 0;
  std::frexp(magnitude, &e);
  const int E = static_cast<int>(std::floor(static_cast<double>(e - 1) * 0.30102999566398120)) + 1;
  if (magnitude < std::numeric_limits<double>::min()) return E;
  return magnitude >= doublePowerOfTen(E) ? E + 1 : E;
}

// n significant digits of a finite magnitude > 0. Starting from a guess of E,
// N is checked against the range it must fall in with the true exponent,
// [10^(n-1), 10^n], and the guess moved up (or down) until it does. An N of
// exactly 10^n (9.9996 to 4 digits) moves to the next exponent.
//
// Up to 15 digits the scaled value is exact enough in double that every start
// within one of the true E ends with the same N and E. With more digits it is
// rounded to fewer digits than N has, and a start one below the true E can end
// on a different last digit, so there the start is log10's, as it always was.
DecimalDigits decimalDigits(double magnitude, int n) {
  const std::uint64_t lowest = integerPowerOfTen(n - 1);
  const std::uint64_t top = integerPowerOfTen(n);
  DecimalDigits r;
  r.E = n <= 15 ? exponentGuess(magnitude) : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
  for (int attempt = 0; attempt < 4; ++attempt) {
    r.N = roundScaled(magnitude, n - r.E);
    if (r.N > top) {
      ++r.E;
    } else if (r.N < lowest) {
      --r.E;
    } else {
      break;
    }
  }
  if (r.N == top) {
    r.N /= 10;
    ++r.E;
  }
  return r;
}

// The `count` lowest decimal digits of v, written at `at`.
void putDigits(std::uint64_t v, int count, char* at) {
  for (int i = count - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

void appendDigits(std::uint64_t v, int count, std::string& out) {
  char buf[20];
  putDigits(v, count, buf);
  out.append(buf, static_cast<std::size_t>(count));
}

// The field for a finite value, built in `field`: exactly `width` characters.
// Returns false, with nothing built, when the value does not fit (asterisks).
bool formatExponentField(double value, int width, int d, int k, char letter, char* field) {
  const int n = k > 0 ? d + 1 : d + k;
  DecimalDigits dd;
  if (value != 0.0) dd = decimalDigits(std::fabs(value), n);
  const bool zero = dd.N == 0;
  const bool negative = !zero && value < 0.0;
  const int shown = zero ? 0 : dd.E - k;
  const int magnitude = std::abs(shown);

  // k > 0: k digits, point, n - k digits; k <= 0: point, |k| zeros, n digits.
  const int digitLength = k > 0 ? n + 1 : d + 1;
  int blanks = width - (negative ? 1 : 0) - digitLength - 4;
  if (blanks < 0 || magnitude > 999) return false;
  const bool leadingZero = blanks > 0 && k <= 0;
  if (leadingZero) --blanks;

  char* at = field;
  for (int b = 0; b < blanks; ++b) *at++ = ' ';
  if (negative) *at++ = '-';
  if (leadingZero) *at++ = '0';
  char digits[MAXDIGITS + 1];
  putDigits(dd.N, n, digits);
  if (k > 0) {
    at = std::copy_n(digits, k, at);
    *at++ = '.';
    at = std::copy_n(digits + k, n - k, at);
  } else {
    *at++ = '.';
    at = std::fill_n(at, -k, '0');
    at = std::copy_n(digits, n, at);
  }
  if (magnitude <= 99) *at++ = letter;
  *at++ = shown < 0 ? '-' : '+';
  const int exponentDigits = magnitude <= 99 ? 2 : 3;
  putDigits(static_cast<std::uint64_t>(magnitude), exponentDigits, at);
  return true;
}

// Fields rendered lately on this thread, looked up by value and descriptor:
// a run writes the same grid coordinates in hundreds of thousands of records.
// A field is a pure function of these five inputs, so a hit gives its bytes.
// An entry starts zeroed, and a zero letter matches no field.
struct RenderedField {
  std::uint64_t bits;
  std::int16_t width;
  std::int8_t digits, scale;
  char letter;
  bool fits;  // false: asterisks
  char text[MEMO_WIDTH];
};

std::size_t memoSlot(std::uint64_t bits, int width, int digits, int scale) {
  std::uint64_t h = bits ^ (static_cast<std::uint64_t>(width) << 8) ^ (static_cast<std::uint64_t>(digits) << 16) ^
                    (static_cast<std::uint64_t>(scale + 64) << 24);
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(h >> (64 - MEMO_BITS));
}

}  // namespace

void renderExponentFieldAt(double value, int width, int digits, int scale, char letter, char* field) {
  if (width < 0 || digits < 0 || digits > MAXDIGITS) {
    throw std::invalid_argument("exponent field width or digits out of range");
  }
  const int d = digits;
  const int k = scale;
  const auto w = static_cast<std::size_t>(width);
  if (!std::isfinite(value) || k <= -d || k > d + 1) {
    std::fill_n(field, w, '*');
    return;
  }
  if (width > MEMO_WIDTH) {
    if (!formatExponentField(value, width, d, k, letter, field)) std::fill_n(field, w, '*');
    return;
  }
  thread_local constinit std::array<RenderedField, std::size_t{1} << MEMO_BITS> memo{};
  const auto bits = std::bit_cast<std::uint64_t>(value);
  RenderedField& slot = memo[memoSlot(bits, width, d, k)];
  if (slot.bits != bits || slot.width != width || slot.digits != d || slot.scale != k || slot.letter != letter) {
    slot.bits = bits;
    slot.width = static_cast<std::int16_t>(width);
    slot.digits = static_cast<std::int8_t>(d);
    slot.scale = static_cast<std::int8_t>(k);
    slot.letter = letter;
    slot.fits = formatExponentField(value, width, d, k, letter, slot.text);
  }
  if (slot.fits) {
    copyField(field, slot.text, w);
  } else {
    std::fill_n(field, w, '*');
  }
}

void renderExponentField(double value, int width, int digits, int scale, char letter, std::string& out) {
  if (width < 0) throw std::invalid_argument("exponent field width or digits out of range");
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(width));
  try {
    renderExponentFieldAt(value, width, digits, scale, letter, out.data() + at);
  } catch (...) {
    out.resize(at);
    throw;
  }
}

void renderIntegerField(std::int32_t value, int width, std::string& out) {
  const bool negative = value < 0;
  std::uint64_t m =
      negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(value)) : static_cast<std::uint64_t>(value);
  int count = 1;
  for (std::uint64_t t = m / 10; t > 0; t /= 10) ++count;
  const int length = count + (negative ? 1 : 0);
  if (length > width) {
    out.append(static_cast<std::size_t>(width < 0 ? 0 : width), '*');
    return;
  }
  out.append(static_cast<std::size_t>(width - length), ' ');
  if (negative) out += '-';
  appendDigits(m, count, out);
}

void renderTextField(std::string_view text, int width, std::string& out) {
  if (width <= 0) {
    out.append(text);
  } else if (text.size() >= static_cast<std::size_t>(width)) {
    out.append(text.substr(0, static_cast<std::size_t>(width)));
  } else {
    out.append(static_cast<std::size_t>(width) - text.size(), ' ');
    out.append(text);
  }
}

}  // namespace plumex::records
