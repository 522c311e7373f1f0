// Units of a job's values: "number unit" texts converted to the job's units.
//
// A unit is a product of symbols, each with an optional power, and at most one
// slash: "m", "m2/d", "1/yr", "mg/L", "g/cm3", "m^3/kg", "µg/L". The symbols:
//   length  m, cm, mm, km, ft (0.3048 m), in (0.0254 m)
//   time    s, min, h, d, yr (365.25 d)
//   mass    kg, g, mg, ug (also µg)
//   volume  L, mL (besides any length cubed)
// and the spellings users write for them: meter(s), metre(s), foot, feet,
// sec, second(s), minute(s), hr, hour(s), day(s), a, yrs, year(s), l, ml.
// Every scale is kept as an exact fraction of metres, seconds and kilograms, so
// a unit converted to itself, or to an equal one (g/cm3 and kg/L, mL/g and
// L/kg), leaves the value untouched; another conversion multiplies or divides
// once by the ratio of the two scales.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plumex::jobs {

/// What a value measures; it fixes the dimension a unit must have and the unit
/// the value is kept in.
enum class Quantity {
  Pure,           // a number without unit (retardation, gradient, porosity, foc)
  Length,         // the job's length unit
  Time,           // the job's time unit
  Velocity,       // length / time (velocity, hydraulic conductivity)
  Diffusion,      // length^2 / time
  Rate,           // 1 / time (decay constants)
  Concentration,  // the job's concentration unit
  Density,        // kept in kg/L (= g/cm3)
  Partition,      // kept in L/kg (= mL/g): Kd and Koc
};

/// An exact scale: num / den of the SI unit (m, s, kg), with its dimension.
struct UnitScale {
  __int128 num = 1, den = 1;
  int length = 0, time = 0, mass = 0;
};

/// Parses a unit text; nullopt for an unknown symbol or a malformed text.
std::optional<UnitScale> parseUnit(std::string_view text);

/// The job's units: the three texts of a TOML job's `units`, parsed.
class JobUnitSystem {
 public:
  /// Throws std::invalid_argument naming the first text that is not a unit of
  /// its kind ("length", "time", "concentration").
  JobUnitSystem(std::string length, std::string time, std::string concentration);

  /// The unit `quantity` is kept in, as text ("m/d", "m2/d", "1/d", "kg/L";
  /// "" for Pure).
  std::string unitText(Quantity quantity) const;

  /// Converts `value`, given in `unit`, to the unit `quantity` is kept in. An
  /// empty unit means the value is already there. nullopt when `unit` is not a
  /// unit or has another dimension.
  std::optional<double> convert(double value, std::string_view unit, Quantity quantity) const;

 private:
  UnitScale scaleOf(Quantity quantity) const;

  std::string length_, time_, concentration_;
  UnitScale lengthScale_, timeScale_, concentrationScale_;
};

/// `value` in the unit `from` converted to the unit `to` ("5", "ug/L", "mg/L"
/// gives 0.005); an empty `from` means `to` already. nullopt when either is
/// not a unit or the two measure different things. Exact as convert() is.
std::optional<double> convertUnits(double value, std::string_view from, std::string_view to);

/// Splits "5 m/d" into its number and its unit ("" when there is none). nullopt
/// when the text does not begin with a number.
std::optional<std::pair<double, std::string>> splitQuantity(std::string_view text);

}  // namespace plumex::jobs
