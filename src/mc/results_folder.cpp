/*
 * Writes a run's grid statistics as VTK images, one per grid time, plus a collection file that
 * ties each image to its time, and maps an uncertainty file to its results folder. imageFile cuts
 * one time's slice out of the flat mean, sd and exceedance arrays and hands it to the image
 * writer. writeGridStatistics names each image and writes it through ResultsFolder, where it waits
 * until commit().
 */
#include "mc/results_folder.hpp"

#include <cstdio>
#include <span>
#include <sstream>

#include "formats/image_data.hpp"

namespace plumex::mc {

std::filesystem::path resultsFolderFor(const std::filesystem::path& file) {
  return file.parent_path() / (file.stem().string() + ".mc");
}

void checkResultsFolder(const std::filesystem::path& folder) { tooling::checkReplaceableFolder(folder, RESULTSKIND); }

namespace {

// An axis with one node gets spacing 1 so that the image still has a nonzero step; otherwise only
// the first two coordinates set the step.
double spacing(const std::vector<double>& axis) { return axis.size() > 1 ? axis[1] - axis[0] : 1.0; }

// The files of a run are text with every digit of a double, read by eye and
// by scripts as well as by ParaView.
constexpr formats::FileStyle kStyle{formats::Encoding::Ascii, formats::Digits::Full, formats::Form::Minimal};

std::string imageFile(const Outputs& o, const ValueStatistics& grid, std::size_t t) {
  const auto& g = o.grid;
  const std::size_t nodes = o.nodes();
  // mean and sd hold nodes values per time back to back, so time t starts at t * nodes: with 100
  // nodes, t = 2 covers values 200 to 299.
  const auto slice = [&](const std::vector<double>& values, std::size_t from) {
    return std::span<const double>(values).subspan(from, nodes);
  };
  formats::ImageData image;
  image.origin = {g.x[0], g.y[0], g.z[0]};
  image.spacing = {spacing(g.x), spacing(g.y), spacing(g.z)};
  image.points = {g.x.size(), g.y.size(), g.z.size()};
  image.arrays.push_back({"mean", slice(grid.mean, t * nodes)});
  image.arrays.push_back({"sd", slice(grid.sd, t * nodes)});
  // exceed runs [threshold][time][node], so threshold k starts after k times all grid values.
  const std::size_t all = o.gridValues();
  for (std::size_t k = 0; k < o.thresholds.size(); ++k)
    image.arrays.push_back({"exceed_" + std::to_string(k + 1), slice(grid.exceed, k * all + t * nodes)});
  std::ostringstream out;
  formats::writeImageData(image, kStyle, out);
  return std::move(out).str();
}

// Padded to two digits so that grid_01 to grid_99 sort in time order; a hundredth time takes three
// digits.
std::string twoDigits(std::size_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02zu", n);
  return text;
}

}  // namespace

void writeGridStatistics(ResultsFolder& folder, const Outputs& outputs, const ValueStatistics& grid,
                         const std::vector<double>&) {
  std::vector<formats::CollectionEntry> entries;
  for (std::size_t t = 0; t < outputs.gridTimes.size(); ++t) {
    const std::string name = "grid_" + twoDigits(t + 1) + ".vti";
    folder.write(name, imageFile(outputs, grid, t));
    entries.push_back({outputs.gridTimes[t], name});
  }
  folder.write("grid.pvd", formats::collectionText(entries, kStyle));
}

}  // namespace plumex::mc
