// A result folder written whole or not at all: files go into a temporary
// folder beside the target, which replaces the target only when every file
// has been written. A folder that is never committed is removed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace plumex::fit {

class ResultFolder {
 public:
  explicit ResultFolder(std::filesystem::path target);
  ~ResultFolder();
  ResultFolder(const ResultFolder&) = delete;
  ResultFolder& operator=(const ResultFolder&) = delete;

  /// The temporary folder's path of a file, for writers that open files themselves.
  std::filesystem::path pathOf(const std::string& name) const { return temporary_ / name; }
  /// Writes a file; throws FitError (io) naming it when that fails.
  void write(const std::string& name, std::string_view text);
  /// Moves the folder into place (an older folder of that name is replaced).
  void commit();

 private:
  std::filesystem::path target_, temporary_;
  bool committed_ = false;
};

}  // namespace plumex::fit
