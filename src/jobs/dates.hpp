// Calendar dates on a job's clock. A TOML job's [time] origin names the date
// of model time 0; with it, times of the job may be given as dates and the
// outputs show the date of each model time beside it.
//
// Dates are the proleptic Gregorian calendar in UTC (a date-time with an
// offset is taken to UTC, one without as UTC); a model time becomes a date
// through the job's time unit as its units define it (1 yr = 365.25 d).
// Pure functions of their arguments: safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plumex/results.hpp"

namespace plumex::jobs {

/// Days since 1970-01-01T00:00Z of an ISO 8601 date ("2026-06-30") or
/// date-time ("2026-06-30T12:00:00Z", "...+02:00", "2026-06-30 12:00"), as
/// TOML writes them; nullopt for any other text or a date that does not exist.
std::optional<double> daysSinceEpoch(std::string_view iso);

/// The text "YYYY-MM-DD" of the day that holds `days` since 1970-01-01.
std::string dateText(double days);

/// A job's clock: model time 0 at its origin, model times in its time unit.
class JobClock {
 public:
  /// The clock of labels with a time origin and a time unit the units know;
  /// nullopt otherwise (a job without [time] origin has no dates).
  static std::optional<JobClock> of(const JobLabels& labels);
  JobClock(double originDays, double daysPerUnit) : originDays_(originDays), daysPerUnit_(daysPerUnit) {}

  /// The date of model time t, to the nearest day: "2026-06-30".
  std::string date(double t) const;
  /// The model time (in the job's time unit) of a date given as days since 1970-01-01.
  double modelTime(double days) const { return (days - originDays_) / daysPerUnit_; }
  double daysPerUnit() const { return daysPerUnit_; }

 private:
  double originDays_ = 0, daysPerUnit_ = 1;
};

}  // namespace plumex::jobs
