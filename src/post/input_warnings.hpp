// Warnings about an input file that the programs accept without a word: the
// job still runs as written, but it is most likely not the job that was meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/program.hpp"
#include "kernel/problem_data.hpp"

namespace plumex::post {

// One warning: the record it is about (0 for the job as a whole) and the text.
struct InputWarning {
  long record = 0;
  std::string text;
};

// A series work beyond this many term evaluations (ten seconds or more at the
// billion a second of a current processor) is absurd when most of it is spent
// on terms that are 0.
inline constexpr double ABSURDSERIESWORK = 1e10;

// Records that hold more values than the program reads from them (a decimal
// comma: "0,1" reads as 0 and the 1 is ignored). `input` is the file's bytes;
// `problem` what the program read from it (it gives the list lengths).
std::vector<InputWarning> unreadValues(std::string_view input, const ProblemData& problem, const Program& program);

// Values that are valid but unusual: RETARD < 1, DECAY < 0, WIDTH = 0; an
// NTERMS below the rule of thumb 3 (THICK/x) sqrt(DISPX/DISPZ) at the nearest
// output point off the source plane, or far beyond the terms that count when
// that makes the run's work absurd (ABSURDSERIESWORK); output times after the
// plume has become steady at every output point (constant source only).
std::vector<InputWarning> unusualValues(const ProblemData& problem, const Program& program);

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

}  // namespace plumex::post
