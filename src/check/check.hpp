// plumex check: estimates how far the job's values depend on NGAUSS and
// NTERMS, reports the values whose estimates exceed a tolerance, and finds the
// NGAUSS and NTERMS that bring them below it (plumex/accuracy.hpp).
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "plumex/accuracy.hpp"

namespace plumex::post {

struct CheckOptions {
  double tol = 1.0e-3;
  std::optional<double> floor;  // default: 1e-6 times the largest concentration of the job
};

// Exit status of a check that found estimates above the tolerance.
inline constexpr int CHECKFAILEDSTATUS = 1;

// The job as the programs would run it: the program named on the first line of
// JOB.LST, JOB.INP read and validated as the programs do (readRunInputOf,
// prepareCheck). The results files are not needed. Files that are missing or
// do not fit together throw ResultsError (readRunInputOf); a job that cannot
// be read or checked, and an NGAUSS that no rule supports, tooling::Failure
// (status 2).
JobToCheck loadJobToCheck(const std::string& stem);

// A site job (its TOML job, as run or as it stands, has species, several
// sources, screens or control planes) and no program's run beside it: throws
// tooling::Failure, status 1, "STEM: a site job (species PCE, TCE): plumex
// check estimates the accuracy of one program's run (STEM.INP, STEM.LST), and
// a site job is evaluated in memory without one". loadJobToCheck calls it first.
void refuseSiteJob(const std::string& stem);

// One output against the tolerance and the floor. Only values above the floor
// (|value| > floor, or not finite) count for the estimates; every negative value
// is counted.
struct OutputSummary {
  std::size_t aboveFloor = 0, exceeding = 0, negative = 0;
  double largest = 0;              // largest estimate above the floor
  std::vector<std::size_t> worst;  // up to WORSTSHOWN indices, largest estimate first
};
inline constexpr std::size_t WORSTSHOWN = 5;

// The summary of one output, gathered value by value in output order, in
// memory bounded by the WORSTSHOWN values it keeps.
class OutputTally {
 public:
  OutputTally(int distribution, double tol, double floor);
  void add(std::size_t index, const EstimatedValue& value);
  int distribution() const { return distribution_; }
  std::size_t count() const { return count_; }
  const OutputSummary& summary() const { return summary_; }
  // The values of summary().worst, in the same order.
  const std::vector<EstimatedValue>& worstValues() const { return worstValues_; }

 private:
  int distribution_;
  double tol_, floor_;
  std::size_t count_ = 0;
  OutputSummary summary_;
  std::vector<EstimatedValue> worstValues_;
};

OutputSummary summariseOutput(const CheckedOutput& output, double tol, double floor);

// Writes the report of the job to `out`; returns 0 when every estimate is below
// the tolerance and CHECKFAILEDSTATUS otherwise.
int checkJob(const std::string& stem, const CheckOptions& options, std::ostream& out);

}  // namespace plumex::post
