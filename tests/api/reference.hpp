// The library's values against their definition: the driver's point-by-point
// sourceResponse, with the history built by the source stage the programs run
// (listing and all), and in plumex1 the rule built for each time, as a run does.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "driver/job.hpp"
#include "driver/source_history.hpp"
#include "kernel/gauss_legendre.hpp"
#include "kernel/unit_point_solution.hpp"
#include "plumex/plumex.hpp"
#include "records/text_output.hpp"

namespace plumex::test {

class PointByPoint {
 public:
  explicit PointByPoint(const Job& job) : program_(programNumbered(job.program)), problem_(job.values) {
    records::TextOutput listing = records::TextOutput::memoryFile();
    history_ = runSourceStage(listing, problem_, program_);
    coefficients_ = kernel::deriveCoefficients(problem_);
  }

  double operator()(double x, double y, double z, double t) const {
    const RunJob job{program_, problem_, history_, coefficients_};
    kernel::GaussRule rule;
    if (program_.kernel == kernel::KernelVariant::SharedRule) {
      kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), problem_.NGAUSS, rule);
    }
    return sourceResponse(job, rule, x, y, z, t);
  }

 private:
  const Program& program_;
  ProblemData problem_;
  SourceHistory history_;
  kernel::DerivedCoefficients coefficients_;
};

}  // namespace plumex::test
