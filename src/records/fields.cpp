#include "records/fields.hpp"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace plumex::records {
namespace {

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

// The digit rule: |x| * 10^shift formed in extended precision (a negative
// shift divides by 10^-shift), rounded to double, 0.5 added in double and the
// sum cut to an integer.
std::uint64_t roundScaled(double magnitude, int shift) {
  const long double m = magnitude;
  const long double scaled = shift >= 0 ? m * powerOfTen(shift) : m / powerOfTen(-shift);
  const double rounded = static_cast<double>(scaled);
  const double half = rounded + 0.5;
  return static_cast<std::uint64_t>(half);
}

struct DecimalDigits {
  std::uint64_t N = 0;  // exactly n digits
  int E = 0;            // |x| ~ 0.N x 10^E
};

// n significant digits of a finite magnitude > 0. E starts from log10 and is
// checked against N: with the true exponent N lies in [10^(n-1), 10^n], so an
// N beyond that range shows an estimate one off, which is corrected. An N of
// exactly 10^n (9.9996 to 4 digits) moves to the next exponent.
DecimalDigits decimalDigits(double magnitude, int n) {
  const std::uint64_t lowest = integerPowerOfTen(n - 1);
  const std::uint64_t top = integerPowerOfTen(n);
  DecimalDigits r;
  r.E = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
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

void appendDigits(std::uint64_t v, int count, std::string& out) {
  char buf[20];
  for (int i = count - 1; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  out.append(buf, static_cast<std::size_t>(count));
}

}  // namespace

void renderExponentField(double value, int width, int digits, int scale, char letter,
                         std::string& out) {
  if (width < 0 || digits < 0 || digits > MAXDIGITS) {
    throw std::invalid_argument("exponent field width or digits out of range");
  }
  const int d = digits;
  const int k = scale;
  if (!std::isfinite(value) || k <= -d || k > d + 1) {
    out.append(static_cast<std::size_t>(width), '*');
    return;
  }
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
  if (blanks < 0 || magnitude > 999) {
    out.append(static_cast<std::size_t>(width), '*');
    return;
  }
  const bool leadingZero = blanks > 0 && k <= 0;
  if (leadingZero) --blanks;

  out.append(static_cast<std::size_t>(blanks), ' ');
  if (negative) out += '-';
  if (leadingZero) out += '0';
  if (k > 0) {
    appendDigits(dd.N / integerPowerOfTen(n - k), k, out);
    out += '.';
    appendDigits(dd.N % integerPowerOfTen(n - k), n - k, out);
  } else {
    out += '.';
    out.append(static_cast<std::size_t>(-k), '0');
    appendDigits(dd.N, n, out);
  }
  if (magnitude <= 99) out += letter;
  out += shown < 0 ? '-' : '+';
  appendDigits(static_cast<std::uint64_t>(magnitude), magnitude <= 99 ? 2 : 3, out);
}

void renderIntegerField(std::int32_t value, int width, std::string& out) {
  const bool negative = value < 0;
  std::uint64_t m = negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(value))
                             : static_cast<std::uint64_t>(value);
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
