/*
 * Builds the texts of the result files of a calibration and of a release history: CSV tables
 * through tooling::CsvTable, and reports for reading. Numbers in the CSVs go through full (%.17g),
 * while the reports use g (%.6g, with "n/a" for NaN) in fixed-width columns made by pad and rpad.
 * Both reports begin with the same header giving the files, counts and weighting. The tables index
 * Calibration::estimates, the context's keys and units, and any HistoryEstimate vectors by
 * position, so these must line up with the parameters or steps and be at least as long.
 */
#include "fit/fit_output.hpp"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "fit/calibration.hpp"
#include "jobs/units.hpp"
#include "tooling/csv.hpp"

namespace plumex::fit {

namespace {

// snprintf truncates anything longer than 63 characters; the numeric patterns used here stay well
// within that limit.
std::string format(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

// pad aligns text to the left and rpad to the right. Neither one cuts text longer than the width,
// so a long name pushes the later columns to the right.
std::string pad(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string rpad(const std::string& s, std::size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string g(double value) { return std::isnan(value) ? "n/a" : format("%.6g", value); }

std::string header(const Observations& o, const ReportContext& x) {
  // For example, 40 rows of which 35 are measured gives 5 non-detects.
  int nonDetects = static_cast<int>(o.rows.size()) - o.measuredCount();
  std::string s = "plumex fit " + x.version + ": " + x.fitFile + "\n";
  s += "job " + x.jobFile + "; observations " + x.observationsFile + ": " + std::to_string(o.rows.size()) +
       " values, " + std::to_string(nonDetects) + " non-detects\n";
  s += std::string("weights: ") +
       (o.spread == Spread::sd       ? "1/sd from the file"
        : o.spread == Spread::weight ? "from the file"
                                     : "all 1") +
       "\n";
  return s;
}

// The estimate again in the unit its initial value was typed in, when that is
// not the job's ("8 m/d" in a job in m/yr), on a line of its own.
std::string inInitialUnit(const Estimate& e, const std::string& initial, const std::string& unit) {
  // Nothing is returned when the initial value has no unit, has the job's unit, or when the job
  // has no unit. Otherwise the estimate, its se and its bounds are converted from the job's unit
  // into the typed unit. A value that cannot be converted shows as "-".
  const auto split = jobs::splitQuantity(initial);
  if (!split || split->second.empty() || split->second == unit || unit.empty()) return {};
  const auto in = [&](double v) {
    const std::optional<double> c = jobs::convertUnits(v, unit, split->second);
    return c ? g(*c) : std::string("-");
  };
  return "  " + pad("  in " + split->second + ", as its initial", 36) + rpad(in(e.value), 14) + rpad(in(e.se), 12) +
         rpad(in(e.lower95), 14) + rpad(in(e.upper95), 14) + "  " + split->second + "\n";
}

// When a parameter's name differs from the job key it resolved to, the key follows in parentheses.
// initialTexts may be empty, so it is only read when the index is inside it.
std::string estimateTable(const Calibration& c, const std::vector<Parameter>& p, const ReportContext& x) {
  std::string s = "  " + pad("value", 36) + rpad("estimate", 14) + rpad("se", 12) + rpad("lower95", 14) +
                  rpad("upper95", 14) + "  unit\n";
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Estimate& e = c.estimates[i];
    std::string name = p[i].name == x.keys[i] ? p[i].name : p[i].name + " (" + x.keys[i] + ")";
    s += "  " + pad(name, 36) + rpad(g(e.value), 14) + rpad(g(e.se), 12) + rpad(g(e.lower95), 14) +
         rpad(g(e.upper95), 14) + "  " + x.units[i] + (e.atBound ? "  at its bound" : "") + "\n";
    s += inInitialUnit(e, i < x.initialTexts.size() ? x.initialTexts[i] : "", x.units[i]);
  }
  return s;
}

// The correlation is stored row-major as n by n. Only the lower triangle, diagonal included, is
// printed, so with 3 parameters the rows hold 1, 2 and 3 values. The pairs that
// unidentifiablePairs returns are then listed, each with its correlation to 4 decimals.
std::string correlationTable(const Calibration& c, const std::vector<Parameter>& p) {
  if (c.correlation.empty()) return "Correlation: not available (no covariance at the optimum)\n";
  std::string s = "Correlation:\n";
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n; ++i) {
    s += "  " + pad(p[i].name, 28);
    for (std::size_t j = 0; j <= i; ++j) s += rpad(format("%.3f", c.correlation[i * n + j]), 8);
    s += "\n";
  }
  auto pairs = unidentifiablePairs(c);
  for (auto [i, j] : pairs)
    s += "  not separately identifiable: " + p[static_cast<std::size_t>(i)].name + " and " +
         p[static_cast<std::size_t>(j)].name + " (correlation " +
         format("%.4f", c.correlation[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)]) + ")\n";
  return s;
}

// The optima are numbered from 1 in their stored order. The word reads "start" or "starts"
// depending on how many start indices led to the optimum, and the indices are listed separated by
// commas.
std::string optimaTable(const Calibration& c, const std::vector<Parameter>& p) {
  std::string s = "Optima (best first):\n";
  int k = 1;
  for (const Optimum& o : c.search.optima) {
    s += "  " + std::to_string(k++) + ". objective " + g(o.fit.sumOfSquares) +
         (o.fit.converged ? "" : " (not converged)");
    for (std::size_t i = 0; i < p.size(); ++i) s += ", " + p[i].name + " = " + g(o.fit.values[i]);
    s += "; from start";
    s += o.starts.size() > 1 ? "s " : " ";
    for (std::size_t i = 0; i < o.starts.size(); ++i) s += (i ? ", " : "") + std::to_string(o.starts[i]);
    s += "\n";
  }
  return s;
}

// A header row of plain names.
void headerRow(tooling::CsvTable& table, std::initializer_list<const char*> names) {
  for (const char* name : names) table.text(name);
  table.endRow();
}

// Numbers keep their 17 significant digits (they read back as the same doubles).
tooling::CsvTable& number(tooling::CsvTable& table, double value) { return table.formatted(full(value)); }

}  // namespace

std::string full(double value) { return format("%.17g", value); }

// One row per parameter: the estimate columns, then the parameter's initial, min and max as held
// in Parameter, all in full precision.
std::string estimatesCsv(const Calibration& c, const std::vector<Parameter>& parameters) {
  tooling::CsvTable table;
  headerRow(table, {"name", "estimate", "se", "lower95", "upper95", "initial", "min", "max"});
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const Estimate& e = c.estimates[i];
    const Parameter& p = parameters[i];
    table.text(p.name);
    for (double value : {e.value, e.se, e.lower95, e.upper95, p.initial, p.min, p.max}) number(table, value);
    table.endRow();
  }
  return table.take();
}

// The header skips species without bySpecies and date without a clock. Each row writes the same
// optional columns in the same order, so the header and the rows agree. modelled, weights and
// residuals are indexed by row.
std::string residualsCsv(const Calibration& c, const Observations& o, bool bySpecies,
                         const std::optional<jobs::JobClock>& clock) {
  tooling::CsvTable table;
  for (const char* name : {"line", "well", "species", "x", "y", "z", "time", "date", "observed", "nondetect",
                           "modelled", "weight", "residual"}) {
    const std::string_view column(name);
    if ((column == "species" && !bySpecies) || (column == "date" && !clock)) continue;
    table.text(name);
  }
  table.endRow();
  for (std::size_t i = 0; i < o.rows.size(); ++i) {
    const Observation& r = o.rows[i];
    table.formatted(std::to_string(r.line)).text(r.well);
    if (bySpecies) table.text(r.species);
    for (double value : {r.point.x, r.point.y}) number(table, value);
    if (std::isnan(r.point.z))  // a screened well: its value is the screen's mean
      table.formatted("");
    else
      number(table, r.point.z);
    number(table, r.time);
    if (clock) table.text(clock->date(r.time));
    number(table, r.value);
    // The non-detect flag is written as 1 or 0.
    table.formatted(r.nonDetect ? "1" : "0");
    for (double value : {c.modelled[i], c.weights[i], c.residuals[i]}) number(table, value);
    table.endRow();
  }
  return table.take();
}

std::string reportText(const Calibration& c, const std::vector<Parameter>& p, const Observations& o,
                       const ReportContext& x) {
  std::string s = header(o, x);
  // The line describing the residual formula depends on the scale. The floor only appears in the
  // log form.
  if (x.residuals.scale == Scale::log)
    s += "residuals: log, r = w (ln max(modelled, floor) - ln max(observed, floor)), floor " + g(x.residuals.floor) +
         (x.concentrationUnit.empty() ? "" : " " + x.concentrationUnit) + "\n";
  else
    s += "residuals: linear, r = w (modelled - observed)\n";
  s += "starts: " + std::to_string(x.starts) + " (the initial values, then a Latin hypercube, seed " +
       std::to_string(x.seed) + "); " + std::to_string(c.search.evaluations) + " evaluations of the solution; " +
       std::to_string(c.search.optima.size()) + " distinct optima\n\n";
  s += "Estimates, with standard errors and 95 % intervals from the covariance at the optimum\n";
  s += "(Student's t, " + std::to_string(c.dof) + " degrees of freedom" +
       (c.scaled ? ", scaled by the residual variance " + g(c.dof > 0 ? c.objective / c.dof : NAN)
                 : ", sd taken as known") +
       "; log values: intervals formed in log):\n";
  s += estimateTable(c, p, x) + "\n" + correlationTable(c, p) + "\n";
  s += "Objective (sum of squared weighted residuals): " + g(c.objective) + "\n";
  s += "RMSE: " + g(c.rmse) + " over " + std::to_string(c.used) + " residuals\n";
  s += "AIC: " + g(c.aic) + " (n ln(objective / n) + 2 p)\n";
  const int nonDetects = static_cast<int>(o.rows.size()) - o.measuredCount();
  s += "Non-detects above their limit: " + std::to_string(c.nonDetectsAbove) + " of " + std::to_string(nonDetects) +
       "\n\n";
  s += optimaTable(c, p);
  return s;
}

// A step ends where the next one starts: starts [0, 365, 730] give 0 to 365, 365 to 730, and 730
// with an empty end. The concentration, se and bounds are indexed by step.
std::string historyCsv(const HistoryEstimate& h, const std::vector<double>& starts) {
  tooling::CsvTable table;
  headerRow(table, {"step", "start", "end", "concentration", "se", "lower95", "upper95"});
  for (std::size_t k = 0; k < starts.size(); ++k) {
    table.formatted(std::to_string(k + 1));
    number(table, starts[k]);
    table.formatted(k + 1 < starts.size() ? full(starts[k + 1]) : "");  // the last step is open
    for (double value : {h.concentration[k], h.se[k], h.lower95[k], h.upper95[k]}) number(table, value);
    table.endRow();
  }
  return table.take();
}

// Each L-curve point becomes one row, in the order the points are held.
std::string lcurveCsv(const HistoryEstimate& h) {
  tooling::CsvTable table;
  headerRow(table, {"lambda", "misfit", "roughness", "gcv"});
  for (const LCurvePoint& p : h.lcurve) {
    for (double value : {p.lambda, p.misfit, p.roughness, p.gcv}) number(table, value);
    table.endRow();
  }
  return table.take();
}

// The same step table as historyCsv, rounded for reading, with "-" instead of an empty cell for
// the open end of the last step.
std::string historyReportText(const HistoryEstimate& h, const std::vector<double>& starts, const Observations& o,
                              const ReportContext& x) {
  std::string s = header(o, x);
  s += "release history: " + std::to_string(starts.size()) +
       " steps, non-negative least squares on linear residuals (non-detects not used),\n"
       "smoothed by first differences with weight lambda = " +
       g(h.lambda) + " chosen by generalised cross-validation\n";
  s += "misfit (sum of squared weighted residuals) " + g(h.misfit) + ", effective number of values " +
       g(h.effectiveValues) + ", residual variance " + g(h.sigma2) + "\n\n";
  s += "  step" + rpad("start", 14) + rpad("end", 14) + rpad("concentration", 16) + rpad("se", 12) +
       rpad("lower95", 14) + rpad("upper95", 14) + "\n";
  for (std::size_t k = 0; k < starts.size(); ++k)
    s += rpad(std::to_string(k + 1), 6) + rpad(g(starts[k]), 14) +
         rpad(k + 1 < starts.size() ? g(starts[k + 1]) : "-", 14) + rpad(g(h.concentration[k]), 16) +
         rpad(g(h.se[k]), 12) + rpad(g(h.lower95[k]), 14) + rpad(g(h.upper95[k]), 14) + "\n";
  s += "(bands: 1.96 se of the posterior covariance of the smoothed problem, cut at 0)\n";
  return s;
}

}  // namespace plumex::fit
