/*
 * Estimates the accuracy of a program's run and recommends NGAUSS and NTERMS. checkJob loads the
 * job and refuses site jobs. When no floor is given, it first makes a pass to find the largest
 * value for the default floor. It then streams the estimates once: an OutputTally per output
 * writes that output's section, and two Failures lists gather the values that failed the NGAUSS or
 * the NTERMS comparison. When any estimate exceeds the tolerance, the NGAUSS search runs first,
 * and its result feeds the NTERMS search. Both searches draw on one WorkBudget.
 */
#include "check/check.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "jobs/job_as_run.hpp"
#include "plumex/accuracy.hpp"
#include "plumex/run.hpp"
#include "plumex/site.hpp"
#include "tooling/failure.hpp"

namespace plumex::post {
namespace {

// The failed values the searches recompute: the worst of each kind.
constexpr std::size_t MAXRECHECKED = 100;

// The searches may spend this many times the work of the job's own values, and
// never less than MINSEARCHWORK (at most seconds), so that a small job still gets
// an answer for points that need thousands of series terms.
constexpr double SEARCHWORKFACTOR = 2.0;
constexpr double MINSEARCHWORK = 1.0e9;

// Text longer than the 64-byte buffer is cut short by snprintf.
std::string format(const char* pattern, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, v);
  return buffer;
}
// Only values above the floor, or not finite, are estimated.
bool aboveFloor(double value, double floor) { return std::fabs(value) > floor || !std::isfinite(value); }

// A non-finite estimate is written as a word, since %.1e would print inf or nan.
std::string estimateText(double e) { return std::isfinite(e) ? format("%.1e", e) : std::string("infinite"); }

// ---- The report ----

std::string outputTitle(const JobToCheck& job, const std::string& stem, int distribution) {
  const ProblemData& p = job.values();
  // Distribution 0 means the breakthrough curves; other numbers are 1-based indices into TIMES.
  if (distribution == 0) {
    const std::int32_t NOUT = job.outputTimes();
    return "Breakthrough curves (" + stem + ".OBS): " + std::to_string(p.NOBS) + (p.NOBS == 1 ? " well" : " wells") +
           " at " + std::to_string(NOUT) + (NOUT == 1 ? " output time" : " output times");
  }
  const GridAxes& g = job.grid();
  return "Distribution " + std::to_string(distribution) + " at time " +
         format("%g", p.TIMES[static_cast<std::size_t>(distribution - 1)]) + " (" + stem + ".ASC, " + stem +
         ".UCN): " + std::to_string(g.x.size()) + " x " + std::to_string(g.y.size()) + " x " +
         std::to_string(g.z.size()) + " nodes";
}

// The comparison that gives a value's estimate.
const char* source(const EstimatedValue& v) {
  // Ties go to NGAUSS, and between the two term comparisons, to NTERMS/2.
  if (v.gauss >= v.series()) return "NGAUSS";
  return v.fewerTerms >= v.moreTerms ? "NTERMS/2" : "NTERMS*2";
}

void writeOutput(const JobToCheck& job, const std::string& stem, const OutputTally& tally, std::ostream& out) {
  const OutputSummary& s = tally.summary();
  // The empty value list is there only to carry the distribution number that placeOf needs.
  const CheckedOutput where{tally.distribution(), {}};
  out << '\n' << outputTitle(job, stem, tally.distribution()) << '\n';
  out << "  " << s.aboveFloor << " of " << tally.count() << " values above the floor; ";
  if (s.worst.empty()) {
    out << "nothing to estimate";
  } else {
    // worstValues is kept largest first, so its front holds the largest estimate.
    out << "largest estimate " << estimateText(s.largest) << " (" << source(tally.worstValues().front()) << ")";
  }
  out << "; " << s.exceeding << " above T; " << s.negative << " negative\n";
  if (s.worst.empty()) return;
  const bool partial = job.partialPatch();
  out << "  worst values:      x           y           z           t          value  estimate    NGAUSS"
      << (partial ? "  NTERMS/2  NTERMS*2" : "") << '\n';
  for (std::size_t n = 0; n < s.worst.size(); ++n) {
    const ValuePlace at = placeOf(job, where, s.worst[n]);
    const EstimatedValue& v = tally.worstValues()[n];
    out << "    " << format("%12.6g", at.x) << format("%12.6g", at.y) << format("%12.6g", at.z)
        << format("%12.6g", at.t) << format("%15.6e", v.value) << format("%10.1e", v.estimate())
        << format("%10.1e", v.gauss);
    // The term columns appear only for a partial patch, matching the header line.
    if (partial) out << format("%10.1e", v.fewerTerms) << format("%10.1e", v.moreTerms);
    out << '\n';
  }
}

void writeHeading(const JobToCheck& job, const std::string& stem, double tol, double floor, double largest,
                  bool defaultFloor, std::ostream& out) {
  const ProblemData& p = job.values();
  const bool partial = job.partialPatch();
  out << "Accuracy check of " << stem << " (" << job.programName() << "): NGAUSS " << p.NGAUSS << ", NTERMS "
      << p.NTERMS << (partial ? "" : " (not used: the patch spans the full thickness)") << '\n';
  out << "Every value the job outputs was computed again and compared with the same value\n";
  // At the largest rule there is no next larger one, so the comparison is made against a different
  // size and bounds only that size's error.
  if (p.NGAUSS == MAXGAUSS) {
    const std::int32_t other = comparisonGaussSize(MAXGAUSS);
    out << "  with NGAUSS " << other << ": " << MAXGAUSS
        << " is the largest rule, so this comparison bounds the error of\n  NGAUSS " << other
        << " only and says nothing of the error of " << MAXGAUSS << " itself,\n";
  } else {
    out << "  with NGAUSS " << comparisonGaussSize(p.NGAUSS) << ", the next larger rule,\n";
  }
  if (partial) {
    // Doubling is done in 64 bits so that twice a large NTERMS cannot overflow int32.
    out << "  with NTERMS " << p.NTERMS / 2 << " and with NTERMS " << 2 * static_cast<std::int64_t>(p.NTERMS)
        << ", the larger of the two differences counting,\n";
  }
  out << "each giving the estimated relative error |alternative - value| / |value|; a value's\n"
         "estimate is the largest of these. The estimate is not a proven bound: it can miss an\n"
         "error, and it can flag a value that is right.\n";
  out << "Tolerance T = " << format("%.1e", tol) << ". Floor F = " << format("%.2e", floor);
  if (defaultFloor) out << ", 1e-6 times the largest concentration (" << format("%.4e", largest) << ")";
  out << ":\nvalues of magnitude F or less are not estimated.\n";
}

// The failed values of one kind (the NGAUSS or the NTERMS comparison): their
// count, the worst estimate, and the places of the MAXRECHECKED worst, kept in
// a list that never grows beyond twice that.
class Failures {
 public:
  // count counts every failure added, including those later dropped from the kept list.
  std::size_t count = 0;
  double worst = 0;

  void add(double estimate, const ValuePlace& place) {
    ++count;
    worst = std::max(worst, estimate);
    // count doubles as the arrival order, so that equal estimates keep the order in which they
    // were met.
    kept_.push_back({estimate, count, place});
    // Trimming at 200 back to 100 keeps memory bounded and sorts about once per hundred adds
    // instead of on every add.
    if (kept_.size() >= 2 * MAXRECHECKED) keepWorst();
  }
  // The places, worst first; equal estimates in the order met.
  std::vector<ValuePlace> places() {
    // The list is trimmed and sorted here too, because fewer than 200 adds never trigger a trim.
    keepWorst();
    std::vector<ValuePlace> result;
    for (const Kept& k : kept_) result.push_back(k.place);
    return result;
  }

 private:
  struct Kept {
    double estimate;
    std::size_t order;
    ValuePlace place;
    // Reversed on purpose: a "smaller" entry has the larger estimate, so partial_sort puts the
    // worst first.
    bool operator<(const Kept& other) const {
      return estimate > other.estimate || (estimate == other.estimate && order < other.order);
    }
  };
  void keepWorst() {
    // When fewer than MAXRECHECKED are held, all are sorted and none dropped.
    const std::size_t kept = std::min(kept_.size(), MAXRECHECKED);
    std::partial_sort(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(kept), kept_.end());
    kept_.resize(kept);
  }
  std::vector<Kept> kept_;
};

std::string recheckedText(const Failures& f, const char* comparison) {
  return "the " + std::to_string(f.count) + (f.count == 1 ? " value" : " values") + " that failed the " + comparison +
         " comparison";
}

// Returns the NGAUSS the series search should use.
std::int32_t adviseGauss(const JobToCheck& job, Failures& f, double tol, WorkBudget& budget, std::ostream& out) {
  const std::int32_t N = job.values().NGAUSS;
  // With no failures, or at the largest rule, the job's own NGAUSS is returned unchanged and
  // handed on to the NTERMS search.
  if (f.count == 0) {
    out << "  NGAUSS " << N << ": keep (no value failed the NGAUSS comparison).\n";
    return N;
  }
  if (N == MAXGAUSS) {
    out << "  NGAUSS " << MAXGAUSS << " is already the largest rule. At " << recheckedText(f, "NGAUSS")
        << "\n    it differs from NGAUSS " << comparisonGaussSize(MAXGAUSS) << " by up to " << estimateText(f.worst)
        << ": a smaller rule would not do,\n    but the error of " << MAXGAUSS << " itself cannot be estimated.\n";
    return N;
  }
  // Only the kept worst places are recomputed, but f.worst is the worst over every failure.
  const GaussAdvice a = recommendGauss(job, f.places(), tol, f.worst, budget);
  if (a.verified) {
    out << "  NGAUSS " << a.NGAUSS << ": at " << recheckedText(f, "NGAUSS") << ",\n    NGAUSS " << a.NGAUSS
        << " and NGAUSS " << nextLargerGaussSize(a.NGAUSS) << " differ by at most " << estimateText(a.remaining)
        << ", below T.\n";
  } else if (a.outOfBudget) {
    out << "  NGAUSS: no rule up to " << a.NGAUSS << " brings\n    " << recheckedText(f, "NGAUSS")
        << " below T (estimates up to " << estimateText(a.remaining)
        << " remain);\n    the search stopped there to keep its cost near the job's own run.\n";
  } else {
    out << "  NGAUSS " << MAXGAUSS << ", the largest rule: at " << recheckedText(f, "NGAUSS")
        << ",\n    no smaller rule reaches T (the last comparison with NGAUSS " << MAXGAUSS << " differs by up to "
        << estimateText(a.remaining) << "),\n    and no larger rule exists to estimate the error of " << MAXGAUSS
        << " itself.\n";
  }
  // Each of the three outcomes returns the NGAUSS the search reached, even one that did not reach
  // T.
  return a.NGAUSS;
}

void adviseTerms(const JobToCheck& job, Failures& f, std::int32_t NGAUSS, double tol, WorkBudget& budget,
                 std::ostream& out) {
  const std::int32_t M = job.values().NTERMS;
  if (f.count == 0) {
    out << "  NTERMS " << M << ": keep (no value failed the NTERMS comparison).\n";
    return;
  }
  // The terms are searched with the NGAUSS that adviseGauss chose, not necessarily the job's own.
  const SeriesAdvice a = recommendTerms(job, f.places(), NGAUSS, tol, budget);
  const std::string with = " (with NGAUSS " + std::to_string(NGAUSS) + ")";
  if (a.found) {
    out << "  NTERMS " << a.NTERMS << with << ": at " << recheckedText(f, "NTERMS") << ",\n    NTERMS " << a.NTERMS
        << " differs from NTERMS " << a.NTERMS / 2 << " and " << 2 * static_cast<std::int64_t>(a.NTERMS)
        << " by at most " << estimateText(a.remaining) << ", below T.\n";
    return;
  }
  out << "  NTERMS: no series up to " << a.NTERMS << " terms" << with << " brings\n    " << recheckedText(f, "NTERMS")
      << " below T";
  // The remaining estimates are shown only when the search reached an NTERMS other than the job's
  // own.
  if (a.NTERMS != M) out << " (estimates up to " << estimateText(a.remaining) << " remain)";
  out << (a.outOfBudget ? ";\n    the search stopped there to keep its cost near the job's own run.\n"
                        : ";\n    the search goes no further.\n");
  out << "    Points this close to the source, or above or below the patch, need very long series.\n";
}

// The TOML job of `stem`, as run or as it stands, when it is a site job;
// none when there is a program's run to check (STEM.LST) or no TOML job that
// can be read (the programs' files are then looked for and named).
std::optional<SiteJob> siteJobOf(const std::string& stem) {
  std::error_code ec;
  // An existing STEM.LST takes precedence, so the program's run is checked even if a TOML site job
  // is also present.
  if (std::filesystem::exists(stem + ".LST", ec)) return std::nullopt;
  try {
    std::ostringstream warnings;
    const std::optional<jobs::JobDefinition> definition = jobs::jobAsRun(stem, warnings).definition;
    if (definition && definition->isSiteJob()) return definition->siteJob();
  } catch (const tooling::Failure&) {
  }
  return std::nullopt;
}

}  // namespace

void refuseSiteJob(const std::string& stem) {
  const std::optional<SiteJob> site = siteJobOf(stem);
  if (!site) return;
  std::string species;
  // Builds " (species A, B"; the closing parenthesis is added only when at least one species
  // exists.
  for (const Species& s : site->species) species += (species.empty() ? " (species " : ", ") + s.name;
  const std::string name = std::filesystem::path(stem).filename().string();
  tooling::refuse(stem + ": a site job" + (species.empty() ? "" : species + ")") +
                  ": plumex check estimates the accuracy of one program's run (" + name + ".INP, " + name +
                  ".LST), and a site job is evaluated in memory without one");
}

JobToCheck loadJobToCheck(const std::string& stem) {
  // Refusing first keeps a site job from reaching readRunInputOf, which would report missing
  // program files instead.
  refuseSiteJob(stem);
  const std::string inpName = stem + ".INP";
  RunInput input = readRunInputOf(stem);
  try {
    return prepareCheck(std::move(input.bytes), inpName, input.program);
  } catch (const InputError& e) {
    // Both input and job errors end as usage failures; job errors get the input file's name as a
    // prefix.
    tooling::usageFailure(e.what());
  } catch (const JobError& e) {
    tooling::usageFailure(inpName + ": " + e.what());
  }
}

OutputTally::OutputTally(int distribution, double tol, double floor)
    : distribution_(distribution), tol_(tol), floor_(floor) {}

void OutputTally::add(std::size_t index, const EstimatedValue& v) {
  // Every value is counted, and negatives are counted even at or below the floor; only values
  // above it are estimated and ranked.
  ++count_;
  if (v.value < 0) ++summary_.negative;
  if (!aboveFloor(v.value, floor_)) return;
  ++summary_.aboveFloor;
  const double e = v.estimate();
  if (e > tol_) ++summary_.exceeding;
  summary_.largest = std::max(summary_.largest, e);
  // Largest estimate first; equal estimates in output order (indices arrive in
  // increasing order, so a later equal one goes behind).
  std::size_t at = summary_.worst.size();
  while (at > 0 && e > worstValues_[at - 1].estimate()) --at;
  // A position at WORSTSHOWN or beyond means the list is full and the value is no worse than its
  // last entry.
  if (at >= WORSTSHOWN) return;
  summary_.worst.insert(summary_.worst.begin() + static_cast<std::ptrdiff_t>(at), index);
  worstValues_.insert(worstValues_.begin() + static_cast<std::ptrdiff_t>(at), v);
  // At most one entry is over the limit after an insert, so a single pop restores the bound.
  if (summary_.worst.size() > WORSTSHOWN) {
    summary_.worst.pop_back();
    worstValues_.pop_back();
  }
}

OutputSummary summariseOutput(const CheckedOutput& output, double tol, double floor) {
  OutputTally tally(output.distribution, tol, floor);
  for (std::size_t i = 0; i < output.values.size(); ++i) tally.add(i, output.values[i]);
  return tally.summary();
}

namespace {

// The largest magnitude among the job's own finite values: a pass without the
// comparisons, made only to place the default floor before the estimates.
double largestValue(const JobToCheck& job) {
  double largest = 0;
  // false asks for the values without the comparisons, which keeps this extra pass cheaper than
  // the real one.
  streamEstimates(job, false, [&](const EstimatedBlock& block) {
    for (const EstimatedValue& v : block.values) {
      // Infinite and NaN values are skipped so that they cannot set the floor.
      if (std::isfinite(v.value)) largest = std::max(largest, std::fabs(v.value));
    }
  });
  return largest;
}

// The estimates, streamed: each output's section is written as soon as its
// last value is in, and the failures of both kinds are gathered on the way.
// Returns the number of values above the tolerance.
std::size_t writeOutputs(const JobToCheck& job, const std::string& stem, double tol, double floor,
                         Failures& gaussFailures, Failures& seriesFailures, std::ostream& out) {
  // Empty until the first block arrives, so finishOutput writes nothing for a job without output.
  std::optional<OutputTally> tally;
  std::size_t exceeding = 0;
  const auto finishOutput = [&] {
    if (!tally) return;
    writeOutput(job, stem, *tally, out);
    exceeding += tally->summary().exceeding;
  };
  streamEstimates(job, true, [&](const EstimatedBlock& block) {
    // A new section starts whenever the distribution changes, so the blocks of one output must
    // arrive consecutively or its section would be split.
    if (!tally || tally->distribution() != block.distribution) {
      finishOutput();
      tally.emplace(block.distribution, tol, floor);
    }
    const CheckedOutput where{block.distribution, {}};
    for (std::size_t n = 0; n < block.values.size(); ++n) {
      const EstimatedValue& v = block.values[n];
      // block.first + n is the value's index within its output; placeOf turns it into x, y, z and
      // t.
      tally->add(block.first + n, v);
      if (!aboveFloor(v.value, floor)) continue;
      // A value can fail both comparisons and then enters both lists.
      if (v.gauss > tol) gaussFailures.add(v.gauss, placeOf(job, where, block.first + n));
      if (v.series() > tol) seriesFailures.add(v.series(), placeOf(job, where, block.first + n));
    }
  });
  // The last output has no following block to close it, so it is finished here.
  finishOutput();
  return exceeding;
}

}  // namespace

int checkJob(const std::string& stem, const CheckOptions& options, std::ostream& out) {
  const JobToCheck job = loadJobToCheck(stem);
  const ProblemData& p = job.values();
  // With a floor given, the extra pass is skipped and largest stays 0; it is printed only for the
  // default floor.
  const double largest = options.floor ? 0.0 : largestValue(job);
  // For example, a largest magnitude of 250 gives a default floor of 2.5e-4.
  const double floor = options.floor.value_or(1.0e-6 * largest);
  const double tol = options.tol;

  writeHeading(job, stem, tol, floor, largest, !options.floor, out);
  // Distributions count only when the grid has x nodes.
  if (p.NOBS <= 0 && (p.NTIMES <= 0 || job.grid().x.empty())) {
    out << "\nThe job asks for neither breakthrough curves nor distributions: nothing to check.\n";
    return 0;
  }
  Failures gaussFailures, seriesFailures;
  const std::size_t exceeding = writeOutputs(job, stem, tol, floor, gaussFailures, seriesFailures, out);
  if (exceeding == 0) {
    out << "\nEvery estimate is below T: NGAUSS " << p.NGAUSS
        << (job.partialPatch() ? " and NTERMS " + std::to_string(p.NTERMS) + " look" : std::string(" looks"))
        << " sufficient for these values.\n";
    return 0;
  }

  out << '\n' << exceeding << (exceeding == 1 ? " value has an estimate" : " values have estimates") << " above T.\n";
  out << "Recommendation, found by recomputing the values that failed (the " << MAXRECHECKED
      << " worst of each kind at most):\n";
  // For example, when outputsWork is 1e8, twice that is 2e8, so the budget becomes MINSEARCHWORK,
  // 1e9. Both searches receive the same budget by reference.
  WorkBudget budget{std::max(SEARCHWORKFACTOR * outputsWork(job, {p.NGAUSS, p.NTERMS}), MINSEARCHWORK)};
  const std::int32_t NGAUSS = adviseGauss(job, gaussFailures, tol, budget, out);
  // NTERMS is advised only for a partial patch, since a patch spanning the full thickness does not
  // use the series.
  if (job.partialPatch()) adviseTerms(job, seriesFailures, NGAUSS, tol, budget, out);
  return CHECKFAILEDSTATUS;
}

}  // namespace plumex::post
