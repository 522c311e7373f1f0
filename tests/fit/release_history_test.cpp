#include "fit/release_history.hpp"

#include <gtest/gtest.h>

#include <random>

#include "ade_model.hpp"
#include "fit/nnls.hpp"

namespace plumex::fit {
namespace {

TEST(Nnls, WorkedCases) {
  // Unconstrained solution (-1, 1) is infeasible; the optimum keeps column 2
  // alone: x2 = a2.b / a2.a2 = 12 / 56 (the gradient of x1 there is -3/7 < 0).
  Eigen::MatrixXd A(3, 2);
  A << 1, 2, 3, 4, 5, 6;
  NnlsResult r = nnls(A, Eigen::Vector3d(1, 1, 1));
  EXPECT_TRUE(r.converged);
  EXPECT_DOUBLE_EQ(r.x(0), 0);
  EXPECT_NEAR(r.x(1), 3.0 / 14.0, 1e-14);
  // A feasible unconstrained solution is returned as it is.
  r = nnls(A, A * Eigen::Vector2d(2, 0.5));
  EXPECT_NEAR(r.x(0), 2, 1e-12);
  EXPECT_NEAR(r.x(1), 0.5, 1e-12);
  // Identity: negative components clipped to 0.
  r = nnls(Eigen::Matrix2d::Identity(), Eigen::Vector2d(1, -1));
  EXPECT_EQ(r.x, Eigen::Vector2d(1, 0));
}

// Unit responses of a step history from the 1-D solution: column k is the
// response to a source of 1 from starts[k] to starts[k+1] (the last open).
struct Case {
  Eigen::MatrixXd G;
  Eigen::VectorXd d, w;
};

Case historyCase(const std::vector<double>& starts, const std::vector<double>& levels, double noise,
                 std::uint64_t seed) {
  const double V = 0.5, ALPHAL = 5;
  auto unit = [&](double x, double t) { return t > 0 ? testing::ogataBanks(x, t, V, ALPHAL, 1) : 0.0; };
  std::mt19937_64 engine(seed);
  auto uniform = [&] { return (static_cast<double>(engine() >> 11) + 0.5) * 0x1.0p-53; };
  const Eigen::Index m = static_cast<Eigen::Index>(starts.size());
  Case c;
  c.G.resize(60, m);
  c.d.resize(60);
  c.w = Eigen::VectorXd::Ones(60);
  Eigen::Index row = 0;
  for (double x : {20.0, 50.0, 100.0})
    for (int k = 1; k <= 20; ++k, ++row) {
      const double t = 75.0 * k;
      double truth = 0;
      for (Eigen::Index j = 0; j < m; ++j) {
        double g = unit(x, t - starts[j]);
        if (j + 1 < m) g -= unit(x, t - starts[j + 1]);
        c.G(row, j) = g;
        truth += levels[j] * g;
      }
      const double z = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
      c.d(row) = truth * (1 + noise * z);
      // Weights 1/sd with sd = 5 % of the value (and a floor for the zeros).
      c.w(row) = 1 / (noise * std::max(truth, 1.0));
    }
  return c;
}

TEST(ReleaseHistory, ThreeStepsRecoveredWithinFivePercent) {
  const std::vector<double> levels{100, 50, 20};
  Case c = historyCase({0, 200, 400}, levels, 0.05, 11);
  HistoryEstimate h = estimateHistory(c.G, c.d, c.w, true);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(h.concentration[k], levels[k], 0.05 * levels[k]) << k;
    EXPECT_LE(h.lower95[k], h.concentration[k]);
    EXPECT_GE(h.upper95[k], h.concentration[k]);
    EXPECT_GT(h.se[k], 0);
  }
  EXPECT_FALSE(h.lcurve.empty());
}

TEST(ReleaseHistory, EndAndLateStartFoundAtTheirSteps) {
  struct Row {
    const char* name;
    std::vector<double> levels;
  };
  const Row rows[] = {{"ends", {80, 80, 0, 0, 0}}, {"starts late", {0, 0, 60, 60, 60}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Case c = historyCase({0, 150, 300, 450, 600}, r.levels, 0.05, 5);
    HistoryEstimate h = estimateHistory(c.G, c.d, c.w, true);
    for (std::size_t k = 0; k < 5; ++k) {
      if (r.levels[k] == 0)
        EXPECT_LT(h.concentration[k], 0.1 * 80) << k;
      else
        EXPECT_NEAR(h.concentration[k], r.levels[k], 0.1 * r.levels[k]) << k;
    }
  }
}

TEST(ReleaseHistory, StrongSmoothingFlattensAndGcvPrefersTheData) {
  Case c = historyCase({0, 200, 400}, {100, 50, 20}, 0.05, 3);
  HistoryEstimate h = estimateHistory(c.G, c.d, c.w, true);
  // Along the L-curve the misfit grows and the roughness falls with lambda.
  for (std::size_t i = 1; i < h.lcurve.size(); ++i) {
    EXPECT_GE(h.lcurve[i].misfit, h.lcurve[i - 1].misfit * (1 - 1e-9));
    EXPECT_LE(h.lcurve[i].roughness, h.lcurve[i - 1].roughness * (1 + 1e-9) + 1e-9);
  }
  EXPECT_LT(h.lcurve.back().roughness, 0.1 * h.lcurve.front().roughness);
  EXPECT_LT(h.lambda, h.lcurve.back().lambda);
}

}  // namespace
}  // namespace plumex::fit
