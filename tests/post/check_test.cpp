// plumex check. End to end, plumex1 runs small jobs built from the cases of
// an accuracy study of the solution, and the check's report is held against
// data/check_reference.txt (made by data/check_reference.py, apart from our
// code): the values it recomputes against the method's values, its estimates
// against the true errors, and its recommendations against the true errors of
// the values they recommend.
#include "check/check.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "post_fixture.hpp"
#include "run/job_results.hpp"

namespace plumex::test {
namespace {

// ---- check_reference.txt ----

struct ReferenceRow {
  std::string name;
  double x, y, z, t;
  int NGAUSS, NTERMS;  // NGAUSS 0: the exact value
  double value;
};

const std::vector<ReferenceRow>& referenceRows() {
  static const std::vector<ReferenceRow> rows = [] {
    std::istringstream in(readFile(PLUMEX_TEST_DATA_DIR "/check_reference.txt"));
    std::vector<ReferenceRow> r;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      ReferenceRow row;
      fields >> row.name >> row.x >> row.y >> row.z >> row.t >> row.NGAUSS >> row.NTERMS >> row.value;
      r.push_back(row);
    }
    return r;
  }();
  return rows;
}

std::optional<double> reference(const std::string& name, double x, double y, double z, double t, int NGAUSS,
                                int NTERMS) {
  for (const ReferenceRow& r : referenceRows()) {
    if (r.name == name && r.x == x && r.y == y && r.z == z && r.t == t && r.NGAUSS == NGAUSS && r.NTERMS == NTERMS) {
      return r.value;
    }
  }
  return std::nullopt;
}

// ---- Reading the report ----

struct ReportedValue {
  double x, y, z, t, value, estimate;
  std::vector<double> comparisons;  // with the other rule, then with half and twice the terms
};

// The rows under every "worst values:" heading.
std::vector<ReportedValue> worstValues(const std::string& report) {
  std::istringstream in(report);
  std::vector<ReportedValue> values;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.find("worst values:") != std::string::npos) {
      inTable = true;
      continue;
    }
    ReportedValue v;
    std::istringstream fields(line);
    if (inTable && fields >> v.x >> v.y >> v.z >> v.t >> v.value >> v.estimate) {
      for (double c; fields >> c;) v.comparisons.push_back(c);
      values.push_back(v);
    } else {
      inTable = false;
    }
  }
  return values;
}

// The number after "  NGAUSS " or "  NTERMS " at the start of a recommendation line.
std::optional<int> recommended(const std::string& report, const std::string& quantity) {
  const std::size_t at = report.find("\n  " + quantity + " ", report.find("Recommendation"));
  if (at == std::string::npos || report.find("Recommendation") == std::string::npos) return std::nullopt;
  return std::atoi(report.c_str() + at + 4 + quantity.size());
}

// ---- Jobs ----

// A plumex1 job with CO = 1 and one output time: DSTAR = 0, THICK = 10,
// DECAY = 0, RETARD = 1, Z1 = 0.
struct StudyJob {
  double V, ALPHAL, ALPHATH, ALPHATV;
  int NGAUSS, NTERMS;
  double WIDTH, Z2;
};
constexpr StudyJob JOB_A{1, 1, 0.1, 0.01, 104, 50, 10, 10};
constexpr StudyJob JOB_A_PARTIAL{1, 1, 0.1, 0.01, 104, 50, 10, 5};
constexpr StudyJob JOB_A_NGAUSS20{1, 1, 0.1, 0.01, 20, 50, 10, 10};
constexpr StudyJob JOB_A_NGAUSS256{1, 1, 0.1, 0.01, 256, 50, 10, 10};
constexpr StudyJob HIGH_PECLET{1, 0.5, 0.05, 0.005, 104, 50, 20, 10};

std::string studyInput(const StudyJob& j, const std::vector<std::array<double, 3>>& wells, double t) {
  std::ostringstream s;
  s << "Accuracy check job\r\n"
    << j.V << "\r\n"
    << j.ALPHAL << "\r\n"
    << j.ALPHATH << "\r\n"
    << j.ALPHATV << "\r\n0\r\n10\r\n0\r\n1\r\n"
    << j.NGAUSS << "\r\n"
    << j.NTERMS << "\r\n"
    << j.WIDTH << "\r\n0\r\n"
    << j.Z2 << "\r\n1\r\n"
    << wells.size() << "\r\n";
  for (const auto& w : wells) s << w[0] << ' ' << w[1] << ' ' << w[2] << "\r\n";
  s << t << ' ' << t << " 1\r\n0\r\n";
  return s.str();
}

class CheckedJob : public FinishedJobFixture {
 protected:
  int run(const std::string& command) {
    const int status = std::system(("cd '" + dir.string() + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs `program` on JOB, then the check with `options`; the report goes to `report`.
  int runAndCheck(const std::string& program, const std::string& options) {
    for (const char* suffix : {".LST", ".OBS", ".UCN"}) std::filesystem::remove(file(suffix));
    EXPECT_EQ(run("printf 'JOB\\n' | '" PLUMEX_BIN_DIR "/" + program + "' > console.txt"), 0);
    const int status = run("'" PLUMEX_BIN_DIR "/plumex' check JOB " + options + " > report.txt 2> error.txt");
    report = readFile(dir / "report.txt");
    EXPECT_EQ(readFile(dir / "error.txt"), "");
    return status;
  }
  std::string report;
};

TEST_F(CheckedJob, StudyCasesAreFlaggedAndMended) {
  struct Case {
    const char* name;  // the reference case
    StudyJob job;
    std::vector<std::array<double, 3>> wells;
    double t;
    const char* options;
    int status;
    std::vector<const char*> lines;  // the report holds each of them
    bool quadratureEstimate;         // the largest estimate is the NGAUSS comparison's
  };
  const Case kCases[] = {
      {"A",
       JOB_A,
       {{50, 0, 5}, {100, 0, 5}},
       100,
       "",
       0,
       {"2 of 2 values above the floor", " 0 above T", "Every estimate is below T: NGAUSS 104 looks sufficient"},
       false},
      // NGAUSS 104 is 4.2 % high behind the front; 256 is right.
      {"peclet",
       HIGH_PECLET,
       {{1000, 0, 5}},
       3650,
       "",
       1,
       {"1 above T", "  NGAUSS 256, the largest rule", "no larger rule exists to estimate the error of 256"},
       true},
      // With NGAUSS 20, errors above 0.1 % reach out to x = 0.2 sqrt(DISPX t) = 2.
      {"near", JOB_A_NGAUSS20, {{1, 0, 5}}, 100, "--tol 1e-3", 1, {"with NGAUSS 60, the next larger rule"}, true},
      {"near", JOB_A_NGAUSS20, {{1, 0, 5}}, 100, "--tol 1e-2", 0, {"Every estimate is below T"}, true},
      // Above the patch (10, 0, 8) is 12 % low with NTERMS 50, inside it near
      // the source (0.5, 0, 2) overshoots; the first value (5.2e-7) lies below
      // the default floor, 1e-6 of the largest (1.004).
      {"series",
       JOB_A_PARTIAL,
       {{10, 0, 8}, {0.5, 0, 2}},
       100,
       "--floor 1e-9",
       1,
       {"2 of 2 values above the floor", "with NTERMS 25 and with NTERMS 100", "NGAUSS 104: keep"},
       false},
      {"series", JOB_A_PARTIAL, {{10, 0, 8}, {0.5, 0, 2}}, 100, "", 1, {"1 of 2 values above the floor"}, false},
      // At x = 0.001 NGAUSS 104 is 0.8 % off; 256 can only be compared with it.
      {"",
       JOB_A_NGAUSS256,
       {{0.001, 0, 5}},
       100,
       "",
       1,
       {"with NGAUSS 104: 256 is the largest rule", "NGAUSS 256 is already the largest rule"},
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.options);
    writeFile(file(".INP"), studyInput(c.job, c.wells, c.t));
    ASSERT_EQ(runAndCheck("plumex1", c.options), c.status) << report;
    for (const char* line : c.lines) EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    EXPECT_NE(report.find("not a proven bound"), std::string::npos);
    if (*c.name == '\0') continue;

    // The values are the method's own, as computed apart from our code.
    const std::vector<ReportedValue> worst = worstValues(report);
    ASSERT_FALSE(worst.empty()) << report;
    for (const ReportedValue& v : worst) {
      const auto method = reference(c.name, v.x, v.y, v.z, v.t, c.job.NGAUSS, c.job.NTERMS);
      ASSERT_TRUE(method) << v.x;
      EXPECT_NEAR(v.value, *method, 1e-6 * std::fabs(*method)) << v.x;
    }
    // Each comparison, where the reference holds both values (shown to two digits).
    const std::array<std::array<int, 2>, 3> kCompared = {{{comparisonGaussSize(c.job.NGAUSS), c.job.NTERMS},
                                                          {c.job.NGAUSS, c.job.NTERMS / 2},
                                                          {c.job.NGAUSS, 2 * c.job.NTERMS}}};
    for (const ReportedValue& v : worst) {
      for (std::size_t k = 0; k < kCompared.size() && k < v.comparisons.size(); ++k) {
        const auto other = reference(c.name, v.x, v.y, v.z, v.t, kCompared[k][0], kCompared[k][1]);
        const double own = *reference(c.name, v.x, v.y, v.z, v.t, c.job.NGAUSS, c.job.NTERMS);
        if (!other || std::fabs(*other - own) < 1e-10 * std::fabs(own)) continue;
        EXPECT_NEAR(v.comparisons[k], std::fabs(*other - own) / std::fabs(own), 0.06 * v.comparisons[k])
            << "comparison " << k << " at x " << v.x;
      }
    }
    // The NGAUSS comparison came within 0.76 to 1.2 times the true error in the
    // study; the estimate is shown to two digits.
    const ReportedValue& top = worst.front();
    const double exact = *reference(c.name, top.x, top.y, top.z, top.t, 0, 0);
    const double trueError = std::fabs(top.value - exact) / exact;
    if (c.quadratureEstimate) {
      EXPECT_GE(top.estimate, 0.75 * trueError);
      EXPECT_LE(top.estimate, 1.25 * trueError);
    }
    if (c.status == 0) continue;

    // What is recommended is truly below the tolerance at every value shown.
    const double tol = 1e-3;
    const int NGAUSS = recommended(report, "NGAUSS").value_or(0);
    const int NTERMS = recommended(report, "NTERMS").value_or(c.job.NTERMS);
    EXPECT_GE(NGAUSS, c.job.NGAUSS);
    EXPECT_TRUE(NGAUSS > c.job.NGAUSS || NTERMS > c.job.NTERMS) << report;
    for (const ReportedValue& v : worst) {
      const auto mended = reference(c.name, v.x, v.y, v.z, v.t, NGAUSS, NTERMS);
      ASSERT_TRUE(mended) << "no reference for NGAUSS " << NGAUSS << ", NTERMS " << NTERMS;
      const double e = *reference(c.name, v.x, v.y, v.z, v.t, 0, 0);
      EXPECT_LT(std::fabs(*mended - e) / e, tol) << "NGAUSS " << NGAUSS << ", NTERMS " << NTERMS << " at x " << v.x;
    }
  }
}

// A plumex3 job with wells and a grid: every value the report shows is the one
// the program wrote at that place and time (JOBID.OBS, JOBID.ASC), and the
// status agrees with the counts.
TEST_F(CheckedJob, ReportedValuesAreTheProgramsOwn) {
  writeFile(file(".INP"),
            "History job, patch in the lower half\r\n1\r\n1\r\n0.1\r\n0.01\r\n0\r\n10\r\n0\r\n1\r\n"
            "20\r\n20\r\n10\r\n0\r\n5\r\n"
            "2\r\n0 1\r\n50 0.5\r\n"
            "2\r\n2 0 8\r\n30 3 2\r\n20 100 40\r\n"
            "2\r\n30 100\r\n0 20 5\r\n-5 5 5\r\n1 9 4\r\n");
  const int status = runAndCheck("plumex3", "");
  ASSERT_TRUE(status == 0 || status == 1) << report;
  EXPECT_NE(report.find("Breakthrough curves (JOB.OBS): 2 wells at 3 output times"), std::string::npos) << report;
  EXPECT_NE(report.find("Distribution 2 at time 100 (JOB.ASC, JOB.UCN): 5 x 3 x 3 nodes"), std::string::npos);
  EXPECT_EQ(status == 1, report.find("values have estimates above T") != std::string::npos ||
                             report.find("value has an estimate above T") != std::string::npos);

  // The programs' values by place and time.
  std::vector<ReportedValue> written;
  std::istringstream obs(readFile(file(".OBS")));
  double t, c1, c2;
  while (obs >> t >> c1 >> c2) written.push_back({2, 0, 8, t, c1, 0, {}}), written.push_back({30, 3, 2, t, c2, 0, {}});
  std::istringstream asc(readFile(file(".ASC")));
  std::string line;
  while (std::getline(asc, line)) {
    if (line.size() < 59) {
      t = *post::readExponentField(line.substr(7, 13));
      continue;
    }
    written.push_back({*post::readExponentField(line.substr(7, 13)),
                       *post::readExponentField(line.substr(20, 13)),
                       *post::readExponentField(line.substr(33, 13)),
                       t,
                       *post::readExponentField(line.substr(46, 13)),
                       0,
                       {}});
  }
  const std::vector<ReportedValue> worst = worstValues(report);
  EXPECT_EQ(worst.size(), 5u * 3u);
  for (const ReportedValue& v : worst) {
    const auto at = std::find_if(written.begin(), written.end(), [&](const ReportedValue& w) {
      return w.x == v.x && w.y == v.y && w.z == v.z && w.t == v.t;
    });
    ASSERT_NE(at, written.end()) << v.x << ' ' << v.y << ' ' << v.z << ' ' << v.t;
    EXPECT_NEAR(v.value, at->value, 5.01e-4 * std::fabs(at->value)) << v.x << ' ' << v.y << ' ' << v.z << ' ' << v.t;
  }
}

TEST_F(FinishedJobFixture, CheckRefusesWithOneLine) {
  struct Case {
    const char* what;
    const char* from;  // replaced in the fixture's input
    const char* to;
    std::vector<std::string> options;
    const char* message;  // within the line after "plumex: "
  };
  const Case kCases[] = {
      {"unsupported rule",
       "20    NGAUSS",
       "7     NGAUSS",
       {},
       "JOB.INP: NGAUSS 7 is not a supported rule size (4, 5, 6, 10, 15, 20, 60, 104 or 256); the programs would stop "
       "there"},
      {"input check", "20    NTERMS", "0     NTERMS", {}, "JOB.INP: No Fourier series terms requested"},
      {"short input",
       "0.0 20.0 10.0   tMIN",
       "",
       {},
       "JOB.LST names Plumex1, but Plumex1 cannot read JOB.INP (Input/output error: end of file while reading record "
       "23 of "
       "file JOB.INP): is it another program's job?"},
      {"negative tolerance", "", "", {"--tol", "-1"}, "--tol: -1 must be above 0 (see plumex --help)"},
      {"negative floor", "", "", {"--floor", "-1e-9"}, "--floor: -1e-9 must be 0 or above (see plumex --help)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string input = kFixtureInput;
    if (*c.from)
      input = input.substr(0, input.find(c.from)) + c.to +
              (*c.to ? input.substr(input.find(c.from) + std::strlen(c.from)) : "");
    writeFile(file(".INP"), input);
    std::vector<std::string> args{"check", stem()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(post(args), post::POSTFAILURESTATUS);
    EXPECT_EQ(out, "");
    EXPECT_EQ(shown(err), "plumex: " + std::string(c.message) + "\n");
  }
  std::filesystem::remove(file(".LST"));
  EXPECT_EQ(post({"check", stem()}), post::POSTFAILURESTATUS);
  EXPECT_EQ(shown(err), "plumex: cannot read JOB.LST: No such file or directory (has the job been run?)\n");
}

// ---- The pieces ----

TEST(CheckSummary, FloorTolerancesNegativesAndWorstOrder) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  CheckedOutput output;
  output.values = {
      {1.0, 2e-3, 0, 0},      // 0: exceeds T by NGAUSS
      {-0.5, 0, 1e-4, 5e-3},  // 1: negative, exceeds T by twice the terms
      {1e-9, 10, 10, 10},     // 2: below the floor: neither counted nor shown
      {-1e-9, 0, 0, 0},       // 3: below the floor, still a negative value
      {nan, inf, 0, 0},       // 4: not finite: always counted, the worst
      {0.2, 5e-4, 5e-4, 0},   // 5: below T
      {0.1, 1e-5, 0, 0},      // 6, 7, 8: equal estimates, shown in output order
      {0.1, 0, 1e-5, 0},     {0.1, 0, 0, 1e-5},
  };
  const post::OutputSummary s = post::summariseOutput(output, 1e-3, 1e-6);
  EXPECT_EQ(s.aboveFloor, 7u);
  EXPECT_EQ(s.exceeding, 3u);
  EXPECT_EQ(s.negative, 2u);
  EXPECT_EQ(s.largest, inf);
  EXPECT_EQ(s.worst, (std::vector<std::size_t>{4, 1, 0, 5, 6}));
}

}  // namespace
}  // namespace plumex::test
