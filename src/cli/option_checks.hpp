// Checks of the numeric options of the commands that read a finished job
// (check, info, plot, export, report). A value that is not a finite number
// ("nan", "inf", "1e999") is refused: NaN fails every comparison, so a check
// against it would pass. Refusals name the option and the value as typed,
// through CLI11 ("--tol: nan is not a finite number"), and state a range with
// short numbers, never the largest double in full.
#pragma once

#include <CLI/CLI.hpp>
#include <cmath>
#include <optional>
#include <string>

#include "jobs/units.hpp"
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

}  // namespace plumex::post
