// The results folder of a run, written whole or not at all: files go into a
// temporary folder beside it, which replaces the folder only when every file
// is written. A run that fails leaves the previous results as they were.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "mc/evaluation.hpp"
#include "mc/result_files.hpp"

namespace plumex::mc {

/// FILE's stem + ".mc", beside the uncertainty file.
std::filesystem::path resultsFolderFor(const std::filesystem::path& file);

class ResultsFolder {
 public:
  /// Throws McError (status 4) when the temporary folder cannot be made.
  explicit ResultsFolder(std::filesystem::path final);
  ~ResultsFolder();
  ResultsFolder(const ResultsFolder&) = delete;
  ResultsFolder& operator=(const ResultsFolder&) = delete;

  /// Writes the whole file `name`; McError (status 4) on failure.
  void write(const std::string& name, std::string_view bytes);
  /// The temporary folder, for writers that name their files themselves.
  const std::filesystem::path& path() const { return temporary_; }
  /// Puts the folder in place of the final one.
  void commit();

 private:
  std::filesystem::path final_, temporary_;
  bool committed_ = false;
};

/// Per grid time a VTK image (grid_NN.vti) with the point arrays mean, sd and
/// exceed_K (the fraction of realisations with C > threshold K), and
/// grid.pvd gathering them with their times.
void writeGridStatistics(ResultsFolder& folder, const Outputs& outputs, const ValueStatistics& grid,
                         const std::vector<double>& base);

}  // namespace plumex::mc
