/*
 * Converts between ISO dates and day counts since the Unix epoch, and builds a JobClock from a
 * job's time origin and unit. daysSinceEpoch relies on the TOML parser, and dateText formats a day
 * count with std::chrono calendar types. JobClock maps model times to dates through both.
 */
#include "jobs/dates.hpp"

#include <toml++/toml.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "jobs/units.hpp"

namespace plumex::jobs {
namespace {

namespace chr = std::chrono;

std::optional<double> dayOf(const toml::date& d) {
  const chr::year_month_day ymd{chr::year(d.year), chr::month(d.month), chr::day(d.day)};
  // An impossible date such as February 30 fails ok() and yields nullopt.
  if (!ymd.ok()) return std::nullopt;
  return static_cast<double>(chr::sys_days(ymd).time_since_epoch().count());
}

}  // namespace

std::optional<double> daysSinceEpoch(std::string_view iso) {
  // TOML's own reading of dates and date-times: the forms a job writes, and
  // nothing else (a bare year is a number, not a date).
  if (iso.empty() || iso.find_first_of("\n\r#=\"'[]{}") != std::string_view::npos) return std::nullopt;
  toml::table t;
  try {
    t = toml::parse("v = " + std::string(iso));
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  const toml::node* v = t.get("v");
  if (!v) return std::nullopt;
  if (const auto* d = v->as_date()) return dayOf(d->get());
  const auto* dt = v->as_date_time();
  if (!dt) return std::nullopt;
  const toml::date_time& when = dt->get();
  std::optional<double> day = dayOf(when.date);
  if (!day) return std::nullopt;
  // The time of day in seconds, shifted to UTC by the offset: 12:00+02:00 gives 43200 - 7200 =
  // 36000 s, which is 0.41667 day.
  double seconds = when.time.hour * 3600.0 + when.time.minute * 60.0 + when.time.second + when.time.nanosecond * 1e-9;
  if (when.offset) seconds -= when.offset->minutes * 60.0;
  return *day + seconds / 86400;
}

std::string dateText(double days) {
  // floor picks the day that holds the value, so -0.5 maps to 1969-12-31 rather than to the epoch
  // day.
  const chr::year_month_day ymd{chr::sys_days(chr::days(static_cast<long>(std::floor(days))))};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

std::optional<JobClock> JobClock::of(const JobLabels& labels) {
  if (labels.timeOrigin.empty()) return std::nullopt;
  const std::optional<double> origin = daysSinceEpoch(labels.timeOrigin);
  const std::optional<UnitScale> unit = parseUnit(labels.timeUnit);
  // Only a pure time unit qualifies; its num/den seconds per unit are then converted to days.
  if (!origin || !unit || unit->time != 1 || unit->length != 0 || unit->mass != 0) return std::nullopt;
  const double seconds = static_cast<double>(unit->num) / static_cast<double>(unit->den);
  return JobClock(*origin, seconds / 86400);
}

// Rounds to the nearest whole day before flooring, so a time at or past noon gives the next date.
std::string JobClock::date(double t) const { return dateText(std::round(originDays_ + t * daysPerUnit_)); }

}  // namespace plumex::jobs
