/*
 * Checks a finished job's accuracy from its stem. loadJobToCheck takes the program from the .LST
 * and the problem from the .INP, then repeats the driver's checks and source stage.
 * estimateOutputs then gives each output value its estimates. checkJob derives the floor, writes
 * the heading and one block per output through summariseOutput. When any estimate exceeds the
 * tolerance, it gathers the worst failures of each comparison and runs the NGAUSS search, then the
 * NTERMS search with the NGAUSS that search chose, both drawing on one WorkBudget. It returns 0
 * when nothing exceeds, else CHECKFAILEDSTATUS.
 */
#include "post/check.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "driver/breakthrough_run.hpp"
#include "driver/input_file.hpp"
#include "driver/validation.hpp"
#include "kernel/gauss_legendre.hpp"
#include "post/job_results.hpp"
#include "records/run_stop.hpp"
#include "records/text_input.hpp"
#include "records/text_output.hpp"

namespace plumex::post {
namespace {

// The failed values the searches recompute: the worst of each kind.
constexpr std::size_t MAXRECHECKED = 100;

// The searches may spend this many times the work of the job's own values, and
// never less than MINSEARCHWORK (at most seconds), so that a small job still gets
// an answer for points that need thousands of series terms.
constexpr double SEARCHWORKFACTOR = 2.0;
constexpr double MINSEARCHWORK = 1.0e9;

std::string format(const char* pattern, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, v);
  return buffer;
}
// Any non-finite estimate, NaN included, prints as "infinite".
std::string estimateText(double e) { return std::isfinite(e) ? format("%.1e", e) : std::string("infinite"); }

Program programNamedIn(const std::string& lstName) {
  std::ifstream in(lstName, std::ios::binary);
  if (!in) postStop("cannot read " + lstName + ": " + std::strerror(errno) + " (has the job been run?)");
  std::string first;
  std::getline(in, first);
  // The listing's first line names the program that ran, and readInputFile needs that program to
  // read the .INP.
  const std::optional<Program> program = programFromListing(first);
  if (!program) postStop(lstName + ": the first line does not name the program (Plumex1 to Plumex4); has the job run?");
  return *program;
}

// Runs `step`; a stop of the driver's readers or checks becomes a post stop
// naming `file`.
template <class Step>
void withinFile(const std::string& file, Step&& step) {
  try {
    step();
  } catch (const records::RunStop& stop) {
    if (stop.ioFailure) {
      const std::string report = records::ioErrorReport(*stop.ioFailure);
      // An I/O failure reports only the first line of its report, up to any carriage return; other
      // stops name the file before the message.
      postStop(report.substr(0, report.find('\r')));
    }
    postStop(file + ": " + stop.message);
  }
}

// ---- The report ----

std::string outputTitle(const JobToCheck& job, const std::string& stem, const CheckedOutput& output) {
  const ProblemData& p = job.problem;
  // Distribution 0 stands for the breakthrough curves; distribution n > 0 is the one at TIMES[n -
  // 1].
  if (output.distribution == 0) {
    return "Breakthrough curves (" + stem + ".OBS): " + std::to_string(p.NOBS) + (p.NOBS == 1 ? " well" : " wells") +
           " at " + std::to_string(job.NOUT) + (job.NOUT == 1 ? " output time" : " output times");
  }
  const DistributionGrid& g = job.grid;
  return "Distribution " + std::to_string(output.distribution) + " at time " +
         format("%g", p.TIMES[static_cast<std::size_t>(output.distribution - 1)]) + " (" + stem + ".ASC, " + stem +
         ".UCN): " + std::to_string(g.NX) + " x " + std::to_string(g.NY) + " x " + std::to_string(g.NZ) + " nodes";
}

// The comparison that gives a value's estimate.
const char* source(const EstimatedValue& v) {
  // Ties go to NGAUSS over the series comparisons, then to NTERMS/2 over NTERMS*2.
  if (v.gauss >= v.series()) return "NGAUSS";
  return v.fewerTerms >= v.moreTerms ? "NTERMS/2" : "NTERMS*2";
}

void writeOutput(const JobToCheck& job, const std::string& stem, const CheckedOutput& output, double tol,
                 double floor, std::ostream& out) {
  const OutputSummary s = summariseOutput(output, tol, floor);
  out << '\n' << outputTitle(job, stem, output) << '\n';
  out << "  " << s.aboveFloor << " of " << output.values.size() << " values above the floor; ";
  // With no worst values listed there is no estimate to name, and the table below is skipped too.
  if (s.worst.empty()) {
    out << "nothing to estimate";
  } else {
    out << "largest estimate " << estimateText(s.largest) << " (" << source(output.values[s.worst.front()]) << ")";
  }
  out << "; " << s.exceeding << " above T; " << s.negative << " negative\n";
  if (s.worst.empty()) return;
  // The NTERMS columns appear only for a partial patch; each row adds them under the same
  // condition, so values stay under their headings.
  const bool partial = job.coefficients.PARTIAL;
  out << "  worst values:      x           y           z           t          value  estimate    NGAUSS"
      << (partial ? "  NTERMS/2  NTERMS*2" : "") << '\n';
  for (std::size_t i : s.worst) {
    const ValuePlace at = placeOf(job, output, i);
    const EstimatedValue& v = output.values[i];
    out << "    " << format("%12.6g", at.x) << format("%12.6g", at.y) << format("%12.6g", at.z)
        << format("%12.6g", at.t) << format("%15.6e", v.value) << format("%10.1e", v.estimate())
        << format("%10.1e", v.gauss);
    if (partial) out << format("%10.1e", v.fewerTerms) << format("%10.1e", v.moreTerms);
    out << '\n';
  }
}

void writeHeading(const JobToCheck& job, const std::string& stem, double tol, double floor, double largest,
                  bool defaultFloor, std::ostream& out) {
  const ProblemData& p = job.problem;
  const bool partial = job.coefficients.PARTIAL;
  out << "Accuracy check of " << stem << " (" << job.program.name << "): NGAUSS " << p.NGAUSS << ", NTERMS "
      << p.NTERMS << (partial ? "" : " (not used: the patch spans the full thickness)") << '\n';
  out << "Every value the job outputs was computed again and compared with the same value\n";
  if (p.NGAUSS == 256) {
    out << "  with NGAUSS 104: 256 is the largest rule, so this comparison bounds the error of\n"
           "  NGAUSS 104 only and says nothing of the error of 256 itself,\n";
  } else {
    out << "  with NGAUSS " << comparisonGaussSize(p.NGAUSS) << ", the next larger rule,\n";
  }
  if (partial) {
    // Widened to 64 bits so that doubling a large NTERMS cannot overflow int32_t.
    out << "  with NTERMS " << p.NTERMS / 2 << " and with NTERMS " << 2 * static_cast<std::int64_t>(p.NTERMS)
        << ", the larger of the two differences counting,\n";
  }
  out << "each giving the estimated relative error |alternative - value| / |value|; a value's\n"
         "estimate is the largest of these. The estimate is not a proven bound: it can miss an\n"
         "error, and it can flag a value that is right.\n";
  out << "Tolerance T = " << format("%.1e", tol) << ". Floor F = " << format("%.2e", floor);
  // Explained only when the floor was derived rather than given.
  if (defaultFloor) out << ", 1e-6 times the largest concentration (" << format("%.4e", largest) << ")";
  out << ":\nvalues of magnitude F or less are not estimated.\n";
}

// The worst failed values of one kind (the NGAUSS or the NTERMS comparison).
struct Failures {
  std::size_t count = 0;
  double worst = 0;
  std::vector<ValuePlace> places;  // the MAXRECHECKED worst
};

// Every failing value counts towards count and worst, but only the MAXRECHECKED largest estimates
// keep their places. The list grows to 200, nth_element keeps the 100 largest, and the list grows
// again. E.g. with 250 failures it is cut to 100 at 200 and ends at 150, then is sorted and cut to
// 100. Equal estimates keep no set order.
template <class Estimate>
Failures collectFailures(const JobToCheck& job, const std::vector<CheckedOutput>& outputs, double tol, double floor,
                         Estimate&& estimateOf) {
  std::vector<std::pair<double, ValuePlace>> failed;
  Failures f;
  for (const CheckedOutput& output : outputs) {
    for (std::size_t i = 0; i < output.values.size(); ++i) {
      const EstimatedValue& v = output.values[i];
      // A value fails when its magnitude exceeds the floor or it is not finite, and its estimate
      // exceeds tol; a NaN estimate never fails.
      if (!(std::fabs(v.value) > floor || !std::isfinite(v.value)) || !(estimateOf(v) > tol)) continue;
      ++f.count;
      f.worst = std::max(f.worst, estimateOf(v));
      failed.emplace_back(estimateOf(v), placeOf(job, output, i));
      if (failed.size() >= 2 * MAXRECHECKED) {  // keep the list short as it grows
        std::nth_element(failed.begin(), failed.begin() + MAXRECHECKED, failed.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        failed.resize(MAXRECHECKED);
      }
    }
  }
  std::sort(failed.begin(), failed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (failed.size() > MAXRECHECKED) failed.resize(MAXRECHECKED);
  for (const auto& [e, place] : failed) f.places.push_back(place);
  return f;
}

// count is every failure, not only the rechecked ones, as in "the 1 value that failed the NGAUSS
// comparison".
std::string recheckedText(const Failures& f, const char* comparison) {
  return "the " + std::to_string(f.count) + (f.count == 1 ? " value" : " values") + " that failed the " +
         comparison + " comparison";
}

// Returns the NGAUSS the series search should use.
std::int32_t adviseGauss(const JobToCheck& job, const Failures& f, double tol, WorkBudget& budget,
                         std::ostream& out) {
  const std::int32_t N = job.problem.NGAUSS;
  if (f.count == 0) {
    out << "  NGAUSS " << N << ": keep (no value failed the NGAUSS comparison).\n";
    return N;
  }
  // At 256 there is no larger rule to search, so the job's own NGAUSS stands.
  if (N == 256) {
    out << "  NGAUSS 256 is already the largest rule. At " << recheckedText(f, "NGAUSS")
        << "\n    it differs from NGAUSS 104 by up to " << estimateText(f.worst)
        << ": a smaller rule would not do,\n    but the error of 256 itself cannot be estimated.\n";
    return N;
  }
  // The search spends from budget, which adviseTerms later draws on as well. Three outcomes
  // follow: verified, stopped by the budget, or reaching 256 without getting below T.
  const GaussAdvice a = recommendGauss(job, f.places, tol, f.worst, budget);
  if (a.verified) {
    out << "  NGAUSS " << a.NGAUSS << ": at " << recheckedText(f, "NGAUSS") << ",\n    NGAUSS " << a.NGAUSS
        << " and NGAUSS " << nextLargerGaussSize(a.NGAUSS) << " differ by at most " << estimateText(a.remaining)
        << ", below T.\n";
  } else if (a.outOfBudget) {
    out << "  NGAUSS: no rule up to " << a.NGAUSS << " brings\n    " << recheckedText(f, "NGAUSS")
        << " below T (estimates up to " << estimateText(a.remaining)
        << " remain);\n    the search stopped there to keep its cost near the job's own run.\n";
  } else {
    out << "  NGAUSS 256, the largest rule: at " << recheckedText(f, "NGAUSS")
        << ",\n    no smaller rule reaches T (the last comparison with NGAUSS 256 differs by up to "
        << estimateText(a.remaining) << "),\n    and no larger rule exists to estimate the error of 256 itself.\n";
  }
  // Returned even when unverified, so the series search uses the rule this search ended at.
  return a.NGAUSS;
}

void adviseTerms(const JobToCheck& job, const Failures& f, std::int32_t NGAUSS, double tol, WorkBudget& budget,
                 std::ostream& out) {
  const std::int32_t M = job.problem.NTERMS;
  if (f.count == 0) {
    out << "  NTERMS " << M << ": keep (no value failed the NTERMS comparison).\n";
    return;
  }
  const SeriesAdvice a = recommendTerms(job, f.places, NGAUSS, tol, budget);
  const std::string with = " (with NGAUSS " + std::to_string(NGAUSS) + ")";
  if (a.found) {
    out << "  NTERMS " << a.NTERMS << with << ": at " << recheckedText(f, "NTERMS") << ",\n    NTERMS " << a.NTERMS
        << " differs from NTERMS " << a.NTERMS / 2 << " and " << 2 * static_cast<std::int64_t>(a.NTERMS)
        << " by at most " << estimateText(a.remaining) << ", below T.\n";
    return;
  }
  out << "  NTERMS: no series up to " << a.NTERMS << " terms" << with << " brings\n    "
      << recheckedText(f, "NTERMS") << " below T";
  // No estimate is quoted when the search ended at the job's own NTERMS.
  if (a.NTERMS != M) out << " (estimates up to " << estimateText(a.remaining) << " remain)";
  out << (a.outOfBudget ? ";\n    the search stopped there to keep its cost near the job's own run.\n"
                        : ";\n    the search goes no further.\n");
  out << "    Points this close to the source, or above or below the patch, need very long series.\n";
}

}  // namespace

JobToCheck loadJobToCheck(const std::string& stem) {
  JobToCheck job;
  const std::string lstName = stem + ".LST", inpName = stem + ".INP";
  job.program = programNamedIn(lstName);
  // Any driver stop inside, whether in reading, validation or the source stage, is reported
  // against the .INP.
  withinFile(inpName, [&] {
    records::TextInput in = records::TextInput::openFile(inpName);
    job.problem = readInputFile(in, job.program);
    in.close();
    const ProblemData& p = job.problem;
    validatePatch(p);
    validateSolutionParameters(p);
    validateTransport(p);
    records::TextOutput listing = records::TextOutput::memoryFile(lstName);
    job.history = runSourceStage(listing, p, job.program);
    // Observations are validated and output times counted only when there are wells; otherwise
    // NOUT keeps its default.
    if (p.NOBS > 0) {
      validateObservations(p);
      job.NOUT = countOutputTimes(p);
    }
  });
  if (!kernel::isSupportedGaussSize(job.problem.NGAUSS)) {
    postStop(inpName + ": NGAUSS " + std::to_string(job.problem.NGAUSS) +
             " is not a supported rule size (4, 5, 6, 10, 15, 20, 60, 104 or 256); the programs would stop there");
  }
  // The grid is built only when the job asks for distribution times.
  if (job.problem.NTIMES > 0) withinFile(inpName, [&] { job.grid = distributionGrid(job.problem); });
  job.coefficients = kernel::deriveCoefficients(job.problem);
  return job;
}

OutputSummary summariseOutput(const CheckedOutput& output, double tol, double floor) {
  OutputSummary s;
  std::vector<std::size_t> counted;
  for (std::size_t i = 0; i < output.values.size(); ++i) {
    const EstimatedValue& v = output.values[i];
    // Negatives are counted among all values, those below the floor included; NaN is not negative.
    if (v.value < 0) ++s.negative;
    // Non-finite values always pass the floor, so a NaN or infinite output is never hidden by it.
    if (!(std::fabs(v.value) > floor || !std::isfinite(v.value))) continue;
    ++s.aboveFloor;
    if (v.estimate() > tol) ++s.exceeding;
    s.largest = std::max(s.largest, v.estimate());
    counted.push_back(i);
  }
  // Largest estimate first; equal estimates in output order.
  const std::size_t shown = std::min(WORSTSHOWN, counted.size());
  // Breaking ties by index keeps the order reproducible: estimates {3e-4, 5e-3, 3e-4} at indices
  // 0, 1 and 2, with room for three, list as 1, 0, 2.
  std::partial_sort(counted.begin(), counted.begin() + static_cast<std::ptrdiff_t>(shown), counted.end(),
                    [&](std::size_t a, std::size_t b) {
                      const double ea = output.values[a].estimate(), eb = output.values[b].estimate();
                      return ea > eb || (ea == eb && a < b);
                    });
  s.worst.assign(counted.begin(), counted.begin() + static_cast<std::ptrdiff_t>(shown));
  return s;
}

int checkJob(const std::string& stem, const CheckOptions& options, std::ostream& out) {
  const JobToCheck job = loadJobToCheck(stem);
  const std::vector<CheckedOutput> outputs = estimateOutputs(job);

  double largest = 0;
  for (const CheckedOutput& output : outputs) {
    for (const EstimatedValue& v : output.values) {
      // Only finite values set the largest concentration, so a NaN or infinity cannot make the
      // default floor non-finite.
      if (std::isfinite(v.value)) largest = std::max(largest, std::fabs(v.value));
    }
  }
  // A largest value of 2.5 gives a floor of 2.5e-6; outputs that are all zero give a floor of 0,
  // so only nonzero values are estimated.
  const double floor = options.floor.value_or(1.0e-6 * largest);
  const double tol = options.tol;

  writeHeading(job, stem, tol, floor, largest, !options.floor, out);
  if (outputs.empty()) {
    out << "\nThe job asks for neither breakthrough curves nor distributions: nothing to check.\n";
    return 0;
  }
  std::size_t exceeding = 0;
  for (const CheckedOutput& output : outputs) {
    writeOutput(job, stem, output, tol, floor, out);
    // Each output's summary is computed again here for its count of values above T.
    exceeding += summariseOutput(output, tol, floor).exceeding;
  }
  if (exceeding == 0) {
    out << "\nEvery estimate is below T: NGAUSS " << job.problem.NGAUSS
        << (job.coefficients.PARTIAL ? " and NTERMS " + std::to_string(job.problem.NTERMS) + " look"
                                     : std::string(" looks"))
        << " sufficient for these values.\n";
    return 0;
  }

  out << '\n' << exceeding << (exceeding == 1 ? " value has an estimate" : " values have estimates") << " above T.\n";
  out << "Recommendation, found by recomputing the values that failed (the " << MAXRECHECKED
      << " worst of each kind at most):\n";
  // Twice the work of recomputing the job's own values at its NGAUSS and NTERMS, and never below
  // 1e9; both searches share it.
  WorkBudget budget{std::max(SEARCHWORKFACTOR * outputsWork(job, {job.problem.NGAUSS, job.problem.NTERMS}),
                             MINSEARCHWORK)};
  const Failures gaussFailures =
      collectFailures(job, outputs, tol, floor, [](const EstimatedValue& v) { return v.gauss; });
  const std::int32_t NGAUSS = adviseGauss(job, gaussFailures, tol, budget, out);
  // A patch spanning the full thickness uses no series, so only a partial patch gets NTERMS
  // advice.
  if (job.coefficients.PARTIAL) {
    const Failures seriesFailures =
        collectFailures(job, outputs, tol, floor, [](const EstimatedValue& v) { return v.series(); });
    adviseTerms(job, seriesFailures, NGAUSS, tol, budget, out);
  }
  // Any value above T gives CHECKFAILEDSTATUS, whatever the searches found.
  return CHECKFAILEDSTATUS;
}

}  // namespace plumex::post
