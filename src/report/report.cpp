#include "report/report.hpp"

#include <filesystem>
#include <sstream>

#include "info/site_info.hpp"
#include "jobs/job_definition.hpp"
#include "jobs/program_names.hpp"
#include "report/html.hpp"
#include "report/site_sections.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::report {
namespace fs = std::filesystem;
namespace {

// An optional part beside the job: none when the file does not exist; a
// regular file only, read with a bound (a FIFO or a folder of that name is
// refused at once with status 2).
std::optional<std::string> readPart(const fs::path& path, std::string_view what,
                                    std::uintmax_t limit = tooling::MAXINPUTBYTES) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  return tooling::readRegularFile(path, what, limit);
}

std::string baseName(const std::string& stem) { return fs::path(stem).filename().string(); }

// The unit of a value of the programs' input file, from the job's three units
// (the compound ones only when both length and time are given).
std::string inputUnit(const std::string& key, const post::FigureUnits& u) {
  const std::optional<jobs::Quantity> quantity = jobs::programQuantity(key);
  if (!quantity) return "";
  if (*quantity == jobs::Quantity::Length) return u.length;
  if (*quantity == jobs::Quantity::Time) return u.time;
  if (u.length.empty() || u.time.empty()) return "";
  switch (*quantity) {
    case jobs::Quantity::Velocity: return u.length + "/" + u.time;
    case jobs::Quantity::Diffusion: return u.length + "2/" + u.time;
    case jobs::Quantity::Rate: return "1/" + u.time;
    case jobs::Quantity::Concentration: return u.concentration;
    default: return "";
  }
}

// The job as its user wrote it: the TOML job as run when there is one, else JOB.INP.
jobs::JobDefinition jobDefinition(const std::string& stem, const JobAsRun& job, int program) {
  if (job.definition) return *job.definition;
  return jobs::JobDefinition::fromInput(stem + ".INP", program);
}

// Where the input table comes from.
std::string inputSource(const std::string& stem, const JobAsRun& job) {
  const std::string name = baseName(stem);
  if (!job.definition) return "<code>" + escapeHtml(name + ".INP") + "</code>";
  if (!job.fromRecord || !job.changed) return "<code>" + escapeHtml(name + ".toml") + "</code>";
  return "the copy of <code>" + escapeHtml(name + ".toml") + "</code> kept in <code>" + escapeHtml(name + ".run.json") +
         "</code> (" + escapeHtml(name + ".toml") + " was changed after the run)";
}

// Where the job lies on the site: the map position of the source centre and
// the flow direction, as the plans' north arrow and map coordinates use them.
std::string placementTable(const std::optional<post::MapPlacement>& site, const post::FigureUnits& units) {
  if (!site) return "";
  const std::vector<std::vector<std::string>> rows = {
      {"easting", tooling::shortestText(site->easting), units.length, "of the source centre"},
      {"northing", tooling::shortestText(site->northing), units.length, "of the source centre"},
      {"azimuth", tooling::shortestText(site->azimuth), "degrees", "flow direction, clockwise from grid north"},
      {"epsg", site->epsg > 0 ? std::to_string(site->epsg) : "none given", "", "the map's coordinate system"}};
  return "<h3>Placement on the site</h3>\n" + htmlTable({"key", "value", "unit", "meaning"}, rows);
}

std::string inputSection(const std::string& stem, const Results& results, const JobAsRun& asRun,
                         const post::FigureUnits& units, const std::optional<post::MapPlacement>& site) {
  const jobs::JobDefinition definition = jobDefinition(stem, asRun, results.job.program);
  const bool toml = asRun.definition.has_value();
  std::vector<std::vector<std::string>> rows;
  for (const std::string& key : definition.numericKeys()) {
    const std::string unit = toml ? definition.unitOf(key) : inputUnit(key, units);
    rows.push_back({key, tooling::shortestText(definition.value(key)), unit});
  }
  std::string out = "<section id=\"input\">\n<h2>Input</h2>\n";
  out += "<p>From " + inputSource(stem, asRun) + ", program " +
         escapeHtml("Plumex" + std::to_string(results.job.program)) + ". Units: length " + escapeHtml(units.length) +
         ", time " + escapeHtml(units.time) + ", concentration " + escapeHtml(units.concentration) + ".</p>\n";
  out += htmlTable({"key", "value", "unit"}, rows);
  std::vector<std::vector<std::string>> derived;
  for (const jobs::DerivedValue& d : definition.derivedValues()) {
    derived.push_back({d.name, tooling::shortestText(d.value), d.unit, d.formula, d.inputs});
  }
  const GridAxes& g = results.grid;
  if (!g.x.empty()) {
    derived.push_back(
        {"grid", std::to_string(g.x.size()) + " x " + std::to_string(g.y.size()) + " x " + std::to_string(g.z.size()),
         "nodes", "NX x NY x NZ", "from XMIN to XMAX by DX, and so on"});
  }
  if (!results.wellTimes.empty()) {
    derived.push_back({"output times", std::to_string(results.wellTimes.size()), "", "tMIN to tMAX by DELt", ""});
  }
  out += "<h3>Derived values</h3>\n" + htmlTable({"name", "value", "unit", "formula", "from"}, derived);
  return out + placementTable(site, units) + "</section>\n";
}

std::string provenanceSection(const std::string& stem) {
  std::string out = "<section id=\"provenance\">\n<h2>Provenance</h2>\n";
  const auto text = readPart(stem + ".run.json", "run record", 4 * tooling::MAXINPUTBYTES);
  if (!text) {
    return out + "<p class=\"missing\">No <code>" + escapeHtml(baseName(stem)) +
           ".run.json</code>: the job was not run by <code>plumex run</code>, so its run is not recorded.</p>\n"
           "</section>\n";
  }
  const auto rows = flattenJson(*text);
  if (!rows) tooling::usageFailure(stem + ".run.json is not a JSON document");
  // The copy of the TOML job, when the run kept one, follows the table as it was written.
  std::vector<std::vector<std::string>> cells;
  std::optional<std::string> jobText;
  for (const auto& [path, value] : *rows) {
    if (path == "jobFileText" || path == "job.text") {
      jobText = value;
    } else {
      cells.push_back({path, value});
    }
  }
  out += "<p>The record <code>" + escapeHtml(baseName(stem)) + ".run.json</code> of the run.</p>\n" +
         htmlTable({"entry", "value"}, cells);
  if (jobText) out += "<h3>The TOML job as run</h3>\n<pre>" + escapeHtml(*jobText) + "</pre>\n";
  return out + "</section>\n";
}

std::string checkSection(const std::string& stem, const ReportOptions& options) {
  std::string out = "<section id=\"check\">\n<h2>Accuracy check</h2>\n";
  if (!options.check) return out + "<p class=\"missing\">Not run for this report (--no-check).</p>\n</section>\n";
  try {
    post::refuseSiteJob(stem);
  } catch (const tooling::Failure& e) {  // a job evaluated in memory has no program's run to check
    return out + "<p class=\"missing\">Not available: " + escapeHtml(e.what()) + ".</p>\n</section>\n";
  }
  std::ostringstream text;
  const int status = post::checkJob(stem, options.checkOptions, text);
  const std::string tol = tooling::shortestText(options.checkOptions.tol);
  out += status == 0 ? "<p class=\"verdict pass\">Passed: every estimated relative error is below " + tol + ".</p>\n"
                     : "<p class=\"verdict fail\">Failed: some estimated relative errors exceed " + tol +
                           "; see the recommendation below.</p>\n";
  return out + "<pre>" + escapeHtml(text.str()) + "</pre>\n</section>\n";
}

SiteDetails siteDetails(const JobAsRun& asRun, const std::vector<double>& standards) {
  SiteDetails site;
  site.standards = standards;
  if (asRun.definition) {
    site.speciesStandards = asRun.definition->standards();
    site.dischargeUnit = asRun.definition->dischargeUnit();
  }
  return site;
}

std::string csvTable(const fs::path& path) {
  const auto text = readPart(path, "table");
  if (!text) return "";
  auto rows = readCsv(*text);
  if (rows.empty()) return "";
  const std::vector<std::string> header = rows.front();
  rows.erase(rows.begin());
  return "<h3>" + escapeHtml(path.filename().string()) + "</h3>\n" + htmlTable(header, rows);
}

std::string metricsSection(const std::string& stem) {
  std::string tables = csvTable(stem + "_metrics.csv") + csvTable(stem + "_wells.csv");
  if (tables.empty()) {
    tables = "<p class=\"missing\">No plume metrics: write them with <code>plumex info --standard C " +
             escapeHtml(baseName(stem)) + "</code>, then make the report again.</p>\n";
  }
  return "<section id=\"metrics\">\n<h2>Plume and well metrics</h2>\n" + tables + "</section>\n";
}

// The figures drawn with PLplot's own SVG device into a scratch folder, then
// placed inline. The folder is a temporary beside the job that is never put
// in place: it goes whatever happens, and what a killed report left behind
// goes with the next report of the job.
// A site job's species are drawn one by one as one-species jobs of stem
// STEM_SPECIES, each with its own standard unless --standard is given.
std::string figuresSection(const Results& results, const std::string& stem, const post::PlotOptions& figureOptions,
                           const fs::path& scratch) {
  tooling::WholeFolder folder(scratch, "plumex report figures");
  post::PlotOptions o = figureOptions;
  o.format = "svg-plain";
  o.folder = folder.path().string();
  // plot's figures, a site job's for each species too (o.siteJob).
  const std::vector<std::string> names = post::plotJob(results, stem, o);
  std::string out = "<section id=\"figures\">\n<h2>Figures</h2>\n";
  for (const std::string& name : names) {
    const std::string what = fs::path(name).stem().string().substr(baseName(stem).size() + 1);
    const auto inlined = inlineSvg(tooling::readRegularFile(name, "figure"), what + "-");
    if (!inlined) {
      tooling::ioFailure("cannot put the figure " + baseName(stem) + "_" + what +
                         " into the report: PLplot drew no <svg> element");
    }
    out += "<figure id=\"figure-" + escapeHtml(what) + "\">\n" + *inlined + "\n<figcaption>" +
           escapeHtml(baseName(stem) + "_" + what) + "</figcaption>\n</figure>\n";
  }
  return out + "</section>\n";
}

std::string monteCarloSection(const std::string& stem, const std::string& folder) {
  std::string out = "<section id=\"monte-carlo\">\n<h2>Monte Carlo</h2>\n";
  const fs::path summary = fs::path(folder.empty() ? stem + ".mc" : folder) / "summary.txt";
  const auto text = readPart(summary, "Monte Carlo summary");
  if (!text) {
    if (!folder.empty()) tooling::usageFailure("cannot read " + summary.string());
    return out + "<p class=\"missing\">No Monte Carlo results (" + escapeHtml(baseName(stem)) +
           ".mc/summary.txt; name another folder with --mc).</p>\n</section>\n";
  }
  return out + "<pre>" + escapeHtml(*text) + "</pre>\n</section>\n";
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;max-width:60rem;margin:1rem auto;padding:0 1rem;color:#222}"
    "h1{font-size:1.5rem}h2{border-bottom:1px solid #aaa;margin-top:2rem}"
    "table{border-collapse:collapse;margin:0.5rem 0}th,td{border:1px solid #ccc;padding:0.15rem 0.5rem;"
    "text-align:left;vertical-align:top}td:nth-child(2){font-variant-numeric:tabular-nums}"
    "pre{background:#f4f4f4;padding:0.5rem;overflow-x:auto;font-size:0.85rem}"
    ".verdict{font-weight:bold}.pass{color:#1a6b1a}.fail{color:#a31515}.missing{color:#666;font-style:italic}"
    "figure{margin:1rem 0}figcaption{color:#555;font-size:0.9rem}";

std::string document(const std::string& stem, const Results& results, const std::string& body) {
  // An older input file's title in Latin-1 is decoded: the page is UTF-8.
  const std::string& TITLE = results.job.values.TITLE;
  const std::size_t end = TITLE.find_last_not_of(' ');
  const std::string title = end == std::string::npos ? "" : tooling::utf8Text(TITLE.substr(0, end + 1));
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
         "<title>" +
         escapeHtml(baseName(stem) + ": " + title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" +
         "<h1>" + escapeHtml(baseName(stem)) + "</h1>\n<p class=\"title\">" + escapeHtml(title) + "</p>\n" + body +
         "</body>\n</html>\n";
}

}  // namespace

post::PlotOptions withJobDetails(const JobAsRun& job, post::PlotOptions options) {
  if (!job.definition) return options;
  const jobs::JobUnits& u = job.definition->units();
  if (!u.length.empty()) options.units = {u.length, u.time, u.concentration};
  if (options.wellNames.empty()) options.wellNames = job.definition->wellNames();
  // A site job's figures show its sources and each species against its standard.
  if (job.definition->isSiteJob()) {
    options.siteJob = post::SiteFigures{job.definition->siteJob().sources, job.definition->standards()};
  }
  return options;
}

std::string writeReport(const Results& results, const std::string& stem, const ReportOptions& options,
                        const JobAsRun& asRun) {
  const post::PlotOptions figures = withJobDetails(asRun, options.figures);
  const std::string name = stem + "_report.html";
  tooling::checkReplaceableFile(name);

  std::string body = inputSection(stem, results, asRun, figures.units, figures.site);
  body += provenanceSection(stem);
  body += checkSection(stem, options);
  if (!post::isSiteResults(results)) {
    body += metricsSection(stem);
    body += figuresSection(results, stem, figures, stem + "_report.figures");
  } else {
    const SiteDetails site = siteDetails(asRun, options.figures.standards);
    body += speciesSection(results, site);
    body += siteSection(results, site);
    body += figuresSection(results, stem, figures, stem + "_report.figures");
  }
  body += monteCarloSection(stem, options.monteCarlo);
  tooling::writeWholeFile(name, document(stem, results, body));
  return name;
}

std::string writeReport(const std::string& stem, const ReportOptions& options, const JobAsRun& asRun) {
  return writeReport(tooling::asFailure([&] { return readResults(stem); }), stem, options, asRun);
}

std::string writeReport(const std::string& stem, const ReportOptions& options) {
  std::ostringstream warnings;
  return writeReport(stem, options, jobAsRun(stem, warnings));
}

}  // namespace plumex::report
