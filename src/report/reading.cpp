/*
 * Turns model numbers and times into the text a report's reader sees. readable() rounds one value,
 * readableCell() applies it to a CSV cell that holds a whole number and leaves other text alone,
 * and ReadingClock shows a time as a date or as a number with its unit.
 */
#include "report/reading.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plumex::report {

std::string readable(double value) {
  if (std::isnan(value)) return "-";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0) return "0";
  // The digits come from one correctly rounded conversion ("-1.235e+04"); the
  // fixed form only moves the point, so both forms show the same four digits.
  char text[32];
  // For 263.5 this gives "2.635e+02"; the mantissa's sign, lead digit and three decimals are the
  // four digits used below.
  std::snprintf(text, sizeof text, "%.3e", value);
  const std::string s = text;
  const bool negative = s[0] == '-';
  const std::size_t first = negative ? 1 : 0;
  std::string digits(1, s[first]);
  // Skips the decimal point, so "2.635e+02" yields digits "2635" and exponent 2.
  digits.append(s, first + 2, 3);
  const int exponent = std::atoi(s.c_str() + s.find('e') + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (exponent < -4 || exponent >= 6) {
    out = digits;
    if (out.size() > 1) out.insert(1, 1, '.');
    char e[8];
    std::snprintf(e, sizeof e, "e%+03d", exponent);
    out += e;
  } else if (exponent < 0) {
    // For 0.005: "5.000e-03" leaves digits "5" and exponent -3, so two zeros follow the point:
    // "0.005".
    out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    const std::size_t point = static_cast<std::size_t>(exponent) + 1;
    // With exponent 4 and digits "1234" the point falls after five digits, so a zero is padded on:
    // "12340".
    if (digits.size() <= point) {
      out = digits + std::string(point - digits.size(), '0');
    } else {
      out = digits;
      out.insert(point, 1, '.');
    }
  }
  return negative ? "-" + out : out;
}

std::string readableCell(const std::string& cell) {
  double value = 0;
  const char* end = cell.data() + cell.size();
  const auto [ptr, ec] = std::from_chars(cell.data(), end, value);
  // An empty cell, text that is not a number, or a number with anything after it is returned
  // unchanged.
  if (cell.empty() || ec != std::errc() || ptr != end) return cell;
  return readable(value);
}

ReadingClock::ReadingClock(const JobLabels& labels) : clock_(jobs::JobClock::of(labels)), unit_(labels.timeUnit) {}

std::string ReadingClock::text(double t) const {
  if (std::isnan(t)) return "-";
  // With a time origin the date is shown and the unit is not.
  if (clock_) return clock_->date(t);
  return unit_.empty() ? readable(t) : readable(t) + " " + unit_;
}

std::string ReadingClock::heading() const { return clock_ ? "date" : "time"; }

}  // namespace plumex::report
