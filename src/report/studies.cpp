/*
 * Turns the files that a Monte Carlo or calibration folder holds into HTML fragments for a report.
 * Each file is read only when it exists, parsed with readCsv, rounded with readableCell or
 * readable, and laid out with htmlTable, so a file that is not there adds nothing.
 * monteCarloFindings reads summary.txt first, because its threshold names label the exceed_
 * columns of wells.csv. folderFigures embeds each PNG as a base64 data: URL, so the page carries
 * its own figures.
 */
#include "report/studies.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "report/html.hpp"
#include "tooling/file_reading.hpp"

namespace plumex::report {
namespace fs = std::filesystem;
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Returns nullopt only when exists reports false; an error while checking also counts as absent.
// Anything present, a folder included, goes to readRegularFile, and that call's failures
// propagate.
std::optional<std::string> readIfThere(const fs::path& path, std::string_view what) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  return tooling::readRegularFile(path, what);
}

// The whole cell must parse or the result is NaN, so an empty cell, "12abc" and " 3" all give NaN,
// while "1.5e-3" gives 0.0015.
double number(const std::string& cell) {
  double value = NAN;
  const auto [ptr, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
  return ec == std::errc() && ptr == cell.data() + cell.size() ? value : NAN;
}

// Index of the first cell equal to `name`, or -1 when there is none.
std::ptrdiff_t column(const std::vector<std::string>& header, const std::string& name) {
  const auto at = std::find(header.begin(), header.end(), name);
  return at == header.end() ? -1 : at - header.begin();
}

// Per receptor (the columns before "x": well, or well and species), the row
// whose median is largest and the largest fraction of each exceed_ column.
std::string bandsTable(const std::string& heading, const std::string& csv, const ReadingClock& clock,
                       const std::vector<std::string>& thresholds, const std::string& unit) {
  const Rows rows = readCsv(csv);
  if (rows.size() < 2) return "";
  const std::vector<std::string>& header = rows.front();
  const std::ptrdiff_t x = column(header, "x"), time = column(header, "time"), p50 = column(header, "p50");
  // The receptor key is every cell before "x", so "x" must come at index 1 or later; a missing
  // time or p50 column drops the whole table.
  if (x < 1 || time < 0 || p50 < 0) return "";
  std::vector<std::size_t> exceed;
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (header[c].starts_with("exceed_")) exceed.push_back(c);
  }
  // Keyed by the receptor cells; `order` keeps the first-seen order, because the map sorts its
  // keys.
  std::map<std::vector<std::string>, std::vector<std::string>> best;  // key: receptor cells
  std::vector<std::vector<std::string>> order;
  std::map<std::vector<std::string>, std::vector<double>> largest;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    // A row of a different width is skipped: it neither sets the best row nor counts toward the
    // largest fractions.
    if (row.size() != header.size()) continue;
    const std::vector<std::string> key(row.begin(), row.begin() + x);
    if (!best.contains(key)) {
      order.push_back(key);
      best[key] = row;
      largest[key].assign(exceed.size(), NAN);
    } else if (number(row[static_cast<std::size_t>(p50)]) > number(best[key][static_cast<std::size_t>(p50)])) {
      best[key] = row;
    }
    for (std::size_t e = 0; e < exceed.size(); ++e) {
      const double f = number(row[exceed[e]]);
      // A NaN slot fails `f <= largest`, so the first number fills it, and later only larger ones
      // replace it. Example: 0.1, NaN, 0.4 gives 0.4.
      if (!std::isnan(f) && !(f <= largest[key][e])) largest[key][e] = f;
    }
  }
  std::vector<std::string> head(header.begin(), header.begin() + x);
  // Only the percentile headings get the unit; "median peak" is renamed below.
  for (const char* name : {"median peak", "p05", "p25", "p50", "p75", "p95"}) {
    head.push_back(unit.empty() || name[0] != 'p' ? std::string(name) : std::string(name) + " (" + unit + ")");
  }
  for (std::size_t e = 0; e < exceed.size(); ++e) {
    // The suffix after "exceed_".
    const std::string name = header[exceed[e]].substr(7);
    // Example: exceed_1 and exceed_2 with thresholds {"100 mg/L", "200 mg/L"} give "largest
    // P(above 100 mg/L)". Otherwise the raw suffix is shown, which is always the case for planes,
    // since they pass no thresholds.
    const bool numbered = exceed.size() == thresholds.size() && name == std::to_string(e + 1);
    head.push_back("largest P(above " + (numbered ? thresholds[e] : name) + ")");
  }
  // Index x of `head` is the "median peak" slot, the first one after the receptor columns.
  head[x] = "median peak " + clock.heading();
  Rows out;
  for (const auto& key : order) {
    const std::vector<std::string>& row = best[key];
    std::vector<std::string> cells = key;
    // The time of the row with the largest median, written by the clock.
    cells.push_back(clock.text(number(row[static_cast<std::size_t>(time)])));
    for (const char* p : {"p05", "p25", "p50", "p75", "p95"}) {
      const std::ptrdiff_t c = column(header, p);
      // A percentile column the file lacks shows as "-".
      cells.push_back(c < 0 ? "-" : readableCell(row[static_cast<std::size_t>(c)]));
    }
    for (double f : largest[key]) cells.push_back(readable(f));
    out.push_back(std::move(cells));
  }
  return "<h3>" + escapeHtml(heading) + "</h3>\n" + htmlTable(head, out);
}

// The varied values ranked by their strongest rank correlation with any
// metric, naming that metric; the whole table follows, folded.
std::string rankingTable(const std::string& csv) {
  Rows rows = readCsv(csv);
  if (rows.size() < 2) return "";
  const std::vector<std::string> header = rows.front();
  rows.erase(rows.begin());
  struct Strongest {
    std::string parameter, metric;
    double rho = NAN;
  };
  std::vector<Strongest> ranking;
  for (const auto& row : rows) {
    // A row with no numeric correlation keeps metric "-" and a NaN rho.
    Strongest s{row.empty() ? "" : row.front(), "-", NAN};
    for (std::size_t c = 1; c < row.size() && c < header.size(); ++c) {
      const double rho = number(row[c]);
      // Only a strictly larger |rho| replaces, so ties keep the earlier column; the sign is kept.
      // Example: cells -0.8 and 0.5 give -0.8 with the first metric.
      if (!std::isnan(rho) && !(std::fabs(rho) <= std::fabs(s.rho))) s = {s.parameter, header[c], rho};
    }
    ranking.push_back(s);
  }
  // Sorts by |rho|, largest first, with NaN last; stable_sort keeps the file's order among ties.
  std::stable_sort(ranking.begin(), ranking.end(), [](const Strongest& a, const Strongest& b) {
    return std::fabs(a.rho) > std::fabs(b.rho) || (!std::isnan(a.rho) && std::isnan(b.rho));
  });
  Rows ranked;
  for (std::size_t i = 0; i < ranking.size(); ++i) {
    ranked.push_back({std::to_string(i + 1), ranking[i].parameter, readable(ranking[i].rho), ranking[i].metric});
  }
  // The full table is rounded only after the ranking has used the raw values.
  for (auto& row : rows) {
    for (std::string& cell : row) cell = readableCell(cell);
  }
  return "<h3>Sensitivity ranking</h3>\n<p>The varied values by their strongest Spearman rank correlation with a "
         "metric (peaks, first times above the thresholds, plume lengths).</p>\n" +
         htmlTable({"rank", "varied value", "strongest correlation", "with"}, ranked) +
         "<details>\n<summary>Every correlation</summary>\n" + htmlTable(header, rows) + "</details>\n";
}

// The thresholds of a run as its summary names them ("P(C > 100 mg/L within"),
// in the order of the exceed_ columns of a job without species.
std::vector<std::string> summaryThresholds(const std::string& summary) {
  std::vector<std::string> names;
  const std::string open = "P(C > ", close = " within";
  // Visits each occurrence of "P(C > ", searching again from one past the last match.
  for (std::size_t at = summary.find(open); at != std::string::npos; at = summary.find(open, at + 1)) {
    const std::size_t from = at + open.size(), to = summary.find(close, from);
    // Skips a match with no " within" after it, or with a line break first, so a name never spans
    // lines.
    if (to == std::string::npos || summary.find('\n', from) < to) continue;
    const std::string name = summary.substr(from, to - from);
    // Example: "P(C > 100 mg/L within 10 y)" gives "100 mg/L"; a repeated name is kept once, at
    // its first place.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

}  // namespace

// Without summary.txt the threshold list is empty, so the wells' exceed_ columns keep their raw
// suffixes.
std::string monteCarloFindings(const fs::path& folder, const ReadingClock& clock, const StudyUnits& units) {
  std::string out;
  const std::vector<std::string> thresholds =
      summaryThresholds(readIfThere(folder / "summary.txt", "Monte Carlo summary").value_or(""));
  if (const auto wells = readIfThere(folder / "wells.csv", "table")) {
    out += bandsTable("Wells: probability of exceeding and percentile bands", *wells, clock, thresholds,
                      units.concentration);
  }
  if (const auto planes = readIfThere(folder / "planes.csv", "table")) {
    out += bandsTable("Control planes: discharge bands", *planes, clock, {}, units.discharge);
  }
  if (const auto sensitivity = readIfThere(folder / "sensitivity.csv", "table")) {
    out += rankingTable(*sensitivity);
  }
  return out;
}

std::string fitFindings(const fs::path& folder) {
  std::string out;
  if (const auto estimates = readIfThere(folder / "estimates.csv", "table")) {
    Rows rows = readCsv(*estimates);
    // An empty estimates file adds nothing; one with only a header still adds the heading and an
    // empty table.
    if (!rows.empty()) {
      const std::vector<std::string> header = rows.front();
      rows.erase(rows.begin());
      for (auto& row : rows) {
        for (std::string& cell : row) cell = readableCell(cell);
      }
      out += "<h3>Estimates with their 95 % intervals</h3>\n" + htmlTable(header, rows);
    }
  }
  for (const char* name : {"history.csv"}) {
    if (const auto history = readIfThere(folder / name, "table")) {
      Rows rows = readCsv(*history);
      // `continue` moves on to the next name of the list.
      if (rows.empty()) continue;
      const std::vector<std::string> header = rows.front();
      rows.erase(rows.begin());
      for (auto& row : rows) {
        for (std::string& cell : row) cell = readableCell(cell);
      }
      out += "<h3>Release history</h3>\n" + htmlTable(header, rows);
    }
  }
  // The report is HTML-escaped inside <pre> and not rounded.
  if (const auto text = readIfThere(folder / "report.txt", "fit report")) {
    out += "<h3>The fit's report</h3>\n<pre>" + escapeHtml(*text) + "</pre>\n";
  }
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four digits for each started group of three bytes; for example, 5 bytes take 8 digits.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes in this group, from 1 to 3; the last group may be short.
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Packs the group into 24 bits, with zero bytes in place of the missing ones.
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    // n bytes give n + 1 digits and the rest are '='; for example, 2 bytes give 3 digits and one
    // '='.
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::string folderFigures(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> names;
  std::error_code ec;
  // When the folder cannot be opened, the iterator starts at its end and no figures are added.
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    if (e.path().extension() == ".png" && e.is_regular_file(ec)) names.push_back(e.path());
  }
  // All paths share one folder, so this orders them by file name.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const fs::path& name : names) {
    const std::string what = name.stem().string();
    const std::string png = tooling::readRegularFile(name, "figure");
    // The id is "figure-" + prefix + "-" + stem; the caption is the folder's own name and the
    // file's name.
    out += "<figure id=\"figure-" + escapeHtml(prefix + "-" + what) + "\">\n<img alt=\"" + escapeHtml(what) +
           "\" src=\"data:image/png;base64," + base64(png) + "\">\n<figcaption>" +
           escapeHtml(folder.filename().string() + "/" + name.filename().string()) + "</figcaption>\n</figure>\n";
  }
  return out;
}

}  // namespace plumex::report
