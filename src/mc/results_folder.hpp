// The results folder of a run, written whole or not at all
// (tooling::WholeFolder): files go into a temporary folder beside it, which
// replaces the folder only when every file is written and every figure
// checked complete. The folder carries the marker of "plumex mc results", and
// only a folder with that marker is replaced: anything else named by --out is
// refused before any work.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "mc/evaluation.hpp"
#include "mc/result_files.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::mc {

/// The kind of folder a run writes, named in its marker file.
inline constexpr const char* RESULTSKIND = "plumex mc results";

/// FILE's stem + ".mc", beside the uncertainty file.
std::filesystem::path resultsFolderFor(const std::filesystem::path& file);

/// Throws tooling::Failure (status 2), naming it, when `folder` exists and is
/// not an earlier results folder of a run; reads nothing else.
void checkResultsFolder(const std::filesystem::path& folder);

class ResultsFolder {
 public:
  /// Throws tooling::Failure: status 2 for a folder that may not be replaced,
  /// 4 when the temporary folder cannot be made.
  explicit ResultsFolder(const std::filesystem::path& final) : folder_(final, RESULTSKIND) {}

  /// Writes the whole file `name`; tooling::Failure (status 4) naming it on failure.
  void write(const std::string& name, std::string_view bytes) { folder_.write(name, bytes); }
  /// Where the writer that opens its files itself (a figure) writes `name`;
  /// commit() checks it complete.
  std::filesystem::path pathOf(const std::string& name) { return folder_.pathOf(name); }
  /// Puts the folder in place of the final one.
  void commit() { folder_.commit(); }

 private:
  tooling::WholeFolder folder_;
};

/// Per grid time a VTK image (grid_NN.vti) with the point arrays mean, sd and
/// exceed_K (the fraction of realisations with C > threshold K), and
/// grid.pvd gathering them with their times: formats/image_data.hpp in text,
/// 17 significant digits, the minimal form.
void writeGridStatistics(ResultsFolder& folder, const Outputs& outputs, const ValueStatistics& grid,
                         const std::vector<double>& base);

}  // namespace plumex::mc
