// A user's project folder for the tests of what a fit reads and writes: the
// data files copied in, and every file under it taken as a snapshot, so that a
// test can show that nothing a user had was changed or left behind.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files.hpp"

namespace plumex::fit::testing {

class ProjectFolder {
 public:
  /// A new, empty folder named after `name` and this process.
  explicit ProjectFolder(const std::string& name)
      : path(std::filesystem::temp_directory_path() / ("plumex_fit_" + name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ProjectFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ProjectFolder(const ProjectFolder&) = delete;
  ProjectFolder& operator=(const ProjectFolder&) = delete;

  /// Copies files of tests/fit/data in.
  void copy(std::initializer_list<const char*> names) const {
    for (const char* name : names)
      std::filesystem::copy_file(std::filesystem::path(PLUMEX_TEST_DATA_DIR) / name, path / name);
  }
  void write(const std::string& name, const std::string& bytes) const { test::writeFile(path / name, bytes); }
  std::string read(const std::string& name) const { return test::readFile(path / name); }

  /// Every regular file under `folder` (relative to the project; "" for all of
  /// it) with its bytes, hidden files included.
  std::map<std::string, std::string> snapshot(const std::string& folder = "") const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path / folder))
      if (e.is_regular_file()) files[std::filesystem::relative(e.path(), path).string()] = test::readFile(e.path());
    return files;
  }

  /// The names in the project folder itself, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(path)) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }

  std::filesystem::path path;
};

}  // namespace plumex::fit::testing
