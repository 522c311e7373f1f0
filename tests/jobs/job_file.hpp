// Job files written into a scratch folder of the test run, removed at its end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "../programs/harness.hpp"

namespace plumex::test {

inline std::filesystem::path scratchFolder() {
  static const ScratchDir dir;
  return dir.work();
}

inline std::filesystem::path writeJobFile(const std::string& name, const std::string& text) {
  std::ofstream(scratchFolder() / name, std::ios::binary) << text;
  return scratchFolder() / name;
}

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace plumex::test
