#include "export/export_files.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>

#include "formats/image_data.hpp"
#include "tooling/failure.hpp"
#include "tooling/csv.hpp"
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

std::string wellName(const ProblemData& problem, std::size_t w) {
  return "x=" + tooling::shortestText(problem.XOBS[w]) + " y=" + tooling::shortestText(problem.YOBS[w]) +
         " z=" + tooling::shortestText(problem.ZOBS[w]);
}

// A number as a Python float literal: "10.0" rather than "10".
std::string pythonFloat(double value) {
  std::string text = tooling::shortestText(value);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

void writeFloPyRecipe(const FinishedJob& job, std::ostream& note) {
  const ProblemData& p = job.problem;
  note << "FloPy (import flopy, numpy as np); rows run from the largest y down, layer 1 is the top:\n"
       << "  conc = flopy.utils.UcnFile(\"" << job.stem << ".stream.ucn\").get_alldata()"
       << "  # [time, layer, row, column]\n"
       << "  grid = flopy.discretization.StructuredGrid(delr=np.full(" << job.grid.NX << ", "
       << pythonFloat(p.DX) << "), delc=np.full(" << job.grid.NY << ", " << pythonFloat(p.DY)
       << "), xoff=" << pythonFloat(p.XMIN - 0.5 * p.DX) << ", yoff=" << pythonFloat(p.YMIN - 0.5 * p.DY)
       << ")\n";
}

}  // namespace

std::string shortestFloatText(float value) {
  std::array<char, 32> buf;
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), value).ptr;
  return std::string(buf.data(), end);
}

void writeStreamLayerFile(const FinishedJob& job, std::ostream& out) {
  const DistributionGrid& g = job.grid;
  std::string layer;
  for (std::size_t n = 0; n < job.distributions.size(); ++n) {
    const Distribution& d = job.distributions[n];
    for (int m = 1; m <= g.NZ; ++m) {
      layer.clear();
      appendInt32(layer, 1);
      appendInt32(layer, static_cast<std::int32_t>(n + 1));
      appendInt32(layer, 1);
      appendFloat32(layer, d.storedTime);
      layer += kLayerLabel;
      appendInt32(layer, g.NX);
      appendInt32(layer, g.NY);
      appendInt32(layer, m);
      const int k = g.NZ - m + 1;
      for (int j = g.NY; j >= 1; --j) {
        for (int i = 1; i <= g.NX; ++i) appendFloat32(layer, d.concentration[nodeIndex(g, i, j, k)]);
      }
      out << layer;
    }
  }
}

std::string twoDigits(std::size_t n) {
  std::string text = std::to_string(n);
  if (text.size() < 2) text.insert(text.begin(), '0');
  return text;
}

std::string imageDataName(const FinishedJob& job, std::size_t n) { return job.stem + "_" + twoDigits(n) + ".vti"; }

void writeImageDataFile(const FinishedJob& job, std::size_t n, std::ostream& out) {
  const DistributionGrid& g = job.grid;
  const ProblemData& p = job.problem;
  const Distribution& d = job.distributions[n - 1];
  formats::ImageData image;
  image.origin = {p.XMIN, p.YMIN, p.ZMIN};
  image.spacing = {p.DX, p.DY, p.DZ};
  image.points = {static_cast<std::size_t>(g.NX), static_cast<std::size_t>(g.NY), static_cast<std::size_t>(g.NZ)};
  image.time = d.time;
  image.arrays.push_back({"concentration", std::span<const float>(d.concentration)});
  formats::writeImageData(image, formats::FileStyle{}, out);
}

std::string timeSeriesFile(const FinishedJob& job) {
  std::vector<formats::CollectionEntry> entries;
  for (std::size_t n = 1; n <= job.distributions.size(); ++n) {
    entries.push_back({job.distributions[n - 1].time, baseName(imageDataName(job, n))});
  }
  return formats::collectionText(entries, formats::FileStyle{});
}

std::string observationTable(const FinishedJob& job) {
  tooling::CsvTable table;
  table.text("time");
  for (std::size_t w = 0; w < static_cast<std::size_t>(job.problem.NOBS); ++w) table.text(wellName(job.problem, w));
  table.endRow();
  for (std::size_t k = 0; k < job.curves.times.size(); ++k) {
    table.number(job.curves.times[k]);
    // A field of asterisks in JOBID.OBS (no value fitted) stays an empty cell.
    for (double c : job.curves.concentration[k]) table.number(c);
    table.endRow();
  }
  return table.take();
}

void writeGridTable(const FinishedJob& job, std::ostream& out) {
  constexpr std::size_t kChunk = 1 << 16;
  const DistributionGrid& g = job.grid;
  // Each coordinate's text is made once; rows are collected in a short table
  // that goes to the file whenever it is full.
  const auto texts = [](const std::vector<double>& axis) {
    std::vector<std::string> t;
    for (double v : axis) t.push_back(tooling::csvNumber(v));
    return t;
  };
  const std::vector<std::string> X = texts(g.X), Y = texts(g.Y), Z = texts(g.Z);
  tooling::CsvTable rows;
  for (const char* name : {"time", "x", "y", "z", "concentration"}) rows.text(name);
  rows.endRow();
  for (const Distribution& d : job.distributions) {
    const std::string time = tooling::csvNumber(d.time);
    for (int i = 1; i <= g.NX; ++i) {
      for (int j = 1; j <= g.NY; ++j) {
        for (int k = 1; k <= g.NZ; ++k) {
          rows.formatted(time)
              .formatted(X[static_cast<std::size_t>(i - 1)])
              .formatted(Y[static_cast<std::size_t>(j - 1)])
              .formatted(Z[static_cast<std::size_t>(k - 1)])
              .formatted(floatText(d.concentration[nodeIndex(g, i, j, k)]));
          rows.endRow();
        }
        if (rows.str().size() >= kChunk) out << rows.take(), rows = {};
      }
    }
  }
  out << rows.str();
}

void exportJob(const FinishedJob& job, std::ostream& note) {
  if (job.curves.times.empty() && job.distributions.empty()) {
    tooling::usageFailure(job.stem + ".INP asks for neither breakthrough curves nor distributions");
  }
  // Every file's place is looked at before any is written: one that may not
  // be replaced (a symbolic link, a folder) stops the export with nothing changed.
  const std::size_t times = job.distributions.size();
  std::vector<std::string> targets;
  if (!job.curves.times.empty()) targets.push_back(job.stem + "_obs.csv");
  if (times > 0) {
    for (const std::string suffix : {".stream.ucn", ".pvd", "_grid.csv"}) targets.push_back(job.stem + suffix);
    for (std::size_t n = 1; n <= times; ++n) targets.push_back(imageDataName(job, n));
  }
  for (const std::string& target : targets) tooling::checkReplaceableFile(target);

  std::vector<std::string> written;
  if (!job.curves.times.empty()) {
    tooling::writeWholeFile(job.stem + "_obs.csv", observationTable(job));
    written.push_back(job.stem + "_obs.csv (" + std::to_string(job.curves.times.size()) + " output times, " +
                      std::to_string(job.problem.NOBS) + " wells)");
  }
  if (times > 0) {
    tooling::writeWholeFileWith(job.stem + ".stream.ucn", [&](std::ostream& out) { writeStreamLayerFile(job, out); });
    for (std::size_t n = 1; n <= times; ++n) {
      tooling::writeWholeFileWith(imageDataName(job, n), [&](std::ostream& out) { writeImageDataFile(job, n, out); });
    }
    tooling::writeWholeFile(job.stem + ".pvd", timeSeriesFile(job));
    tooling::writeWholeFileWith(job.stem + "_grid.csv", [&](std::ostream& out) { writeGridTable(job, out); });
    const std::string grid = std::to_string(job.grid.NX) + " x " + std::to_string(job.grid.NY) + " x " +
                             std::to_string(job.grid.NZ) + " nodes";
    written.push_back(job.stem + ".stream.ucn (" + std::to_string(times) + " times of " +
                      std::to_string(job.grid.NZ) + " layers, " + std::to_string(job.grid.NY) + " rows x " +
                      std::to_string(job.grid.NX) + " columns, no record markers)");
    written.push_back(job.stem + ".pvd with " + baseName(imageDataName(job, 1)) +
                      (times > 1 ? " .. " + baseName(imageDataName(job, times)) : std::string()) + " (" + grid +
                      ", open the .pvd in ParaView)");
    written.push_back(job.stem + "_grid.csv (" + grid + " per time)");
  }
  note << "Wrote:\n";
  for (const std::string& line : written) note << "  " << line << '\n';
  if (times > 0) writeFloPyRecipe(job, note);
}

}  // namespace plumex::post
