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

// Records that hold more values than the program reads from them (a decimal
// comma: "0,1" reads as 0 and the 1 is ignored). `input` is the file's bytes;
// `problem` what the program read from it (it gives the list lengths).
std::vector<InputWarning> unreadValues(std::string_view input, const ProblemData& problem, const Program& program);

// Values that are valid but unusual: RETARD < 1, DECAY < 0, WIDTH = 0; an
// NTERMS below the rule of thumb 3 (THICK/x) sqrt(DISPX/DISPZ) at the nearest
// output point off the source plane; output times after the plume has become
// steady at every output point (constant source only).
std::vector<InputWarning> unusualValues(const ProblemData& problem, const Program& program);

// The smallest NTERMS of the rule of thumb for a partial patch, at the nearest
// output point off the source plane (0 when the patch spans the thickness or
// the job has no such point).
double suggestedTerms(const ProblemData& problem);

// The time after which a constant source's plume is steady, in the digits
// written, at every output point: V t - RETARD x >= 6 sqrt(DISPX RETARD t) at
// the farthest x (0 when the job has no output point).
double steadyTime(const ProblemData& problem);

}  // namespace plumex::post
