/*
 * Turns a finished Monte Carlo run into its output files: samples.csv, the statistics tables for
 * wells and control planes, the per-realisation metrics table, a rank-correlation sensitivity
 * table, a plain-text summary and .npy arrays. Every writer reads the same RunRecord through its
 * uncertainty, outputs, checks and values pointers and its flat metrics vector, which holds
 * metricCount(outputs) values per realisation. Only realisations marked valid in checks feed the
 * metric columns, the metrics table and the sensitivity table. CSV numbers use number17 and the
 * summary uses shortNumber. Each well or plane has a metric block of peak, its time, then one
 * first-time-above per threshold; on a site job the well blocks come first, then the plane blocks.
 */
#include "mc/result_files.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "jobs/units.hpp"
#include "mc/statistics.hpp"

namespace plumex::mc {
namespace {

// Stands for "never" in arrival metrics; percentileText prints an infinite percentile as "never".
constexpr double kInf = std::numeric_limits<double>::infinity();

// A CSV cell: quoted when it holds a comma, a quote or a line end.
std::string cell(const std::string& text) {
  // Text without a special character passes through unchanged. Otherwise it is wrapped in quotes
  // and inner quotes are doubled: a,"b" becomes "a,""b""".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// ",date" of time t with the job's clock; nothing without one.
std::string dateCell(const RunRecord& run, double t) { return run.clock ? "," + run.clock->date(t) : std::string(); }

// The header's ",date" after "time" with a clock.
std::string dateHeader(const RunRecord& run) { return run.clock ? ",date" : ""; }

// Gives six significant digits in %g style, for the summary only: 0.000123456789 gives
// "0.000123457" and 1234567 gives "1.23457e+06".
std::string shortNumber(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", x);
  return buffer;
}

// A threshold as written, with the job's unit it was taken in when written bare ("5" in a job in mg/L: "5 mg/L").
std::string thresholdShown(const std::string& text, const std::string& unit) {
  // A text that splitQuantity cannot split, or one that already carries a unit, is shown as typed.
  // A job without a unit leaves a bare number bare.
  const auto split = jobs::splitQuantity(text);
  return split && split->second.empty() && !unit.empty() ? text + " " + unit : text;
}

// Parameters with a constant distribution are left out of the sensitivity table and the summary's
// "varied values" count.
bool varies(const UncertainParameter& p) { return p.distribution.kind != DistributionKind::constant; }

// The metric column m over the evaluated realisations, NaN replaced by `none`.
std::vector<double> metricColumn(const RunRecord& run, std::size_t m, double none) {
  // Column m of realisation i sits at i*count+m. Because invalid realisations are skipped in index
  // order, the column lines up element by element with the parameter vectors sensitivityTable
  // builds with the same filter.
  const std::size_t count = metricCount(*run.outputs);
  std::vector<double> column;
  for (std::size_t i = 0; i < run.checks->valid.size(); ++i)
    if (run.checks->valid[i]) {
      const double x = run.metrics[i * count + m];
      column.push_back(std::isnan(x) ? none : x);
    }
  return column;
}

// Arrival metrics (first time above) count "never" as later than any time;
// a peak time without a peak (a curve never above 0) as 0; a plume length with
// no node above as shorter than any.
double noneOfMetric(const Outputs& o, std::size_t m) {
  if (o.site()) {
    // Example site job with 2 concentration rows and 3 exceed rows: a well block has 4 metrics and
    // a plane block 3. Offsets 0 and 1 (peak, peak time) get 0 and later offsets (arrivals) get
    // infinity. On a non-site job with 2 wells and 1 threshold, m=5 falls in the wells (5%3=2, so
    // infinity) and m=6 falls past them, so it gets -infinity.
    const std::size_t perWell = 2 + o.concentrationRows, perPlane = 2 + o.exceedRows() - o.concentrationRows;
    const std::size_t wells = o.species.size() * o.wells.size() * perWell;
    if (m < wells) return m % perWell >= 2 ? kInf : 0.0;
    return (m - wells) % perPlane >= 2 ? kInf : 0.0;
  }
  const std::size_t perWell = 2 + o.thresholds.size();
  if (m < o.wells.size() * perWell) return m % perWell >= 2 ? kInf : 0.0;
  return -kInf;
}

}  // namespace

// The mean is computed as base + s1/n, so sums must hold q sums of the differences from base, then
// q sums of their squares. Example: base 10 and values 11 and 13 give s1=4, s2=10, n=2, so the
// mean is 12, the variance (10-16/2)/1=2 and the sd about 1.414. One realisation gives an sd of 0.
void meanAndSd(const std::vector<double>& base, const std::vector<double>& sums, std::uint64_t n,
               std::vector<double>& mean, std::vector<double>& sd) {
  const std::size_t q = base.size();
  const double count = static_cast<double>(n);
  mean.resize(q);
  sd.resize(q);
  for (std::size_t k = 0; k < q; ++k) {
    const double s1 = sums[k], s2 = sums[q + k];
    mean[k] = base[k] + s1 / count;
    // Sums that overflowed (a solute that grows) give no variance: NaN, not 0.
    const double variance = n > 1 ? (s2 - s1 * s1 / count) / (count - 1) : 0.0;
    // NaN is tested first because std::max(0.0, NaN) would return 0. The max only clamps small
    // negative results of rounding.
    sd[k] = std::isnan(variance) ? variance : std::sqrt(std::max(0.0, variance));
  }
}

// Seventeen significant digits let every finite double be read back exactly. NaN becomes an empty
// cell; infinities print as to_chars writes them.
std::string number17(double x) {
  if (std::isnan(x)) return "";
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 17).ptr;
  return std::string(buffer, end);
}

// Writes one row per drawn realisation, including those that failed their checks (valid 0). The
// derived values of realisation i start at i*d; a NaN value, from a job that could not be derived,
// is left as an empty cell.
std::string samplesCsv(const RunRecord& run) {
  const auto& uncertainty = *run.uncertainty;
  std::string out = "realisation,valid";
  // A value typed in a unit other than the job's says so: the samples are in the job's.
  for (const auto& p : uncertainty.parameters) {
    out += ',';
    out += cell(p.typedUnit.empty() ? p.key : p.key + " (" + p.jobUnit + "; typed " + p.typedUnit + ")");
  }
  for (const auto& name : run.checks->derivedNames) {
    out += ',';
    out += cell(name);
  }
  out += "\n";
  const std::size_t d = run.checks->derivedNames.size();
  for (std::size_t i = 0; i < run.values->rows; ++i) {
    out += std::to_string(i);
    out += run.checks->valid[i] ? ",1" : ",0";
    for (std::size_t j = 0; j < run.values->columns; ++j) {
      out += ',';
      out += number17(run.values->at(i, j));
    }
    for (std::size_t k = 0; k < d; ++k) {
      out += ',';
      out += number17(run.checks->derived[i * d + k]);
    }
    out += "\n";
  }
  return out;
}

// One row per well and output time, with value index v = w*times+t; for example, 3 times, well 1
// and time 2 give v=5. Exceedance fractions are stored threshold by threshold, at k*q+v with q =
// wellValues().
std::string wellsCsv(const RunRecord& run, const ValueStatistics& wells) {
  const auto& o = *run.outputs;
  std::string out = "well,x,y,z,time" + dateHeader(run) + ",mean,sd,p05,p10,p25,p50,p75,p90,p95";
  for (std::size_t k = 1; k <= o.thresholds.size(); ++k) out += ",exceed_" + std::to_string(k);
  out += "\n";
  const std::size_t q = o.wellValues();
  for (std::size_t w = 0; w < o.wells.size(); ++w)
    for (std::size_t t = 0; t < o.times.size(); ++t) {
      const std::size_t v = w * o.times.size() + t;
      out += cell(o.wellNames[w]);
      for (const double x : {o.wells[w].x, o.wells[w].y, o.wells[w].z, o.times[t]}) {
        out += ',';
        out += number17(x);
      }
      out += dateCell(run, o.times[t]);
      for (const double x : {wells.mean[v], wells.sd[v]}) {
        out += ',';
        out += number17(x);
      }
      for (std::size_t p = 0; p < kPercentCount; ++p) {
        out += ',';
        out += number17(wells.percentiles[v * kPercentCount + p]);
      }
      for (std::size_t k = 0; k < o.thresholds.size(); ++k) {
        out += ',';
        out += number17(wells.exceed[k * q + v]);
      }
      out += "\n";
    }
  return out;
}

namespace {

// The statistics of value v: mean, sd, the percentiles and the fractions
// above the thresholds of rows [from, to).
void appendStatistics(std::string& out, const Outputs& o, const ValueStatistics& values, std::size_t v,
                      std::size_t from, std::size_t to) {
  // Percentiles of value v are stored together, kPercentCount at a time, starting at
  // v*kPercentCount.
  for (const double x : {values.mean[v], values.sd[v]}) {
    out += ',';
    out += number17(x);
  }
  for (std::size_t p = 0; p < kPercentCount; ++p) {
    out += ',';
    out += number17(values.percentiles[v * kPercentCount + p]);
  }
  // A row without a threshold for this value (a species without a standard) has no fraction.
  for (std::size_t r = from; r < to; ++r) {
    // siteThresholds and exceed share the layout r*wellValues()+v. The comma is written even
    // without a threshold so that the columns stay aligned.
    const std::size_t at = r * o.wellValues() + v;
    out += ',';
    if (!std::isnan(o.siteThresholds[at])) out += number17(values.exceed[at]);
  }
}

// Shared by the site wells and planes headers, in the order appendStatistics writes.
const char* kStatisticsHeader = "mean,sd,p05,p10,p25,p50,p75,p90,p95";

}  // namespace

std::string siteWellsCsv(const RunRecord& run, const ValueStatistics& values) {
  const auto& o = *run.outputs;
  std::string out = "well,species,x,y,z,screen_bottom,screen_top,time" + dateHeader(run) + "," + kStatisticsHeader;
  for (std::size_t r = 0; r < o.concentrationRows; ++r) out += ",exceed_" + o.rowNames[r];
  out += "\n";
  const double none = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t w = 0; w < o.wells.size(); ++w)
    for (std::size_t s = 0; s < o.species.size(); ++s)
      for (std::size_t t = 0; t < o.times.size(); ++t) {
        // Without screens, bottom and top are NaN and so become empty cells.
        const Screen screen = o.screens.empty() ? Screen{none, none} : o.screens[w];
        out += cell(o.wellNames[w]);
        out += ',';
        out += cell(o.species[s]);
        for (const double x : {o.wells[w].x, o.wells[w].y, o.wells[w].z, screen.bottom, screen.top, o.times[t]}) {
          out += ',';
          out += number17(x);
        }
        out += dateCell(run, o.times[t]);
        // Rows go well, then species, then time, but values are stored species first. For example,
        // 2 wells and 3 times give s=1, w=0, t=2 the index (2+0)*3+2=8.
        appendStatistics(out, o, values, (s * o.wells.size() + w) * o.times.size() + t, 0, o.concentrationRows);
        out += "\n";
      }
  return out;
}

std::string planesCsv(const RunRecord& run, const ValueStatistics& values) {
  const auto& o = *run.outputs;
  std::string out = "plane,species,x,time" + dateHeader(run) + "," + kStatisticsHeader;
  for (std::size_t r = o.concentrationRows; r < o.exceedRows(); ++r) out += ",exceed_" + o.rowNames[r];
  out += "\n";
  for (std::size_t k = 0; k < o.planes.size(); ++k)
    for (std::size_t s = 0; s < o.species.size(); ++s)
      for (std::size_t t = 0; t < o.times.size(); ++t) {
        out += cell(o.planeNames[k]);
        out += ',';
        out += cell(o.species[s]);
        for (const double x : {o.planes[k].x, o.times[t]}) {
          out += ',';
          out += number17(x);
        }
        out += dateCell(run, o.times[t]);
        // Plane values follow all pointValues() well values in the same statistics. Their
        // exceedance rows are those from concentrationRows to exceedRows().
        appendStatistics(out, o, values, o.pointValues() + (s * o.planes.size() + k) * o.times.size() + t,
                         o.concentrationRows, o.exceedRows());
        out += "\n";
      }
  return out;
}

// Lists only valid realisations, each under its index among all drawn ones, so gaps show where
// realisations were skipped. A NaN metric is an empty cell.
std::string metricsCsv(const RunRecord& run) {
  std::string out = "realisation";
  for (const auto& name : metricNames(*run.outputs)) {
    out += ',';
    out += cell(name);
  }
  out += "\n";
  const std::size_t m = metricCount(*run.outputs);
  for (std::size_t i = 0; i < run.checks->valid.size(); ++i) {
    if (!run.checks->valid[i]) continue;
    out += std::to_string(i);
    for (std::size_t k = 0; k < m; ++k) {
      out += ',';
      out += number17(run.metrics[i * m + k]);
    }
    out += "\n";
  }
  return out;
}

// Builds one row per varied parameter and one column per metric, each a Spearman coefficient over
// the valid realisations. NaN metrics are first replaced by noneOfMetric's value, so "never
// reached" ranks beyond every finite time instead of dropping out.
SensitivityTable sensitivityTable(const RunRecord& run) {
  const auto& uncertainty = *run.uncertainty;
  SensitivityTable table;
  table.metrics = metricNames(*run.outputs);
  std::vector<std::vector<double>> metrics;
  for (std::size_t m = 0; m < table.metrics.size(); ++m)
    metrics.push_back(metricColumn(run, m, noneOfMetric(*run.outputs, m)));
  for (std::size_t j = 0; j < uncertainty.parameters.size(); ++j) {
    if (!varies(uncertainty.parameters[j])) continue;
    std::vector<double> x;
    for (std::size_t i = 0; i < run.values->rows; ++i)
      if (run.checks->valid[i]) x.push_back(run.values->at(i, j));
    table.parameters.push_back(uncertainty.parameters[j].key);
    table.rho.emplace_back();
    for (const auto& column : metrics) table.rho.back().push_back(spearman(x, column));
  }
  return table;
}

std::string sensitivityCsv(const SensitivityTable& table) {
  std::string out = "parameter";
  for (const auto& name : table.metrics) {
    out += ',';
    out += cell(name);
  }
  out += "\n";
  for (std::size_t j = 0; j < table.parameters.size(); ++j) {
    out += cell(table.parameters[j]);
    for (const double rho : table.rho[j]) {
      out += ',';
      out += number17(rho);
    }
    out += "\n";
  }
  return out;
}

namespace {

// Takes a copy because it sorts. An empty set prints "-". An infinite or NaN percentile, such as a
// P90 arrival where over a tenth of the runs never cross, prints "never".
std::string percentileText(std::vector<double> values, double q) {
  if (values.empty()) return "-";
  std::sort(values.begin(), values.end());
  const double x = percentileOfSorted(values, q);
  return std::isinf(x) || std::isnan(x) ? "never" : shortNumber(x);
}

std::string wellLines(const RunRecord& run, std::size_t w) {
  const auto& o = *run.outputs;
  const auto& uncertainty = *run.uncertainty;
  const std::size_t perWell = 2 + o.thresholds.size();
  // The probability divides by the evaluated count. Example: 30 finite arrivals out of 200 give p
  // = 0.15 and a standard error of sqrt(0.15*0.85/200) ≈ 0.0252.
  const double n = static_cast<double>(run.evaluated);
  const std::string unit = run.concentrationUnit.empty() ? "" : " " + run.concentrationUnit;
  std::string out = "well " + o.wellNames[w] + " (x = " + shortNumber(o.wells[w].x) +
                    ", y = " + shortNumber(o.wells[w].y) + ", z = " + shortNumber(o.wells[w].z) + ")\n";
  for (std::size_t k = 0; k < o.thresholds.size(); ++k) {
    // Arrival for threshold k sits after the peak and peak-time metrics of well w's block.
    const auto arrival = metricColumn(run, w * perWell + 2 + k, kInf);
    const double above =
        static_cast<double>(std::count_if(arrival.begin(), arrival.end(), [](double t) { return !std::isinf(t); }));
    const double p = n > 0 ? above / n : 0.0;
    char line[200];
    std::snprintf(line, sizeof line, "  P(C > %s within the output times) = %.4f, Monte Carlo standard error %.4f\n",
                  thresholdShown(uncertainty.thresholdTexts[k], run.concentrationUnit).c_str(), p,
                  n > 0 ? std::sqrt(p * (1 - p) / n) : 0.0);
    out += line;
  }
  // A NaN peak counts as 0 here, matching noneOfMetric.
  const auto peak = metricColumn(run, w * perWell, 0.0);
  out += "  peak: P50 " + percentileText(peak, 50) + ", P90 " + percentileText(peak, 90) + unit + "\n";
  for (std::size_t k = 0; k < o.thresholds.size(); ++k) {
    const auto arrival = metricColumn(run, w * perWell + 2 + k, kInf);
    out += "  first time above " + thresholdShown(uncertainty.thresholdTexts[k], run.concentrationUnit) + ": P50 " +
           percentileText(arrival, 50) + ", P90 " + percentileText(arrival, 90) + "\n";
  }
  return out;
}

// "P(C > T within the output times) = p, Monte Carlo standard error e" of
// the first-time-above metric m.
std::string probabilityLine(const RunRecord& run, const std::string& what, std::size_t m) {
  // A realisation counts as above the threshold when its first time above is finite; NaN was
  // already mapped to infinity.
  const auto arrival = metricColumn(run, m, kInf);
  const double n = static_cast<double>(run.evaluated);
  const double above =
      static_cast<double>(std::count_if(arrival.begin(), arrival.end(), [](double t) { return !std::isinf(t); }));
  const double p = n > 0 ? above / n : 0.0;
  char line[300];
  std::snprintf(line, sizeof line, "  P(%s within the output times) = %.4f, Monte Carlo standard error %.4f\n",
                what.c_str(), p, n > 0 ? std::sqrt(p * (1 - p) / n) : 0.0);
  return line;
}

// A curve's lines: the probabilities, the peak's percentiles and those of the
// first times above, from the metrics from `m` on (peak, its time, one first
// time per threshold text).
std::string curveLines(const RunRecord& run, std::size_t m, const std::string& symbol, const std::string& peakName,
                       const std::string& unit, const std::vector<std::string>& thresholds) {
  // An empty threshold text means no standard. Its lines are skipped, but its offset m+2+k is
  // still counted, so later thresholds keep their metric positions.
  std::string out;
  for (std::size_t k = 0; k < thresholds.size(); ++k)
    if (!thresholds[k].empty()) out += probabilityLine(run, symbol + " > " + thresholds[k], m + 2 + k);
  const auto peak = metricColumn(run, m, 0.0);
  out += "  " + peakName + ": P50 " + percentileText(peak, 50) + ", P90 " + percentileText(peak, 90) + unit + "\n";
  for (std::size_t k = 0; k < thresholds.size(); ++k) {
    if (thresholds[k].empty()) continue;
    const auto arrival = metricColumn(run, m + 2 + k, kInf);
    out += "  first time above " + thresholds[k] + ": P50 " + percentileText(arrival, 50) + ", P90 " +
           percentileText(arrival, 90) + "\n";
  }
  return out;
}

// A site job's wells per species, then its control planes per species.
std::string siteLines(const RunRecord& run) {
  // The thresholds of each species come from the file's threshold texts when the run has any, and
  // the same texts serve for every species. Otherwise they come from the species' own row
  // thresholds at s*concentrationRows+r, where NaN gives an empty text meaning "no standard".
  const auto& o = *run.outputs;
  const std::string unit = run.concentrationUnit.empty() ? "" : " " + run.concentrationUnit;
  const std::size_t perWell = 2 + o.concentrationRows, perPlane = 2 + o.exceedRows() - o.concentrationRows;
  std::string out;
  for (std::size_t s = 0; s < o.species.size(); ++s) {
    std::vector<std::string> thresholds;
    for (std::size_t r = 0; r < o.concentrationRows; ++r) {
      const double t = o.rowThresholds[s * o.concentrationRows + r];
      thresholds.push_back(!o.thresholds.empty()
                               ? thresholdShown(run.uncertainty->thresholdTexts[r], run.concentrationUnit)
                           : std::isnan(t) ? ""
                                           : "the standard " + shortNumber(t) + unit);
    }
    for (std::size_t w = 0; w < o.wells.size(); ++w) {
      std::string where = "x = " + shortNumber(o.wells[w].x) + ", y = " + shortNumber(o.wells[w].y);
      // A screen is shown when one exists and its bottom is a number; otherwise the well's z is
      // shown.
      if (!o.screens.empty() && !std::isnan(o.screens[w].bottom))
        where += ", screen " + shortNumber(o.screens[w].bottom) + "-" + shortNumber(o.screens[w].top);
      else
        where += ", z = " + shortNumber(o.wells[w].z);
      out += "\nspecies " + o.species[s] + ", well " + o.wellNames[w] + " (" + where + ")\n";
      if (std::all_of(thresholds.begin(), thresholds.end(), [](const auto& t) { return t.empty(); }))
        out += "  no standard\n";
      out += curveLines(run, (s * o.wells.size() + w) * perWell, "C", "peak", unit, thresholds);
    }
  }
  // Plane blocks start after all species-by-well blocks, at (s*planes+k)*perPlane past them.
  const std::size_t wellMetrics = o.species.size() * o.wells.size() * perWell;
  const std::string dischargeUnit = run.dischargeUnit.empty() ? "" : " " + run.dischargeUnit;
  std::vector<std::string> discharge;
  // A discharge threshold line is given only when planes have an exceedance row, that is, when
  // perPlane exceeds 2.
  if (perPlane > 2) discharge.push_back(thresholdShown(run.uncertainty->dischargeThresholdText, run.dischargeUnit));
  for (std::size_t s = 0; s < o.species.size(); ++s)
    for (std::size_t k = 0; k < o.planes.size(); ++k) {
      out += "\nspecies " + o.species[s] + ", control plane " + o.planeNames[k] +
             " (x = " + shortNumber(o.planes[k].x) + ")\n";
      out += curveLines(run, wellMetrics + (s * o.planes.size() + k) * perPlane, "discharge", "peak discharge",
                        dischargeUnit, discharge);
    }
  return out;
}

}  // namespace

std::string summaryText(const RunRecord& run, const ValueStatistics&) {
  const auto& uncertainty = *run.uncertainty;
  const auto& o = *run.outputs;
  std::string out = "Monte Carlo run ";
  out += uncertainty.file.filename().string();
  out += " of job ";
  out += uncertainty.job.filename().string();
  out += "\n";
  // "Skipped as invalid" is the drawn count minus the evaluated count.
  out += "realisations: " + std::to_string(uncertainty.realisations) + " (" + std::to_string(run.evaluated) +
         " evaluated, " + std::to_string(uncertainty.realisations - run.evaluated) + " skipped as invalid)\n";
  out += "seed: " + std::to_string(uncertainty.seed) + "\n";
  out += std::string("sampling: ") +
         (uncertainty.sampling == SamplingMethod::latinHypercube ? "Latin hypercube" : "random") + "\n";
  const auto varied = std::count_if(uncertainty.parameters.begin(), uncertainty.parameters.end(), varies);
  out += "varied values: " + std::to_string(varied) +
         ", rank correlations: " + std::to_string(uncertainty.correlations.size()) + "\n";
  if (!run.units.empty()) out += "units: " + run.units + "\n";
  // The output time range is printed only when there is a well or a plane to report it for.
  if ((!o.wells.empty() || !o.planes.empty()) && !o.times.empty())
    out += "output times: " + shortNumber(o.times.front()) + " to " + shortNumber(o.times.back()) + "\n";
  // A site job ends with its per-species well and plane sections; other jobs list each well's
  // lines.
  if (o.site()) return out + siteLines(run);
  for (std::size_t w = 0; w < o.wells.size(); ++w) {
    out += '\n';
    out += wellLines(run, w);
  }
  return out;
}

std::string npyFile(const std::vector<double>& values, const std::vector<std::size_t>& shape) {
  std::string dims;
  // Shape {3} yields "(3, )" and shape {3, 4} yields "(3, 4,)" after the trailing blank is cut;
  // both are valid Python tuples.
  for (const auto n : shape) dims += std::to_string(n) + ", ";
  if (shape.size() > 1) dims.resize(dims.size() - 1);
  std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + dims + "), }";
  // Magic (6), version (2), header length (2), then the header padded with
  // blanks and ended by a line feed so that the data start on 64 bytes.
  const std::size_t total = (10 + header.size() + 1 + 63) / 64 * 64;
  header.append(total - 10 - header.size() - 1, ' ');
  header += '\n';
  // The NPY magic, then version 1.0, whose header length is two bytes, low byte first.
  std::string out = "\x93NUMPY";
  out += '\x01';
  out += '\x00';
  out += static_cast<char>(header.size() & 0xff);
  out += static_cast<char>(header.size() >> 8);
  out += header;
  const std::size_t at = out.size();
  out.resize(at + values.size() * sizeof(double));
  // The raw bytes of the doubles follow the header unchanged, in the row-major order that
  // 'fortran_order': False declares.
  std::memcpy(out.data() + at, values.data(), values.size() * sizeof(double));  // little-endian machine
  return out;
}

}  // namespace plumex::mc
