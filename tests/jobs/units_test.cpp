// Unit conversion: each row is a hand-worked conversion to the unit a value is
// kept in, from the definitions 1 ft = 0.3048 m, 1 in = 0.0254 m, 1 yr =
// 365.25 d, 1 L = 1e-3 m3.
#include "jobs/units.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace plumex::jobs {
namespace {

// One hand-worked conversion: a value with its unit text, the kind of quantity it is read as, and
// the value expected in the system's kept unit.
struct Row {
  double value;
  const char* unit;
  Quantity quantity;
  double expected;
};

// Stops at the first unit the system cannot convert, because ASSERT_TRUE returns from this helper
// and the rows after it are skipped. Converted values are compared with EXPECT_DOUBLE_EQ, which
// allows a few ULPs for the multiplied factors.
void expectRows(const JobUnitSystem& system, std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " " + row.unit);
    const std::optional<double> v = system.convert(row.value, row.unit, row.quantity);
    ASSERT_TRUE(v.has_value());
    EXPECT_DOUBLE_EQ(*v, row.expected);
  }
}

TEST(Units, ConversionsToMetresDaysAndMilligramsPerLitre) {
  // Worked rows: 1e-4 m/s × 86400 s/d = 8.64 m/d; 36.525 m/yr / 365.25 = 0.1 m/d; 1e-5 cm2/s =
  // 1e-9 m2/s, × 86400 = 8.64e-5 m2/d. Densities are kept in kg/L, so 1650 kg/m3 / 1000 = 1.65;
  // partitions in L/kg, so 2e-4 m3/kg = 0.2. Both byte-escaped spellings must convert as ug/L
  // does.
  const JobUnitSystem system("m", "d", "mg/L");
  expectRows(system, {
                         // lengths
                         {1, "km", Quantity::Length, 1000},
                         {250, "cm", Quantity::Length, 2.5},
                         {15, "mm", Quantity::Length, 0.015},
                         {10, "ft", Quantity::Length, 3.048},
                         {12, "in", Quantity::Length, 0.3048},
                         {7, "", Quantity::Length, 7},
                         // times
                         {5, "yr", Quantity::Time, 1826.25},
                         {36, "h", Quantity::Time, 1.5},
                         {2880, "min", Quantity::Time, 2},
                         {43200, "s", Quantity::Time, 0.5},
                         // velocity and conductivity
                         {1e-4, "m/s", Quantity::Velocity, 8.64},
                         {1e-3, "cm/s", Quantity::Velocity, 0.864},
                         {10, "ft/d", Quantity::Velocity, 3.048},
                         {36.525, "m/yr", Quantity::Velocity, 0.1},
                         // diffusion and decay
                         {1e-9, "m2/s", Quantity::Diffusion, 8.64e-5},
                         {1e-5, "cm2/s", Quantity::Diffusion, 8.64e-5},
                         {1, "m^2/d", Quantity::Diffusion, 1},
                         {0.1, "1/yr", Quantity::Rate, 0.1 / 365.25},
                         {0.01, "1/h", Quantity::Rate, 0.24},
                         // concentrations
                         {250, "ug/L", Quantity::Concentration, 0.25},
                         {250, "\xC2\xB5g/L", Quantity::Concentration, 0.25},
                         {250, "\xCE\xBCg/L", Quantity::Concentration, 0.25},
                         {3, "g/m3", Quantity::Concentration, 3},
                         {0.002, "kg/m3", Quantity::Concentration, 2},
                         // densities (kept in kg/L) and partition coefficients (kept in L/kg)
                         {1.6, "g/cm3", Quantity::Density, 1.6},
                         {1650, "kg/m3", Quantity::Density, 1.65},
                         {1.7, "kg/L", Quantity::Density, 1.7},
                         {0.25, "mL/g", Quantity::Partition, 0.25},
                         {2e-4, "m3/kg", Quantity::Partition, 0.2},
                         {94, "L/kg", Quantity::Partition, 94},
                     });
}

TEST(Units, ConversionsToFeetYearsAndMicrogramsPerLitre) {
  // The same conversions run the other way: 0.1 m/d / 0.3048 × 365.25 ≈ 119.8 ft/yr, 1e-3 per day
  // × 365.25 = 0.36525 per year, and 730.5 d = 2 yr.
  const JobUnitSystem system("ft", "yr", "ug/L");
  expectRows(system, {
                         {0.3048, "m", Quantity::Length, 1},
                         {1, "m", Quantity::Length, 1 / 0.3048},
                         {0.1, "m/d", Quantity::Velocity, 0.1 / 0.3048 * 365.25},
                         {730.5, "d", Quantity::Time, 2},
                         {1, "mg/L", Quantity::Concentration, 1000},
                         {1e-3, "1/d", Quantity::Rate, 0.36525},
                         {1, "ft2/d", Quantity::Diffusion, 365.25},
                     });
  // Derived units are composed from the kept length and time: length squared over time for
  // diffusion, one over time for rates.
  EXPECT_EQ(system.unitText(Quantity::Diffusion), "ft2/yr");
  EXPECT_EQ(system.unitText(Quantity::Rate), "1/yr");
}

// A unit equal to the kept one leaves the value's bits untouched.
TEST(Units, EqualUnitsLeaveTheValueExact) {
  // Each unit here equals the kept one under another spelling (g/cm3 = kg/L, mL/g = L/kg, m.m/d =
  // m2/d, g/m3 = mg/L). The value must come back as the very same double, with no tolerance.
  const JobUnitSystem system("m", "d", "mg/L");
  for (double v : {0.1, 1.0 / 3.0, 8.6e-5}) {
    EXPECT_EQ(*system.convert(v, "g/cm3", Quantity::Density), v);
    EXPECT_EQ(*system.convert(v, "mL/g", Quantity::Partition), v);
    EXPECT_EQ(*system.convert(v, "m.m/d", Quantity::Diffusion), v);
    EXPECT_EQ(*system.convert(v, "g/m3", Quantity::Concentration), v);
  }
}

// The spellings users write are the symbols' own scales: the same doubles.
TEST(Units, CommonSpellingsAreTheSymbols) {
  // Each longer spelling must give exactly the same optional as its symbol. This means it is read
  // as that symbol, not as a separately defined scale that might round differently.
  const JobUnitSystem system("m", "d", "mg/L");
  const struct {
    const char *spelt, *symbol;
    Quantity quantity;
  } rows[] = {
      {"days", "d", Quantity::Time},
      {"day", "d", Quantity::Time},
      {"years", "yr", Quantity::Time},
      {"year", "yr", Quantity::Time},
      {"a", "yr", Quantity::Time},
      {"yrs", "yr", Quantity::Time},
      {"hours", "h", Quantity::Time},
      {"hr", "h", Quantity::Time},
      {"minutes", "min", Quantity::Time},
      {"sec", "s", Quantity::Time},
      {"seconds", "s", Quantity::Time},
      {"meters", "m", Quantity::Length},
      {"metre", "m", Quantity::Length},
      {"feet", "ft", Quantity::Length},
      {"foot", "ft", Quantity::Length},
      {"m/day", "m/d", Quantity::Velocity},
      {"ft/days", "ft/d", Quantity::Velocity},
      {"1/year", "1/yr", Quantity::Rate},
      {"mg/l", "mg/L", Quantity::Concentration},
      {"ug/ml", "ug/mL", Quantity::Concentration},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.spelt);
    ASSERT_TRUE(system.convert(3.7, row.spelt, row.quantity).has_value());
    EXPECT_EQ(system.convert(3.7, row.spelt, row.quantity), system.convert(3.7, row.symbol, row.quantity));
  }
}

// Between any two units of one kind, as a command-line value meets the job's unit.
TEST(Units, ConversionsBetweenAnyTwoUnits) {
  // convertUnits returns an empty optional when the units differ in dimension or are unknown. An
  // empty source unit takes the value as already in the target unit, but an empty target is
  // refused.
  EXPECT_EQ(convertUnits(5, "ug/L", "mg/L"), 0.005);
  EXPECT_EQ(convertUnits(5, "ug/L", "ug/L"), 5);
  EXPECT_EQ(convertUnits(5, "", "mg/L"), 5);
  EXPECT_EQ(convertUnits(2, "yr", "d"), 730.5);
  EXPECT_EQ(convertUnits(3, "years", "yr"), 3);
  EXPECT_EQ(convertUnits(1, "g/m3", "mg/L"), 1);
  EXPECT_FALSE(convertUnits(5, "m", "mg/L"));
  EXPECT_FALSE(convertUnits(5, "parsec", "m"));
  EXPECT_FALSE(convertUnits(5, "mg/L", ""));
}

TEST(Units, RefusesUnknownUnitsAndWrongDimensions) {
  // Each row is a known unit of the wrong kind, an unknown name or a malformed text, and convert
  // returns no value for any of them. The constructor throws when the length unit is not a length,
  // the time unit is not a time, or the concentration unit is not mass per volume.
  const JobUnitSystem system("m", "d", "mg/L");
  const struct {
    const char* unit;
    Quantity quantity;
  } rows[] = {{"m", Quantity::Velocity},      {"kg", Quantity::Concentration}, {"furlong", Quantity::Length},
              {"m/d/d", Quantity::Velocity},  {"m0", Quantity::Length},        {"1/d", Quantity::Pure},
              {"kg/m3", Quantity::Partition}, {"m/", Quantity::Velocity}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.unit);
    EXPECT_FALSE(system.convert(1, row.unit, row.quantity).has_value());
  }
  EXPECT_THROW(JobUnitSystem("d", "d", "mg/L"), std::invalid_argument);
  EXPECT_THROW(JobUnitSystem("m", "m", "mg/L"), std::invalid_argument);
  EXPECT_THROW(JobUnitSystem("m", "d", "mg"), std::invalid_argument);
}

TEST(Units, SplitsNumberAndUnit) {
  // The leading number is parsed and the blanks around the unit are trimmed. A number alone gives
  // an empty unit, while text without a leading number, or empty text, gives no value.
  EXPECT_EQ(splitQuantity("5 m/d"), (std::pair<double, std::string>(5, "m/d")));
  EXPECT_EQ(splitQuantity("  -2.5e-3   1/yr "), (std::pair<double, std::string>(-2.5e-3, "1/yr")));
  EXPECT_EQ(splitQuantity("20"), (std::pair<double, std::string>(20, "")));
  EXPECT_FALSE(splitQuantity("m/d").has_value());
  EXPECT_FALSE(splitQuantity("").has_value());
}

}  // namespace
}  // namespace plumex::jobs
