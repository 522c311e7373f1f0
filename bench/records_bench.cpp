// The text writer on the line it writes most: one breakthrough-curve or
// distribution record, (7X,5(1X,1P,E12.3)) with five values, into a memory file.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "records/fields.hpp"
#include "records/layout.hpp"
#include "records/text_output.hpp"

namespace {

using plumex::records::FieldValue;
using plumex::records::parseLayout;
using plumex::records::RecordLayout;
using plumex::records::TextOutput;

// A memory file only grows; start a new one now and then so the run does not
// measure a huge string. The cost of the swap is shared by many records.
constexpr int kRecordsPerFile = 1 << 14;

void BM_writeRecordsObsLine(benchmark::State& state) {
  static const RecordLayout layout = parseLayout("(7X,5(1X,1P,E12.3))");
  std::array<FieldValue, 5> values{100.0, 0.52807, 1.2345e-7, 0.999869, 3.5e-12};
  TextOutput out = TextOutput::memoryFile();
  int written = 0;
  double t = 100.0;
  for (auto _ : state) {
    // Perturb the values so no rendering can be reused.
    t += 1.0;
    values[0] = t;
    plumex::records::writeRecords(out, layout, values);
    if (++written == kRecordsPerFile) {
      benchmark::DoNotOptimize(out.contents().data());
      out = TextOutput::memoryFile();
      written = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 74);
}
BENCHMARK(BM_writeRecordsObsLine);

void BM_renderExponentField(benchmark::State& state) {
  std::string out;
  out.reserve(64);
  double x = 1.0635;
  for (auto _ : state) {
    out.clear();
    plumex::records::renderExponentField(x, 12, 3, 1, 'E', out);
    benchmark::DoNotOptimize(out.data());
    x *= 1.0000001;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_renderExponentField);

}  // namespace

BENCHMARK_MAIN();
