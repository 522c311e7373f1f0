// The accuracy estimate of the values a job outputs (what `plumex check`
// reports), and the searches for the NGAUSS and NTERMS that bring it below a
// tolerance.
//
// The programs' results depend on NGAUSS (the Gauss-Legendre rule of the time
// integral) and, for a patch that does not span the whole thickness, on NTERMS
// (the terms of the vertical cosine series). Here every value the job outputs
// is computed again with the job's own NGAUSS and NTERMS, through the same fast
// evaluation the programs use, and beside it (by a cheaper evaluation that
// changes nothing at the size of an estimate)
//   - with the next larger rule of GAUSSSIZES (104 when the job's rule is 256,
//     the largest: that comparison then measures the error of 104, not of 256);
//   - for a partial patch, with NTERMS/2 and with 2*NTERMS terms.
// Each comparison gives |alternative - value| / |value|. For the series the
// larger of the two counts: halving the terms catches the slowly converging
// series of points near the source (at the price of some false alarms), and
// doubling them catches what halving can miss. Neither is a proven bound.
//
// For the values that fail, the searches recompute them with larger rules and
// longer series until their estimates fall below the tolerance, within a
// budget of work.
//
// Units are the job's own. The evaluations use the threads of the library's
// evaluation (PLUMEX_THREADS, else one per processor); the values do not
// depend on them. Functions keep no state between calls: thread-safe for
// distinct budgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plumex/plumex.hpp"

namespace plumex {

/// NGAUSS and NTERMS of one evaluation.
struct Resolution {
  std::int32_t NGAUSS = 0, NTERMS = 0;
};

/// The next larger rule size of GAUSSSIZES after N; 0 when there is none.
std::int32_t nextLargerGaussSize(std::int32_t N);

/// The rule a job's values are compared with: the next larger one, or 104 for 256.
std::int32_t comparisonGaussSize(std::int32_t N);

/// A job ready to be checked: what its program holds once its checks and its
/// source stage have passed (the values, the source history, the derived
/// coefficients, the output times and the grid). Copies share one job;
/// read-only, so thread-safe.
class JobToCheck {
 public:
  struct Impl;
  explicit JobToCheck(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

  /// The program, 1 .. 4, and its name, "Plumex1" .. "Plumex4".
  int program() const;
  std::string_view programName() const;
  /// The values as the program read them.
  const ProblemData& values() const;
  /// Whether the patch leaves part of the thickness (Z1 > 1e-6 or Z2 below
  /// THICK - 1e-6): only then do the series terms, NTERMS, count.
  bool partialPatch() const;
  /// The output times of the breakthrough curves; 0 without wells.
  std::int32_t outputTimes() const;
  /// The grid of the distributions, node for node as the program builds it;
  /// empty without distribution times.
  const GridAxes& grid() const;

  const Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

/// Reads `input`, the bytes of the input file `name`, as program `program`
/// reads it (the first MAXTIMES distribution times), and prepares the job as
/// the program prepares its run, with the programs' checks and their count
/// limits, in their order. Throws InputError when the file cannot be read as
/// the job (what(): the first line of the programs' report, "... end of file
/// ..."); JobError for a check that fails (what(): the programs' message,
/// "No Fourier series terms requested"; check(): the value), and for an NGAUSS
/// without a rule, after the checks of the values and before those of the
/// grid: "NGAUSS 7 is not a supported rule size (4, 5, 6, 10, 15, 20, 60, 104
/// or 256); the programs would stop there". std::invalid_argument for a
/// program other than 1 .. 4.
JobToCheck prepareCheck(std::string input, const std::string& name, int program);

/// Where and when a value lies.
struct ValuePlace {
  double x = 0, y = 0, z = 0, t = 0;
};

/// A value as the job outputs it, with its comparisons: with the other rule,
/// and with half and twice the series terms (0 for a patch over the full
/// thickness).
struct EstimatedValue {
  double value = 0;
  double gauss = 0;
  double fewerTerms = 0, moreTerms = 0;
  double series() const { return fewerTerms < moreTerms ? moreTerms : fewerTerms; }
  double estimate() const { return gauss < series() ? series() : gauss; }
};

/// The values of one output: the breakthrough curves (distribution 0; value
/// (k-1)*NOBS + (j-1) is well j at output time k) or distribution time n
/// (node order of the grid: x fastest, then y, then z).
struct CheckedOutput {
  int distribution = 0;
  std::vector<EstimatedValue> values;
};

/// The place and time of value `index` of `output`.
ValuePlace placeOf(const JobToCheck& job, const CheckedOutput& output, std::size_t index);

/// |alternative - value| / |value|: 0 when the two are equal, infinite when
/// they differ and value is 0 or either is not finite.
double relativeDifference(double alternative, double value);

/// Consecutive values of one output as they are computed: values[0] is value
/// `first` of the output (numbered as in CheckedOutput).
struct EstimatedBlock {
  int distribution = 0;
  std::size_t first = 0;
  std::span<const EstimatedValue> values;
};

/// Every value the job outputs, with its estimates, handed to `sink` block by
/// block as it is computed: the breakthrough curves first (when the job has
/// wells), in blocks of output times, then each distribution time whole.
/// Memory is bounded by one such block, never by the number of output times.
/// Without `comparisons` only the job's own values are computed (the other
/// members stay 0).
void streamEstimates(const JobToCheck& job, bool comparisons, const std::function<void(const EstimatedBlock&)>& sink);

/// A rough measure of the cost of evaluating every value the job outputs, in
/// factor-table entries and accumulated terms: per elapsed time NGAUSS * (nx +
/// ny + nz * terms + points), nx, ny, nz counting the distinct coordinates and
/// terms being 1 for a patch over the full thickness.
double outputsWork(const JobToCheck& job, Resolution resolution);

/// Work the searches may still spend, in the units of outputsWork.
struct WorkBudget {
  double left = 0;
  bool spend(double work) {
    if (work > left) return false;
    left -= work;
    return true;
  }
};

/// The smallest rule whose estimate (against the next larger rule) falls below
/// `tol` at all `places`, starting from the rule after the job's. `verified` is
/// false when the search reached 256, which no larger rule can check, or ran
/// out of budget; `remaining` is then the largest estimate last seen, starting
/// from `startingWorst`, the largest estimate of the job's own rule at the places.
struct GaussAdvice {
  std::int32_t NGAUSS = 0;
  bool verified = false;
  bool outOfBudget = false;
  double remaining = 0;
};
GaussAdvice recommendGauss(const JobToCheck& job, std::span<const ValuePlace> places, double tol, double startingWorst,
                           WorkBudget& budget);

/// The smallest NTERMS among 2, 4, 8 ... times the job's for which the series
/// estimate (against half and twice the terms) falls below `tol` at all
/// `places`, computed with `NGAUSS`. `found` is false when the budget or the
/// term limit MAXCHECKTERMS ended the search; NTERMS is then the last length
/// tried (the job's when none could be).
struct SeriesAdvice {
  std::int32_t NTERMS = 0;
  bool found = false;
  bool outOfBudget = false;
  double remaining = 0;
};
SeriesAdvice recommendTerms(const JobToCheck& job, std::span<const ValuePlace> places, std::int32_t NGAUSS, double tol,
                            WorkBudget& budget);

/// The longest series the search tries.
inline constexpr std::int32_t MAXCHECKTERMS = 1 << 20;

}  // namespace plumex
