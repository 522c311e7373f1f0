// The figures' pure pieces: levels, scales, labels and option texts.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "figures/plots.hpp"

namespace plumex::post {
namespace {

constexpr int kLevels = 21;  // contour levels, so 20 shades

// Accepts only text that from_chars reads whole as a number above 0: "3cm" fails on the leftover,
// and NaN fails the comparison.
std::optional<double> positiveNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !(value > 0)) return std::nullopt;
  return value;
}

}  // namespace

// getline drops a final empty field, so a trailing comma adds it back: "mg/L,m,d," gives four
// parts and is refused.
std::optional<FigureUnits> parseFigureUnits(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  if (!text.empty() && text.back() == ',') parts.emplace_back();
  if (parts.size() != 3) return std::nullopt;
  for (const std::string& part : parts) {
    if (part.empty() || part.find_first_of(" \t") != std::string::npos) return std::nullopt;
  }
  return FigureUnits{parts[0], parts[1], parts[2]};
}

// Splits at the first 'x': "16x10" gives (16, 10); a second x fails the whole-text read, and a
// side above 200 is refused.
std::optional<std::pair<double, double>> parseFigureSize(const std::string& text) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  const auto width = positiveNumber(std::string_view(text).substr(0, x));
  const auto height = positiveNumber(std::string_view(text).substr(x + 1));
  if (!width || !height || *width > 200 || *height > 200) return std::nullopt;
  return std::pair{*width, *height};
}

// Returns an index from 1; a tie keeps the earlier coordinate, and an empty vector gives 1.
int nearestIndex(const std::vector<double>& coordinates, double value) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < coordinates.size(); ++i) {
    if (std::fabs(coordinates[i] - value) < std::fabs(coordinates[best] - value)) best = i;
  }
  return static_cast<int>(best) + 1;
}

// Log levels are exponents: largest 5 without a floor runs from log10(5e-4) ≈ -3.3 to log10(5) ≈
// 0.7. Linear levels start at 0 or below; an empty range becomes one unit wide.
std::vector<double> contourLevels(double smallest, double largest, bool log, std::optional<double> floor) {
  double lo = 0, hi = 0;
  if (log) {
    const double top = largest > 0 ? largest : 1.0;
    const double bottom = floor.value_or(1e-4 * top);
    lo = std::log10(bottom);
    hi = std::log10(top);
  } else {
    lo = std::min(0.0, smallest);
    hi = largest;
  }
  if (!(hi > lo)) hi = lo + 1;
  std::vector<double> levels(kLevels);
  for (int l = 0; l < kLevels; ++l) levels[static_cast<std::size_t>(l)] = lo + (hi - lo) * l / (kLevels - 1);
  return levels;
}

// Keeps the largest of 1, 2 and 5 times a power of ten not above natural, with slack against
// rounding: 37 gives 20, below 1 gives 1.
double verticalExaggeration(double natural) {
  double best = 1;
  for (double decade = 1; decade <= 1e12; decade *= 10) {
    for (double step : {1.0, 2.0, 5.0}) {
      if (step * decade <= natural * (1 + 1e-12)) best = step * decade;
    }
  }
  return best;
}

std::string decadeLabel(double exponent) {
  // Two significant digits: mantissa m in [1, 10) with one decimal, power p.
  int p = static_cast<int>(std::floor(exponent + 1e-9));
  double m = std::round(std::pow(10.0, exponent - p) * 10) / 10;
  // Rounding can carry 9.96 to 10.0, which moves to the next power.
  if (m >= 10) m /= 10, ++p;
  const bool whole = m == std::floor(m);
  char text[32];
  // Exponent 2.5 gives "320" and -1.5 gives "0.032"; beyond these powers, 7 gives "1e7".
  if (p >= -2 && p <= 2) {
    const int decimals = std::max(0, (whole ? 0 : 1) - p);
    std::snprintf(text, sizeof text, "%.*f", decimals, m * std::pow(10.0, p));
  } else if (whole) {
    std::snprintf(text, sizeof text, "%de%d", static_cast<int>(m), p);
  } else {
    std::snprintf(text, sizeof text, "%.1fe%d", m, p);
  }
  return text;
}

// A word longer than width stands alone on its line; empty text still yields one empty line.
std::vector<std::string> wrapText(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string line;
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

std::string withUnit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

}  // namespace plumex::post
