#include "report/report.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "info/site_info.hpp"
#include "jobs/dates.hpp"
#include "jobs/job_definition.hpp"
#include "jobs/program_names.hpp"
#include "plumex/plumex.hpp"
#include "report/findings.hpp"
#include "report/html.hpp"
#include "report/method.hpp"
#include "report/reading.hpp"
#include "report/site_sections.hpp"
#include "report/studies.hpp"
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

// The TOML job's text as its user typed it: the copy the run kept, else JOB.toml.
std::optional<std::string> jobText(const std::string& stem, const JobAsRun& job) {
  if (!job.definition) return std::nullopt;
  if (const auto record = readPart(stem + ".run.json", "run record", 4 * tooling::MAXINPUTBYTES)) {
    if (const auto rows = flattenJson(*record)) {
      for (const auto& [path, value] : *rows) {
        if (path == "jobFileText" || path == "job.text") return value;
      }
    }
  }
  if (job.changed) return std::nullopt;
  return readPart(stem + ".toml", "job file");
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
    derived.push_back({d.name, readable(d.value), d.unit, d.formula, d.inputs});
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
  out += placementTable(site, units);
  if (const std::optional<std::string> text = jobText(stem, asRun)) {
    out += "<h3>The TOML job as written</h3>\n<pre class=\"job\">" + escapeHtml(*text) + "</pre>\n";
  }
  return out + "</section>\n";
}

// The record of the run, folded: an auditor opens it, a reader need not.
std::string provenanceSection(const std::string& stem) {
  std::string out =
      "<section id=\"provenance\">\n<h2>Provenance</h2>\n<details>\n<summary>The run's record (versions, "
      "files and their SHA-256 digests)</summary>\n";
  const auto text = readPart(stem + ".run.json", "run record", 4 * tooling::MAXINPUTBYTES);
  if (!text) {
    return out + "<p class=\"missing\">No <code>" + escapeHtml(baseName(stem)) +
           ".run.json</code>: the job was not run by <code>plumex run</code>, so its run is not recorded.</p>\n"
           "</details>\n</section>\n";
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
  return out + "</details>\n</section>\n";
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

// Per quantity the standards of the findings: --standard for all, else each
// species' own (a one-species job's [quantity] standard too).
FindingsInput findingsInput(const Results& results, const SiteDetails& site, const JobLabels& labels) {
  post::SiteInfoOptions o;
  o.standards = site.standards;
  if (site.speciesStandards.size() == results.quantities.size()) o.speciesStandards = site.speciesStandards;
  FindingsInput in;
  for (std::size_t q = 0; q < results.quantities.size(); ++q) in.standards.push_back(post::standardsOf(o, q));
  in.dischargeUnit = site.dischargeUnit;
  in.labels = labels;
  return in;
}

// The results' labels, with what the TOML job states where the results know
// nothing of it (the programs' files name no unit and no well).
JobLabels jobLabels(const Results& results, const JobAsRun& asRun) {
  JobLabels labels = results.labels;
  if (!asRun.definition) return labels;
  const JobLabels job = asRun.definition->labels();
  if (labels.lengthUnit.empty() && labels.timeUnit.empty() && labels.concentrationUnit.empty()) {
    labels.lengthUnit = job.lengthUnit;
    labels.timeUnit = job.timeUnit;
    labels.concentrationUnit = job.concentrationUnit;
  }
  if (labels.timeOrigin.empty()) labels.timeOrigin = job.timeOrigin;
  if (job.wellNames.size() == labels.wellNames.size()) labels.wellNames = job.wellNames;
  return labels;
}

// A study's folder: the one named (it must be there), else the default beside
// the job when there is one; empty for none.
fs::path studyFolder(const std::string& named, const fs::path& fallback, const char* marker) {
  std::error_code ec;
  const fs::path folder = named.empty() ? fallback : fs::path(named);
  if (fs::exists(folder / marker, ec)) return folder;
  if (!named.empty()) tooling::usageFailure("cannot read " + (folder / marker).string());
  return {};
}

std::string monteCarloSection(const std::string& stem, const fs::path& folder, const ReadingClock& clock,
                              const StudyUnits& units) {
  std::string out = "<section id=\"monte-carlo\">\n<h2>Monte Carlo</h2>\n";
  if (folder.empty()) {
    return out + "<p class=\"missing\">No Monte Carlo results (" + escapeHtml(baseName(stem)) +
           ".mc/summary.txt; name another folder with --mc).</p>\n</section>\n";
  }
  const std::string summary = tooling::readRegularFile(folder / "summary.txt", "Monte Carlo summary");
  return out + "<p>From <code>" + escapeHtml(folder.filename().string()) + "</code>.</p>\n" +
         monteCarloFindings(folder, clock, units) + "<h3>Summary</h3>\n<pre>" + escapeHtml(summary) +
         "</pre>\n</section>\n";
}

std::string fitSection(const fs::path& folder) {
  if (folder.empty()) return "";
  return "<section id=\"fit\">\n<h2>Calibration</h2>\n<p>From <code>" + escapeHtml(folder.filename().string()) +
         "</code>.</p>\n" + fitFindings(folder) + "</section>\n";
}

// The figures drawn as PNG at the figure options' resolution into a scratch
// folder, then placed inline: a PNG of a dense map is a fraction of its SVG.
// The folder is a temporary beside the job that is never put in place: it
// goes whatever happens, and what a killed report left behind goes with the
// next report of the job. A site job's species are drawn one by one as
// one-species jobs of stem STEM_SPECIES, each with its own standard unless
// --standard is given. The Monte Carlo and calibration figures follow.
std::string figuresSection(const Results& results, const std::string& stem, const post::PlotOptions& figureOptions,
                           const fs::path& scratch, const fs::path& monteCarlo, const fs::path& fit) {
  tooling::WholeFolder folder(scratch, "plumex report figures");
  post::PlotOptions o = figureOptions;
  o.format = "png";
  o.folder = folder.path().string();
  const std::vector<std::string> names = post::plotJob(results, stem, o);
  std::string out = "<section id=\"figures\">\n<h2>Figures</h2>\n";
  for (const std::string& name : names) {
    const std::string what = fs::path(name).stem().string().substr(baseName(stem).size() + 1);
    const std::string png = tooling::readRegularFile(name, "figure");
    out += "<figure id=\"figure-" + escapeHtml(what) + "\">\n<img alt=\"" + escapeHtml(baseName(stem) + "_" + what) +
           "\" src=\"data:image/png;base64," + base64(png) + "\">\n<figcaption>" +
           escapeHtml(baseName(stem) + "_" + what) + "</figcaption>\n</figure>\n";
  }
  if (!monteCarlo.empty()) out += folderFigures(monteCarlo, "mc");
  if (!fit.empty()) out += folderFigures(fit, "fit");
  return out + "</section>\n";
}

// Screen and print: printed, sections start on a new page, a figure or a
// table row is never split across pages, and what is folded on screen is
// printed open (a PDF cannot be unfolded).
constexpr const char* kStyle =
    "body{font-family:sans-serif;max-width:60rem;margin:1rem auto;padding:0 1rem;color:#222}"
    "h1{font-size:1.5rem}h2{border-bottom:1px solid #aaa;margin-top:2rem}"
    "table{border-collapse:collapse;margin:0.5rem 0}th,td{border:1px solid #ccc;padding:0.15rem 0.5rem;"
    "text-align:left;vertical-align:top}td{font-variant-numeric:tabular-nums}"
    "pre{background:#f4f4f4;padding:0.5rem;overflow-x:auto;font-size:0.85rem;white-space:pre-wrap}"
    ".verdict{font-weight:bold}.pass{color:#1a6b1a}.fail{color:#a31515}.missing{color:#666;font-style:italic}"
    ".titleblock td:first-child{font-weight:bold}"
    "figure{margin:1rem 0;break-inside:avoid;page-break-inside:avoid}figure img{width:100%;height:auto}"
    "figcaption{color:#555;font-size:0.9rem}tr{break-inside:avoid}"
    "@page{size:A4;margin:15mm}"
    "@media print{body{max-width:none;margin:0;padding:0}table{width:100%;font-size:0.8rem}section{break-before:page}"
    "section#findings{break-before:auto}h2,h3{break-after:avoid}details::details-content{content-visibility:visible;"
    "display:block}}";

std::string todayText() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return jobs::dateText(std::chrono::duration<double>(now).count() / 86400.0);
}

// Site, job, the date of the report and of the run, the version.
std::string titleBlock(const std::string& stem, const std::string& title, const JobLabels& labels) {
  std::vector<std::vector<std::string>> rows{{"Site", title}, {"Job", baseName(stem)}, {"Report date", todayText()}};
  if (const auto record = readPart(stem + ".run.json", "run record", 4 * tooling::MAXINPUTBYTES)) {
    if (const auto fields = flattenJson(*record)) {
      for (const auto& [path, value] : *fields) {
        if (path == "date") rows.push_back({"Run", value.substr(0, 10)});
      }
    }
  }
  if (ReadingClock(labels).dated()) rows.push_back({"Time origin", labels.timeOrigin + " (model time 0)"});
  rows.push_back({"Plumex", std::string("version ") + plumex::version()});
  std::string out = "<header>\n<h1>" + escapeHtml(baseName(stem)) + "</h1>\n<table class=\"titleblock\">\n";
  for (const auto& row : rows)
    out += "<tr><td>" + escapeHtml(row[0]) + "</td><td>" + escapeHtml(row[1]) + "</td></tr>\n";
  return out + "</table>\n</header>\n";
}

std::string document(const std::string& stem, const Results& results, const JobLabels& labels,
                     const std::string& body) {
  // An older input file's title in Latin-1 is decoded: the page is UTF-8.
  const std::string& TITLE = results.job.values.TITLE;
  const std::size_t end = TITLE.find_last_not_of(' ');
  const std::string title = end == std::string::npos ? "" : tooling::utf8Text(TITLE.substr(0, end + 1));
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "img-src data:\">\n<title>" +
         escapeHtml(baseName(stem) + ": " + title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" +
         titleBlock(stem, title, labels) + body + "</body>\n</html>\n";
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
  const fs::path monteCarlo = studyFolder(options.monteCarlo, stem + ".mc", "summary.txt");
  const fs::path fit = studyFolder(options.fit, "", "estimates.csv");
  const JobLabels labels = jobLabels(results, asRun);
  const ReadingClock clock(labels);
  const SiteDetails site = siteDetails(asRun, options.figures.standards);
  const bool siteJob = post::isSiteResults(results);

  // Findings first, then the figures, the method, the input, the check, the numbers behind
  // the figures, and the provenance last.
  std::string body = findingsSection(results, findingsInput(results, site, labels));
  body += monteCarloSection(stem, monteCarlo, clock, {labels.concentrationUnit, site.dischargeUnit});
  body += fitSection(fit);
  body += figuresSection(results, stem, figures, stem + "_report.figures", monteCarlo, fit);
  body += methodSection();
  body += inputSection(stem, results, asRun, figures.units, figures.site);
  if (siteJob) body += siteSection(results, site);
  body += checkSection(stem, options);
  if (siteJob) body += speciesSection(results, site);
  body += provenanceSection(stem);
  tooling::writeWholeFile(name, document(stem, results, labels, body));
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
