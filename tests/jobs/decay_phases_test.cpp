// Which phases decay: a TOML job's aquifer.decay_applies_to. With a source as
// wide as the plume can feel and as deep as the aquifer, the patch solution is
// the one-dimensional one, whose closed form (first-type source, first-order
// decay; van Genuchten and Alves, 1982) is written out here:
//   R dC/dt = D d2C/dx2 - v dC/dx - mu C,  C(0, t) = C0,
// with mu = lambda R when both phases decay and mu = lambda when only the
// dissolved phase does.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "jobs/job_definition.hpp"
#include "plumex/results.hpp"

namespace plumex::jobs {
namespace {

double oneDimensional(double x, double t, double v, double D, double R, double mu) {
  const double vr = v / R, Dr = D / R, k = mu / R;
  const double w = std::sqrt(vr * vr + 4 * k * Dr);
  const double s = 2 * std::sqrt(Dr * t);
  return 0.5 * std::exp(x * (vr - w) / (2 * Dr)) * std::erfc((x - w * t) / s) +
         0.5 * std::exp(x * (vr + w) / (2 * Dr)) * std::erfc((x + w * t) / s);
}

std::string job(const std::string& phases) {
  return "program = 1\n[aquifer]\nthickness = 10\nvelocity = 0.2\nretardation = 4\nhalf_life = 1000\n" + phases +
         "diffusion = 0\ndispersivity = { longitudinal = 5, transverse_horizontal = 0.5, transverse_vertical = 0.05 }"
         "\n[source]\nwidth = 1e7\nbottom = 0\ntop = 10\nconcentration = 1\n[numerics]\nngauss = 256\n"
         "[[wells]]\nx = 60\ny = 0\nz = 5\n[breakthrough]\nfrom = 500\nto = 4000\nstep = 500\n";
}

TEST(DecayPhases, EachConventionIsTheOneDimensionalSolution) {
  const double lambda = std::numbers::ln2 / 1000, R = 4, v = 0.2, D = 5 * 0.2;
  const struct {
    const char* line;
    double mu;
  } cases[] = {
      {"", lambda * R},  // the default: dissolved and sorbed
      {"decay_applies_to = \"dissolved and sorbed\"\n", lambda * R},
      {"decay_applies_to = \"dissolved\"\n", lambda},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const JobDefinition definition = JobDefinition::fromTomlText(job(c.line), "JOB.toml");
    const Results r = evaluate(definition.derive());
    const std::vector<double>& C = r.quantity("concentration").wells;
    for (std::size_t k = 0; k < r.wellTimes.size(); ++k) {
      const double expected = oneDimensional(60, r.wellTimes[k], v, D, R, c.mu);
      EXPECT_NEAR(C[k], expected, 1e-9 * expected) << "t = " << r.wellTimes[k];
    }
  }
  // The two conventions differ by far: at 4000 d the dissolved-only plume is some 1.8 times as strong.
  const double both =
      evaluate(JobDefinition::fromTomlText(job(""), "A.toml").derive()).quantity("concentration").wells[7];
  const double dissolved =
      evaluate(JobDefinition::fromTomlText(job("decay_applies_to = \"dissolved\"\n"), "B.toml").derive())
          .quantity("concentration")
          .wells[7];
  EXPECT_GT(dissolved, 1.5 * both);
}

TEST(DecayPhases, TheKeyIsExplainedAndItsSlipsRefused) {
  const JobDefinition definition = JobDefinition::fromTomlText(job("decay_applies_to = \"dissolved\"\n"), "JOB.toml");
  bool stated = false;
  for (const DerivedValue& d : definition.derivedValues()) {
    if (d.name == "DECAY") stated = d.formula == "DECAY = lambda / R (decay of the dissolved phase only)";
  }
  EXPECT_TRUE(stated);
  EXPECT_EQ(definition.derive().values.DECAY, std::numbers::ln2 / 1000 / 4);
  try {
    JobDefinition::fromTomlText(job("decay_applies_to = \"sorbed\"\n"), "JOB.toml");
    ADD_FAILURE() << "accepted";
  } catch (const JobFileError& e) {
    EXPECT_STREQ(e.what(),
                 "JOB.toml:7: aquifer.decay_applies_to = \"sorbed\" must be \"dissolved and sorbed\" (the default) "
                 "or \"dissolved\"");
  }
}

}  // namespace
}  // namespace plumex::jobs
