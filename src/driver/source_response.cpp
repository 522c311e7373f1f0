// sourceResponse: the concentration that the job's source causes at a point
// and time, from the kernel's response to a unit step of source concentration.
#include "driver/job.hpp"
#include "driver/source_history.hpp"

namespace plumex {
namespace {

// plumex3 and plumex4: superposition of the history's steps. A step adds its
// increment times the unit response for the time elapsed since it began; a step
// that begins at or after t adds nothing and costs no kernel evaluation. Steps
// are taken in input order and each term is added as it comes.
double sumOverSteps(const RunJob& job, kernel::GaussRule& rule, double x, double y, double z, double t) {
  double sum = 0.0;
  for (const SourceStep& step : job.history.steps) {
    const double elapsed = t - step.tStart;
    double term = 0.0;
    if (elapsed > 0.0) {
      term = kernel::unitPointSolution(job.problem, job.coefficients, job.program.kernel, rule, x, y, z, elapsed) *
             step.dConc;
    }
    sum = term + sum;
  }
  return sum;
}

}  // namespace

double sourceResponse(const RunJob& job, kernel::GaussRule& rule, double x, double y, double z, double t) {
  switch (job.program.source) {
    case SourceKind::Constant:
    case SourceKind::Decaying:
      // The source starts at time 0; the decaying source's exp(-SRCDECAY*t) is
      // applied inside the kernel variant, so both only scale by CO here.
      return kernel::unitPointSolution(job.problem, job.coefficients, job.program.kernel, rule, x, y, z, t) *
             job.problem.CO;
    case SourceKind::ConstructedHistory:
    case SourceKind::SpecifiedHistory: return sumOverSteps(job, rule, x, y, z, t);
  }
  return 0.0;
}

}  // namespace plumex
