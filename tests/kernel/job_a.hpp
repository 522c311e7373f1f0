// Reference job A of the kernel tests: full-thickness patch, no decay, no
// retardation; `change` adjusts it for a variant (a partial patch, another rule).
#pragma once

#include <functional>

#include "kernel/problem_data.hpp"

namespace plumex::kernel {

inline ProblemData jobA(const std::function<void(ProblemData&)>& change = {}) {
  ProblemData p;
  p.V = 1;
  p.ALPHAL = 1;
  p.ALPHATH = 0.1;
  p.ALPHATV = 0.01;
  p.DSTAR = 0;
  p.THICK = 10;
  p.DECAY = 0;
  p.RETARD = 1;
  p.NGAUSS = 104;
  p.NTERMS = 50;
  p.WIDTH = 10;
  p.Z1 = 0;
  p.Z2 = 10;
  if (change) change(p);
  return p;
}

}  // namespace plumex::kernel
