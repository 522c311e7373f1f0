// The input checks. Each either returns or stops the run with its one-line
// message (exit status 0), the stop naming the value the failed check is about
// (records::stopOnCheck: "RETARD", "Z1", "NGAUSS", ...). Within a check, lists
// are taken element by element and the first failure wins.
#pragma once

#include <cstdint>

#include "driver/program.hpp"
#include "kernel/problem_data.hpp"

namespace plumex {

// The programs check their fixed capacities (MAXOBS, MAXTIMES, MAXNX, MAXNY,
// MAXNZ) before the values; the library, which has none, leaves them out.
enum class CountLimits { Programs, None };

void validatePatch(const ProblemData& problem);
void validateSolutionParameters(const ProblemData& problem);
// RETARD, and the dispersion sums that the solution divides by or takes roots of.
void validateTransport(const ProblemData& problem);
void validateSource(const ProblemData& problem, const Program& program);
void validateObservations(const ProblemData& problem);
void validateObservations(const ProblemData& problem, CountLimits limits);
void validateGrid(const ProblemData& problem);
void validateDistributionCounts(const ProblemData& problem, std::int32_t NX, std::int32_t NY, std::int32_t NZ);
void validateDistributionCounts(const ProblemData& problem, std::int32_t NX, std::int32_t NY, std::int32_t NZ,
                                CountLimits limits);

// Number of grid nodes along one axis: trunc((max - min) * (1/d) + 0.5) + 1 in
// extended precision; a count that does not fit 32 bits becomes -2147483647.
std::int32_t gridCount(double min, double max, double d);

}  // namespace plumex
