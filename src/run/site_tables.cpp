#include "run/site_tables.hpp"

#include "jobs/dates.hpp"
#include "tooling/csv.hpp"

namespace plumex::post {
namespace {

// An empty unit gives the name alone: ("time", "d") gives "time (d)", ("time", "") gives "time".
std::string headed(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

}  // namespace

// Writes the wells table of a site job's results, and planesTable writes the control planes'
// table, both through tooling::CsvTable. Each header carries the units from the job's labels, and
// a date column follows the time when JobClock::of gives a clock.
std::string wellsTable(const Results& results) {
  const JobLabels& l = results.labels;
  const std::optional<jobs::JobClock> clock = jobs::JobClock::of(l);
  tooling::CsvTable table;
  table.text("well").text("species").text(headed("time", l.timeUnit));
  // The header and every row get the date cell under the same condition, so the columns stay
  // aligned.
  if (clock) table.text("date");
  table.text(headed("concentration", l.concentrationUnit));
  table.endRow();
  // Rows run well by well, then by species, then by time; the well's value for a time is found
  // through results.wellIndex(w, t) in that species' wells.
  for (std::size_t w = 0; w < results.wells.size(); ++w) {
    for (const Quantity& q : results.quantities) {
      for (std::size_t t = 0; t < results.wellTimes.size(); ++t) {
        table.text(l.wellNames[w]).text(q.name).number(results.wellTimes[t]);
        if (clock) table.text(clock->date(results.wellTimes[t]));
        table.number(q.wells[results.wellIndex(w, t)]);
        table.endRow();
      }
    }
  }
  return table.take();
}

std::string planesTable(const Results& results, const std::string& dischargeUnit) {
  const JobLabels& l = results.labels;
  const std::optional<jobs::JobClock> clock = jobs::JobClock::of(l);
  tooling::CsvTable table;
  table.text("plane").text("species").text(headed("time", l.timeUnit));
  if (clock) table.text("date");
  table.text(headed("discharge", dischargeUnit));
  table.text(headed("mean concentration", l.concentrationUnit));
  table.endRow();
  for (std::size_t k = 0; k < results.planes.size(); ++k) {
    for (const Quantity& q : results.quantities) {
      for (std::size_t t = 0; t < results.planeTimes.size(); ++t) {
        // One index serves both the discharge and the mean concentration of plane k at time t.
        const std::size_t at = results.planeIndex(k, t);
        table.text(results.planeNames[k]).text(q.name).number(results.planeTimes[t]);
        if (clock) table.text(clock->date(results.planeTimes[t]));
        table.number(q.discharge[at]).number(q.planeMean[at]);
        table.endRow();
      }
    }
  }
  return table.take();
}

}  // namespace plumex::post
