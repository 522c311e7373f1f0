// Job files written into a scratch folder of the test run.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace plumex::test {

inline std::filesystem::path scratchFolder() {
  static const std::filesystem::path folder = [] {
    auto f = std::filesystem::temp_directory_path() / ("plumex_jobs_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

inline std::filesystem::path writeJobFile(const std::string& name, const std::string& text) {
  const std::filesystem::path path = scratchFolder() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace plumex::test
