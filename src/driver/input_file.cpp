#include "driver/input_file.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace plumex {
namespace {

using records::FreeFormItem;
using records::TextInput;

// One free-form read call filling the given items in order.
void readValues(TextInput& in, std::initializer_list<FreeFormItem> items) {
  records::readFreeForm(in, std::span<const FreeFormItem>(items.begin(), items.size()));
}

// Entries whose count comes from the file are read one read call each and
// appended as they arrive, so storage is bounded by the file, never by the count.
// An entry that gets a null value keeps 0, the value of a field never read.
void readHistory(TextInput& in, ProblemData& problem) {
  readValues(in, {&problem.NHIST});
  for (std::int32_t i = 1; i <= problem.NHIST; ++i) {
    double time = 0, conc = 0;
    readValues(in, {&time, &conc});
    problem.HTIME.push_back(time);
    problem.HCONC.push_back(conc);
  }
}

void readSourceBlock(TextInput& in, ProblemData& problem, const Program& program) {
  switch (program.source) {
    case SourceKind::Constant: readValues(in, {&problem.CO}); break;
    case SourceKind::Decaying:
      readValues(in, {&problem.CO});
      readValues(in, {&problem.SRCDECAY});
      break;
    case SourceKind::ConstructedHistory:
    case SourceKind::SpecifiedHistory: readHistory(in, problem); break;
  }
}

void readObservations(TextInput& in, ProblemData& problem) {
  readValues(in, {&problem.NOBS});
  if (problem.NOBS <= 0) return;
  for (std::int32_t j = 1; j <= problem.NOBS; ++j) {
    double x = 0, y = 0, z = 0;
    readValues(in, {&x, &y, &z});
    problem.XOBS.push_back(x);
    problem.YOBS.push_back(y);
    problem.ZOBS.push_back(z);
  }
  readValues(in, {&problem.tMIN, &problem.tMAX, &problem.DELt});
}

// All NTIMES times are one read call. At most `timesKept` of them are kept; the
// rest are consumed unseen (the count check stops such a job before any time is used).
void readTimes(TextInput& in, ProblemData& problem, std::int32_t timesKept) {
  const std::int32_t kept = std::min(problem.NTIMES, timesKept);
  records::FreeFormRead read(in);
  for (std::int32_t k = 1; k <= kept; ++k) {
    double time = 0;
    read.item(&time);
    problem.TIMES.push_back(time);
  }
  read.skipReals(std::int64_t{problem.NTIMES} - kept);
  read.finish();
}

void readDistributions(TextInput& in, ProblemData& problem, std::int32_t timesKept) {
  readValues(in, {&problem.NTIMES});
  if (problem.NTIMES <= 0) return;
  readTimes(in, problem, timesKept);
  readValues(in, {&problem.XMIN, &problem.XMAX, &problem.DX});
  readValues(in, {&problem.YMIN, &problem.YMAX, &problem.DY});
  readValues(in, {&problem.ZMIN, &problem.ZMAX, &problem.DZ});
}

}  // namespace

ProblemData readInputFile(TextInput& in, const Program& program, std::int32_t timesKept) {
  ProblemData problem;
  problem.TITLE = records::readTextField(in, static_cast<int>(TITLEWIDTH));
  for (double* value : {&problem.V, &problem.ALPHAL, &problem.ALPHATH, &problem.ALPHATV, &problem.DSTAR, &problem.THICK,
                        &problem.DECAY, &problem.RETARD}) {
    readValues(in, {value});
  }
  readValues(in, {&problem.NGAUSS});
  readValues(in, {&problem.NTERMS});
  for (double* value : {&problem.WIDTH, &problem.Z1, &problem.Z2}) readValues(in, {value});
  readSourceBlock(in, problem, program);
  readObservations(in, problem);
  readDistributions(in, problem, timesKept);
  return problem;
}

}  // namespace plumex
