// The measures behind the input warnings (plumex/warnings.hpp): how many terms
// of the vertical series a job needs, how many count at all, what the series
// costs, and when a constant source's plume is steady. They take any values,
// checked or not: a measure without a meaning for the values is 0 or infinite.
#pragma once

#include "driver/program.hpp"
#include "kernel/problem_data.hpp"

namespace plumex {

// The smallest NTERMS of the rule of thumb for a partial patch, at the nearest
// output point off the source plane (0 when the patch spans the thickness or
// the job has no such point).
double suggestedTerms(const ProblemData& problem);

// The number of terms of the vertical series after which every term is
// exactly 0 wherever it counts: a term is 0 once its exponent
// (n pi/THICK)^2 DISPZ s passes 50, and at the rule points s where it does not
// yet, the x factor exp(-E) is 0 at every output point (E > 50 there too; the
// nearest output point off the source plane needs the smallest s). 0 when no
// term counts (a patch over the full thickness, or x factors that are 0
// everywhere); infinity when there is no such bound (no vertical dispersion,
// no output point off the source plane).
double termsThatCount(const ProblemData& problem, const Program& program);

// The work of the job's vertical series: per kernel evaluation (one per output
// time or distribution time, and per history step) NTERMS terms for each z
// value and each rule point. 0 for a patch over the full thickness.
double seriesWork(const ProblemData& problem, const Program& program);

// The time after which a constant source's plume is steady, in the digits
// written, at every output point: V t - RETARD x >= 6 sqrt(DISPX RETARD t) at
// the farthest x (0 when the job has no output point).
double steadyTime(const ProblemData& problem);

}  // namespace plumex
