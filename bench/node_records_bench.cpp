// The records a distribution run writes for every node: the console progress
// record ('+',3(1P,E12.3)) and the JOBID.ASC record (7X,5(1X,1P,E12.3)), put
// into record buffers from their templates, in the order of computing (x
// outermost, z innermost) over a 101 x 95 x 20 grid.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "records/layout.hpp"
#include "records/text_output.hpp"

namespace {

using plumex::records::parseLayout;
using plumex::records::RecordBuffer;
using plumex::records::RecordLayout;
using plumex::records::RecordTemplate;
using plumex::records::TextOutput;

constexpr int NX = 101, NY = 95, NZ = 20;

std::vector<double> axis(double min, double d, int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(min + i * d);
  return v;
}

// range(0): 0 for a concentration that varies with z (a partial patch), 1 for
// one that does not (a full-thickness patch: the same value down a column).
void BM_nodeRecords(benchmark::State& state) {
  static const RecordLayout progress = parseLayout("('+',3(1P,E12.3))");
  static const RecordLayout values = parseLayout("(7X,5(1X,1P,E12.3))");
  static const RecordTemplate progressRecord(progress, 3);
  static const RecordTemplate valuesRecord(values, 4);
  const bool sameDownColumn = state.range(0) != 0;
  const std::vector<double> X = axis(0, 5, NX), Y = axis(-235, 5, NY), Z = axis(0, 1, NZ);
  const TextOutput console = TextOutput::memoryConsole();
  const TextOutput file = TextOutput::memoryFile();
  RecordBuffer progressBuffer(console), valuesBuffer(file);
  progressBuffer.reserve(std::size_t{NY} * NZ * 40);
  valuesBuffer.reserve(std::size_t{NY} * NZ * 70);
  std::vector<double> plane(std::size_t{NY} * NZ);
  for (int j = 0; j < NY; ++j) {
    for (int k = 0; k < NZ; ++k) {
      plane[std::size_t(j) * NZ + k] = std::exp(-0.001 * Y[j] * Y[j] - (sameDownColumn ? 0.0 : 0.1 * Z[k]));
    }
  }
  double scale = 1.0;
  for (auto _ : state) {
    // One x plane per iteration; the concentrations change from one to the next.
    scale *= 1.0000001;
    progressBuffer.clear();
    valuesBuffer.clear();
    const double x = X[static_cast<std::size_t>(state.iterations() % NX)];
    for (int j = 0; j < NY; ++j) {
      for (int k = 0; k < NZ; ++k) {
        const double c = scale * plane[std::size_t(j) * NZ + k];
        progressBuffer.add(progressRecord, std::array{x, Y[j], Z[k]});
        valuesBuffer.add(valuesRecord, std::array{x, Y[j], Z[k], c});
      }
    }
    benchmark::DoNotOptimize(progressBuffer.bytes().data());
    benchmark::DoNotOptimize(valuesBuffer.bytes().data());
  }
  state.SetItemsProcessed(state.iterations() * NY * NZ);
}
BENCHMARK(BM_nodeRecords)->Arg(0)->Arg(1);

}  // namespace
