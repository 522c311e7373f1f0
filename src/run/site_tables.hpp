// The CSV tables of a site job's run (jobs evaluated in memory): the wells'
// values and the control planes' discharges, one row per species and time,
// units in the header. Written with tooling::CsvTable (RFC 4180, formula-safe
// texts, shortest round-trip numbers). A job with a time origin has the date
// (YYYY-MM-DD, to the nearest day) of each time in a column after it.
#pragma once

#include <string>

#include "plumex/results.hpp"

namespace plumex::post {

/// well,species,time (UNIT)[,date],concentration (UNIT): one row per well, species
/// and time, in that order. A unit left empty in the labels shows no "( )".
std::string wellsTable(const Results& results);

/// plane,species,time (UNIT)[,date],discharge (UNIT),mean concentration (UNIT): one
/// row per plane, species and time; `dischargeUnit` as "mg/d". An empty mean
/// cell where the window is of infinite width.
std::string planesTable(const Results& results, const std::string& dischargeUnit);

}  // namespace plumex::post
