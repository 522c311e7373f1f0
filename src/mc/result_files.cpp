#include "mc/result_files.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "mc/statistics.hpp"

namespace plumex::mc {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A CSV cell: quoted when it holds a comma, a quote or a line end.
std::string cell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string shortNumber(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", x);
  return buffer;
}

bool varies(const UncertainParameter& p) { return p.distribution.kind != DistributionKind::constant; }

// The metric column m over the evaluated realisations, NaN replaced by `none`.
std::vector<double> metricColumn(const RunRecord& run, std::size_t m, double none) {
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
  const std::size_t perWell = 2 + o.thresholds.size();
  if (m < o.wells.size() * perWell) return m % perWell >= 2 ? kInf : 0.0;
  return -kInf;
}

}  // namespace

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
    sd[k] = std::isnan(variance) ? variance : std::sqrt(std::max(0.0, variance));
  }
}

std::string number17(double x) {
  if (std::isnan(x)) return "";
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 17).ptr;
  return std::string(buffer, end);
}

std::string samplesCsv(const RunRecord& run) {
  const auto& uncertainty = *run.uncertainty;
  std::string out = "realisation,valid";
  for (const auto& p : uncertainty.parameters) {
    out += ',';
    out += cell(p.key);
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

std::string wellsCsv(const RunRecord& run, const ValueStatistics& wells) {
  const auto& o = *run.outputs;
  std::string out = "well,x,y,z,time,mean,sd,p05,p10,p25,p50,p75,p90,p95";
  for (std::size_t k = 1; k <= o.thresholds.size(); ++k) out += ",exceed_" + std::to_string(k);
  out += "\n";
  const std::size_t q = o.wellValues();
  for (std::size_t w = 0; w < o.wells.size(); ++w)
    for (std::size_t t = 0; t < o.times.size(); ++t) {
      const std::size_t v = w * o.times.size() + t;
      out += cell(o.wellNames[w]);
      for (const double x : {o.wells[w].x, o.wells[w].y, o.wells[w].z, o.times[t], wells.mean[v], wells.sd[v]}) {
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
  const double n = static_cast<double>(run.evaluated);
  const std::string unit = run.concentrationUnit.empty() ? "" : " " + run.concentrationUnit;
  std::string out = "well " + o.wellNames[w] + " (x = " + shortNumber(o.wells[w].x) +
                    ", y = " + shortNumber(o.wells[w].y) + ", z = " + shortNumber(o.wells[w].z) + ")\n";
  for (std::size_t k = 0; k < o.thresholds.size(); ++k) {
    const auto arrival = metricColumn(run, w * perWell + 2 + k, kInf);
    const double above =
        static_cast<double>(std::count_if(arrival.begin(), arrival.end(), [](double t) { return !std::isinf(t); }));
    const double p = n > 0 ? above / n : 0.0;
    char line[200];
    std::snprintf(line, sizeof line, "  P(C > %s within the output times) = %.4f, Monte Carlo standard error %.4f\n",
                  uncertainty.thresholdTexts[k].c_str(), p, n > 0 ? std::sqrt(p * (1 - p) / n) : 0.0);
    out += line;
  }
  const auto peak = metricColumn(run, w * perWell, 0.0);
  out += "  peak: P50 " + percentileText(peak, 50) + ", P90 " + percentileText(peak, 90) + unit + "\n";
  for (std::size_t k = 0; k < o.thresholds.size(); ++k) {
    const auto arrival = metricColumn(run, w * perWell + 2 + k, kInf);
    out += "  first time above " + uncertainty.thresholdTexts[k] + ": P50 " + percentileText(arrival, 50) + ", P90 " +
           percentileText(arrival, 90) + "\n";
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
  out += "realisations: " + std::to_string(uncertainty.realisations) + " (" + std::to_string(run.evaluated) +
         " evaluated, " + std::to_string(uncertainty.realisations - run.evaluated) + " skipped as invalid)\n";
  out += "seed: " + std::to_string(uncertainty.seed) + "\n";
  out += std::string("sampling: ") +
         (uncertainty.sampling == SamplingMethod::latinHypercube ? "Latin hypercube" : "random") + "\n";
  const auto varied = std::count_if(uncertainty.parameters.begin(), uncertainty.parameters.end(), varies);
  out += "varied values: " + std::to_string(varied) +
         ", rank correlations: " + std::to_string(uncertainty.correlations.size()) + "\n";
  if (!run.units.empty()) out += "units: " + run.units + "\n";
  if (!o.wells.empty() && !o.times.empty())
    out += "output times: " + shortNumber(o.times.front()) + " to " + shortNumber(o.times.back()) + "\n";
  for (std::size_t w = 0; w < o.wells.size(); ++w) {
    out += '\n';
    out += wellLines(run, w);
  }
  return out;
}

std::string npyFile(const std::vector<double>& values, const std::vector<std::size_t>& shape) {
  std::string dims;
  for (const auto n : shape) dims += std::to_string(n) + ", ";
  if (shape.size() > 1) dims.resize(dims.size() - 1);
  std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + dims + "), }";
  // Magic (6), version (2), header length (2), then the header padded with
  // blanks and ended by a line feed so that the data start on 64 bytes.
  const std::size_t total = (10 + header.size() + 1 + 63) / 64 * 64;
  header.append(total - 10 - header.size() - 1, ' ');
  header += '\n';
  std::string out = "\x93NUMPY";
  out += '\x01';
  out += '\x00';
  out += static_cast<char>(header.size() & 0xff);
  out += static_cast<char>(header.size() >> 8);
  out += header;
  const std::size_t at = out.size();
  out.resize(at + values.size() * sizeof(double));
  std::memcpy(out.data() + at, values.data(), values.size() * sizeof(double));  // little-endian machine
  return out;
}

}  // namespace plumex::mc
