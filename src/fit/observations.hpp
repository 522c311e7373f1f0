// Observations: measured concentrations at monitoring wells, read from a CSV
// file in the job's units.
//
// The first line that is neither empty nor a comment ('#') is the header; it
// names the columns, in any order and any case:
//
//   well           a well of the job, by name        } one of the two
//   x, y, z        a point in the job's coordinates  }
//   time           the time of the sample
//   concentration  a number, or "<L" for a sample below its detection limit L
//   sd | weight    optional: the standard deviation of the value (in
//                  concentration units) or a relative weight
//   species        optional: the species measured, by name, for a site job
//                  with [[species]]; required when it has more than one
//                  (a job without [[species]] does not read it)
//
// Other columns (a date, a remark) are ignored. Fields follow RFC 4180: a
// field in double quotes may hold commas, line breaks and doubled quotes
// ("MW-1, north"; "MW ""A"""). A UTF-8 byte order mark before the header (as
// spreadsheets save "CSV UTF-8") is skipped. Every number must be finite: nan,
// inf and values beyond the range of a double are refused.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plumex/plumex.hpp"

namespace plumex::fit {

/// How the uncertainty of the values is given.
enum class Spread { none, sd, weight };

struct Observation {
  int line = 0;         // line of the CSV file, from 1
  std::string well;     // empty when given by coordinates
  std::string species;  // as given in the column "species"; empty without one
  Point point;          // resolved from `well` by resolveWells
  double time = 0;
  double value = 0;  // the concentration, or the detection limit of a non-detect
  bool nonDetect = false;
  double sd = 0;      // Spread::sd
  double weight = 1;  // Spread::weight
};

struct Observations {
  std::string file;  // as named to the user, for messages
  Spread spread = Spread::none;
  bool bySpecies = false;  // the header has a column "species"
  std::vector<Observation> rows;

  /// Observations with a measured value (not non-detects).
  int measuredCount() const;
};

/// Parses the CSV text; `file` names it in messages. Throws tooling::Failure (status 1)
/// naming the file, the line and the column, e.g.
/// "monitoring.csv:7: concentration "abc" is not a number",
/// "monitoring.csv:8: x "nan" is not a finite number".
Observations parseObservations(std::string_view text, const std::string& file);

/// Reads and parses a CSV file, named `name` in messages: a regular file only,
/// of at most tooling::MAXINPUTBYTES. Throws tooling::Failure (status 2) for a
/// missing file, a folder, a FIFO or a device, without waiting on it.
Observations readObservations(const std::filesystem::path& path, const std::string& name);

/// Gives each observation named by well the point of that well. Throws
/// tooling::Failure (status 1) for a name not in `names`: "monitoring.csv:7: unknown well "MW-9"".
void resolveWells(Observations& observations, const std::vector<std::string>& names, const std::vector<Point>& points);

/// Refuses an observation outside the job's domain (x < 0, z outside 0 .. THICK,
/// time <= 0), naming its line.
void checkDomain(const Observations& observations, double THICK);

}  // namespace plumex::fit
