// Values that are not finite numbers, refused before the programs' checks.
//
// Every check compares values, and a comparison with NaN is false whichever
// way it is put: a NaN passes "RETARD must be > 0" written as RETARD <= 0, and
// an evaluation then returns NaN or numbers that look right and are not. An
// infinite value fails no check either and overflows inside the solution. So
// every value the job's program uses must be finite, and the first that is not
// is named. On the way through nothing is allocated: validate runs before every
// evaluation.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "api/job_access.hpp"

namespace plumex {
namespace {

std::string valueText(double value) {
  if (std::isnan(value)) return "nan";
  return value > 0 ? "inf" : "-inf";
}

void finite(const char* name, double value) {
  if (!std::isfinite(value)) notFiniteValue(name, name, value);
}

// Entry i of a list, named as the input file's remarks name it: "HTIME(2)".
void finiteEntry(const char* name, const std::vector<double>& list, std::size_t i) {
  if (!std::isfinite(list[i])) notFiniteValue(name, std::string(name) + "(" + std::to_string(i + 1) + ")", list[i]);
}

// Entries 1 .. count of the lists, as many as they all hold.
std::size_t entries(std::int32_t count, std::initializer_list<const std::vector<double>*> lists) {
  std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  for (const std::vector<double>* list : lists) n = std::min(n, list->size());
  return n;
}

}  // namespace

void notFiniteValue(const char* check, const std::string& name, double value) {
  throw JobError(check, name + " = " + valueText(value) + " is not a finite number");
}

void checkFiniteValues(const ProblemData& p, int program) {
  for (auto [name, value] : {std::pair{"V", p.V},
                             {"ALPHAL", p.ALPHAL},
                             {"ALPHATH", p.ALPHATH},
                             {"ALPHATV", p.ALPHATV},
                             {"DSTAR", p.DSTAR},
                             {"THICK", p.THICK},
                             {"DECAY", p.DECAY},
                             {"RETARD", p.RETARD},
                             {"WIDTH", p.WIDTH},
                             {"Z1", p.Z1},
                             {"Z2", p.Z2}}) {
    finite(name, value);
  }
  if (program <= 2) finite("CO", p.CO);
  if (program == 2) finite("SRCDECAY", p.SRCDECAY);
  if (program >= 3) {
    for (std::size_t i = 0; i < entries(p.NHIST, {&p.HTIME, &p.HCONC}); ++i) {  // pair by pair, as in the file
      finiteEntry("HTIME", p.HTIME, i);
      finiteEntry("HCONC", p.HCONC, i);
    }
  }
  if (p.NOBS > 0) {
    for (std::size_t j = 0; j < entries(p.NOBS, {&p.XOBS, &p.YOBS, &p.ZOBS}); ++j) {
      finiteEntry("XOBS", p.XOBS, j);
      finiteEntry("YOBS", p.YOBS, j);
      finiteEntry("ZOBS", p.ZOBS, j);
    }
    for (auto [name, value] : {std::pair{"tMIN", p.tMIN}, {"tMAX", p.tMAX}, {"DELt", p.DELt}}) finite(name, value);
  }
  if (p.NTIMES > 0) {
    for (std::size_t k = 0; k < entries(p.NTIMES, {&p.TIMES}); ++k) finiteEntry("TIMES", p.TIMES, k);
    for (auto [name, value] : {std::pair{"XMIN", p.XMIN},
                               {"XMAX", p.XMAX},
                               {"DX", p.DX},
                               {"YMIN", p.YMIN},
                               {"YMAX", p.YMAX},
                               {"DY", p.DY},
                               {"ZMIN", p.ZMIN},
                               {"ZMAX", p.ZMAX},
                               {"DZ", p.DZ}}) {
      finite(name, value);
    }
  }
}

}  // namespace plumex
