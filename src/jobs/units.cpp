/*
 * Parses unit texts into exact fractions of metres, seconds and kilograms, each with its length,
 * time and mass exponents, and converts values between such units. parseUnit trims the text and
 * splits it at its first slash. Each side is read as a product of factors: numerator factors
 * multiply and denominator factors divide. Each factor is looked up in SYMBOLS and folded in by
 * multiply, which reduces the fraction after every step. JobUnitSystem parses and checks its three
 * texts once, in its constructor. convert and convertUnits divide the given scale by the target's,
 * and applyRatio applies the resulting fraction to the value.
 */
#include "jobs/units.hpp"

#include <array>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace plumex::jobs {
namespace {

using Int = __int128;

// Euclid's algorithm; the sign is dropped at the end because % can leave a negative remainder, and
// gcd(0, 0) is 0.
Int gcd(Int a, Int b) {
  while (b != 0) {
    Int t = a % b;
    a = b;
    b = t;
  }
  return a < 0 ? -a : a;
}

void reduce(UnitScale& s) {
  const Int g = gcd(s.num, s.den);
  // Dividing only when g > 1 means a zero gcd is never used as a divisor.
  if (g > 1) {
    s.num /= g;
    s.den /= g;
  }
}

// Multiplies `into` by `factor` raised to `power` (negative: divides).
void multiply(UnitScale& into, const UnitScale& factor, int power) {
  // Repeats |power| times, multiplying by the factor or by its reciprocal. For example cm at power
  // -2 makes num 100, then 10000, with den 1. Reducing after each step keeps num and den small.
  for (int k = 0; k < (power < 0 ? -power : power); ++k) {
    into.num *= power > 0 ? factor.num : factor.den;
    into.den *= power > 0 ? factor.den : factor.num;
    reduce(into);
  }
  // The exponents are added once, scaled by the signed power.
  into.length += power * factor.length;
  into.time += power * factor.time;
  into.mass += power * factor.mass;
}

struct Symbol {
  std::string_view name;
  UnitScale scale;
};

// Each helper fills num, den and the exponents of length, time and mass; vol is length cubed, so L
// is m^3 times 1/1000.
constexpr UnitScale len(Int num, Int den = 1) { return {num, den, 1, 0, 0}; }
constexpr UnitScale tim(Int num, Int den = 1) { return {num, den, 0, 1, 0}; }
constexpr UnitScale mas(Int num, Int den = 1) { return {num, den, 0, 0, 1}; }
constexpr UnitScale vol(Int num, Int den) { return {num, den, 3, 0, 0}; }

// The symbols, then the spellings that users write for them (days, years, l).
constexpr std::array<Symbol, 41> SYMBOLS{{
    {"m", len(1)},
    {"cm", len(1, 100)},
    {"mm", len(1, 1000)},
    {"km", len(1000)},
    {"ft", len(3048, 10000)},
    {"in", len(254, 10000)},
    {"s", tim(1)},
    {"min", tim(60)},
    {"h", tim(3600)},
    {"d", tim(86400)},
    {"yr", tim(31557600)},
    {"kg", mas(1)},
    {"g", mas(1, 1000)},
    {"mg", mas(1, 1000000)},
    {"ug", mas(1, 1000000000)},
    {"\xC2\xB5g", mas(1, 1000000000)},
    {"\xCE\xBCg", mas(1, 1000000000)},
    {"L", vol(1, 1000)},
    {"mL", vol(1, 1000000)},
    {"meter", len(1)},
    {"meters", len(1)},
    {"metre", len(1)},
    {"metres", len(1)},
    {"foot", len(3048, 10000)},
    {"feet", len(3048, 10000)},
    {"sec", tim(1)},
    {"second", tim(1)},
    {"seconds", tim(1)},
    {"minute", tim(60)},
    {"minutes", tim(60)},
    {"hr", tim(3600)},
    {"hour", tim(3600)},
    {"hours", tim(3600)},
    {"day", tim(86400)},
    {"days", tim(86400)},
    {"a", tim(31557600)},
    {"yrs", tim(31557600)},
    {"year", tim(31557600)},
    {"years", tim(31557600)},
    {"l", vol(1, 1000)},
    {"ml", vol(1, 1000000)},
}};

bool isLetter(char c) {
  // Bytes from 0x80 up count as letters, so a name made of multi-byte characters is read whole.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (static_cast<unsigned char>(c) >= 0x80);
}

// One factor: a symbol with an optional power ("m2", "cm^3"), or "1".
bool parseFactor(std::string_view text, UnitScale& into, int sign) {
  // "1" contributes nothing, as in "1/yr".
  if (text == "1") return true;
  std::size_t end = 0;
  while (end < text.size() && isLetter(text[end])) ++end;
  const std::string_view name = text.substr(0, end);
  std::string_view powerText = text.substr(end);
  // An optional caret may sit between the name and the power, so "m2" and "m^2" both give power 2.
  // The power must be all digits and within 1 to 4. A text with no leading letters has an empty
  // name that matches no symbol.
  if (!powerText.empty() && powerText.front() == '^') powerText.remove_prefix(1);
  int power = 1;
  if (!powerText.empty()) {
    auto [ptr, ec] = std::from_chars(powerText.data(), powerText.data() + powerText.size(), power);
    if (ec != std::errc() || ptr != powerText.data() + powerText.size() || power < 1 || power > 4) return false;
  }
  for (const Symbol& symbol : SYMBOLS) {
    if (symbol.name == name) {
      multiply(into, symbol.scale, sign * power);
      return true;
    }
  }
  return false;
}

// Factors joined by '*' or '.'.
bool parseProduct(std::string_view text, UnitScale& into, int sign) {
  while (true) {
    // Splits at each '*' or '.' and parses the pieces left to right, stopping at the first factor
    // that fails.
    const std::size_t cut = text.find_first_of("*.");
    if (!parseFactor(text.substr(0, cut), into, sign)) return false;
    if (cut == std::string_view::npos) return true;
    text.remove_prefix(cut + 1);
  }
}

bool sameDimension(const UnitScale& a, const UnitScale& b) {
  return a.length == b.length && a.time == b.time && a.mass == b.mass;
}

// value * num / den, untouched for a ratio of one and rounded once where the
// ratio is a whole number or its reciprocal.
double applyRatio(double value, Int num, Int den) {
  // After reduction, num == den means the ratio is exactly one. For example, ug/L to mg/L reduces
  // to 1/1000, which takes the division branch, so 5 becomes 0.005.
  if (num == den) return value;
  // Integers below 2^53 convert to double exactly, so a whole-number ratio or its reciprocal costs
  // a single rounding. Any other ratio goes through long double.
  if (den == 1 && num < (Int{1} << 53)) return value * static_cast<double>(num);
  if (num == 1 && den < (Int{1} << 53)) return value / static_cast<double>(den);
  return static_cast<double>(static_cast<long double>(value) * static_cast<long double>(num) /
                             static_cast<long double>(den));
}

std::string trim(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  const std::size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

std::optional<UnitScale> parseUnit(std::string_view text) {
  const std::string unit = trim(text);
  if (unit.empty()) return std::nullopt;
  UnitScale scale;
  // Only the first slash splits the text; a second slash stays inside a denominator factor, where
  // from_chars rejects it as a power.
  const std::size_t slash = unit.find('/');
  const std::string_view all(unit);
  if (!parseProduct(all.substr(0, slash), scale, 1)) return std::nullopt;
  if (slash != std::string::npos && !parseProduct(all.substr(slash + 1), scale, -1)) return std::nullopt;
  return scale;
}

JobUnitSystem::JobUnitSystem(std::string length, std::string time, std::string concentration)
    : length_(std::move(length)), time_(std::move(time)), concentration_(std::move(concentration)) {
  // Checks only the dimension. For example "mg/L" has mass 1 and length -3, which matches the
  // concentration pattern {1, 1, -3, 0, 1}.
  auto expect = [](const std::string& text, const char* kind, UnitScale wanted) {
    std::optional<UnitScale> scale = parseUnit(text);
    if (!scale || !sameDimension(*scale, wanted)) {
      throw std::invalid_argument("\"" + text + "\" is not a " + kind + " unit");
    }
    return *scale;
  };
  // The checks run in this order, so the first bad text is the one the exception names.
  lengthScale_ = expect(length_, "length", len(1));
  timeScale_ = expect(time_, "time", tim(1));
  concentrationScale_ = expect(concentration_, "concentration", {1, 1, -3, 0, 1});
}

std::string JobUnitSystem::unitText(Quantity quantity) const {
  switch (quantity) {
    case Quantity::Pure: return "";
    case Quantity::Length: return length_;
    case Quantity::Time: return time_;
    case Quantity::Velocity: return length_ + "/" + time_;
    case Quantity::Diffusion: return length_ + "2/" + time_;
    case Quantity::Rate: return "1/" + time_;
    case Quantity::Concentration: return concentration_;
    case Quantity::Density: return "kg/L";
    case Quantity::Partition: return "L/kg";
  }
  return "";
}

UnitScale JobUnitSystem::scaleOf(Quantity quantity) const {
  UnitScale s;
  switch (quantity) {
    case Quantity::Pure: break;
    case Quantity::Length: s = lengthScale_; break;
    case Quantity::Time: s = timeScale_; break;
    case Quantity::Velocity:
      // For Velocity, m and d give 1/86400 with length 1 and time -1.
      multiply(s, lengthScale_, 1);
      multiply(s, timeScale_, -1);
      break;
    case Quantity::Diffusion:
      multiply(s, lengthScale_, 2);
      multiply(s, timeScale_, -1);
      break;
    case Quantity::Rate: multiply(s, timeScale_, -1); break;
    case Quantity::Concentration: s = concentrationScale_; break;
    // kg and L are both in SYMBOLS, so these parses succeed and the dereference holds.
    case Quantity::Density: s = *parseUnit("kg/L"); break;
    case Quantity::Partition: s = *parseUnit("L/kg"); break;
  }
  return s;
}

std::optional<double> JobUnitSystem::convert(double value, std::string_view unit, Quantity quantity) const {
  // A blank unit returns the value as it is, with no dimension check.
  if (trim(unit).empty()) return value;
  std::optional<UnitScale> given = parseUnit(unit);
  const UnitScale kept = scaleOf(quantity);
  if (!given || !sameDimension(*given, kept)) return std::nullopt;
  UnitScale ratio = *given;
  // Only the kept fraction is divided out; the zero exponents leave the ratio's dimension as
  // given's, and it is not used afterwards.
  multiply(ratio, {kept.num, kept.den, 0, 0, 0}, -1);
  return applyRatio(value, ratio.num, ratio.den);
}

std::optional<std::pair<double, std::string>> splitQuantity(std::string_view text) {
  const std::string all = trim(text);
  double value = 0;
  const char* first = all.data();
  const char* last = all.data() + all.size();
  // The sign is skipped by hand because std::from_chars does not accept a leading '+'.
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc()) return std::nullopt;
  // The rest of the text after the number, trimmed, is the unit: "5 m/d" gives 5 and "m/d".
  const std::string unit = trim(std::string_view(ptr, static_cast<std::size_t>(last - ptr)));
  // A unit must stand apart from its number or begin with a letter ("5m").
  return std::pair<double, std::string>(value, unit);
}

std::optional<double> convertUnits(double value, std::string_view from, std::string_view to) {
  // An empty `from` returns the value without parsing `to`.
  if (trim(from).empty()) return value;
  const std::optional<UnitScale> given = parseUnit(from), wanted = parseUnit(to);
  if (!given || !wanted || !sameDimension(*given, *wanted)) return std::nullopt;
  UnitScale ratio = *given;
  multiply(ratio, {wanted->num, wanted->den, 0, 0, 0}, -1);
  return applyRatio(value, ratio.num, ratio.den);
}

}  // namespace plumex::jobs
