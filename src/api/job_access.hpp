// What the library's files share beyond the public header: the program record
// of a job and the checks of the points, axes and times a caller passes in.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "driver/program.hpp"
#include "plumex/plumex.hpp"

namespace plumex {

// PLUMEX1 .. PLUMEX4; std::invalid_argument for any other number.
const Program& programOf(int number);

// The value a check's message is about ("RETARD" for "RETARD must be > 0");
// "job" for a message of no check.
std::string checkOfMessage(std::string_view message);

// Points as the programs check observation points (XOBS, ZOBS).
void validatePoints(const ProblemData& problem, std::span<const Point> points);

// Axes as the programs check the grid (XMIN, ZMIN, ZMAX): every node, in any order.
void validateAxes(const ProblemData& problem, const GridAxes& axes);

// No time below 0: JobError(check, message) for the first that is.
void validateTimes(std::span<const double> times, const char* check, const char* message);

}  // namespace plumex
