// What the library's files share beyond the public header: the checks of the
// points, axes and times a caller passes in.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "driver/program.hpp"
#include "plumex/plumex.hpp"

namespace plumex {

// Throws JobError(check, "NAME = nan is not a finite number") ("inf", "-inf").
[[noreturn]] void notFiniteValue(const char* check, const std::string& name, double value);

// JobError naming the first value that program `program` uses and that is not
// a finite number ("HTIME(2) = nan is not a finite number", check "HTIME").
void checkFiniteValues(const ProblemData& problem, int program);

// Points as the programs check observation points (XOBS, ZOBS), each
// coordinate finite first (XOBS, YOBS, ZOBS): "wells[1].y = nan is not a
// finite number".
void validatePoints(const ProblemData& problem, std::span<const Point> points);

// Axes as the programs check the grid (XMIN, ZMIN, ZMAX): every node, in any
// order, each finite first (XMIN, YMIN, ZMIN): "x[3] = inf is not a finite number".
void validateAxes(const ProblemData& problem, const GridAxes& axes);

// No time that is not finite ("times[0] = nan is not a finite number") and
// none below 0: JobError(check, ...) for the first.
void validateTimes(std::span<const double> times, const char* check, const char* message);

}  // namespace plumex
