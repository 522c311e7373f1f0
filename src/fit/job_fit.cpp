#include "fit/job_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>

#include "fit/calibration.hpp"
#ifdef PLUMEX_FIT_FIGURES
#include "fit/figures.hpp"
#endif
#include "fit/fit_file.hpp"
#include "fit/fit_output.hpp"
#include "fit/job_model.hpp"
#include "fit/job_output.hpp"
#include "fit/job_site_model.hpp"
#include "fit/mpi_starts.hpp"
#include "jobs/program_names.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/progress_line.hpp"
#include "tooling/text.hpp"
#include "tooling/threads.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::fit {

namespace {

std::string at(const FitFile& f, int line) { return f.path.filename().string() + ":" + std::to_string(line); }

// A file's name for messages and the report (which is printed too): the
// names the fit file gives may hold anything a TOML text can.
std::string shownName(const std::filesystem::path& path) { return tooling::printable(path.filename().string(), 4096); }

// "estimate.NAME" for messages.
std::string estimateKey(const EstimateEntry& e) { return "estimate." + tooling::printable(e.name); }

std::string resolveKey(const jobs::JobDefinition& definition, const FitFile& f, const EstimateEntry& e) {
  if (const std::string key = definition.keyOf(e.name); definition.has(key)) return key;
  if (e.name == "source" && definition.has("source.factor")) return "source.factor";
  std::vector<std::string> matches;
  for (const std::string& key : definition.numericKeys())
    if (key.size() > e.name.size() && key.ends_with("." + e.name)) matches.push_back(key);
  if (matches.size() == 1) return matches.front();
  if (matches.size() > 1)
    tooling::refuse(at(f, e.line) + ": " + estimateKey(e) + " is ambiguous: " + matches[0] + " or " + matches[1]);
  if (const std::string_view key = jobs::tomlKeyOf(e.name); !key.empty() && definition.has(key))
    return std::string(key);
  tooling::refuse(at(f, e.line) + ": " + estimateKey(e) + ": the job has no value of that name");
}

// The job's message without the job's file in front: the fit file's line says where.
std::string withoutJobFile(const FitFile& f, std::string message) {
  for (const std::string& job : {f.job.string() + ": ", f.job.filename().string() + ": "})
    if (message.starts_with(job)) return message.erase(0, job.size());
  return message;
}

double quantity(const jobs::JobDefinition& definition, const FitFile& f, const EstimateEntry& e, const std::string& key,
                const std::string& text, const char* field) {
  try {
    return definition.toJobUnits(key, text);
  } catch (const jobs::JobFileError& error) {
    tooling::refuse(at(f, e.line) + ": " + estimateKey(e) + "." + field + ": " + withoutJobFile(f, error.what()));
  }
}

Parameter parameterOf(const jobs::JobDefinition& definition, const FitFile& f, const EstimateEntry& e,
                      const std::string& key) {
  Parameter p{e.name, quantity(definition, f, e, key, e.initial, "initial"),
              quantity(definition, f, e, key, e.min, "min"), quantity(definition, f, e, key, e.max, "max"), e.log};
  const std::string where = at(f, e.line) + ": " + estimateKey(e) + ": ";
  const std::string initial = tooling::printable(e.initial), min = tooling::printable(e.min),
                    max = tooling::printable(e.max);
  if (!(p.min < p.max)) tooling::refuse(where + "min = " + min + " must be < max = " + max);
  if (!(p.min <= p.initial && p.initial <= p.max))
    tooling::refuse(where + "initial = " + initial + " must lie within min = " + min + " and max = " + max);
  if (p.log && !(p.min > 0)) tooling::refuse(where + "log = true needs min > 0");
  return p;
}

// The job passes its checks at the initial values and with each value at
// each of its bounds (the others at their initial values). Setting a value
// may already be refused: a TOML job holds each value to the range its file
// allows.
void checkBounds(jobs::JobDefinition definition, const FitFile& f, const std::vector<Parameter>& parameters,
                 const std::vector<std::string>& keys) {
  const auto check = [&](const std::string& what, const auto& setValues) {
    try {
      setValues();
      if (definition.isSiteJob())
        checkSiteJob(definition);
      else
        validate(definition.derive());
    } catch (const JobError& error) {
      tooling::refuse(what + " makes the job fail its check: " + error.what());
    } catch (const jobs::JobFileError& error) {
      tooling::refuse(what + " is refused by the job: " + error.what());
    }
  };
  check(f.path.filename().string() + ": the initial values", [&] {
    for (std::size_t i = 0; i < parameters.size(); ++i) definition.set(keys[i], parameters[i].initial);
  });
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const EstimateEntry& e = f.estimates[i];
    for (auto [bound, text] : {std::pair{parameters[i].min, e.min}, std::pair{parameters[i].max, e.max}}) {
      check(at(f, e.line) + ": " + estimateKey(e) + (bound == parameters[i].min ? ".min = " : ".max = ") +
                tooling::printable(text),
            [&] { definition.set(keys[i], bound); });
    }
    definition.set(keys[i], parameters[i].initial);
  }
}

// Observations read, their wells placed and checked against the job.
Observations observationsFor(const FitFile& f, const jobs::JobDefinition& definition) {
  Observations o = readObservations(f.observations, shownName(f.observations));
  const Job job = definition.derive();
  std::vector<Point> wells;
  for (std::size_t j = 0; j < job.values.XOBS.size() && j < job.values.YOBS.size() && j < job.values.ZOBS.size(); ++j)
    wells.push_back({job.values.XOBS[j], job.values.YOBS[j], job.values.ZOBS[j]});
  resolveWells(o, definition.wellNames(), wells);
  checkDomain(o, job.values.THICK);
  return o;
}

struct Setup {
  FitFile file;
  JobFile job;
  std::vector<std::string> keys;
  std::vector<Parameter> parameters;
  Observations observations;
  bool site = false;  // a site job: its species, screens and sources (job_site_model.hpp)
  SitePlaces places;  // a site job's observations by place and species
  // With --history:
  std::vector<double> historyStarts;
  Observations measured;  // the observations without the non-detects
};

// The steps of the release history: [history] starts, or a spacing up to
// the last observation.
std::vector<double> historyStarts(const Setup& s) {
  if (!s.file.history) tooling::refuse(s.file.path.filename().string() + ": --history needs a [history] table");
  const HistoryEntry& h = *s.file.history;
  if (!h.starts.empty()) return h.starts;
  const std::string where = at(s.file, h.line) + ": history.spacing";
  // A key of the job whose unit is its time unit.
  const jobs::JobDefinition& definition = s.job.definition;
  std::string timeKey = "tMAX";
  for (const char* key : {"breakthrough.step", "breakthrough.to", "DELt", "tMAX"})
    if (definition.has(key)) timeKey = key;
  double spacing = 0;
  try {
    spacing = definition.toJobUnits(timeKey, h.spacing);
  } catch (const jobs::JobFileError& error) {
    tooling::refuse(where + ": " + withoutJobFile(s.file, error.what()));
  }
  if (!(spacing > 0) || !std::isfinite(spacing)) tooling::refuse(where + " must be a finite time > 0");
  double last = 0;
  for (const Observation& o : s.observations.rows) last = std::max(last, o.time);
  const auto tooMany = [&](double steps) {
    tooling::refuse(where + " gives " + tooling::messageNumber(steps) +
                    " steps up to the last observation, more than the " + std::to_string(MAXSTEPS) +
                    " history steps program 4 holds");
  };
  if (std::ceil(last / spacing) > MAXSTEPS) tooMany(std::ceil(last / spacing));
  std::vector<double> starts;
  for (int k = 0; k * spacing < last; ++k) starts.push_back(k * spacing);
  if (starts.size() > static_cast<std::size_t>(MAXSTEPS)) tooMany(static_cast<double>(starts.size()));
  return starts;
}

// Every history's misfit is measured against the weighted values (and its
// smoothing against the weights): their squares and the sum of the squares
// must be finite.
void checkWeightedValues(const Observations& measured) {
  double sum = 0;
  for (const Observation& o : measured.rows) {
    const double w = weightOf(o, measured.spread, Scale::linear), largest = std::max(w, w * o.value);
    sum += largest * largest;
    if (!std::isfinite(sum))
      tooling::refuse(measured.file + ":" + std::to_string(o.line) +
                      ": the weighted concentrations overflow when squared " + "(weight " + tooling::messageNumber(w) +
                      ", concentration " + tooling::messageNumber(o.value) + "); give smaller weights or values");
  }
}

// Everything read and checked before any work.
Setup setUp(const FitOptions& options) {
  FitFile f = readFitFile(options.fitFile);
  if (!isTomlJob(f.job)) {
    tooling::checkRegularFile(f.job, "job file");
    if (f.program == 0)
      tooling::refuse(f.path.filename().string() + ": the job is an input file: give its program = 1 .. 4");
  }
  Setup s{f, readJobFile(f.job, f.program), {}, {}, {}, false, {}, {}, {}};
  const jobs::JobDefinition& definition = s.job.definition;
  s.site = definition.isSiteJob();
  if (s.site && options.history)
    tooling::refuse(f.path.filename().string() +
                    ": --history estimates the source of a job without [[species]], [[sources]], screened wells "
                    "and [[control_planes]]");
  for (const EstimateEntry& e : f.estimates) {
    s.keys.push_back(resolveKey(definition, f, e));
    s.parameters.push_back(parameterOf(definition, f, e, s.keys.back()));
  }
  if (s.site) {
    s.observations = readObservations(f.observations, shownName(f.observations));
    s.places = sitePlaces(definition, s.observations);
  } else {
    s.observations = observationsFor(f, definition);
  }
  if (!options.history) {
    if (s.parameters.empty()) tooling::refuse(f.path.filename().string() + ": [estimate] names no value");
    checkBounds(definition, f, s.parameters, s.keys);
    return s;
  }
  s.historyStarts = historyStarts(s);
  s.measured = s.observations;
  std::erase_if(s.measured.rows, [](const Observation& o) { return o.nonDetect; });
  if (s.measured.rows.size() < s.historyStarts.size())
    tooling::refuse(s.observations.file + ": " + std::to_string(s.measured.rows.size()) +
                    " measured concentrations for " + std::to_string(s.historyStarts.size()) + " history steps");
  checkWeightedValues(s.measured);
  if (!s.parameters.empty() && s.file.history->alternate > 0) checkBounds(definition, f, s.parameters, s.keys);
  return s;
}

ReportContext contextOf(const Setup& s) {
  ReportContext x;
  x.version = version();
  x.fitFile = shownName(s.file.path);
  x.jobFile = shownName(s.file.job);
  x.observationsFile = s.observations.file;
  x.keys = s.keys;
  for (const std::string& key : s.keys) x.units.push_back(s.job.definition.unitOf(key));
  if (s.file.estimates.size() == s.keys.size()) {
    for (const EstimateEntry& e : s.file.estimates) x.initialTexts.push_back(e.initial);
  }
  x.concentrationUnit = s.job.definition.units().concentration;
  x.starts = s.file.starts;
  x.seed = s.file.seed;
  return x;
}

#ifdef PLUMEX_FIT_FIGURES
// The fitted breakthrough curve of every observed point, 200 times from the
// start to the last observation.
std::vector<WellSeries> fittedCurves(const Setup& s, const Calibration& c) {
  jobs::JobDefinition definition = s.job.definition;
  for (std::size_t i = 0; i < s.keys.size(); ++i) definition.set(s.keys[i], c.estimates[i].value);
  const Job job = definition.derive();
  const PointGroups groups = groupByPoint(s.observations);
  Workspace workspace;
  std::vector<WellSeries> wells(groups.points.size());
  for (std::size_t g = 0; g < groups.points.size(); ++g) {
    WellSeries& w = wells[g];
    w.rows.assign(groups.index.begin() + static_cast<long>(groups.first[g]),
                  groups.index.begin() + static_cast<long>(groups.first[g + 1]));
    const Observation& first = s.observations.rows[w.rows.front()];
    const Point& p = groups.points[g];
    w.label = first.well.empty() ? "(" + tooling::shortestText(p.x) + ", " + tooling::shortestText(p.y) + ", " +
                                       tooling::shortestText(p.z) + ")"
                                 : first.well;
    double last = 0;
    for (std::size_t i : w.rows) last = std::max(last, s.observations.rows[i].time);
    for (int k = 1; k <= 200; ++k) w.times.push_back(last * k / 200.0);
    w.fitted.resize(w.times.size());
    breakthrough(job, std::span<const Point>(&p, 1), w.times, workspace, w.fitted);
  }
  return wells;
}
#endif

// A site job's: one curve per place and species observed.
std::vector<WellSeries> siteCurves(const Setup& s, const Calibration& c) {
  jobs::JobDefinition definition = s.job.definition;
  for (std::size_t i = 0; i < s.keys.size(); ++i) definition.set(s.keys[i], c.estimates[i].value);
  SiteJob site = bareSiteJob(definition);
  const SitePlaces& p = s.places;
  std::vector<WellSeries> wells;
  for (std::size_t place = 0; place < p.places.size(); ++place) {
    std::vector<std::vector<std::size_t>> rows(p.species.size());
    for (std::size_t i = 0; i < p.targets.size(); ++i)
      if (p.targets[i].place == place) rows[p.targets[i].species].push_back(i);
    std::vector<double> times;
    for (int k = 1; k <= 200; ++k) times.push_back(p.times[place].back() * k / 200.0);
    const std::vector<std::vector<double>> curves = valuesAt(site, p.places[place], times);
    for (std::size_t sp = 0; sp < p.species.size(); ++sp) {
      if (rows[sp].empty()) continue;
      const Observation& first = s.observations.rows[rows[sp].front()];
      const Point& at = p.places[place].at;
      std::string label = first.well;
      if (label.empty()) {
        for (const double v : {at.x, at.y, at.z})
          label.append(label.empty() ? "(" : ", ").append(tooling::shortestText(v));
        label.append(")");
      }
      if (p.named) label.append(" ").append(p.species[sp]);
      wells.push_back({label, times, curves[sp], rows[sp]});
    }
  }
  return wells;
}

// What a fit leaves to write: the report, the files of numbers and the
// figures (the figures drawn only once the numbers are in place).
struct Outcome {
  std::string report;
  std::function<void(tooling::WholeFolder&)> numbers, figures;  // empty on the ranks that do not write
};

// Calibrates the job (`writer`: this rank writes the results).
Outcome calibrateJob(const Setup& s, const FitOptions& options, const figures::FigureStyle& page,
                     const StartSolver& solver, bool writer) {
  CalibrationSettings settings;
  settings.search.solver = solver;
  settings.residuals = {s.file.residuals, s.file.logFloor.value_or(defaultFloor(s.observations))};
  settings.search.starts = s.file.starts;
  settings.search.seed = s.file.seed;
  settings.search.threads = options.threads;
  // The writing rank shows the starts it solved.
  tooling::ProgressLine line(std::cerr, writer && tooling::progressShown(false, options.quiet));
  settings.progress = [&line](int done, int total) {
    line.update(
        [&] { return "plumex fit: " + std::to_string(done) + " of " + std::to_string(total) + " starts solved"; });
  };
  const PointGroups groups = groupByPoint(s.observations);
  // Each thread's model starts from the job as read once (a copy of its own
  // once it sets a value).
  ModelFactory factory = [&s, &groups]() -> std::unique_ptr<ConcentrationModel> {
    if (s.site) return std::make_unique<SiteModel>(s.job.definition, s.keys, s.places);
    return std::make_unique<JobModel>(s.job.definition, s.keys, groups);
  };
  auto c = std::make_shared<const Calibration>(calibrate(factory, s.observations, s.parameters, settings));
  line.clear();
  if (!writer) return {};  // another rank writes

  ReportContext context = contextOf(s);
  context.residuals = settings.residuals;
  Outcome o;
  o.report = reportText(*c, s.parameters, s.observations, context);
  o.numbers = [&s, c, report = o.report](tooling::WholeFolder& folder) {
    folder.write("estimates.csv", estimatesCsv(*c, s.parameters));
    folder.write("residuals.csv", residualsCsv(*c, s.observations, s.site && s.places.named,
                                               jobs::JobClock::of(s.job.definition.labels())));
    folder.write("report.txt", report);
    writeFittedJob(s.job, s.file.job, s.keys, c->estimates, folder, !s.site);
  };
#ifdef PLUMEX_FIT_FIGURES
  o.figures = [&s, c, scale = settings.residuals.scale,
               style = figureStyleOf(s.job.definition, page)](tooling::WholeFolder& folder) {
    drawFitFigures(s.site ? siteCurves(s, *c) : fittedCurves(s, *c), s.observations, *c, scale,
                   s.file.job.stem().string(), folder, style);
  };
#endif
  return o;
}

// The history with the transport values of `base` fixed.
HistoryEstimate historyFor(const Job& base, const std::vector<double>& starts, const Observations& measured) {
  validate(base);
  const Eigen::MatrixXd G = unitResponses(base, starts, measured);
  Eigen::VectorXd d(static_cast<Eigen::Index>(measured.rows.size())), w(d.size());
  for (std::size_t i = 0; i < measured.rows.size(); ++i) {
    d(static_cast<Eigen::Index>(i)) = measured.rows[i].value;
    w(static_cast<Eigen::Index>(i)) = weightOf(measured.rows[i], measured.spread, Scale::linear);
  }
  return estimateHistory(G, d, w, measured.spread == Spread::sd);
}

// The [estimate] values fitted with the source fixed to the histogram.
Calibration transportFor(const Setup& s, const FitOptions& options, const PointGroups& groups,
                         const std::vector<double>& levels, const ResidualModel& residuals) {
  CalibrationSettings settings;
  settings.residuals = residuals;
  settings.search.starts = s.file.starts;
  settings.search.seed = s.file.seed;
  settings.search.threads = options.threads;
  ModelFactory factory = [&s, &groups, &levels] {
    return std::make_unique<JobModel>(s.job.definition, s.keys, groups, s.historyStarts, levels);
  };
  return calibrate(factory, s.observations, s.parameters, settings);
}

// Estimates the release history (`writer`: this rank writes the results).
Outcome estimateRelease(const Setup& s, const FitOptions& options, const figures::FigureStyle& page, bool writer) {
  const std::vector<double>& starts = s.historyStarts;
  const int rounds = s.parameters.empty() ? 0 : s.file.history->alternate;
  Job base = s.job.definition.derive();
  HistoryEstimate h = historyFor(base, starts, s.measured);
  std::optional<Calibration> transport;
  const PointGroups groups = groupByPoint(s.observations);
  const ResidualModel residuals{s.file.residuals, s.file.logFloor.value_or(defaultFloor(s.observations))};
  for (int round = 0; round < rounds; ++round) {
    transport = transportFor(s, options, groups, h.concentration, residuals);
    jobs::JobDefinition definition = s.job.definition;
    for (std::size_t i = 0; i < s.keys.size(); ++i) definition.set(s.keys[i], transport->estimates[i].value);
    base = definition.derive();
    h = historyFor(base, starts, s.measured);
  }
  if (!writer) return {};  // another rank writes
  ReportContext context = contextOf(s);
  context.residuals = residuals;
  Outcome o;
  o.report = historyReportText(h, starts, s.observations, context);
  if (transport)
    o.report += "\nTransport values after " + std::to_string(rounds) +
                " rounds of alternation (with the history of the round before):\n" +
                reportText(*transport, s.parameters, s.observations, context);
  auto history = std::make_shared<const HistoryEstimate>(std::move(h));
  o.numbers = [&s, history, report = o.report, transport, base](tooling::WholeFolder& folder) {
    if (transport) folder.write("estimates.csv", estimatesCsv(*transport, s.parameters));
    folder.write("history.csv", historyCsv(*history, s.historyStarts));
    folder.write("lcurve.csv", lcurveCsv(*history));
    folder.write("report.txt", report);
    writeHistoryJob(base, s.file.job, s.historyStarts, history->concentration, folder);
  };
#ifdef PLUMEX_FIT_FIGURES
  o.figures = [&s, history, style = figureStyleOf(s.job.definition, page)](tooling::WholeFolder& folder) {
    double last = 0;
    for (const Observation& m : s.measured.rows) last = std::max(last, m.time);
    drawHistoryFigures(*history, s.historyStarts, last, s.file.job.stem().string(), folder, style);
  };
#endif
  return o;
}

// The folder the results replace: --out (a trailing slash names the folder
// itself), or F.fit beside the fit file.
std::filesystem::path outFolder(const FitOptions& options) {
  std::filesystem::path out = options.out.value_or(defaultOutFolder(options.fitFile));
  if (!out.has_filename()) out = out.parent_path();
  return out;
}

// The results replace the folder whole: it must not hold what the fit reads
// (an earlier results folder the observations were copied into, say).
void checkInputsOutside(const std::filesystem::path& out, const Setup& s) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(out, ec);
  if (ec) return;  // the folder is checked again when it is made
  for (const std::filesystem::path* input : {&s.file.path, &s.file.job, &s.file.observations}) {
    const std::filesystem::path file = std::filesystem::weakly_canonical(*input, ec);
    if (ec) continue;
    if (std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first == folder.end())
      tooling::usageFailure(out.string() + ": not replaced: it holds " + input->string() + ", which this fit reads");
  }
}

// --out a/b/results makes a and b when they are missing, as a new folder of
// the user's would be made.
void makeParentFolders(const std::filesystem::path& out) {
  const std::filesystem::path parent = out.parent_path();
  std::error_code ec;
  if (parent.empty() || std::filesystem::is_directory(parent, ec)) return;
  std::filesystem::create_directories(parent, ec);
  if (ec)
    tooling::ioFailure("cannot write " + out.string() + ": cannot make the folder " + parent.string() + ": " +
                       ec.message());
}

// The figures, drawn once the numbers are in place: the folder is replaced
// whole again, with the numbers and the figures, so that a figure that cannot
// be drawn leaves the numbers as they are.
void addFigures(const std::filesystem::path& out, const Outcome& outcome) {
  tooling::WholeFolder folder(out, FITRESULTSKIND);
  outcome.numbers(folder);
  try {
    outcome.figures(folder);
    folder.commit();
  } catch (const tooling::Failure& e) {
    throw tooling::Failure(e.status(), std::string(e.what()) + "; the results without figures are in " +
                                           tooling::printable(out.string(), 4096));
  }
}

// Everything read, fitted and written.
void fitAndWrite(const FitOptions& options, std::ostream& console, const figures::FigureStyle& page) {
  // MPI only under mpirun; rank 0 writes. The session starts first, so that
  // a failure every rank meets is said once, by rank 0.
  parallel::Session& session = parallel::Session::start();
  const bool writer = session.rank() == 0;
  const StartSolver solver = mpi::rankSolver(session);
  // A folder that is not an earlier results folder of fit's is refused before
  // any work (WholeFolder checks again when it puts the results in place).
  const std::filesystem::path out = outFolder(options);
  tooling::checkReplaceableFolder(out, FITRESULTSKIND);
  const Setup s = setUp(options);
  checkInputsOutside(out, s);
  std::optional<tooling::WholeFolder> folder;
  if (writer) {
    makeParentFolders(out);
    folder.emplace(out, FITRESULTSKIND);
  }
  FitOptions shared = options;  // the threads of each rank, by the command's one policy
  shared.threads = tooling::threadsPerProcess(options.threads, session.size());
  const Outcome outcome =
      options.history ? estimateRelease(s, shared, page, writer) : calibrateJob(s, shared, page, solver, writer);
  if (!folder) return;
  outcome.numbers(*folder);
  folder->commit();
  if (!options.quiet) console << outcome.report;
  if (options.figures && outcome.figures) addFigures(out, outcome);
}

}  // namespace

std::filesystem::path defaultOutFolder(const std::filesystem::path& fitFile) {
  return fitFile.parent_path() / (fitFile.stem().string() + ".fit");
}

void fitJob(const FitOptions& options, std::ostream& console, const figures::FigureStyle& figures) {
  try {
    fitAndWrite(options, console, figures);
  } catch (const JobError& e) {
    // The library's check of a job the fit derived, named after the fit file.
    tooling::refuse(options.fitFile.filename().string() + ": the job fails its check: " + e.what());
  }
}

}  // namespace plumex::fit
