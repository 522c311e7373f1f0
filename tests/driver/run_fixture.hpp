// A job for the run tests: reference job A (V = 1, ALPHAL = 1, ALPHATH = 0.1,
// ALPHATV = 0.01, DSTAR = 0, THICK = 10, DECAY = 0, RETARD = 1, NGAUSS = 104,
// NTERMS = 50, WIDTH = 10, Z1 = 0, Z2 = 10) with CO = 1, and the records a RunJob
// refers to, kept together.
//
// Values the tests can know without the kernel's quadrature:
// - on the source plane (x = 0) the unit response is exactly 1 inside the patch
//   (|y| <= WIDTH/2, Z1 <= z <= Z2, bounds included) and 0 outside, for t > 0;
// - with Dx = 1 the x factor's exponent (x - s)^2/(4s) exceeds 50 for every s
//   below (x + 100) - sqrt((x + 100)^2 - x^2), so the response is exactly 0 there:
//   at x = 50 up to t = 8.5, at x = 100 up to t = 26.
#pragma once

#include "driver/job.hpp"
#include "driver/program.hpp"
#include "driver/source_history.hpp"
#include "kernel/problem_data.hpp"
#include "kernel/unit_point_solution.hpp"

namespace plumex::test {

inline ProblemData referenceJobA() {
  ProblemData p;
  p.V = 1, p.ALPHAL = 1, p.ALPHATH = 0.1, p.ALPHATV = 0.01, p.DSTAR = 0;
  p.THICK = 10, p.DECAY = 0, p.RETARD = 1;
  p.NGAUSS = 104, p.NTERMS = 50;
  p.WIDTH = 10, p.Z1 = 0, p.Z2 = 10;
  p.CO = 1;
  return p;
}

struct JobRecords {
  const Program& program;
  ProblemData problem = referenceJobA();
  SourceHistory history;
  kernel::DerivedCoefficients coefficients;

  explicit JobRecords(const Program& p) : program(p) {}
  // The job as the main sequence hands it to a run: coefficients derived last.
  RunJob job() {
    coefficients = kernel::deriveCoefficients(problem);
    return RunJob{program, problem, history, coefficients};
  }
};

}  // namespace plumex::test
