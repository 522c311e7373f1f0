#include "driver/main_sequence.hpp"

namespace plumex {

// Placeholder until the main sequence is built.
int runProgram(const Program&) { return 0; }

}  // namespace plumex
