// Warnings about a job that the programs run without a word: the job runs as
// written, but it is most likely not the job that was meant (a decimal comma
// that cuts a value short, a retardation factor below 1, a series far too
// short or absurdly long, output times after the plume has become steady).
//
// The warnings look at any values, checked or not (plumex run shows them before
// the run's own checks). Thread-safe: they read their arguments only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plumex/job.hpp"

namespace plumex {

/// One warning: the record of the input file it is about (from 1; 0 for the
/// job as a whole) and its text, one line.
struct InputWarning {
  long record = 0;
  std::string text;
};

/// The warnings a job's values raise, in this order:
///   - RETARD < 1, DECAY < 0, WIDTH = 0;
///   - an NTERMS below the rule of thumb 3 (THICK/x) sqrt(DISPX/DISPZ) at the
///     nearest output point off the source plane (a partial patch only);
///   - an NTERMS more than ten times the terms that count anywhere, when that
///     makes the run evaluate more than ABSURDSERIESWORK terms;
///   - output times after the plume has become steady at every output point
///     (a constant source only), in the digits written.
/// The output points are the wells and the grid's nodes (the programs' grid).
std::vector<InputWarning> valueWarnings(const Job& job);

/// The warnings an input file's bytes raise: records that hold more values
/// than the program reads from them, the rest being ignored ("0,1" reads as 0;
/// the text then suggests a decimal comma). `input` is the file's bytes, `job`
/// what program job.program read from them (it gives the lists' lengths).
std::vector<InputWarning> inputFileWarnings(std::string_view input, const Job& job);

/// A series work beyond this many term evaluations (ten seconds or more at the
/// billion a second of a current processor) is absurd when most of it is spent
/// on terms that are 0.
inline constexpr double ABSURDSERIESWORK = 1e10;

}  // namespace plumex
