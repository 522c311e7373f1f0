/*
 * Turns a finished job that has been read back into export files. For breakthrough curves it
 * writes a CSV. For distribution times it writes a little-endian binary layer file, one
 * inline-binary VTK image per time, a collection file naming those images, and a long-format CSV
 * of every node. Each builder returns its whole file as a string, and exportJob passes each string
 * to writeWholeFile, which stops through postStop on a failed write. All builders read one
 * FinishedJob, whose concentrations are stored in node order and located through nodeIndex.
 */
#include "post/export_files.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace plumex::post {
namespace {

// Exactly 16 characters, written into each layer header between the stored time and the grid
// counts.
constexpr std::string_view kLayerLabel = "CONCENTRATION   ";

// Little-endian whatever the host is, lowest byte first: 1 becomes bytes 01 00 00 00 and -1
// becomes FF FF FF FF.
void appendInt32(std::string& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int b = 0; b < 4; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFFu);
}

// Writes the float's IEEE bit pattern, not a converted integer value, as four little-endian bytes.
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

// Standard base64 with '=' padding, where each 3 input bytes become 4 digits. A final group of one
// byte has n 1, so digits 0 and 1 are written, then '=='. Two bytes give three digits and one '='.
// An empty input gives an empty string.
std::string base64(std::string_view bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    for (std::size_t b = 0; b < n; ++b) {
      // The first byte of a group lands in bits 16..23, so the 24 bits read left to right in input
      // order.
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + b])) << (16 - 8 * b);
    }
    for (std::size_t c = 0; c < 4; ++c) out += c <= n ? kDigits[(group >> (18 - 6 * c)) & 0x3Fu] : '=';
  }
  return out;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // Only '/' separates folders; a path with no slash is returned whole.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Column heading for well w, built from its coordinates. shortestText never writes a comma, so the
// heading stays a single CSV cell.
std::string wellName(const ProblemData& problem, std::size_t w) {
  return "x=" + shortestText(problem.XOBS[w]) + " y=" + shortestText(problem.YOBS[w]) +
         " z=" + shortestText(problem.ZOBS[w]);
}

// A number as a Python float literal: "10.0" rather than "10".
std::string pythonFloat(double value) {
  std::string text = shortestText(value);
  // 'e' leaves exponent forms such as 1e+20 unchanged, and 'n' leaves inf and nan unchanged. So 10
  // becomes 10.0, and 2.5 stays 2.5.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

// The offsets lie half a cell before the first node, so nodes fall on cell centres: XMIN 0 and DX
// 10 give xoff -5.0.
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

// The shortest text that reads back to the same double, from std::to_chars with no format given:
// 0.1 stays 0.1 and 100 stays 100. The float overload below does the same at float precision.
std::string shortestText(double value) {
  std::array<char, 32> buf;
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), value).ptr;
  return std::string(buf.data(), end);
}

std::string shortestText(float value) {
  std::array<char, 32> buf;
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), value).ptr;
  return std::string(buf.data(), end);
}

// For each distribution time, and for each layer m from 1 to NZ, writes a header and then NX x NY
// float32 values, all little-endian with nothing between records. The header holds the ints 1, n+1
// and 1, the stored time, the 16-character label, then NX, NY and m.
std::string streamLayerFile(const FinishedJob& job) {
  const DistributionGrid& g = job.grid;
  std::string out;
  for (std::size_t n = 0; n < job.distributions.size(); ++n) {
    const Distribution& d = job.distributions[n];
    for (int m = 1; m <= g.NZ; ++m) {
      appendInt32(out, 1);
      appendInt32(out, static_cast<std::int32_t>(n + 1));
      appendInt32(out, 1);
      appendFloat32(out, d.storedTime);
      out += kLayerLabel;
      appendInt32(out, g.NX);
      appendInt32(out, g.NY);
      appendInt32(out, m);
      // Layer 1 is the top, so it takes the highest k: with NZ 3, m 1 reads k 3 and m 3 reads k 1.
      const int k = g.NZ - m + 1;
      // Rows run from the largest y down, as the FloPy note states; within a row x increases.
      for (int j = g.NY; j >= 1; --j) {
        for (int i = 1; i <= g.NX; ++i) appendFloat32(out, d.concentration[nodeIndex(g, i, j, k)]);
      }
    }
  }
  return out;
}

// Pads to at least two digits: 7 gives 07, 12 stays 12 and 100 stays 100.
std::string twoDigits(std::size_t n) {
  std::string text = std::to_string(n);
  if (text.size() < 2) text.insert(text.begin(), '0');
  return text;
}

// n counts from 1, so the first image is STEM_01.vti.
std::string imageDataName(const FinishedJob& job, std::size_t n) { return job.stem + "_" + twoDigits(n) + ".vti"; }

std::string imageDataFile(const FinishedJob& job, std::size_t n) {
  const DistributionGrid& g = job.grid;
  const ProblemData& p = job.problem;
  // n counts from 1, as in imageDataName, so it must lie between 1 and the number of
  // distributions.
  const Distribution& d = job.distributions[n - 1];

  // Inline binary: base64 of a UInt32 byte count followed by the values.
  std::string raw;
  // The block header is the payload's byte count, 4 per float32. The UInt32 header_type places it
  // before the data, and header and data go through a single base64 encoding.
  appendInt32(raw, static_cast<std::int32_t>(d.concentration.size() * 4));
  for (float c : d.concentration) appendFloat32(raw, c);

  // Extents are point indices from 0, so NX nodes span 0..NX-1. With Origin at the first node and
  // Spacing DX, DY, DZ, each point sits at its node, and the node order (x fastest) matches the
  // image's point order.
  const std::string extent =
      "0 " + std::to_string(g.NX - 1) + " 0 " + std::to_string(g.NY - 1) + " 0 " + std::to_string(g.NZ - 1);
  std::ostringstream out;
  out << "<?xml version=\"1.0\"?>\n"
      << "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt32\">\n"
      << "  <ImageData WholeExtent=\"" << extent << "\" Origin=\"" << shortestText(p.XMIN) << ' '
      << shortestText(p.YMIN) << ' ' << shortestText(p.ZMIN) << "\" Spacing=\"" << shortestText(p.DX) << ' '
      << shortestText(p.DY) << ' ' << shortestText(p.DZ) << "\">\n"
      << "    <FieldData>\n"
      << "      <DataArray type=\"Float64\" Name=\"TimeValue\" NumberOfTuples=\"1\" format=\"ascii\">"
      << shortestText(d.time) << "</DataArray>\n"
      << "    </FieldData>\n"
      << "    <Piece Extent=\"" << extent << "\">\n"
      << "      <PointData Scalars=\"concentration\">\n"
      << "        <DataArray type=\"Float32\" Name=\"concentration\" format=\"binary\">" << base64(raw)
      << "</DataArray>\n"
      << "      </PointData>\n"
      << "      <CellData>\n"
      << "      </CellData>\n"
      << "    </Piece>\n"
      << "  </ImageData>\n"
      << "</VTKFile>\n";
  return out.str();
}

// Lists one image per distribution time together with its time value. baseName drops any folder in
// the stem, because the .pvd lies beside the images and names them relative to itself.
std::string timeSeriesFile(const FinishedJob& job) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\"?>\n"
      << "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
      << "  <Collection>\n";
  for (std::size_t n = 1; n <= job.distributions.size(); ++n) {
    out << "    <DataSet timestep=\"" << shortestText(job.distributions[n - 1].time)
        << "\" group=\"\" part=\"0\" file=\"" << baseName(imageDataName(job, n)) << "\"/>\n";
  }
  out << "  </Collection>\n"
      << "</VTKFile>\n";
  return out.str();
}

// One header row, then one row per output time with one column per well. NOBS sets how many well
// headings there are.
std::string observationTable(const FinishedJob& job) {
  std::string out = "time";
  for (std::size_t w = 0; w < static_cast<std::size_t>(job.problem.NOBS); ++w) out += ',' + wellName(job.problem, w);
  out += '\n';
  for (std::size_t k = 0; k < job.curves.times.size(); ++k) {
    out += shortestText(job.curves.times[k]);
    // A field of asterisks in JOBID.OBS (no value fitted) stays an empty cell.
    for (double c : job.curves.concentration[k]) out += ',' + (std::isnan(c) ? std::string() : shortestText(c));
    out += '\n';
  }
  return out;
}

std::string gridTable(const FinishedJob& job) {
  const DistributionGrid& g = job.grid;
  // Long format, with one row per node per distribution time. The loops run x outermost and z
  // innermost, so row order differs from node order. The concentration uses floatText for full
  // float precision.
  std::string out = "time,x,y,z,concentration\n";
  for (const Distribution& d : job.distributions) {
    // Built once per time and reused for every node row of that time.
    const std::string time = shortestText(d.time) + ',';
    for (int i = 1; i <= g.NX; ++i) {
      for (int j = 1; j <= g.NY; ++j) {
        for (int k = 1; k <= g.NZ; ++k) {
          out += time + shortestText(g.X[static_cast<std::size_t>(i - 1)]) + ',' +
                 shortestText(g.Y[static_cast<std::size_t>(j - 1)]) + ',' +
                 shortestText(g.Z[static_cast<std::size_t>(k - 1)]) + ',' +
                 floatText(d.concentration[nodeIndex(g, i, j, k)]) + '\n';
        }
      }
    }
  }
  return out;
}

// Truncates any earlier file. Each step runs only while the stream is good, and close is checked
// as well, so a failure to open, write or flush ends in postStop naming the file.
void writeWholeFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  if (!out) postStop("cannot write " + name);
}

void exportJob(const FinishedJob& job, std::ostream& note) {
  std::vector<std::string> written;
  // The observation CSV is written only when the job has output times.
  if (!job.curves.times.empty()) {
    writeWholeFile(job.stem + "_obs.csv", observationTable(job));
    written.push_back(job.stem + "_obs.csv (" + std::to_string(job.curves.times.size()) + " output times, " +
                      std::to_string(job.problem.NOBS) + " wells)");
  }
  if (!job.distributions.empty()) {
    const std::size_t times = job.distributions.size();
    // The layer file, the images, the collection and the grid CSV are written together, and only
    // when the job has distribution times.
    writeWholeFile(job.stem + ".stream.ucn", streamLayerFile(job));
    for (std::size_t n = 1; n <= times; ++n) writeWholeFile(imageDataName(job, n), imageDataFile(job, n));
    writeWholeFile(job.stem + ".pvd", timeSeriesFile(job));
    writeWholeFile(job.stem + "_grid.csv", gridTable(job));
    const std::string grid = std::to_string(job.grid.NX) + " x " + std::to_string(job.grid.NY) + " x " +
                             std::to_string(job.grid.NZ) + " nodes";
    written.push_back(job.stem + ".stream.ucn (" + std::to_string(times) + " times of " +
                      std::to_string(job.grid.NZ) + " layers, " + std::to_string(job.grid.NY) + " rows x " +
                      std::to_string(job.grid.NX) + " columns, no record markers)");
    // With one time, only the first image is named; otherwise the first and the last, with '..'
    // between them.
    written.push_back(job.stem + ".pvd with " + baseName(imageDataName(job, 1)) +
                      (times > 1 ? " .. " + baseName(imageDataName(job, times)) : std::string()) + " (" + grid +
                      ", open the .pvd in ParaView)");
    written.push_back(job.stem + "_grid.csv (" + grid + " per time)");
  }
  // A job with neither output stops here, before anything is written to the note.
  if (written.empty()) postStop(job.stem + ".INP asks for neither breakthrough curves nor distributions");
  note << "Wrote:\n";
  for (const std::string& line : written) note << "  " << line << '\n';
  // The FloPy note describes the layer file, so it follows only when distributions exist.
  if (!job.distributions.empty()) writeFloPyRecipe(job, note);
}

}  // namespace plumex::post
