// Checks of the numeric options of the commands that read a finished job
// (check, info, plot, export, report). A value that is not a finite number
// ("nan", "inf", "1e999") is refused: NaN fails every comparison, so a check
// against it would pass. Refusals name the option and the value as typed,
// through CLI11 ("--tol: nan is not a finite number"), and state a range with
// short numbers, never the largest double in full.
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/units.hpp"
#include "plumex/results.hpp"
#include "tooling/failure.hpp"
#include "tooling/text.hpp"

namespace plumex::post {
namespace detail {

// The validator of a finite number that `accept` takes; `rule` says what it must be.
template <class Accept>
CLI::Validator finiteNumber(const std::string& description, Accept accept, const std::string& rule) {
  return CLI::Validator(
      [accept, rule](std::string& input) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(input, value)) return tooling::printable(input) + " is not a number";
        if (!std::isfinite(value)) return tooling::printable(input) + " is not a finite number";
        if (!accept(value)) return tooling::printable(input) + " must be " + rule;
        return {};
      },
      description);
}

}  // namespace detail

/// Any finite number (no word in the help).
inline const CLI::Validator FINITENUMBER = detail::finiteNumber(
    "", [](double) { return true; }, "");
/// A finite number above 0.
inline const CLI::Validator FINITEPOSITIVE = detail::finiteNumber(
    "POSITIVE", [](double v) { return v > 0; }, "above 0");
/// A finite number of 0 or more.
inline const CLI::Validator FINITENONNEGATIVE = detail::finiteNumber(
    "NONNEGATIVE", [](double v) { return v >= 0; }, "0 or above");

/// A finite number from `low` to `high`.
inline CLI::Validator finiteRange(double low, double high) {
  return detail::finiteNumber(
      "FLOAT in [" + tooling::messageNumber(low) + " - " + tooling::messageNumber(high) + "]",
      [low, high](double v) { return v >= low && v <= high; },
      "from " + tooling::messageNumber(low) + " to " + tooling::messageNumber(high));
}

/// The text of a quantity above 0, "5 ug/L" or a bare number: checked as it
/// is parsed (its unit is converted once the job is known, typedQuantity).
inline const CLI::Validator POSITIVEQUANTITY(
    [](std::string& input) -> std::string {
      double bare = 0;  // a bare number as the other options read it (1e999 too)
      if (CLI::detail::lexical_cast(input, bare)) {
        if (!std::isfinite(bare)) return tooling::printable(input) + " is not a finite number";
        return bare > 0 ? std::string() : tooling::printable(input) + " must be above 0";
      }
      const auto split = jobs::splitQuantity(input);
      if (!split) return tooling::printable(input) + " is not a number";
      if (!std::isfinite(split->first)) return tooling::printable(input) + " is not a finite number";
      if (!(split->first > 0)) return tooling::printable(input) + " must be above 0";
      return {};
    },
    "C[ UNIT]");

/// The text of any finite quantity, "0.5 mg/L" or a bare number.
inline const CLI::Validator QUANTITY(
    [](std::string& input) -> std::string {
      double bare = 0;
      if (CLI::detail::lexical_cast(input, bare)) {
        return std::isfinite(bare) ? std::string() : tooling::printable(input) + " is not a finite number";
      }
      const auto split = jobs::splitQuantity(input);
      if (!split) return tooling::printable(input) + " is not a number";
      if (!std::isfinite(split->first)) return tooling::printable(input) + " is not a finite number";
      return {};
    },
    "C[ UNIT]");

/// A quantity typed on the command line, "5 ug/L" or a bare number in the
/// job's unit `jobUnit`: its value in the job's unit. A usage failure (status
/// 2) naming the option for a text that is not a finite number with a unit of
/// the job's kind, or a unit given where the job's is not known.
inline double typedQuantity(const std::string& option, const std::string& text, const std::string& jobUnit) {
  const auto split = jobs::splitQuantity(text);
  if (!split || !std::isfinite(split->first)) {
    tooling::usageFailure(option + ": " + tooling::printable(text) + " is not a number (with a unit: \"5 ug/L\")");
  }
  if (split->second.empty()) return split->first;
  if (jobUnit.empty()) {
    tooling::usageFailure(option + ": " + tooling::printable(text) +
                          ": the job names no unit; give a bare number in the job's unit");
  }
  const std::optional<double> value = jobs::convertUnits(split->first, split->second, jobUnit);
  if (!value || !std::isfinite(*value)) {
    tooling::usageFailure(option + ": " + tooling::printable(text) + ": \"" + tooling::printable(split->second) +
                          "\" is not a unit of the job's " + jobUnit);
  }
  return *value;
}

/// The line that says which unit the bare numbers among `typed` were taken
/// in: "plumex: note: --standard 5, 10 taken in the job's unit, ug/L"; empty
/// when all carry a unit or the job names none (an input file's job).
inline std::string bareUnitNote(const std::string& option, const std::vector<std::string>& typed,
                                const std::string& jobUnit) {
  if (jobUnit.empty()) return {};
  std::string bare;
  for (const std::string& text : typed) {
    const auto split = jobs::splitQuantity(text);
    if (split && split->second.empty()) bare += (bare.empty() ? "" : ", ") + tooling::printable(text);
  }
  if (bare.empty()) return {};
  return "plumex: note: " + option + " " + bare + " taken in the job's unit, " + jobUnit + "\n";
}

/// The largest concentration a job's source holds (CO, or the largest |HCONC|
/// of a history), or for a job evaluated in memory (several species or
/// sources) the largest concentration of its results; with the text that
/// names it in a message.
inline std::pair<double, std::string> largestSourceConcentration(const Results& r) {
  const bool site = r.quantities.size() != 1 || r.quantities.front().name != "concentration" || !r.screens.empty() ||
                    !r.planes.empty();
  if (!site) {
    const ProblemData& p = r.job.values;
    double largest = std::fabs(p.CO);
    for (double c : p.HCONC) largest = std::max(largest, std::fabs(c));
    return {largest, "the source's largest concentration"};
  }
  double largest = 0;
  for (const Quantity& q : r.quantities) {
    for (const std::vector<double>* values : {&q.wells, &q.grid}) {
      for (double c : *values) {
        if (std::isfinite(c)) largest = std::max(largest, c);
      }
    }
  }
  return {largest, "the largest concentration the job computed"};
}

/// Standards typed on the command line ("5 ug/L", or bare in the job's
/// concentration unit) in the job's unit. Unless `force`, a bare standard
/// below 1e-3 or above 1e3 times the source's largest concentration is refused
/// (status 2), naming both values: the sign of a unit slipped (0.005 typed for
/// 5 ug/L on a job in ug/L). One typed with its unit is taken as typed (5 ug/L
/// of PCE below a source of 20 mg/L is an everyday standard).
inline std::vector<double> typedStandards(const std::string& option, const std::vector<std::string>& typed,
                                          const Results& r, bool force) {
  const std::string& unit = r.labels.concentrationUnit;
  const auto [largest, named] = largestSourceConcentration(r);
  std::vector<double> standards;
  for (const std::string& text : typed) {
    const double value = typedQuantity(option, text, unit);
    if (!(value > 0)) tooling::usageFailure(option + ": " + tooling::printable(text) + " must be above 0");
    const bool bare = jobs::splitQuantity(text)->second.empty();
    if (!force && bare && largest > 0 && (value < 1e-3 * largest || value > 1e3 * largest)) {
      const std::string u = unit.empty() ? "" : " " + unit;
      tooling::usageFailure(option + ": " + tooling::printable(text) + " is " + tooling::messageNumber(value) + u +
                            ", " + (value < largest ? "below 1/1000 of " : "above 1000 times ") + named + ", " +
                            tooling::messageNumber(largest) + u + "; a unit slipped? (--force takes it)");
    }
    standards.push_back(value);
  }
  return standards;
}

}  // namespace plumex::post
