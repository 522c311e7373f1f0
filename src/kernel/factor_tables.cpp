#include "kernel/factor_tables.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "kernel/erfc_series.hpp"
#include "kernel/unit_point_factors.hpp"

namespace plumex::kernel {
namespace {

using detail::VerticalSeriesSetup;

// Series terms are taken in blocks of this many n: the cosines of a block, one
// per z value, are formed once and serve every rule point, and the scratch
// stays bounded however large NTERMS is.
constexpr int SERIES_BLOCK = 64;

double quadratureS(double tau) { return ((tau * tau) * tau) * tau; }

void fillXRow(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, std::span<const double> x,
              double tau, double* row) {
  const double s = quadratureS(tau);
  const double rate = detail::exponentRate(p, variant);
  for (std::size_t j = 0; j < x.size(); ++j) row[j] = detail::xFactor(detail::xExponent(x[j], s, rate, c), tau);
}

// detail::yFactor for every y value, each distinct erfc magnitude taken once.
// erfcSeries(x) is series(|x|) for x >= 0 and 2 - series(|x|) for x < 0 (a
// saturated |x| giving 0 and 2), and |r d| = r |d| exactly (rounding is
// symmetric), so erfcSeries(r |d|), reflected where r d < 0, is erfcSeries(r d)
// to the bit; the centre-line form is the plain one on the same value.
void fillYRow(const DerivedCoefficients& c, const FactorTables& t, double tau, double* row) {
  const double s = quadratureS(tau);
  const double r = 1.0 / (std::sqrt(s * c.DISPY) * 2.0);
  thread_local std::vector<double> erfcs;  // one per thread, kept: no allocation once grown
  erfcs.resize(t.yMagnitudes.size());
  for (std::size_t k = 0; k < t.yMagnitudes.size(); ++k) erfcs[k] = erfcSeries(r * t.yMagnitudes[k]);
  const auto signedErfc = [&](double d, std::size_t k) { return r * d < 0.0 ? 2.0 - erfcs[k] : erfcs[k]; };
  for (std::size_t j = 0; j < t.ny; ++j) {
    const double below = signedErfc(t.yBelow[j], t.yMinus[j]);
    row[j] = t.yCentre[j] ? (1.0 - below) * 2.0 : below - signedErfc(t.yAbove[j], t.yPlus[j]);
  }
}

// The distinct magnitudes of the y factors' differences (see FactorTables),
// in increasing order, and each y value's indices into them.
void formYMagnitudes(const ProblemData& p, std::span<const double> y, FactorTables& t) {
  const double h = 0.5 * p.WIDTH;  // DerivedCoefficients::HALFW
  t.yMinus.resize(y.size());
  t.yPlus.resize(y.size());
  t.yBelow.resize(y.size());
  t.yAbove.resize(y.size());
  t.yCentre.resize(y.size());
  t.ySorting.clear();
  for (std::size_t j = 0; j < y.size(); ++j) {
    t.yCentre[j] = std::fabs(y[j]) <= detail::CENTRE_LINE;
    t.yBelow[j] = t.yCentre[j] ? h : y[j] - h;
    t.yAbove[j] = h + y[j];
    t.ySorting.push_back({std::fabs(t.yBelow[j]), 2 * j});
    t.ySorting.push_back({std::fabs(t.yAbove[j]), 2 * j + 1});
  }
  // Ordered by bits: equal magnitudes (NaN too) fall together.
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  std::sort(t.ySorting.begin(), t.ySorting.end(),
            [&](const auto& a, const auto& b) { return bits(a.first) < bits(b.first); });
  t.yMagnitudes.clear();
  for (const auto& [magnitude, slot] : t.ySorting) {
    if (t.yMagnitudes.empty() || bits(t.yMagnitudes.back()) != bits(magnitude)) t.yMagnitudes.push_back(magnitude);
    (slot % 2 == 0 ? t.yMinus : t.yPlus)[slot / 2] = t.yMagnitudes.size() - 1;
  }
}

// The series terms n = first .. last for one block: per n its rate and sine
// difference, per (n, z) the cosine.
struct SeriesBlock {
  int first = 1, last = 0;
  std::array<double, SERIES_BLOCK> rate{}, sineDifference{};
  std::vector<double> cosine;  // [(n - first) * nz + k]
};

void formSeriesBlock(const DerivedCoefficients& c, const VerticalSeriesSetup& v, std::span<const double> z, int first,
                     int last, SeriesBlock& block) {
  block.first = first;
  block.last = last;
  block.cosine.resize(static_cast<std::size_t>(SERIES_BLOCK) * z.size());
  for (int k = 0; k <= last - first; ++k) {  // n = first + k, counted so that n = 2^31 - 1 ends it
    const double dn = static_cast<double>(first + k);
    const auto b = static_cast<std::size_t>(k);
    block.rate[b] = detail::seriesRate(dn, c.DISPZ, v);
    block.sineDifference[b] = detail::seriesSineDifference(dn, v);
    for (std::size_t m = 0; m < z.size(); ++m) block.cosine[b * z.size() + m] = detail::seriesCosine(z[m] * v.k, dn, v);
  }
}

// Adds the block's terms, n in increasing order, to the series sums SZ(z) of
// one rule point. A term with En > 50 is 0 and is skipped: a sum that starts at
// +0 is never -0, so adding +0 would change nothing.
void addSeriesBlock(const SeriesBlock& block, double s, bool sharedRuleForm, std::size_t nz, double* SZ) {
  for (int k = 0; k <= block.last - block.first; ++k) {
    const auto b = static_cast<std::size_t>(k);
    const double En = block.rate[b] * s;
    if (En > detail::EXPONENT_CUTOFF) continue;
    const double dn = static_cast<double>(block.first + k);
    const double decay = std::exp(-En);
    const double sineDifference = block.sineDifference[b];
    const double* cosine = &block.cosine[b * nz];
    for (std::size_t m = 0; m < nz; ++m) {
      SZ[m] = SZ[m] + detail::seriesTerm(dn, cosine[m], sineDifference, decay, sharedRuleForm);
    }
  }
}

// FZ for the rule points part, part + parts, ...: Z2 - Z1, or for a partial
// patch the series summed block by block, then turned into the z factor. The
// sums are kept in storage of this part's own while they grow, so that threads
// filling neighbouring rule points never write the same cache line over and over.
// A stop request is looked at before each block: NTERMS has no upper bound.
void fillZRows(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, const GaussRule& rule,
               std::span<const double> z, int part, int parts, FactorTables& tables, StopRequest stop) {
  const VerticalSeriesSetup v = detail::makeVerticalSeriesSetup(p);
  const std::size_t nz = z.size();
  const auto row = [&](int i) { return tables.FZ.data() + static_cast<std::size_t>(i) * nz; };
  if (!c.PARTIAL) {
    for (int i = part; i < tables.points; i += parts) std::fill_n(row(i), nz, v.span);
    return;
  }
  // Each rule point's series sums SZ are formed in its own row of FZ, which
  // then takes the factor made from them: nothing is allocated per call.
  for (int i = part; i < tables.points; i += parts) std::fill_n(row(i), nz, 0.0);
  const bool sharedRuleForm = variant == KernelVariant::SharedRule;
  // One block per thread, kept: the threads that fill tables live as long as
  // the process, so its cosines are allocated once, not per evaluation.
  thread_local SeriesBlock block;
  for (std::int64_t from = 1; from <= p.NTERMS; from += SERIES_BLOCK) {  // 64 bits: NTERMS may be 2^31 - 1
    if (stopRequested(stop)) return;
    const int first = static_cast<int>(from);
    const int last = first + std::min(SERIES_BLOCK - 1, p.NTERMS - first);
    formSeriesBlock(c, v, z, first, last, block);
    for (int i = part; i < tables.points; i += parts) {
      addSeriesBlock(block, quadratureS(rule.X[static_cast<std::size_t>(i)]), sharedRuleForm, nz, row(i));
    }
  }
  for (int i = part; i < tables.points; i += parts) {
    double* r = row(i);
    for (std::size_t k = 0; k < nz; ++k) r[k] = detail::partialZFactor(r[k], v);
  }
}

}  // namespace

int rulePoints(const ProblemData& problem) noexcept { return std::clamp(problem.NGAUSS, 0, MAXGAUSS); }

void shapeFactorTables(FactorTables& tables, const ProblemData& problem, const TableAxes& axes) {
  tables.points = rulePoints(problem);
  tables.nx = axes.x.size();
  tables.ny = axes.y.size();
  tables.nz = axes.z.size();
  const auto points = static_cast<std::size_t>(tables.points);
  tables.FX.resize(points * tables.nx);
  tables.FY.resize(points * tables.ny);
  tables.FZ.resize(points * tables.nz);
  formYMagnitudes(problem, axes.y, tables);
}

void fillFactorTables(const ProblemData& problem, const DerivedCoefficients& coefficients, KernelVariant variant,
                      const GaussRule& rule, const TableAxes& axes, int part, int parts, FactorTables& tables,
                      StopRequest stop) {
  for (int i = part; i < tables.points; i += parts) {
    const double tau = rule.X[static_cast<std::size_t>(i)];
    fillXRow(problem, coefficients, variant, axes.x, tau, tables.FX.data() + static_cast<std::size_t>(i) * tables.nx);
    fillYRow(coefficients, tables, tau, tables.FY.data() + static_cast<std::size_t>(i) * tables.ny);
  }
  fillZRows(problem, coefficients, variant, rule, axes.z, part, parts, tables, stop);
}

void fillFoldedXFactors(const ProblemData& problem, const DerivedCoefficients& coefficients, KernelVariant variant,
                        const GaussRule& rule, std::span<const double> x, double folded,
                        FactorTables& tables) noexcept {
  const double rate = detail::exponentRate(problem, variant);
  for (int i = 0; i < tables.points; ++i) {
    const double tau = rule.X[static_cast<std::size_t>(i)];
    const double s = quadratureS(tau);
    double* row = tables.FX.data() + static_cast<std::size_t>(i) * tables.nx;
    for (std::size_t j = 0; j < x.size(); ++j) {
      row[j] = detail::xFactorFolded(detail::xExponent(x[j], s, rate, coefficients), folded, tau);
    }
  }
}

}  // namespace plumex::kernel
