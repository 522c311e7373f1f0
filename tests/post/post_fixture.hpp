// A finished job made by hand in a scratch folder: the listing's first line, a
// plumex1 input with six wells and a 3 x 2 x 2 grid at two times, JOBID.OBS in
// the programs' fixed-width layout, and JOBID.UCN framed here from the written
// layout (not by the records code), holding known values:
//
//   concentration of node (i, j, k) at time n = n*1000 + k*100 + j*10 + i + 0.5 + 2^-10
//
// which are exact in float32 and need seven significant digits, so every reader
// can be checked for the node each value belongs to and for lost digits.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "files.hpp"

namespace plumex::test {

constexpr int kNX = 3, kNY = 2, kNZ = 2, kTimes = 2;
constexpr double kX[] = {0, 10, 20}, kY[] = {-5, 5}, kZ[] = {0, 4}, kT[] = {5, 12.5};

inline float fixtureValue(int n, int i, int j, int k) {
  return static_cast<float>(n * 1000 + k * 100 + j * 10 + i) + 0.5009765625f;
}

inline const char* const kFixtureInput =
    "Post fixture: tiny grid, six wells\r\n"
    "1.0   V\r\n1.0   ALPHAL\r\n0.1   ALPHATH\r\n0.01  ALPHATV\r\n0.0   DSTAR\r\n10.0  THICK\r\n"
    "0.0   DECAY\r\n1.0   RETARD\r\n20    NGAUSS\r\n20    NTERMS\r\n4.0   WIDTH\r\n2.0   Z1\r\n8.0   Z2\r\n"
    "100.0 CO\r\n"
    "6     NOBS\r\n5.0 0.0 5.0\r\n10.0 0.0 5.0\r\n10.0 2.0 5.0\r\n20.0 0.0 1.0\r\n20.0 0.0 9.0\r\n"
    "30.0 -1.5 5.0\r\n"
    "0.0 20.0 10.0   tMIN tMAX DELt\r\n"
    "2     NTIMES\r\n5.0 12.5\r\n0.0 20.0 10.0\r\n-5.0 5.0 10.0\r\n0.0 4.0 4.0\r\n";

// Three output times of six wells: 7 blanks, the time and wells 1 to 4, then a
// continuation line with wells 5 and 6. Fields are a blank and 12 characters.
inline const char* const kFixtureObservations =
    "           0.000E+00    0.000E+00    0.000E+00    0.000E+00    0.000E+00\r\n"
    "    0.000E+00    0.000E+00\r\n"
    "           1.000E+01    1.234E+01    5.000E-03    1.000-100 ************\r\n"
    "    2.500E+00   -7.000E-02\r\n"
    "           2.000E+01    9.999E+01    1.500+105    0.000E+00    3.000E-01\r\n"
    "    4.000E-01    5.000E-01\r\n";

inline void appendLE32(std::string& out, std::uint32_t v) {
  for (int b = 0; b < 4; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFF);
}
inline void appendF32(std::string& out, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  appendLE32(out, v);
}

// One record with a leading marker of `leadWidth` bytes (least significant
// first) and a minimal trailing marker (most significant first).
inline std::string framedRecord(const std::string& data, int leadWidth) {
  std::string out;
  const std::uint32_t lead = static_cast<std::uint32_t>(data.size()) * 4 + static_cast<std::uint32_t>(leadWidth - 1);
  for (int b = 0; b < leadWidth; ++b) out += static_cast<char>((lead >> (8 * b)) & 0xFF);
  out += data;
  const std::uint32_t count = static_cast<std::uint32_t>(data.size() + leadWidth);
  const int w = count < 64 ? 1 : count < 16384 ? 2 : count < 4194304 ? 3 : 4;
  const std::uint32_t trail = count * 4 + static_cast<std::uint32_t>(w - 1);
  for (int b = w - 1; b >= 0; --b) out += static_cast<char>((trail >> (8 * b)) & 0xFF);
  return out;
}

// The layer header data: 1, 1, 1, the time, the label, NX, NY, the layer.
inline std::string layerHeader(float t, int nx, int ny, int layer) {
  std::string h;
  appendLE32(h, 1), appendLE32(h, 1), appendLE32(h, 1);
  appendF32(h, t);
  h += "CONCENTRATION   ";
  appendLE32(h, static_cast<std::uint32_t>(nx)), appendLE32(h, static_cast<std::uint32_t>(ny));
  appendLE32(h, static_cast<std::uint32_t>(layer));
  return h;
}

// Per time and layer (top first) a declared header and an open array record,
// rows from the largest y down, each along x.
inline std::string fixtureLayerFile() {
  std::string out;
  for (int n = 1; n <= kTimes; ++n) {
    for (int m = 1; m <= kNZ; ++m) {
      const int k = kNZ - m + 1;
      out += framedRecord(layerHeader(static_cast<float>(kT[n - 1]), kNX, kNY, m), 1);
      std::string values;
      for (int j = kNY; j >= 1; --j) {
        for (int i = 1; i <= kNX; ++i) appendF32(values, fixtureValue(n, i, j, k));
      }
      out += framedRecord(values, 4);
    }
  }
  return out;
}

// A scratch folder holding the finished job JOB; removed afterwards.
class FinishedJobFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("plumex_post_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    writeFile(file(".LST"), "          Plumex1\r\n          ********\r\n");
    writeFile(file(".INP"), kFixtureInput);
    writeFile(file(".OBS"), kFixtureObservations);
    writeFile(file(".UCN"), fixtureLayerFile());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path file(const std::string& suffix) const { return dir / ("JOB" + suffix); }
  std::string stem() const { return (dir / "JOB").string(); }
  // `text` with the scratch folder left out of every path, as a message reads
  // for a job in the working folder.
  std::string shown(std::string text) const {
    const std::string folder = dir.string() + "/";
    for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
      text.erase(at, folder.size());
    return text;
  }

  // Runs the tool in this process; `out` and `err` keep what it printed.
  int post(std::vector<std::string> args) {
    std::vector<const char*> argv{"plumex"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream o, e;
    const int status = cli::runCommand(static_cast<int>(argv.size()), argv.data(), o, e);
    out = o.str(), err = e.str();
    return status;
  }

  std::filesystem::path dir;
  std::string out, err;
};

}  // namespace plumex::test
