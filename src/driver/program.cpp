/*
 * Maps a program number from 1 to 4 to its Program constant and throws std::invalid_argument for
 * any other number.
 */
#include "driver/program.hpp"

#include <stdexcept>
#include <string>

namespace plumex {

const Program& programNumbered(int number) {
  switch (number) {
    case 1: return PLUMEX1;
    case 2: return PLUMEX2;
    case 3: return PLUMEX3;
    case 4: return PLUMEX4;
  }
  throw std::invalid_argument("program must be 1, 2, 3 or 4, not " + std::to_string(number));
}

}  // namespace plumex
