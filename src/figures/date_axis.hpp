// A time axis in dates, for a job with a [time] origin: ticks at the first
// day of a year (every 1, 2, 5, 10, ... years) labelled with the year, or on
// a span of under three years at the first day of a month (every 1, 2, 3 or
// 6 months) labelled "YYYY-MM". The axis keeps model times as its world
// coordinates; only its ticks and labels are dates. Header-only, as the
// Monte Carlo and calibration figures use it without the figures' library.
#pragma once

#include <plstream.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "jobs/dates.hpp"

namespace plumex::figures {

struct DateTick {
  double time = 0;    // model time
  std::string label;  // "2026" or "2026-03"
};

struct DateTicks {
  std::vector<DateTick> ticks;
  std::string title;  // the axis title: "date (year)" or "date (year-month)"
};

/// The ticks from model time t0 to t1 on `clock`, at most about eight.
inline DateTicks dateTicks(const jobs::JobClock& clock, double t0, double t1) {
  const std::string first = clock.date(std::min(t0, t1)), last = clock.date(std::max(t0, t1));
  const int y0 = std::stoi(first.substr(0, 4)), y1 = std::stoi(last.substr(0, 4));
  const int m0 = std::stoi(first.substr(5, 2)), m1 = std::stoi(last.substr(5, 2));
  const int months = (y1 - y0) * 12 + (m1 - m0);
  auto timeOf = [&](int year, int month) {
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-%02d-01", year, month);
    return clock.modelTime(jobs::daysSinceEpoch(iso).value_or(0));
  };
  auto inside = [&](double t) { return t >= std::min(t0, t1) - 1e-9 && t <= std::max(t0, t1) + 1e-9; };
  DateTicks out;
  if (months >= 36) {
    int step = 1;
    for (int s : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}) {
      step = s;
      if ((y1 - y0) / s <= 8) break;
    }
    out.title = "date (year)";
    for (int y = (y0 / step) * step; y <= y1 + 1; y += step) {
      const double t = timeOf(y, 1);
      if (inside(t)) out.ticks.push_back({t, std::to_string(y)});
    }
    return out;
  }
  int step = 1;
  for (int s : {1, 2, 3, 6, 12}) {
    step = s;
    if (months / s <= 8) break;
  }
  out.title = "date (year-month)";
  for (int k = 0; k <= months + 1; ++k) {
    const int index = (y0 * 12 + m0 - 1) + k;
    const int year = index / 12, month = index % 12 + 1;
    if ((month - 1) % step != 0) continue;
    const double t = timeOf(year, month);
    char label[32];
    std::snprintf(label, sizeof label, "%04d-%02d", year, month);
    if (inside(t)) out.ticks.push_back({t, label});
  }
  return out;
}

/// Draws the ticks, grid lines and labels of `ticks` on the bottom and top
/// edges of the current window (from c0 to c1 up the page) and returns the
/// axis title. Call after a box without x ticks and labels.
inline std::string drawDateAxis(plstream& pls, const DateTicks& ticks, bool grid) {
  PLFLT x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  pls.gvpw(x0, x1, y0, y1);
  const double tick = 0.015 * (y1 - y0);
  for (const DateTick& t : ticks.ticks) {
    if (grid) {
      pls.lsty(3);
      pls.join(t.time, y0, t.time, y1);
      pls.lsty(1);
    }
    pls.join(t.time, y0, t.time, y0 + tick);
    pls.join(t.time, y1, t.time, y1 - tick);
    pls.mtex("b", 1.5, (t.time - x0) / (x1 - x0), 0.5, t.label.c_str());
  }
  return ticks.title;
}

}  // namespace plumex::figures
