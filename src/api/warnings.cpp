// The input warnings: the records of an input file the program does not read
// to their end, and values that are valid but most likely not meant.
#include "plumex/warnings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "api/series_bounds.hpp"
#include "driver/distribution_run.hpp"
#include "driver/validation.hpp"

namespace plumex {
namespace {

std::string shortText(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4g", v);
  return buffer;
}

// The records of a file: lines ending in CR LF (or LF), up to a byte 26.
std::vector<std::string_view> recordsOf(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string_view> records;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    records.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return records;
}

// The values at the start of a record, as a free-form read meets them:
// items separated by blanks or commas ("r*v" counting r), up to a slash or
// the first item that is no number (a remark).
struct RecordValues {
  long count = 0;
  bool slash = false;
  bool decimalComma = false;  // a digit, a comma, a digit: "0,1"
};

std::optional<long> itemCount(std::string_view token) {
  const std::size_t star = token.find('*');
  std::string_view number = star == std::string_view::npos ? token : token.substr(star + 1);
  long repeat = 1;
  if (star != std::string_view::npos) {
    const auto [end, ec] = std::from_chars(token.data(), token.data() + star, repeat);
    if (ec != std::errc() || end != token.data() + star || repeat < 1) return std::nullopt;
    if (number.empty()) return repeat;
  }
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  double value = 0;
  std::string text(number);
  for (char& c : text) c = (c == 'd' || c == 'D') ? 'e' : c;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return repeat;
}

RecordValues valuesIn(std::string_view record) {
  RecordValues r;
  for (std::size_t i = 1; i + 1 < record.size(); ++i) {
    if (record[i] == ',' && std::isdigit(static_cast<unsigned char>(record[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(record[i + 1]))) {
      r.decimalComma = true;
    }
  }
  std::size_t at = 0;
  while (at < record.size()) {
    at = record.find_first_not_of(" \t,", at);
    if (at == std::string_view::npos) break;
    if (record[at] == '/') {
      r.slash = true;
      break;
    }
    const std::size_t end = std::min(record.find_first_of(" \t,/", at), record.size());
    const std::optional<long> items = itemCount(record.substr(at, end - at));
    if (!items) break;
    r.count += *items;
    at = end;
  }
  return r;
}

// The number of items of each read call of the input, in order (the title first, as 0).
std::vector<long> readCalls(const ProblemData& p, const Program& program) {
  std::vector<long> calls{0};
  calls.insert(calls.end(), 13, 1);  // V .. RETARD, NGAUSS, NTERMS, WIDTH, Z1, Z2
  switch (program.source) {
    case SourceKind::Constant: calls.push_back(1); break;
    case SourceKind::Decaying: calls.insert(calls.end(), {1, 1}); break;
    default: calls.push_back(1); calls.insert(calls.end(), static_cast<std::size_t>(std::max(p.NHIST, 0)), 2);
  }
  calls.push_back(1);
  if (p.NOBS > 0) {
    calls.insert(calls.end(), static_cast<std::size_t>(p.NOBS), 3);
    calls.push_back(3);
  }
  calls.push_back(1);
  if (p.NTIMES > 0) calls.insert(calls.end(), {p.NTIMES, 3, 3, 3});
  return calls;
}

// The number of nodes of the programs' grid along an axis; 0 for an axis
// that has none (a range the wrong way round, a spacing that is not > 0).
std::int32_t nodesAlong(double min, double max, double d) {
  if (!(d > 0) || !(max >= min)) return 0;
  return std::max(gridCount(min, max, d), 0);
}

// The x of the output points that bound the warnings' measures: the wells,
// and of the grid's columns the first, the first beyond x = 0 and the last.
std::vector<double> outputXs(const ProblemData& p) {
  std::vector<double> xs(p.XOBS.begin(), p.XOBS.end());
  const std::int32_t NX = p.NTIMES > 0 ? nodesAlong(p.XMIN, p.XMAX, p.DX) : 0;
  if (NX > 0) {
    xs.push_back(axisCoordinate(p.XMIN, p.DX, 1));
    const double beyondZero = std::ceil(-p.XMIN / p.DX + 1e-9) + 1;
    if (p.XMIN <= 0 && beyondZero <= NX) {
      xs.push_back(axisCoordinate(p.XMIN, p.DX, static_cast<std::int32_t>(beyondZero)));
    }
    xs.push_back(axisCoordinate(p.XMIN, p.DX, NX));
  }
  return xs;
}

}  // namespace

std::vector<InputWarning> inputFileWarnings(std::string_view input, const Job& job) {
  const ProblemData& problem = job.values;
  const Program& program = programNumbered(job.program);
  const std::vector<std::string_view> records = recordsOf(input);
  std::vector<InputWarning> warnings;
  std::size_t record = 1;  // the title is record 1
  for (long items : readCalls(problem, program)) {
    if (items == 0) continue;
    // A read call takes values from as many records as it needs; the rest of
    // the record it ends in is not read.
    for (; record < records.size(); ++record) {
      const RecordValues values = valuesIn(records[record]);
      if (values.slash || values.count >= items) {
        if (!values.slash && values.count > items) {
          std::string text = "holds " + std::to_string(values.count) + " values where the job reads " +
                             std::to_string(items) + "; the rest is ignored";
          if (values.decimalComma) text += " (a decimal comma? write 0.1, not 0,1)";
          warnings.push_back({static_cast<long>(record + 1), text});
        }
        ++record;
        break;
      }
      items -= values.count;
    }
  }
  return warnings;
}

double suggestedTerms(const ProblemData& p) {
  const bool partial = p.Z1 > 1.0e-6 || p.Z2 < p.THICK - 1.0e-6;
  const double dispX = p.V * p.ALPHAL + p.DSTAR, dispZ = p.V * p.ALPHATV + p.DSTAR;
  if (!partial || !(dispZ > 0) || !(dispX > 0)) return 0;
  double nearest = 0;
  for (double x : outputXs(p)) {
    if (x > 0 && (nearest == 0 || x < nearest)) nearest = x;
  }
  return nearest > 0 ? 3 * (p.THICK / nearest) * std::sqrt(dispX / dispZ) : 0;
}

double termsThatCount(const ProblemData& p, const Program& program) {
  const bool partial = p.Z1 > 1.0e-6 || p.Z2 < p.THICK - 1.0e-6;
  if (!partial) return 0;
  const double R = p.RETARD, D = (p.V * p.ALPHAL + p.DSTAR) / R, v = p.V / R;
  const double Dz = (p.V * p.ALPHATV + p.DSTAR) / R;
  const double rate = program.source == SourceKind::Decaying ? p.DECAY - p.SRCDECAY : p.DECAY;
  double x = 0;
  for (double candidate : outputXs(p)) {
    if (candidate > 1.0e-6 && (x == 0 || candidate < x)) x = candidate;
  }
  const double unbounded = std::numeric_limits<double>::infinity();
  if (x == 0 || !(D > 0) || !(Dz > 0) || !(R > 0)) return unbounded;
  // E = (x - v s)^2 / (4 D s) + rate s <= 50 from s_low on: the smaller root of
  // (v^2 + 4 D rate) s^2 - (2 x v + 200 D) s + x^2 = 0, in the form that does
  // not cancel. No root: E > 50 for every s.
  const double a = v * v + 4 * D * rate, b = 2 * x * v + 200 * D, c = x * x;
  const double discriminant = b * b - 4 * a * c;
  if (discriminant < 0) return 0;
  const double sLow = 2 * c / (b + std::sqrt(discriminant));
  const double terms = (p.THICK / std::acos(-1.0)) * std::sqrt(50 / (Dz * sLow));
  return std::isfinite(terms) ? terms : unbounded;
}

double seriesWork(const ProblemData& p, const Program& program) {
  const bool partial = p.Z1 > 1.0e-6 || p.Z2 < p.THICK - 1.0e-6;
  if (!partial) return 0;
  const double steps = program.source == SourceKind::Constant || program.source == SourceKind::Decaying
                           ? 1.0
                           : static_cast<double>(std::max(p.NHIST, 1));
  const double perTerm = static_cast<double>(std::max(p.NGAUSS, 1));
  double work = 0;
  if (p.NOBS > 0 && p.DELt > 0 && p.tMAX >= p.tMIN) {
    const double times = std::floor((p.tMAX - p.tMIN) / p.DELt + 0.5) + 1;
    work += times * steps * (perTerm + p.NOBS);
  }
  const std::int32_t layers = p.NTIMES > 0 ? nodesAlong(p.ZMIN, p.ZMAX, p.DZ) : 0;
  if (layers > 0) work += p.NTIMES * steps * (perTerm + layers);
  return work * std::max(p.NTERMS, 0);
}

double steadyTime(const ProblemData& p) {
  const std::vector<double> xs = outputXs(p);
  if (xs.empty() || !(p.V > 0) || !(p.RETARD > 0)) return 0;
  const double x = std::max(0.0, *std::max_element(xs.begin(), xs.end()));
  // With U = V/RETARD and D = (V ALPHAL + DSTAR)/RETARD: U t - x = 6 sqrt(D t),
  // a quadratic in sqrt(t).
  const double U = p.V / p.RETARD, D = (p.V * p.ALPHAL + p.DSTAR) / p.RETARD;
  const double s = (6 * std::sqrt(D) + std::sqrt(36 * D + 4 * U * x)) / (2 * U);
  return s * s;
}

std::vector<InputWarning> valueWarnings(const Job& job) {
  const ProblemData& p = job.values;
  const Program& program = programNumbered(job.program);
  std::vector<InputWarning> w;
  if (p.RETARD < 1)
    w.push_back({0, "RETARD = " + shortText(p.RETARD) + " is below 1: a retardation factor is at least 1"});
  if (p.DECAY < 0)
    w.push_back({0, "DECAY = " + shortText(p.DECAY) + " is negative: the solute grows instead of decaying"});
  if (p.WIDTH == 0) w.push_back({0, "WIDTH = 0: the patch has no width, so every concentration is 0"});
  const double terms = suggestedTerms(p);
  if (terms > 0 && p.NTERMS < terms) {
    w.push_back({0, "NTERMS = " + std::to_string(p.NTERMS) +
                        " is likely too few: about 3 (THICK/x) sqrt(DISPX/DISPZ) = " + shortText(std::ceil(terms)) +
                        " terms are needed at the nearest output point within the patch's height (see plumex check)"});
  }
  const double counting = termsThatCount(p, program);
  if (p.NTERMS > 10 * counting && seriesWork(p, program) > ABSURDSERIESWORK) {
    const std::string need = counting < 1 ? "no term changes any value"
                                          : "every term after the first " +
                                                std::to_string(static_cast<long long>(std::ceil(counting))) +
                                                " is exactly 0 where it counts";
    w.push_back({0, "NTERMS = " + std::to_string(p.NTERMS) + " is far beyond what the job needs: " + need +
                        ", yet the run evaluates them all (about " + shortText(seriesWork(p, program)) +
                        " term evaluations); lower it (plumex check estimates the accuracy)"});
  }
  if (program.source == SourceKind::Constant) {
    const double steady = steadyTime(p);
    double last = p.NOBS > 0 ? p.tMAX : 0;
    for (double t : p.TIMES) last = std::max(last, t);
    if (steady > 0 && last > steady) {
      w.push_back({0, "output times after t = " + shortText(steady) +
                          " add nothing: the plume is steady there at every output point, in the digits written"});
    }
  }
  return w;
}

}  // namespace plumex
