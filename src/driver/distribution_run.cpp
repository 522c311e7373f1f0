#include "driver/distribution_run.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/batch_response.hpp"
#include "driver/job.hpp"
#include "driver/node_records.hpp"
#include "driver/program.hpp"
#include "driver/run_values.hpp"
#include "driver/validation.hpp"
#include "kernel/gauss_legendre.hpp"
#include "kernel/node_accumulation.hpp"
#include "records/binary_records.hpp"
#include "records/output_file.hpp"
#include "records/run_stop.hpp"
#include "records/text_output.hpp"

namespace plumex {
namespace {

// The value that marks inactive cells in the grid files: the single-precision
// 1.0E30 (bits 7149F2CA), carried as the double 1.0000000150474662E+30.
constexpr double kInactiveCell = static_cast<double>(1.0e30f);

// Layer label of every header record of JOBID.UCN, 16 characters.
constexpr std::string_view kLayerLabel = "CONCENTRATION   ";
static_assert(kLayerLabel.size() == 16);

// Data bytes of a layer header record: three 32-bit integers, the time, the
// label and three more integers.
constexpr std::uint32_t kLayerHeaderBytes = 44;

// The concentrations of one time. Node (i, j, k) sits at position
// (i-1) + (j-1)*NX + (k-1)*NX*NY: x fastest, then y, then z. The store is sized
// to the grid itself, so every grid that passes the count checks (up to
// 251*251*80 nodes) fits. The single-precision copy feeds the layer records.
struct NodeStore {
  std::vector<double> concentration;
  std::vector<float> single;
};

std::size_t nodeIndex(const DistributionGrid& grid, std::int32_t i, std::int32_t j, std::int32_t k) {
  const auto nx = static_cast<std::size_t>(grid.NX);
  const auto ny = static_cast<std::size_t>(grid.NY);
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * nx +
         static_cast<std::size_t>(k - 1) * nx * ny;
}

// The record of a "count*value" line: the count in six columns, or in as
// many as it needs beyond 999,999 (a grid of more nodes than six digits hold
// would otherwise show asterisks where its readers expect the count).
// Returns the layout and the count's width.
std::pair<const records::RecordLayout&, std::size_t> repeatLayout(std::int32_t count) {
  static const std::array<records::RecordLayout, 5> layouts{
      records::parseLayout("(1X,I6,A1,E11.5)"), records::parseLayout("(1X,I7,A1,E11.5)"),
      records::parseLayout("(1X,I8,A1,E11.5)"), records::parseLayout("(1X,I9,A1,E11.5)"),
      records::parseLayout("(1X,I10,A1,E11.5)")};
  std::size_t extra = 0;
  for (std::int64_t limit = 999999; count > limit && extra + 1 < layouts.size(); limit = limit * 10 + 9) ++extra;
  return {layouts[extra], 6 + extra};
}

// Records 1 to 5, shared by JOBID.CNF and JOBID.MSH: the counts, then four
// "count*value" records (NX spacings of DX, NY of DY, NX*NY top heights, NX*NY*NZ
// layer thicknesses), each rendered into 19 characters (more for a count of
// seven or more digits) and written as it is.
void writeGridHead(records::TextOutput& out, const ProblemData& problem, const DistributionGrid& grid) {
  static const records::RecordLayout kCounts = records::parseLayout("(I5,1X,I5,1X,I5)");
  static const records::RecordLayout kText = records::parseLayout("(A)");
  constexpr std::size_t kRepeatChars = 13;  // the record's characters besides the count

  records::writeRecords(out, kCounts, {grid.NZ, grid.NY, grid.NX});
  const std::array<std::pair<std::int32_t, double>, 4> rows{{
      {grid.NX, problem.DX},
      {grid.NY, problem.DY},
      {grid.NX * grid.NY, grid.Z.back()},
      {grid.NX * grid.NY * grid.NZ, problem.DZ},
  }};
  for (const auto& [count, value] : rows) {
    const std::array<records::FieldValue, 3> items{count, std::string_view("*"), value};
    const auto [layout, width] = repeatLayout(count);
    const std::string text = records::writeText(layout, items, kRepeatChars + width);
    records::writeRecords(out, kText, {std::string_view(text)});
  }
}

void writeInactiveValue(records::TextOutput& out) {
  static const records::RecordLayout kLarge = records::parseLayout("(1X,1P,E12.3)");
  records::writeRecords(out, kLarge, {kInactiveCell});
}

bool hasSourceHistory(const Program& program) {
  return program.source == SourceKind::ConstructedHistory || program.source == SourceKind::SpecifiedHistory;
}

// The texts of the first three fields of a node record, x, y and z, for each
// grid coordinate, rendered once: a node record then renders at most its
// concentration.
class CoordinateTexts {
 public:
  CoordinateTexts(const records::RecordTemplate& record, const DistributionGrid& grid)
      : width_(static_cast<std::size_t>(record.slots()[0].width)),
        x_(record.fieldTexts(0, grid.X)),
        y_(record.fieldTexts(1, grid.Y)),
        z_(record.fieldTexts(2, grid.Z)) {}
  // Where the x, y and z texts of a node start.
  std::array<const char*, 3> of(const NodeAt& at) const {
    return {x_.data() + at.i * width_, y_.data() + at.j * width_, z_.data() + at.k * width_};
  }

 private:
  std::size_t width_;
  std::string x_, y_, z_;
};

// A node's progress record: its coordinates, the "+" making each overwrite
// the line of the one before.
const records::RecordLayout& nodeProgressLayout() {
  static const records::RecordLayout layout = records::parseLayout("('+',3(1P,E12.3))");
  return layout;
}

// Console progress and the concentration of every node, x outermost, z
// innermost, one node after the other through sourceResponse.
void computeNodesOneByOne(const RunJob& job, const DistributionGrid& grid, double t, kernel::GaussRule& rule,
                          records::TextOutput& console, NodeStore& store) {
  for (std::int32_t i = 1; i <= grid.NX; ++i) {
    const double x = grid.X[static_cast<std::size_t>(i - 1)];
    for (std::int32_t j = 1; j <= grid.NY; ++j) {
      const double y = grid.Y[static_cast<std::size_t>(j - 1)];
      for (std::int32_t k = 1; k <= grid.NZ; ++k) {
        const double z = grid.Z[static_cast<std::size_t>(k - 1)];
        records::stopIfInterrupted();
        records::writeRecords(console, nodeProgressLayout(), {x, y, z});
        store.concentration[nodeIndex(grid, i, j, k)] = sourceResponse(job, rule, x, y, z, t);
      }
    }
  }
}

// The progress record of a node and its record in JOBID.ASC.
const records::RecordLayout& nodeValuesLayout() {
  static const records::RecordLayout layout = records::parseLayout("(7X,5(1X,1P,E12.3))");
  return layout;
}

// The same values for the whole grid at once (kernel factor tables, shared
// among `threads` threads), then the same progress records in the same order
// and the records of JOBID.ASC, both written at the same time.
void computeNodesTogether(const RunJob& job, const DistributionGrid& grid, double t, kernel::GaussRule& rule,
                          int threads, ResponseWorkspace& workspace, std::vector<records::RecordBuffer>& consoleRing,
                          std::vector<records::RecordBuffer>& ascRing, records::TextOutput& console,
                          records::TextOutput& asc, NodeStore& store) {
  static const records::RecordTemplate kProgress(nodeProgressLayout(), 3);
  static const records::RecordTemplate kNode(nodeValuesLayout(), 4);
  static const records::RecordTemplate kTime(nodeValuesLayout(), 1);
  const CoordinateTexts progressTexts(kProgress, grid);
  const CoordinateTexts nodeTexts(kNode, grid);
  sourceResponseOnGrid(job, rule, {grid.X, grid.Y, grid.Z}, t, threads, workspace, store.concentration);
  // An interruption may have cut the evaluation short: its values are not written.
  records::stopIfInterrupted();
  const auto nx = static_cast<std::size_t>(grid.NX), ny = static_cast<std::size_t>(grid.NY);
  const std::array rings{&consoleRing, &ascRing};
  const std::array outs{&console, &asc};
  writeEachNodeRecord(
      grid, threads, rings, outs, [&](std::size_t stream, const NodeAt& at, records::RecordBuffer& buffer) {
        if (stream == 0) {
          buffer.add(kProgress, std::array{grid.X[at.i], grid.Y[at.j], grid.Z[at.k]}, progressTexts.of(at));
          return;
        }
        // The time leads the file's records of this time, in the first piece.
        if (at.i == 0 && at.j == 0 && at.k == 0) buffer.add(kTime, std::array{t});
        const double c = store.concentration[at.i + nx * (at.j + ny * at.k)];
        const auto [x, y, z] = nodeTexts.of(at);
        buffer.add(kNode, std::array{grid.X[at.i], grid.Y[at.j], grid.Z[at.k], c},
                   std::array<const char*, 4>{x, y, z, nullptr});
      });
}

// JOBID.ASC on its own (after the nodes were computed one by one): the time,
// then one record per node in the order of computing.
void writeTextDistribution(const DistributionGrid& grid, double t, int threads,
                           std::vector<records::RecordBuffer>& ring, records::TextOutput& asc, const NodeStore& store) {
  static const records::RecordTemplate kNode(nodeValuesLayout(), 4);
  records::writeRecords(asc, nodeValuesLayout(), {t});
  const CoordinateTexts texts(kNode, grid);
  const auto nx = static_cast<std::size_t>(grid.NX), ny = static_cast<std::size_t>(grid.NY);
  const std::array rings{&ring};
  const std::array outs{&asc};
  writeEachNodeRecord(grid, threads, rings, outs, [&](std::size_t, const NodeAt& at, records::RecordBuffer& buffer) {
    const double c = store.concentration[at.i + nx * (at.j + ny * at.k)];
    const auto [x, y, z] = texts.of(at);
    buffer.add(kNode, std::array{grid.X[at.i], grid.Y[at.j], grid.Z[at.k], c},
               std::array<const char*, 4>{x, y, z, nullptr});
  });
}

// Each node's value rounded to nearest, in the store's own order.
void makeSingleCopy(NodeStore& store) {
  std::transform(store.concentration.begin(), store.concentration.end(), store.single.begin(),
                 [](double c) { return static_cast<float>(c); });
}

void putLittleEndian(std::byte* at, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) at[b] = static_cast<std::byte>((value >> (8 * b)) & 0xFFu);
}

// JOBID.UCN: per layer, top layer first, a declared header record and an open
// record of the layer's NX*NY values, rows from the largest y down, columns
// along x. Everything little-endian, reals in single precision.
void writeLayerRecords(const DistributionGrid& grid, double t, const NodeStore& store, std::vector<std::byte>& buffer,
                       records::OutputFile& ucn) {
  const auto time = std::bit_cast<std::uint32_t>(static_cast<float>(t));
  for (std::int32_t m = 1; m <= grid.NZ; ++m) {
    const std::int32_t k = grid.NZ - m + 1;

    std::array<std::byte, kLayerHeaderBytes> header{};
    putLittleEndian(&header[0], 1);  // transport step
    putLittleEndian(&header[4], 1);  // time step
    putLittleEndian(&header[8], 1);  // stress period
    putLittleEndian(&header[12], time);
    for (std::size_t c = 0; c < kLayerLabel.size(); ++c) header[16 + c] = static_cast<std::byte>(kLayerLabel[c]);
    putLittleEndian(&header[32], static_cast<std::uint32_t>(grid.NX));
    putLittleEndian(&header[36], static_cast<std::uint32_t>(grid.NY));
    putLittleEndian(&header[40], static_cast<std::uint32_t>(m));
    records::writeBinaryRecord(ucn, header, kLayerHeaderBytes);

    buffer.resize(static_cast<std::size_t>(grid.NX) * static_cast<std::size_t>(grid.NY) * 4);
    std::byte* at = buffer.data();
    for (std::int32_t j = grid.NY; j >= 1; --j) {
      for (std::int32_t i = 1; i <= grid.NX; ++i, at += 4) {
        putLittleEndian(at, std::bit_cast<std::uint32_t>(store.single[nodeIndex(grid, i, j, k)]));
      }
    }
    records::writeBinaryRecord(ucn, buffer, std::nullopt);
  }
}

}  // namespace

std::size_t nodeCount(const DistributionGrid& grid) {
  return static_cast<std::size_t>(grid.NX) * static_cast<std::size_t>(grid.NY) * static_cast<std::size_t>(grid.NZ);
}

double axisCoordinate(double min, double d, std::int32_t i) { return min + static_cast<double>(i - 1) * d; }

std::vector<double> axisCoordinates(double min, double d, std::int32_t count) {
  std::vector<double> values(static_cast<std::size_t>(std::max(count, 0)));
  for (std::int32_t i = 1; i <= count; ++i) values[static_cast<std::size_t>(i - 1)] = axisCoordinate(min, d, i);
  return values;
}

DistributionGrid buildDistributionGrid(const ProblemData& problem) {
  DistributionGrid grid;
  grid.NX = gridCount(problem.XMIN, problem.XMAX, problem.DX);
  grid.NY = gridCount(problem.YMIN, problem.YMAX, problem.DY);
  grid.NZ = gridCount(problem.ZMIN, problem.ZMAX, problem.DZ);
  validateDistributionCounts(problem, grid.NX, grid.NY, grid.NZ);
  grid.X = axisCoordinates(problem.XMIN, problem.DX, grid.NX);
  grid.Y = axisCoordinates(problem.YMIN, problem.DY, grid.NY);
  grid.Z = axisCoordinates(problem.ZMIN, problem.DZ, grid.NZ);
  return grid;
}

DistributionGrid setUpGrid(const ProblemData& problem, records::TextOutput& cnf, records::TextOutput& msh) {
  static const records::RecordLayout kCorner = records::parseLayout("(3(1X,1P,E12.3))");

  const DistributionGrid grid = buildDistributionGrid(problem);

  writeGridHead(cnf, problem, grid);
  writeInactiveValue(cnf);
  cnf.close();

  // The mesh adds the grid's corner, half a spacing before the first node in x and y.
  writeGridHead(msh, problem, grid);
  records::writeRecords(msh, kCorner, {problem.XMIN - 0.5 * problem.DX, problem.YMIN - 0.5 * problem.DY, 0.0});
  writeInactiveValue(msh);
  msh.close();
  return grid;
}

void runDistributions(const RunJob& job, const DistributionGrid& grid, records::TextOutput& console,
                      records::TextOutput& asc, records::OutputFile& ucn) {
  static const records::RecordLayout kHeadingHistory =
      records::parseLayout("(/,/,' CALCULATING CONCENTRATION DISTRIBUTIONS',/)");
  static const records::RecordLayout kHeadingConstant =
      records::parseLayout("(/,/,' CALCULATING CONCENTRATION DISTRIBUTIONS')");
  static const records::RecordLayout kTimeHeading =
      records::parseLayout("(/,' concentration distribution at time : ',1P,E12.3,/)");

  const ProblemData& problem = job.problem;
  const bool ruleForEachTime = job.program.kernel == kernel::KernelVariant::SharedRule;
  kernel::GaussRule rule;  // plumex1: this time's rule; otherwise the kernel's working storage

  NodeStore store;
  store.concentration.resize(nodeCount(grid));
  store.single.resize(nodeCount(grid));
  std::vector<std::byte> layer;
  layer.reserve(static_cast<std::size_t>(grid.NX) * static_cast<std::size_t>(grid.NY) * 4);

  // With an unsupported NGAUSS the nodes go one by one, so that the run stops at
  // the very node where the rule is first built.
  const bool together = batchEvaluationPossible(job);
  const int threads = evaluationThreads();
  ResponseWorkspace workspace;
  workspace.unit.stop = &records::interruptRequest();  // a huge job still stops within a block of work
  const UnitResponseScope kept(workspace.kept, nodeCount(grid), problem.NTIMES > 1 ? KEPT_GRID_RESPONSES_BYTES : 0);
  std::vector<records::RecordBuffer> consoleRing(NODE_RING_SLOTS, records::RecordBuffer(console));
  std::vector<records::RecordBuffer> ascRing(NODE_RING_SLOTS, records::RecordBuffer(asc));

  const records::ConsoleFlushTimer timer(console);
  records::writeRecords(console, hasSourceHistory(job.program) ? kHeadingHistory : kHeadingConstant);
  for (std::int32_t n = 1; n <= problem.NTIMES; ++n) {
    records::stopIfInterrupted();
    const double t = problem.TIMES[static_cast<std::size_t>(n - 1)];
    records::writeRecords(console, kTimeHeading, {t});
    if (ruleForEachTime) kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), problem.NGAUSS, rule);
    console.flush();
    if (together) {
      computeNodesTogether(job, grid, t, rule, threads, workspace, consoleRing, ascRing, console, asc, store);
    } else {
      computeNodesOneByOne(job, grid, t, rule, console, store);
      writeTextDistribution(grid, t, threads, ascRing, asc, store);
    }
    makeSingleCopy(store);
    writeLayerRecords(grid, t, store, layer, ucn);
    if (job.values) job.values->grid(n, store.concentration);
    // A finished time goes to the system at once, so that a later failure (a
    // full disk) or an interruption cannot take it with it.
    asc.flush();
    ucn.flush();
  }
  console.flush();
}

}  // namespace plumex
