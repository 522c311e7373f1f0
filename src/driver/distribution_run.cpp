#include "driver/distribution_run.hpp"

#include "driver/job.hpp"
#include "records/output_file.hpp"
#include "records/text_output.hpp"

namespace plumex {

// Placeholders until the distribution run is built.
DistributionGrid setUpGrid(const ProblemData&, records::TextOutput&, records::TextOutput&) { return {}; }

void runDistributions(const Job&, const DistributionGrid&, records::TextOutput&, records::TextOutput&,
                      records::OutputFile&) {}

}  // namespace plumex
