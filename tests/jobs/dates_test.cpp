// Calendar dates on a job's clock: [time] origin makes dates of the job's
// times, a job written with dates is the job written in model times, and each
// slip (a date without an origin, a date before it, a year written as a model
// time) is refused naming the file, the line and the key. Day counts below are
// Python's datetime arithmetic, worked out beside the test.
#include "jobs/dates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "jobs/job_definition.hpp"

namespace plumex::jobs {
namespace {

std::string job(const std::string& time, const std::string& units, const std::string& breakthrough,
                const std::string& times, const std::string& history) {
  return "program = 3\nunits = { length = \"m\", time = \"" + units + "\", concentration = \"mg/L\" }\n" + time +
         "[aquifer]\nthickness = 15\nvelocity = 0.1\n"
         "dispersivity = { longitudinal = 10, transverse_horizontal = 1, transverse_vertical = 0.1 }\n"
         "[source]\nwidth = 15\nbottom = 8\ntop = 12\nhistory = " +
         history + "\n[[wells]]\nx = 100\ny = 0\nz = 10\n[breakthrough]\n" + breakthrough + "step = 30\n" +
         "[distribution]\ntimes = " + times +
         "\nx = { from = 0, to = 100, step = 50 }\ny = { from = 0, to = 0, "
         "step = 1 }\nz = { from = 10, to = 10, step = 1 }\n";
}

std::string refusal(const std::string& text) {
  try {
    JobDefinition::fromTomlText(text, "JOB.toml");
  } catch (const JobFileError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(Dates, DaysAndDatesOfTheCalendar) {
  const struct {
    const char* text;
    std::optional<double> days;
  } cases[] = {
      {"1970-01-01", 0.0},
      {"2000-03-01", 11017.0},  // across 2000-02-29
      {"2026-06-30T12:00:00+02:00", 20634 + 10.0 / 24},
      {"2026-06-30 06:00:00", 20634.25},  // a local date-time counts as UTC
      {"2026-02-30", std::nullopt},
      {"2026", std::nullopt},
      {"2026-06-30 # x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(daysSinceEpoch(c.text), c.days) << c.text;
  EXPECT_EQ(dateText(11017.9), "2000-03-01");
  EXPECT_EQ(dateText(-1), "1969-12-31");

  JobLabels labels;
  labels.timeOrigin = "1995-01-01";
  labels.timeUnit = "yr";
  const std::optional<JobClock> years = JobClock::of(labels);
  ASSERT_TRUE(years);
  EXPECT_EQ(years->date(1), "1996-01-01");  // 365.25 d to the nearest day
  EXPECT_EQ(years->date(4), "1999-01-01");  // 1461 d, a leap day among them
  labels.timeUnit = "d";
  EXPECT_EQ(JobClock::of(labels)->date(11503), "2026-06-30");
  labels.timeUnit = "m";
  EXPECT_FALSE(JobClock::of(labels));
  labels.timeUnit = "d", labels.timeOrigin = "";
  EXPECT_FALSE(JobClock::of(labels));
}

// The same job written with dates and with model times: the same values, and
// the dated one's labels carry its origin.
TEST(Dates, AJobWithDatesIsTheJobInModelTimes) {
  const JobDefinition dated = JobDefinition::fromTomlText(
      job("[time]\norigin = 1995-01-01\n", "d", "from = \"1995-01-01\"\nto = 2026-06-30\n",
          "[2000-01-01, \"2040-01-01\", 425]", "[[0, 20], [1996-03-01, 5], [\"2000-01-01\", 0]]"),
      "DATED.toml");
  const JobDefinition plain = JobDefinition::fromTomlText(
      job("", "d", "from = 0\nto = 11503\n", "[1826, 16436, 425]", "[[0, 20], [425, 5], [1826, 0]]"), "PLAIN.toml");
  EXPECT_EQ(dated.numericKeys(), plain.numericKeys());
  for (const std::string& key : plain.numericKeys()) EXPECT_EQ(dated.value(key), plain.value(key)) << key;
  EXPECT_EQ(dated.labels().timeOrigin, "1995-01-01");
  EXPECT_EQ(plain.labels().timeOrigin, "");

  // In years, a date is its days over 365.25.
  const JobDefinition years = JobDefinition::fromTomlText(
      job("[time]\norigin = 1995-01-01T00:00:00Z\n", "yr", "from = 0\nto = 2026-06-30\n", "[2000-01-01]", "[[0, 20]]"),
      "YEARS.toml");
  EXPECT_EQ(years.value("breakthrough.to"), 11503 / 365.25);
  EXPECT_EQ(years.labels().timeOrigin, "1995-01-01T00:00:00Z");
}

TEST(Dates, SlipsAreRefusedNamingTheKey) {
  const std::string origin = "[time]\norigin = 1995-01-01\n";
  const struct {
    std::string text, message;
  } rows[] = {
      {job("", "d", "from = 0\nto = 2026-06-30\n", "[10]", "[[0, 20]]"),
       "JOB.toml:18: breakthrough.to = 2026-06-30 is a date: a job gives dates with [time] origin, the date of model "
       "time 0"},
      {job(origin, "d", "from = 0\nto = 100\n", "[\"1990-01-01\"]", "[[0, 20]]"),
       "JOB.toml:23: distribution.times[1] = \"1990-01-01\" is before time.origin = 1995-01-01"},
      {job(origin, "yr", "from = 0\nto = 30\n", "[2026]", "[[0, 20]]"),
       "JOB.toml:23: distribution.times[1] = 2026 is a model time, 2026 yr after time.origin = 1995-01-01; write a "
       "date as one (\"2026-01-01\")"},
      {job(origin, "d", "from = 2000-01-01\nto = 1999-01-01\n", "[10]", "[[0, 20]]"),
       "JOB.toml:20: breakthrough.to = 1999-01-01 (1461 d after time.origin) must be >= 1826"},
      {job("[time]\norigin = 1995\n", "d", "from = 0\nto = 100\n", "[10]", "[[0, 20]]"),
       "JOB.toml:4: time.origin = 1995 must be a date (1995-01-01) or a date-time (1995-01-01T00:00:00Z)"},
      {job("[time]\norigin = \"1995-02-29\"\n", "d", "from = 0\nto = 100\n", "[10]", "[[0, 20]]"),
       "JOB.toml:4: time.origin = \"1995-02-29\" must be a date (1995-01-01) or a date-time (1995-01-01T00:00:00Z)"},
      {job("[time]\norigen = 1995-01-01\n", "d", "from = 0\nto = 100\n", "[10]", "[[0, 20]]"),
       "JOB.toml:4: unknown key time.origen (did you mean time.origin?)"},
  };
  for (const auto& row : rows) EXPECT_EQ(refusal(row.text), row.message) << row.text;
}

}  // namespace
}  // namespace plumex::jobs
