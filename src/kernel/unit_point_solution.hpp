// The unit point solution: concentration at (x, y, z) at elapsed time t after a
// unit step of concentration began at the patch source.
#pragma once

#include "kernel/gauss_legendre.hpp"
#include "kernel/problem_data.hpp"

namespace plumex::kernel {

// The kernel variants of the four programs.
enum class KernelVariant {
  SharedRule,      // plumex1: the caller builds the rule once per output time
  DecayingSource,  // plumex2: exponentially decaying source
  Standard,        // plumex3, plumex4
};

struct DerivedCoefficients {
  double VRET = 0, DISPX = 0, DISPY = 0, DISPZ = 0, HALFW = 0;
  bool PARTIAL = false;
};

DerivedCoefficients deriveCoefficients(const ProblemData& problem);

// In the SharedRule variant `rule` is the caller's rule for this t and is only
// read; otherwise it is working storage, rebuilt on every call that integrates.
// Throws GaussRuleStop for an unsupported NGAUSS.
double unitPointSolution(const ProblemData& problem, const DerivedCoefficients& coefficients, KernelVariant variant,
                         GaussRule& rule, double x, double y, double z, double t);

}  // namespace plumex::kernel
