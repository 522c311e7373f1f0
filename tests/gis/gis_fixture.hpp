// Helpers of the map tests: a scratch folder, command output, and map
// positions computed straight from the placement formula of the site table.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>

namespace plumex::gis::test {

inline std::filesystem::path scratchFolder(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("plumex_gis_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

/// Standard output of a shell command; empty when it cannot be run.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

inline bool haveCommand(const std::string& name) { return !commandOutput("command -v " + name).empty(); }

/// Map position of model point (x, y): easting + x sin a - y cos a,
/// northing + x cos a + y sin a, with a in degrees.
struct Expected {
  double e, n;
};
inline Expected placed(double e0, double n0, double azimuthDegrees, double x, double y) {
  const double a = azimuthDegrees * std::numbers::pi / 180.0;
  return {e0 + x * std::sin(a) - y * std::cos(a), n0 + x * std::cos(a) + y * std::sin(a)};
}

}  // namespace plumex::gis::test
