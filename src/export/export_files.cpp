/*
 * Writes the files other tools read from one job's results. exportJob first collects every target
 * name and refuses duplicates or unreplaceable places, and only then writes the observation
 * tables, layer files, images, series file and grid table, in that order. `concentration` and
 * `gridQuantities` decide between a plain job's single "concentration" and a site job's species,
 * and every writer repeats that choice. The large writers stream to an ostream, so memory beyond
 * the results stays bounded by one layer or one chunk of rows.
 */
#include "export/export_files.hpp"

#include <algorithm>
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
#include <optional>
#include <span>
#include <sstream>

#include "formats/image_data.hpp"
#include "jobs/dates.hpp"
#include "tooling/csv.hpp"
#include "tooling/failure.hpp"
#include "tooling/text.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::post {
namespace {

// Exactly 16 characters, so each layer header stays 44 bytes: three int32 and a float32 (16
// bytes), this label (16), and three int32 (12).
constexpr std::string_view kLayerLabel = "CONCENTRATION   ";

// Writes the low byte first whatever the host's order, so 258 becomes the bytes 02 01 00 00.
void appendInt32(std::string& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int b = 0; b < 4; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFFu);
}

// Sends the float's bit pattern through the int32 path, so floats get the same little-endian byte
// order.
void appendFloat32(std::string& out, float value) {
  appendInt32(out, static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value)));
}

// A float32 with all the digits that tell it from its neighbours (nine
// significant digits, trailing zeros dropped).
std::string floatText(float value) {
  // Precision 9 in general format gives, for example, 0.1f as "0.100000001"; 32 bytes is enough
  // for the longest such form, such as "-1.17549435e-38".
  std::array<char, 32> buf;
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 9).ptr;
  return std::string(buf.data(), end);
}

// Only '/' counts as a separator; a path without one comes back whole.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A job's one concentration, or none: a site job's species.
const Quantity* concentration(const Results& r) {
  // The first quantity named "concentration" wins; a site job has none, so this returns null.
  for (const Quantity& q : r.quantities) {
    if (q.name == "concentration") return &q;
  }
  return nullptr;
}

// The quantities the grid files hold: the one concentration, or every species.
std::vector<const Quantity*> gridQuantities(const Results& r) {
  // A job that has a concentration exports only that quantity, even if it holds others.
  if (const Quantity* c = concentration(r)) return {c};
  std::vector<const Quantity*> all;
  for (const Quantity& q : r.quantities) all.push_back(&q);
  return all;
}

// A well's column: "x=100 y=0 z=18.5"; a site job's wells by name first, a
// screened one with its screen ("SW-1 x=350 y=20 screen 2-8 m").
std::string wellName(const Results& r, std::size_t w) {
  const Point& well = r.wells[w];
  const std::string xy = "x=" + tooling::shortestText(well.x) + " y=" + tooling::shortestText(well.y);
  // A job counts as a site job when it has screens or lacks a concentration; either way the well's
  // name and screen may be shown.
  const bool site = !r.screens.empty() || concentration(r) == nullptr;
  if (!site) return xy + " z=" + tooling::shortestText(well.z);
  // The name is used only when the labels hold an entry for this well.
  const std::string name = w < r.labels.wellNames.size() ? r.labels.wellNames[w] + " " : "";
  // A screen with a non-finite bottom falls back to the plain z form.
  if (w < r.screens.size() && std::isfinite(r.screens[w].bottom)) {
    const std::string unit = r.labels.lengthUnit.empty() ? "" : " " + r.labels.lengthUnit;
    return name + xy + " screen " + tooling::shortestText(r.screens[w].bottom) + "-" +
           tooling::shortestText(r.screens[w].top) + unit;
  }
  return name + xy + " z=" + tooling::shortestText(well.z);
}

// A number as a Python float literal: "10.0" rather than "10".
std::string pythonFloat(double value) {
  std::string text = tooling::shortestText(value);
  // Text with '.', 'e' or 'n' ("1e+20", "nan", "inf") is left as it is; "10" becomes "10.0".
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

// The offsets put the grid's edge half a spacing before the first node: XMIN 0 with DX 10 gives
// xoff=-5.0.
void writeFloPyRecipe(const Results& r, const std::string& stem, std::ostream& note) {
  const ProblemData& p = r.job.values;
  note << "FloPy (import flopy, numpy as np); rows run from the largest y down, layer 1 is the top:\n"
       << "  conc = flopy.utils.UcnFile(\"" << stem << ".stream.ucn\").get_alldata()"
       << "  # [time, layer, row, column]\n"
       << "  grid = flopy.discretization.StructuredGrid(delr=np.full(" << r.grid.x.size() << ", " << pythonFloat(p.DX)
       << "), delc=np.full(" << r.grid.y.size() << ", " << pythonFloat(p.DY)
       << "), xoff=" << pythonFloat(p.XMIN - 0.5 * p.DX) << ", yoff=" << pythonFloat(p.YMIN - 0.5 * p.DY) << ")\n";
}

// The files of one quantity: the job's, or each species' as those of a job
// whose stem is STEM_SPECIES. The images and the grid table hold them all.
using OwnFiles = std::pair<const Quantity*, std::string>;

// A species' stem is the job stem plus "_" and its name made file-safe, so "out/JOB" and PCE give
// "out/JOB_PCE".
std::vector<OwnFiles> ownFiles(const Results& r, const std::string& stem) {
  if (const Quantity* c = concentration(r)) return {{c, stem}};
  std::vector<OwnFiles> own;
  for (const Quantity& q : r.quantities) own.push_back({&q, stem + "_" + tooling::fileNamePart(q.name)});
  return own;
}

// Every file's place is looked at before any is written: one that may not be
// replaced (a symbolic link, a folder), or one that two species would share,
// stops the export with nothing changed.
void checkTargets(const Results& r, const std::string& stem, const std::vector<OwnFiles>& own, bool curves) {
  // Targets are listed in writing order; a sorted copy finds the duplicates.
  std::vector<std::string> targets;
  for (const auto& [q, ownStem] : own) {
    if (curves) targets.push_back(ownStem + "_obs.csv");
  }
  if (!r.gridTimes.empty()) {
    for (const auto& [q, ownStem] : own) targets.push_back(ownStem + ".stream.ucn");
    // The series file and the grid table are named from the job stem alone, not once per species.
    for (const std::string suffix : {".pvd", "_grid.csv"}) targets.push_back(stem + suffix);
    for (std::size_t n = 1; n <= r.gridTimes.size(); ++n) targets.push_back(imageDataName(stem, n));
  }
  std::vector<std::string> sorted = targets;
  std::sort(sorted.begin(), sorted.end());
  if (const auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end()) {
    tooling::refuse("two species would share the file " + *twice + ": rename one of them");
  }
  // This runs only after the duplicate check has passed, so a clash is refused before any place is
  // inspected.
  for (const std::string& target : targets) tooling::checkReplaceableFile(target);
}

}  // namespace

void writeStreamLayerFile(const Results& r, std::ostream& out) {
  writeStreamLayerFile(r, r.quantity("concentration"), out);
}

// Each layer is built in one reused buffer and written at once. Its header carries NTRANS 1, KSTP
// n+1 and KPER 1, and the rows run from the largest y index down.
void writeStreamLayerFile(const Results& r, const Quantity& q, std::ostream& out) {
  const std::vector<double>& c = q.grid;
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
      // Layer 1 is the largest z index: with NZ=3, m=1 reads k=2 and m=3 reads k=0.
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

// The span takes r.nodes() values starting at time n-1's first node, which relies on gridIndex
// keeping each time's nodes contiguous in q->grid.
void writeImageDataFile(const Results& r, std::size_t n, std::ostream& out) {
  const ProblemData& p = r.job.values;
  formats::ImageData image;
  image.origin = {p.XMIN, p.YMIN, p.ZMIN};
  image.spacing = {p.DX, p.DY, p.DZ};
  image.points = {r.grid.x.size(), r.grid.y.size(), r.grid.z.size()};
  image.time = r.gridTimes[n - 1];
  for (const Quantity* q : gridQuantities(r)) {
    const std::span<const double> values(q->grid.data() + r.gridIndex(n - 1, 0, 0, 0), r.nodes());
    image.arrays.push_back({q->name, values, true});
  }
  formats::writeImageData(image, formats::FileStyle{}, out);
}

std::string timeSeriesFile(const Results& r, const std::string& stem) {
  std::vector<formats::CollectionEntry> entries;
  for (std::size_t n = 1; n <= r.gridTimes.size(); ++n) {
    // The base name lets the .pvd refer to its images relative to its own folder.
    entries.push_back({r.gridTimes[n - 1], baseName(imageDataName(stem, n))});
  }
  return formats::collectionText(entries, formats::FileStyle{});
}

std::string observationTable(const Results& r) { return observationTable(r, r.quantity("concentration")); }

std::string observationTable(const Results& r, const Quantity& q) {
  const std::vector<double>& c = q.wells;
  // When the labels give the job a time origin, the table gains a date column after time.
  const std::optional<jobs::JobClock> clock = jobs::JobClock::of(r.labels);
  tooling::CsvTable table;
  table.text("time");
  if (clock) table.text("date");
  for (std::size_t w = 0; w < r.wells.size(); ++w) table.text(wellName(r, w));
  table.endRow();
  for (std::size_t k = 0; k < r.wellTimes.size(); ++k) {
    table.number(r.wellTimes[k]);
    if (clock) table.text(clock->date(r.wellTimes[k]));
    // A value that is not there (a field of asterisks in JOBID.OBS) stays an empty cell.
    for (std::size_t w = 0; w < r.wells.size(); ++w) table.number(c[r.wellIndex(w, k)]);
    table.endRow();
  }
  return table.take();
}

void writeGridTable(const Results& r, std::ostream& out) {
  // The buffered rows go to `out` once their text reaches 65536 bytes.
  constexpr std::size_t kChunk = 1 << 16;
  const std::vector<const Quantity*> quantities = gridQuantities(r);
  // Each coordinate's text is made once; rows are collected in a short table
  // that goes to the file whenever it is full.
  const auto texts = [](const std::vector<double>& axis) {
    std::vector<std::string> t;
    for (double v : axis) t.push_back(tooling::csvNumber(v));
    return t;
  };
  const std::vector<std::string> X = texts(r.grid.x), Y = texts(r.grid.y), Z = texts(r.grid.z);
  tooling::CsvTable rows;
  const std::optional<jobs::JobClock> clock = jobs::JobClock::of(r.labels);
  rows.text("time");
  if (clock) rows.text("date");
  for (const char* name : {"x", "y", "z"}) rows.text(name);
  for (const Quantity* q : quantities) rows.text(q->name);
  rows.endRow();
  // The loops run x outermost and z fastest, so each row holds time, x, y, z, then one value per
  // quantity.
  for (std::size_t n = 0; n < r.gridTimes.size(); ++n) {
    // The time's cell, and its date's with a clock: "3650,2029-12-30".
    std::string time = tooling::csvNumber(r.gridTimes[n]);
    if (clock) time.append(",").append(clock->date(r.gridTimes[n]));
    for (std::size_t i = 0; i < X.size(); ++i) {
      for (std::size_t j = 0; j < Y.size(); ++j) {
        for (std::size_t k = 0; k < Z.size(); ++k) {
          rows.formatted(time).formatted(X[i]).formatted(Y[j]).formatted(Z[k]);
          for (const Quantity* q : quantities) {
            // The value is narrowed to float first, so this table shows the same numbers as the
            // float32 files.
            rows.formatted(floatText(static_cast<float>(q->grid[r.gridIndex(n, k, j, i)])));
          }
          rows.endRow();
        }
        // The size is checked after each run of z rows; the full text is moved out and the table
        // reset.
        if (rows.str().size() >= kChunk) out << rows.take(), rows = {};
      }
    }
  }
  // Writes what is left after the last full chunk, including the header row for an empty grid.
  out << rows.str();
}

void exportJob(const Results& r, const std::string& stem, std::ostream& note) {
  // A job with neither well times nor grid times has nothing to export and stops as a usage
  // failure.
  if (r.wellTimes.empty() && r.gridTimes.empty()) {
    tooling::usageFailure(stem + ".INP asks for neither breakthrough curves nor distributions");
  }
  const std::vector<OwnFiles> own = ownFiles(r, stem);
  const std::size_t times = r.gridTimes.size();
  // Breakthrough tables need both output times and at least one well; without either, no _obs.csv
  // is written.
  const bool curves = !r.wellTimes.empty() && !r.wells.empty();
  checkTargets(r, stem, own, curves);

  std::vector<std::string> written;
  for (const auto& [q, ownStem] : own) {
    if (!curves) break;
    tooling::writeWholeFile(ownStem + "_obs.csv", observationTable(r, *q));
    written.push_back(ownStem + "_obs.csv (" + std::to_string(r.wellTimes.size()) + " output times, " +
                      std::to_string(r.wells.size()) + " wells)");
  }
  if (times > 0) {
    const std::string NX = std::to_string(r.grid.x.size()), NY = std::to_string(r.grid.y.size()),
                      NZ = std::to_string(r.grid.z.size());
    for (const auto& [q, ownStem] : own) {
      tooling::writeWholeFileWith(ownStem + ".stream.ucn",
                                  [&](std::ostream& out) { writeStreamLayerFile(r, *q, out); });
      written.push_back(ownStem + ".stream.ucn (" + std::to_string(times) + " times of " + NZ + " layers, " + NY +
                        " rows x " + NX + " columns, no record markers)");
    }
    for (std::size_t n = 1; n <= times; ++n) {
      tooling::writeWholeFileWith(imageDataName(stem, n), [&](std::ostream& out) { writeImageDataFile(r, n, out); });
    }
    tooling::writeWholeFile(stem + ".pvd", timeSeriesFile(r, stem));
    tooling::writeWholeFileWith(stem + "_grid.csv", [&](std::ostream& out) { writeGridTable(r, out); });
    const std::string grid = NX + " x " + NY + " x " + NZ + " nodes";
    const bool species = concentration(r) == nullptr;
    written.push_back(stem + ".pvd with " + baseName(imageDataName(stem, 1)) +
                      (times > 1 ? " .. " + baseName(imageDataName(stem, times)) : std::string()) + " (" + grid +
                      (species ? ", one array per species" : "") + ", open the .pvd in ParaView)");
    written.push_back(stem + "_grid.csv (" + grid + " per time" + (species ? ", one column per species" : "") + ")");
  }
  note << "Wrote:\n";
  for (const std::string& line : written) note << "  " << line << '\n';
  // For a site job the recipe names the first species' layer file.
  if (times > 0) writeFloPyRecipe(r, own.front().second, note);
}

}  // namespace plumex::post
