// The source stage: the listing's source section, validateSource, and the
// SourceHistory of plumex3 and plumex4; and sourceResponse, the concentration
// that the job's source causes at a point and time.
#pragma once

#include <vector>

#include "driver/program.hpp"
#include "kernel/gauss_legendre.hpp"
#include "kernel/problem_data.hpp"

namespace plumex {

namespace records {
class TextOutput;
}
struct RunJob;

struct SourceStep {
  double tStart = 0;  // time at which the step begins
  double dConc = 0;   // change of the source concentration from then on
};

struct SourceHistory {
  std::vector<SourceStep> steps;  // input order; empty in plumex1 and plumex2
};

// Writes the source section of the listing, runs validateSource at its place
// and builds the history (plumex3, plumex4).
SourceHistory runSourceStage(records::TextOutput& listing, const ProblemData& problem, const Program& program);

// The history alone, as runSourceStage builds it, into `history` (whose storage
// is reused), without the listing or the checks: for a job that has passed
// validateSource. Empty in plumex1 and plumex2.
void buildSourceHistory(const ProblemData& problem, const Program& program, SourceHistory& history);

// Concentration at (x, y, z) and time t. In plumex1 `rule` is the rule the run
// built for t; otherwise it is the kernel's working storage.
double sourceResponse(const RunJob& job, kernel::GaussRule& rule, double x, double y, double z, double t);

}  // namespace plumex
