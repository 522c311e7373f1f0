#include "export/export_files.hpp"

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>

#include "formats/image_data.hpp"
#include "tooling/csv.hpp"
#include "tooling/failure.hpp"
#include "tooling/text.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::post {
namespace {

constexpr std::string_view kLayerLabel = "CONCENTRATION   ";

void appendInt32(std::string& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int b = 0; b < 4; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFFu);
}

void appendFloat32(std::string& out, float value) {
  appendInt32(out, static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value)));
}

// A float32 with all the digits that tell it from its neighbours (nine
// significant digits, trailing zeros dropped).
std::string floatText(float value) {
  std::array<char, 32> buf;
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 9).ptr;
  return std::string(buf.data(), end);
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const Quantity& concentration(const Results& r) { return r.quantity("concentration"); }

std::string wellName(const Point& well) {
  return "x=" + tooling::shortestText(well.x) + " y=" + tooling::shortestText(well.y) +
         " z=" + tooling::shortestText(well.z);
}

// A number as a Python float literal: "10.0" rather than "10".
std::string pythonFloat(double value) {
  std::string text = tooling::shortestText(value);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

void writeFloPyRecipe(const Results& r, const std::string& stem, std::ostream& note) {
  const ProblemData& p = r.job.values;
  note << "FloPy (import flopy, numpy as np); rows run from the largest y down, layer 1 is the top:\n"
       << "  conc = flopy.utils.UcnFile(\"" << stem << ".stream.ucn\").get_alldata()"
       << "  # [time, layer, row, column]\n"
       << "  grid = flopy.discretization.StructuredGrid(delr=np.full(" << r.grid.x.size() << ", " << pythonFloat(p.DX)
       << "), delc=np.full(" << r.grid.y.size() << ", " << pythonFloat(p.DY)
       << "), xoff=" << pythonFloat(p.XMIN - 0.5 * p.DX) << ", yoff=" << pythonFloat(p.YMIN - 0.5 * p.DY) << ")\n";
}

}  // namespace

void writeStreamLayerFile(const Results& r, std::ostream& out) {
  const std::vector<double>& c = concentration(r).grid;
  const std::size_t NX = r.grid.x.size(), NY = r.grid.y.size(), NZ = r.grid.z.size();
  std::string layer;
  for (std::size_t n = 0; n < r.gridTimes.size(); ++n) {
    for (std::size_t m = 1; m <= NZ; ++m) {
      layer.clear();
      appendInt32(layer, 1);
      appendInt32(layer, static_cast<std::int32_t>(n + 1));
      appendInt32(layer, 1);
      appendFloat32(layer, static_cast<float>(r.gridTimes[n]));
      layer += kLayerLabel;
      appendInt32(layer, static_cast<std::int32_t>(NX));
      appendInt32(layer, static_cast<std::int32_t>(NY));
      appendInt32(layer, static_cast<std::int32_t>(m));
      const std::size_t k = NZ - m;
      for (std::size_t j = NY; j-- > 0;) {
        for (std::size_t i = 0; i < NX; ++i) appendFloat32(layer, static_cast<float>(c[r.gridIndex(n, k, j, i)]));
      }
      out << layer;
    }
  }
}

std::string imageDataName(const std::string& stem, std::size_t n) {
  return stem + "_" + tooling::twoDigits(n) + ".vti";
}

void writeImageDataFile(const Results& r, std::size_t n, std::ostream& out) {
  const ProblemData& p = r.job.values;
  const std::vector<double>& c = concentration(r).grid;
  formats::ImageData image;
  image.origin = {p.XMIN, p.YMIN, p.ZMIN};
  image.spacing = {p.DX, p.DY, p.DZ};
  image.points = {r.grid.x.size(), r.grid.y.size(), r.grid.z.size()};
  image.time = r.gridTimes[n - 1];
  const std::span<const double> values(c.data() + r.gridIndex(n - 1, 0, 0, 0), r.nodes());
  image.arrays.push_back({"concentration", values, true});
  formats::writeImageData(image, formats::FileStyle{}, out);
}

std::string timeSeriesFile(const Results& r, const std::string& stem) {
  std::vector<formats::CollectionEntry> entries;
  for (std::size_t n = 1; n <= r.gridTimes.size(); ++n) {
    entries.push_back({r.gridTimes[n - 1], baseName(imageDataName(stem, n))});
  }
  return formats::collectionText(entries, formats::FileStyle{});
}

std::string observationTable(const Results& r) {
  const std::vector<double>& c = concentration(r).wells;
  tooling::CsvTable table;
  table.text("time");
  for (const Point& well : r.wells) table.text(wellName(well));
  table.endRow();
  for (std::size_t k = 0; k < r.wellTimes.size(); ++k) {
    table.number(r.wellTimes[k]);
    // A value that is not there (a field of asterisks in JOBID.OBS) stays an empty cell.
    for (std::size_t w = 0; w < r.wells.size(); ++w) table.number(c[r.wellIndex(w, k)]);
    table.endRow();
  }
  return table.take();
}

void writeGridTable(const Results& r, std::ostream& out) {
  constexpr std::size_t kChunk = 1 << 16;
  const std::vector<double>& c = concentration(r).grid;
  // Each coordinate's text is made once; rows are collected in a short table
  // that goes to the file whenever it is full.
  const auto texts = [](const std::vector<double>& axis) {
    std::vector<std::string> t;
    for (double v : axis) t.push_back(tooling::csvNumber(v));
    return t;
  };
  const std::vector<std::string> X = texts(r.grid.x), Y = texts(r.grid.y), Z = texts(r.grid.z);
  tooling::CsvTable rows;
  for (const char* name : {"time", "x", "y", "z", "concentration"}) rows.text(name);
  rows.endRow();
  for (std::size_t n = 0; n < r.gridTimes.size(); ++n) {
    const std::string time = tooling::csvNumber(r.gridTimes[n]);
    for (std::size_t i = 0; i < X.size(); ++i) {
      for (std::size_t j = 0; j < Y.size(); ++j) {
        for (std::size_t k = 0; k < Z.size(); ++k) {
          rows.formatted(time).formatted(X[i]).formatted(Y[j]).formatted(Z[k]);
          rows.formatted(floatText(static_cast<float>(c[r.gridIndex(n, k, j, i)])));
          rows.endRow();
        }
        if (rows.str().size() >= kChunk) out << rows.take(), rows = {};
      }
    }
  }
  out << rows.str();
}

void exportJob(const Results& r, const std::string& stem, std::ostream& note) {
  if (r.wellTimes.empty() && r.gridTimes.empty()) {
    tooling::usageFailure(stem + ".INP asks for neither breakthrough curves nor distributions");
  }
  // Every file's place is looked at before any is written: one that may not
  // be replaced (a symbolic link, a folder) stops the export with nothing changed.
  const std::size_t times = r.gridTimes.size();
  const bool curves = !r.wellTimes.empty() && !r.wells.empty();
  std::vector<std::string> targets;
  if (curves) targets.push_back(stem + "_obs.csv");
  if (times > 0) {
    for (const std::string suffix : {".stream.ucn", ".pvd", "_grid.csv"}) targets.push_back(stem + suffix);
    for (std::size_t n = 1; n <= times; ++n) targets.push_back(imageDataName(stem, n));
  }
  for (const std::string& target : targets) tooling::checkReplaceableFile(target);

  std::vector<std::string> written;
  if (curves) {
    tooling::writeWholeFile(stem + "_obs.csv", observationTable(r));
    written.push_back(stem + "_obs.csv (" + std::to_string(r.wellTimes.size()) + " output times, " +
                      std::to_string(r.wells.size()) + " wells)");
  }
  if (times > 0) {
    tooling::writeWholeFileWith(stem + ".stream.ucn", [&](std::ostream& out) { writeStreamLayerFile(r, out); });
    for (std::size_t n = 1; n <= times; ++n) {
      tooling::writeWholeFileWith(imageDataName(stem, n), [&](std::ostream& out) { writeImageDataFile(r, n, out); });
    }
    tooling::writeWholeFile(stem + ".pvd", timeSeriesFile(r, stem));
    tooling::writeWholeFileWith(stem + "_grid.csv", [&](std::ostream& out) { writeGridTable(r, out); });
    const std::string NX = std::to_string(r.grid.x.size()), NY = std::to_string(r.grid.y.size()),
                      NZ = std::to_string(r.grid.z.size());
    const std::string grid = NX + " x " + NY + " x " + NZ + " nodes";
    written.push_back(stem + ".stream.ucn (" + std::to_string(times) + " times of " + NZ + " layers, " + NY +
                      " rows x " + NX + " columns, no record markers)");
    written.push_back(stem + ".pvd with " + baseName(imageDataName(stem, 1)) +
                      (times > 1 ? " .. " + baseName(imageDataName(stem, times)) : std::string()) + " (" + grid +
                      ", open the .pvd in ParaView)");
    written.push_back(stem + "_grid.csv (" + grid + " per time)");
  }
  note << "Wrote:\n";
  for (const std::string& line : written) note << "  " << line << '\n';
  if (times > 0) writeFloPyRecipe(r, stem, note);
}

}  // namespace plumex::post
