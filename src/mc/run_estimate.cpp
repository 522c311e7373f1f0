/*
 * Turns a run's counts into rough figures: solution evaluations, rank 0's memory and the size of
 * the results. It decides whether those figures are large enough to report, and formats them and
 * the progress line as text. estimateRun works in doubles, so huge counts cannot wrap. isLargeRun
 * and estimateText read its result.
 */
#include "mc/run_estimate.hpp"

#include <bit>
#include <cstdio>

#include "tooling/text.hpp"

namespace plumex::mc {
namespace {

constexpr double kTextNumber = 24;  // bytes of a number with 17 digits and its separator
constexpr double kGiB = 1024.0 * 1024 * 1024;

}  // namespace

RunEstimate estimateRun(const RunShape& s) {
  const double n = static_cast<double>(s.realisations);
  // Ceiling division, because rank 0 takes the largest share: 10 realisations on 4 ranks gives 3.
  const double share = static_cast<double>((s.realisations + s.ranks - 1) / s.ranks);  // rank 0's
  const double p = static_cast<double>(s.parameters), shown = static_cast<double>(s.shownValues);
  const double w = static_cast<double>(s.wellValues), g = static_cast<double>(s.gridValues);
  const double m = static_cast<double>(s.metrics), k = static_cast<double>(s.thresholds);
  // bit_width(N) is floor(log2 N) + 1 for N > 0, the number of levels of partial sums per thread;
  // it is 0 for no realisations.
  const double threads = s.threads, levels = static_cast<double>(std::bit_width(s.realisations));
  RunEstimate e;
  e.evaluations = n * (w + g);
  // Doubles count 8 bytes each. Per-thread exceedance counts are priced at 4 bytes each, and the
  // combined counts at 8.
  e.memoryBytes = n * p * 8                                           // drawn values
                  + n * (shown * 8 + 1 + 32)                          // checked: values shown, valid, outcome
                  + share * (w + m) * 8                               // this rank's rows
                  + share * w * 8                                     // sorted for the percentiles
                  + n * m * 8 + (s.keepRealisations ? n * w * 8 : 0)  // gathered on rank 0
                  + threads * levels * 2 * (w + g) * 8                // running sums
                  + threads * k * (w + g) * 4 + k * (w + g) * 8;      // exceedance counts
  // Every text cell is priced at kTextNumber bytes. Only the .npy file counts its binary 8 bytes
  // per value.
  e.outputBytes = (n * (2 + p + shown)                                // samples.csv
                   + n * (1 + m)                                      // metrics.csv
                   + w * (14 + k)                                     // wells.csv
                   + g * (2 + k)                                      // grid_NN.vti
                   + p * m) *
                      kTextNumber                          // sensitivity.csv
                  + (s.keepRealisations ? n * w * 8 : 0);  // wells_realisations.npy
  return e;
}

bool isLargeRun(const RunEstimate& e) {
  // Any one of the three limits is enough to make a run large.
  return e.memoryBytes >= kGiB || e.outputBytes >= kGiB || e.evaluations >= 1e10;
}

std::string byteSizeText(double bytes) {
  char text[48];
  // The largest unit the value reaches is chosen, and %.0f rounds the figure: 1.6 MiB prints as "2
  // MiB".
  if (bytes >= kGiB)
    std::snprintf(text, sizeof text, "%.1f GiB", bytes / kGiB);
  else if (bytes >= 1024 * 1024)
    std::snprintf(text, sizeof text, "%.0f MiB", bytes / (1024 * 1024));
  else if (bytes >= 1024)
    std::snprintf(text, sizeof text, "%.0f KiB", bytes / 1024);
  else
    std::snprintf(text, sizeof text, "%.0f bytes", bytes);
  return text;
}

std::string estimateText(const RunShape& s, const RunEstimate& e) {
  return "plumex mc: a large run: " + std::to_string(s.realisations) + " realisations of " +
         std::to_string(s.wellValues + s.gridValues) + " values (" + tooling::messageNumber(e.evaluations) +
         " evaluations of the solution), about " + byteSizeText(e.memoryBytes) + " of memory and " +
         byteSizeText(e.outputBytes) + " of results";
}

std::string progressText(std::uint64_t done, std::uint64_t total, std::uint64_t evaluated, double seconds) {
  char line[160];
  // With nothing evaluated, or no elapsed time, the rate would be zero or infinite, so only the
  // counts are printed. The test !(seconds > 0) also catches NaN.
  if (evaluated == 0 || !(seconds > 0)) {
    std::snprintf(line, sizeof line, "plumex mc: %llu of %llu realisations", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
    return line;
  }
  const double rate = static_cast<double>(evaluated) / seconds;
  std::snprintf(line, sizeof line, "plumex mc: %llu of %llu realisations, %.1f/s, %.0f s left",
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(total), rate,
                static_cast<double>(total - done) / rate);
  return line;
}

}  // namespace plumex::mc
