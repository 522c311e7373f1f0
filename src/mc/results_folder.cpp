#include "mc/results_folder.hpp"

#include <cstdio>

namespace plumex::mc {

std::filesystem::path resultsFolderFor(const std::filesystem::path& file) {
  return file.parent_path() / (file.stem().string() + ".mc");
}

void checkResultsFolder(const std::filesystem::path& folder) { tooling::checkReplaceableFolder(folder, RESULTSKIND); }

namespace {

double spacing(const std::vector<double>& axis) { return axis.size() > 1 ? axis[1] - axis[0] : 1.0; }

void appendArray(std::string& out, const std::string& name, const double* values, std::size_t n) {
  out += "        <DataArray type=\"Float64\" Name=\"" + name + "\" format=\"ascii\">\n";
  for (std::size_t k = 0; k < n; ++k) {
    out += k % 6 == 0 ? "          " : " ";
    out += number17(values[k]);
    if (k % 6 == 5 || k + 1 == n) out += '\n';
  }
  out += "        </DataArray>\n";
}

std::string imageFile(const Outputs& o, const ValueStatistics& grid, std::size_t t) {
  const auto& g = o.grid;
  const std::size_t nodes = o.nodes();
  const std::string extent = "0 " + std::to_string(g.x.size() - 1) + " 0 " + std::to_string(g.y.size() - 1) + " 0 " +
                             std::to_string(g.z.size() - 1);
  std::string out = "<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\">\n";
  out += "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + number17(g.x[0]) + " " + number17(g.y[0]) + " " +
         number17(g.z[0]) + "\" Spacing=\"" + number17(spacing(g.x)) + " " + number17(spacing(g.y)) + " " +
         number17(spacing(g.z)) + "\">\n";
  out += "    <Piece Extent=\"" + extent + "\">\n      <PointData Scalars=\"mean\">\n";
  appendArray(out, "mean", grid.mean.data() + t * nodes, nodes);
  appendArray(out, "sd", grid.sd.data() + t * nodes, nodes);
  const std::size_t all = o.gridValues();
  for (std::size_t k = 0; k < o.thresholds.size(); ++k)
    appendArray(out, "exceed_" + std::to_string(k + 1), grid.exceed.data() + k * all + t * nodes, nodes);
  out += "      </PointData>\n    </Piece>\n  </ImageData>\n</VTKFile>\n";
  return out;
}

std::string twoDigits(std::size_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02zu", n);
  return text;
}

}  // namespace

void writeGridStatistics(ResultsFolder& folder, const Outputs& outputs, const ValueStatistics& grid,
                         const std::vector<double>&) {
  std::string pvd = "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"1.0\">\n  <Collection>\n";
  for (std::size_t t = 0; t < outputs.gridTimes.size(); ++t) {
    const std::string name = "grid_" + twoDigits(t + 1) + ".vti";
    folder.write(name, imageFile(outputs, grid, t));
    pvd += "    <DataSet timestep=\"" + number17(outputs.gridTimes[t]) + "\" file=\"" + name + "\"/>\n";
  }
  pvd += "  </Collection>\n</VTKFile>\n";
  folder.write("grid.pvd", pvd);
}

}  // namespace plumex::mc
