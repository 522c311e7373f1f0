// The distribution run and the grid files: the regular grid, JOBID.CNF and
// JOBID.MSH before any concentration, then JOBID.ASC and JOBID.UCN per time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/problem_data.hpp"

namespace plumex {

namespace records {
class TextOutput;
class OutputFile;
}  // namespace records
struct RunJob;

struct DistributionGrid {
  std::int32_t NX = 0, NY = 0, NZ = 0;
  std::vector<double> X, Y, Z;  // X(i) = XMIN + (i-1)*DX, and so on
};

// NX * NY * NZ.
std::size_t nodeCount(const DistributionGrid& grid);

// Node i (1 .. count) of an axis from `min` by `d`: min + (i-1)*d, computed
// from its index and rounded once (never by adding d to the node before), as
// the programs' grid has it.
double axisCoordinate(double min, double d, std::int32_t i);

// Nodes 1 .. count of such an axis (none for a count below 1).
std::vector<double> axisCoordinates(double min, double d, std::int32_t count);

// After validateGrid: the counts, validateDistributionCounts (which may stop the
// run) and the coordinates, each computed directly from its index.
DistributionGrid buildDistributionGrid(const ProblemData& problem);

// buildDistributionGrid, then JOBID.CNF and JOBID.MSH written and closed.
DistributionGrid setUpGrid(const ProblemData& problem, records::TextOutput& cnf, records::TextOutput& msh);

void runDistributions(const RunJob& job, const DistributionGrid& grid, records::TextOutput& console,
                      records::TextOutput& asc, records::OutputFile& ucn);

}  // namespace plumex
