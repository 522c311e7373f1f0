// The grid set-up and the distribution run, on memory files. Expected bytes
// come from the worked example of the grid files (XMIN 0, XMAX 100, DX 10, YMIN
// -20, YMAX 20, DY 10, ZMIN 0, ZMAX 10, DZ 5) and from node values known
// exactly without the quadrature (run_fixture.hpp): the source plane and the
// x factor's cut-off.
#include "driver/distribution_run.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "records/binary_records.hpp"
#include "records/output_file.hpp"
#include "records/run_stop.hpp"
#include "records/text_output.hpp"
#include "run_fixture.hpp"

namespace plumex {
namespace {

using test::JobRecords;

void setGrid(ProblemData& p, double XMIN, double XMAX, double DX, double YMIN, double YMAX, double DY, double ZMIN,
             double ZMAX, double DZ) {
  p.XMIN = XMIN, p.XMAX = XMAX, p.DX = DX;
  p.YMIN = YMIN, p.YMAX = YMAX, p.DY = DY;
  p.ZMIN = ZMIN, p.ZMAX = ZMAX, p.DZ = DZ;
}

ProblemData workedExample() {
  ProblemData p = test::referenceJobA();
  setGrid(p, 0, 100, 10, -20, 20, 10, 0, 10, 5);
  return p;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    result.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
  return result;
}

struct GridFiles {
  DistributionGrid grid;
  std::string cnf, msh;
};

GridFiles setUp(const ProblemData& problem) {
  auto cnf = records::TextOutput::memoryFile("JOB.CNF");
  auto msh = records::TextOutput::memoryFile("JOB.MSH");
  GridFiles files;
  files.grid = setUpGrid(problem, cnf, msh);
  EXPECT_FALSE(cnf.isOpen());
  EXPECT_FALSE(msh.isOpen());
  files.cnf = cnf.contents();
  files.msh = msh.contents();
  return files;
}

TEST(SetUpGrid, WorkedExample) {
  const GridFiles files = setUp(workedExample());
  EXPECT_EQ(files.grid.NX, 11);
  EXPECT_EQ(files.grid.NY, 5);
  EXPECT_EQ(files.grid.NZ, 3);
  EXPECT_EQ(files.grid.Y, (std::vector<double>{-20, -10, 0, 10, 20}));
  EXPECT_EQ(files.grid.Z, (std::vector<double>{0, 5, 10}));
  const std::vector<std::string> head = {"    3     5    11", "     11*0.10000E+02", "      5*0.10000E+02",
                                         "     55*0.10000E+02", "    165*0.50000E+01"};
  std::vector<std::string> cnf = head, msh = head;
  cnf.push_back("    1.000E+30");
  msh.push_back("   -5.000E+00   -2.500E+01    0.000E+00");
  msh.push_back("    1.000E+30");
  EXPECT_EQ(lines(files.cnf), cnf);
  EXPECT_EQ(lines(files.msh), msh);
}

TEST(SetUpGrid, CountsAndCoordinates) {
  struct Row {
    double XMIN, XMAX, DX;
    std::vector<double> X;
    const char* record2;
  };
  const Row rows[] = {
      {7, 7, 10, {7}, "      1*0.10000E+02"},
      {0, 10, 4, {0, 4, 8, 12}, "      4*0.40000E+01"},
      {0, 10, 3, {0, 3, 6, 9}, "      4*0.30000E+01"},
      // Computed directly: ten additions of 0.1 would end at 0.9999999999999999.
      {0,
       1,
       0.1,
       {0, 0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6000000000000001, 0.7000000000000001, 0.8, 0.9, 1.0},
       "     11*0.10000E+00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.record2);
    ProblemData p = workedExample();
    p.XMIN = row.XMIN, p.XMAX = row.XMAX, p.DX = row.DX;
    const GridFiles files = setUp(p);
    EXPECT_EQ(files.grid.X, row.X);
    EXPECT_EQ(lines(files.cnf).at(1), row.record2);
  }
}

// Counts of seven digits get the columns they need; six-digit counts keep
// their six: 231 x 117 x 37 = 999,999 nodes, 125 x 100 x 80 = 1,000,000 and
// 251 x 251 x 80 = 5,040,080 (the largest grid).
TEST(SetUpGrid, CountsBeyondSixDigitsWidenTheirField) {
  struct Row {
    double XMAX, YMIN, YMAX, ZMAX;
    std::vector<std::string> head;
  };
  const Row rows[] = {
      {2300,
       -580,
       580,
       3.6,
       {"   37   117   231", "    231*0.10000E+02", "    117*0.10000E+02", "  27027*0.36000E+01",
        " 999999*0.10000E+00"}},
      {1240,
       -495,
       495,
       7.9,
       {"   80   100   125", "    125*0.10000E+02", "    100*0.10000E+02", "  12500*0.79000E+01",
        " 1000000*0.10000E+00"}},
      {2500,
       -1250,
       1250,
       7.9,
       {"   80   251   251", "    251*0.10000E+02", "    251*0.10000E+02", "  63001*0.79000E+01",
        " 5040080*0.10000E+00"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.head[0]);
    ProblemData p = workedExample();
    setGrid(p, 0, row.XMAX, 10, row.YMIN, row.YMAX, 10, 0, row.ZMAX, 0.1);
    const GridFiles files = setUp(p);
    const std::vector<std::string> cnf = lines(files.cnf), msh = lines(files.msh);
    ASSERT_EQ(cnf.size(), 6u);
    ASSERT_EQ(msh.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(cnf.begin(), cnf.begin() + 5), row.head);
    EXPECT_EQ(std::vector<std::string>(msh.begin(), msh.begin() + 5), row.head);
  }
}

// A count check that fails stops before either grid file is written.
TEST(SetUpGrid, RefusedCountsWriteNothing) {
  ProblemData p = workedExample();
  p.XMAX = 2505;  // 251.0 spacings: NX = 252
  auto cnf = records::TextOutput::memoryFile("JOB.CNF");
  auto msh = records::TextOutput::memoryFile("JOB.MSH");
  try {
    setUpGrid(p, cnf, msh);
    ADD_FAILURE() << "no stop";
  } catch (const records::RunStop& stop) {
    EXPECT_EQ(stop.message, "Too many X points requested");
  }
  EXPECT_EQ(cnf.contents(), "");
  EXPECT_EQ(msh.contents(), "");
}

struct RunFiles {
  std::string console, asc, ucn;
};

RunFiles runGrid(JobRecords& records) {
  const GridFiles files = setUp(records.problem);
  auto console = records::TextOutput::memoryConsole();
  auto asc = records::TextOutput::memoryFile("JOB.ASC");
  auto ucn = records::OutputFile::memory("JOB.UCN");
  runDistributions(records.job(), files.grid, console, asc, ucn);
  return {console.contents(), asc.contents(), ucn.contents()};
}

std::string littleEndian(std::uint32_t v) {
  std::string bytes(4, '\0');
  for (int b = 0; b < 4; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
  return bytes;
}

std::string layerHeader(float t, std::int32_t NX, std::int32_t NY, std::int32_t m) {
  return littleEndian(1) + littleEndian(1) + littleEndian(1) + littleEndian(std::bit_cast<std::uint32_t>(t)) +
         "CONCENTRATION   " + littleEndian(static_cast<std::uint32_t>(NX)) +
         littleEndian(static_cast<std::uint32_t>(NY)) + littleEndian(static_cast<std::uint32_t>(m));
}

float valueAt(std::string_view data, std::size_t index) {
  std::uint32_t bits = 0;
  for (int b = 3; b >= 0; --b)
    bits = (bits << 8) | static_cast<unsigned char>(data[index * 4 + static_cast<std::size_t>(b)]);
  return std::bit_cast<float>(bits);
}

// The worked example with CO = 0.5 and a patch 40 wide: every node on the
// source plane lies in the patch, bounds included.
TEST(RunDistributions, WorkedExample) {
  JobRecords records(PLUMEX1);
  records.problem = workedExample();
  records.problem.CO = 0.5, records.problem.WIDTH = 40;
  records.problem.NTIMES = 2, records.problem.TIMES = {100, 50};
  const RunFiles out = runGrid(records);

  const std::vector<std::string> asc = lines(out.asc);
  ASSERT_EQ(asc.size(), 2u * (1 + 165));
  EXPECT_EQ(asc[0], "           1.000E+02");
  EXPECT_EQ(asc[1], "           0.000E+00   -2.000E+01    0.000E+00    5.000E-01");
  EXPECT_EQ(asc[166], "           5.000E+01");
  EXPECT_EQ(asc[167], asc[1]);

  // Per time and layer: 46 bytes of header record, 220 data bytes of values
  // with a 4-byte leading and a 2-byte trailing marker.
  ASSERT_EQ(out.ucn.size(), 2u * 816);
  const records::BinaryWalk walk = records::walkBinaryRecords(out.ucn);
  ASSERT_TRUE(walk.ok()) << walk.error;
  ASSERT_EQ(walk.records.size(), 2u * 3 * 2);
  for (std::size_t r = 0; r < walk.records.size(); r += 2) {
    const std::int32_t m = static_cast<std::int32_t>(r / 2 % 3) + 1;
    const float t = r < 6 ? 100.0f : 50.0f;
    SCOPED_TRACE("record " + std::to_string(r));
    EXPECT_EQ(walk.records[r].leadingWidth, 1);
    EXPECT_EQ(walk.records[r].data, layerHeader(t, 11, 5, m));
    EXPECT_EQ(walk.records[r + 1].leadingWidth, 4);
    EXPECT_EQ(walk.records[r + 1].trailingWidth, 2);
    ASSERT_EQ(walk.records[r + 1].data.size(), 220u);
    EXPECT_EQ(valueAt(walk.records[r + 1].data, 0), 0.5f);  // node (1, NY, k)
  }
}

// A grid whose every node is known: x = 0, 50, 100; y = -10 .. 30; z = 0, 5,
// 10 with the patch from z = 0 to 5 and 20 wide. At t <= 5 only the source
// plane carries concentration: the history's level inside the patch, 0
// elsewhere. Checks the node order of JOBID.ASC and every value of JOBID.UCN.
TEST(RunDistributions, EveryNodeInItsPlace) {
  JobRecords records(PLUMEX4);
  setGrid(records.problem, 0, 100, 50, -10, 30, 10, 0, 10, 5);
  records.problem.Z2 = 5, records.problem.WIDTH = 20;
  records.problem.NTIMES = 2, records.problem.TIMES = {5, 2};
  records.history.steps = {{0, 2}, {3, -1.5}};
  const double levels[] = {0.5, 2};
  const std::vector<double> X = {0, 50, 100}, Y = {-10, 0, 10, 20, 30}, Z = {0, 5, 10};
  auto expected = [&](int n, std::size_t i, std::size_t j, std::size_t k) {
    return X[i] == 0 && std::abs(Y[j]) <= 10 && Z[k] <= 5 ? levels[n] : 0.0;
  };
  const RunFiles out = runGrid(records);

  std::istringstream asc(out.asc);
  for (int n = 0; n < 2; ++n) {
    double t = 0;
    asc >> t;
    EXPECT_EQ(t, records.problem.TIMES[static_cast<std::size_t>(n)]);
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 5; ++j) {
        for (std::size_t k = 0; k < 3; ++k) {
          double x, y, z, c;
          asc >> x >> y >> z >> c;
          SCOPED_TRACE("time " + std::to_string(n) + " node " + std::to_string(i) + std::to_string(j) +
                       std::to_string(k));
          EXPECT_EQ(x, X[i]);
          EXPECT_EQ(y, Y[j]);
          EXPECT_EQ(z, Z[k]);
          EXPECT_EQ(c, expected(n, i, j, k));
        }
      }
    }
  }
  asc >> std::ws;
  EXPECT_TRUE(asc.eof());

  const records::BinaryWalk walk = records::walkBinaryRecords(out.ucn);
  ASSERT_TRUE(walk.ok()) << walk.error;
  ASSERT_EQ(walk.records.size(), 2u * 3 * 2);
  std::size_t r = 0;
  for (int n = 0; n < 2; ++n) {
    for (std::int32_t m = 1; m <= 3; ++m) {
      const std::size_t k = static_cast<std::size_t>(3 - m);  // top layer first
      EXPECT_EQ(walk.records[r++].data,
                layerHeader(static_cast<float>(records.problem.TIMES[static_cast<std::size_t>(n)]), 3, 5, m));
      const std::string_view values = walk.records[r++].data;
      ASSERT_EQ(values.size(), 15u * 4);
      std::size_t index = 0;
      for (std::size_t j = 5; j-- > 0;) {  // the row of largest y first
        for (std::size_t i = 0; i < 3; ++i) {
          SCOPED_TRACE("time " + std::to_string(n) + " layer " + std::to_string(m) + " row " + std::to_string(j));
          EXPECT_EQ(valueAt(values, index++), static_cast<float>(expected(n, i, j, k)));
        }
      }
    }
  }
}

// The console: plumex1 and plumex2 end their heading without the empty record
// that plumex3 and plumex4 add; each node line overwrites the previous one.
TEST(RunDistributions, ConsoleHeadings) {
  for (const Program* program : {&PLUMEX1, &PLUMEX2, &PLUMEX3, &PLUMEX4}) {
    SCOPED_TRACE(program->name);
    JobRecords records(*program);
    setGrid(records.problem, 0, 0, 1, 0, 0, 1, 4, 5, 1);
    records.problem.NTIMES = 1, records.problem.TIMES = {100};
    const bool history = program->number >= 3;
    const std::string expected = std::string("\r\n\r\n\r\nCALCULATING CONCENTRATION DISTRIBUTIONS\r\n") +
                                 (history ? "\r\n" : "") + "\r\nconcentration distribution at time :    1.000E+02\r\n" +
                                 "\r   0.000E+00   0.000E+00   4.000E+00" + "\r   0.000E+00   0.000E+00   5.000E+00";
    EXPECT_EQ(runGrid(records).console, expected);
  }
}

// More nodes than the 200,000 the store once held: 251 x 251 x 4 nodes, at
// t = 0 where every concentration is 0.
TEST(RunDistributions, StoreHoldsTheWholeGrid) {
  JobRecords records(PLUMEX1);
  setGrid(records.problem, 0, 250, 1, 0, 250, 1, 0, 3, 1);
  records.problem.NTIMES = 1, records.problem.TIMES = {0};
  const RunFiles out = runGrid(records);
  // 46 header bytes, 4 + 251*251*4 + 3 bytes of values per layer.
  EXPECT_EQ(out.ucn.size(), 4u * (46 + 4 + 252004 + 3));
  const records::BinaryWalk walk = records::walkBinaryRecords(out.ucn);
  ASSERT_TRUE(walk.ok()) << walk.error;
  ASSERT_EQ(walk.records.size(), 8u);
  EXPECT_EQ(walk.records[7].data, std::string(252004, '\0'));
  EXPECT_EQ(lines(out.asc).size(), 1u + 252004);
}

}  // namespace
}  // namespace plumex
