// ProblemData: every value of the job's input file, filled once by the input
// reader and read-only afterwards. It is part of the public library (a Job holds
// one); the kernel reads it and the driver fills it, so neither depends on the
// other through it.
//
// Lists grow only as values are actually read; a count taken from the file is
// kept as read (it may exceed the list's capacity, or the number of entries the
// file really held), and the checks compare the count, not the list size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plumex/limits.hpp"

namespace plumex {

struct ProblemData {
  std::string TITLE = std::string(TITLEWIDTH, ' ');  // always TITLEWIDTH (80) characters

  double V = 0, ALPHAL = 0, ALPHATH = 0, ALPHATV = 0, DSTAR = 0;
  double THICK = 0, DECAY = 0, RETARD = 0;
  std::int32_t NGAUSS = 0, NTERMS = 0;
  double WIDTH = 0, Z1 = 0, Z2 = 0;

  // Source block: CO (plumex1, plumex2), SRCDECAY (plumex2),
  // NHIST with HTIME/HCONC (plumex3, plumex4).
  double CO = 0, SRCDECAY = 0;
  std::int32_t NHIST = 0;
  std::vector<double> HTIME, HCONC;

  std::int32_t NOBS = 0;
  std::vector<double> XOBS, YOBS, ZOBS;
  double tMIN = 0, tMAX = 0, DELt = 0;

  std::int32_t NTIMES = 0;
  std::vector<double> TIMES;
  double XMIN = 0, XMAX = 0, DX = 0;
  double YMIN = 0, YMAX = 0, DY = 0;
  double ZMIN = 0, ZMAX = 0, DZ = 0;
};

}  // namespace plumex
