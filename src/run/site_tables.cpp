#include "run/site_tables.hpp"

#include "tooling/csv.hpp"

namespace plumex::post {
namespace {

std::string headed(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

}  // namespace

std::string wellsTable(const Results& results) {
  const JobLabels& l = results.labels;
  tooling::CsvTable table;
  table.text("well")
      .text("species")
      .text(headed("time", l.timeUnit))
      .text(headed("concentration", l.concentrationUnit));
  table.endRow();
  for (std::size_t w = 0; w < results.wells.size(); ++w) {
    for (const Quantity& q : results.quantities) {
      for (std::size_t t = 0; t < results.wellTimes.size(); ++t) {
        table.text(l.wellNames[w]).text(q.name).number(results.wellTimes[t]).number(q.wells[results.wellIndex(w, t)]);
        table.endRow();
      }
    }
  }
  return table.take();
}

std::string planesTable(const Results& results, const std::string& dischargeUnit) {
  const JobLabels& l = results.labels;
  tooling::CsvTable table;
  table.text("plane").text("species").text(headed("time", l.timeUnit)).text(headed("discharge", dischargeUnit));
  table.text(headed("mean concentration", l.concentrationUnit));
  table.endRow();
  for (std::size_t k = 0; k < results.planes.size(); ++k) {
    for (const Quantity& q : results.quantities) {
      for (std::size_t t = 0; t < results.planeTimes.size(); ++t) {
        const std::size_t at = results.planeIndex(k, t);
        table.text(results.planeNames[k]).text(q.name).number(results.planeTimes[t]);
        table.number(q.discharge[at]).number(q.planeMean[at]);
        table.endRow();
      }
    }
  }
  return table.take();
}

}  // namespace plumex::post
