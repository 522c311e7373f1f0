#include "driver/breakthrough_run.hpp"

#include "driver/job.hpp"
#include "records/text_output.hpp"

namespace plumex {

// Placeholder until the breakthrough-curve run is built.
std::int32_t countOutputTimes(const ProblemData&) { return 0; }

void runBreakthroughCurves(const Job&, std::int32_t, records::TextOutput&, records::TextOutput&) {}

}  // namespace plumex
