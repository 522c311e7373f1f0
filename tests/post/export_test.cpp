// plumex export: every exported file is read back here by a reader written
// from the file's published layout, and compared with the values the fixture
// put into JOBID.UCN and JOBID.OBS.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>

#include "post_fixture.hpp"

namespace plumex::test {
namespace {

// Reads back each file that `plumex export` writes for the fixture's finished job and compares it
// with the values the fixture wrote. The byte helpers decode little-endian words and floats, which
// `framedRecords` and `streamLayers` use to walk JOBID.UCN and the marker-free stream file. The
// text helpers split CSV rows and the reports of a Python reader script. The `Export` fixture runs
// the export in `SetUp` before every test, so each test only reads one finished output file.
std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}
// Copies the four bytes into a float with memcpy, so the bit pattern is kept exactly and no
// integer is read through a float pointer.
float f32(const std::string& b, std::size_t at) {
  const std::uint32_t v = le32(b, at);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Records of a marker-framed file, walked by the leading markers: the two low
// bits of the first byte give the width, the code shifted right by two the length.
std::vector<std::string> framedRecords(const std::string& bytes) {
  std::vector<std::string> records;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Width is 1 to 4 bytes. Example: a lone marker byte 0x28 (40) has low bits 0, so w = 1 and n
    // = 40 >> 2 = 10 data bytes.
    const int w = (static_cast<unsigned char>(bytes[pos]) & 3) + 1;
    std::uint32_t code = 0;
    for (int b = 0; b < w; ++b) {
      code |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + b])) << (8 * b);
    }
    const std::size_t n = code >> 2;
    records.push_back(bytes.substr(pos + w, n));
    const std::size_t count = n + w;
    // Skips the marker, the data, and then 1 to 4 further bytes sized by n + w. In the example
    // count = 11 < 64, so pos moves 1 + 10 + 1 = 12. A truncated file only makes `substr` return
    // fewer bytes and ends the loop.
    pos += w + n + (count < 64 ? 1 : count < 16384 ? 2 : count < 4194304 ? 3 : 4);
  }
  return records;
}

// One layer of the marker-free stream: the 44-byte header and the values.
struct StreamLayer {
  std::int32_t ntrans, kstp, kper, ncol, nrow, ilay;
  float totim;
  std::string label;
  std::vector<float> values;
};

std::vector<StreamLayer> streamLayers(const std::string& bytes) {
  std::vector<StreamLayer> layers;
  std::size_t pos = 0;
  // Header layout: ntrans, kstp, kper at 0, 4 and 8, totim at 12, a 16-byte label, then ncol, nrow
  // and ilay. A 3×2 layer takes 44 + 6·4 = 68 bytes.
  while (pos + 44 <= bytes.size()) {
    StreamLayer l;
    l.ntrans = static_cast<std::int32_t>(le32(bytes, pos));
    l.kstp = static_cast<std::int32_t>(le32(bytes, pos + 4));
    l.kper = static_cast<std::int32_t>(le32(bytes, pos + 8));
    l.totim = f32(bytes, pos + 12);
    l.label = bytes.substr(pos + 16, 16);
    l.ncol = static_cast<std::int32_t>(le32(bytes, pos + 32));
    l.nrow = static_cast<std::int32_t>(le32(bytes, pos + 36));
    l.ilay = static_cast<std::int32_t>(le32(bytes, pos + 40));
    pos += 44;
    // Stops early at the end of the bytes, so a cut-off last layer keeps fewer values than
    // ncol·nrow instead of reading past the end.
    for (std::int32_t v = 0; v < l.ncol * l.nrow && pos + 4 <= bytes.size(); ++v, pos += 4) {
      l.values.push_back(f32(bytes, pos));
    }
    layers.push_back(l);
  }
  // Fewer than 44 leftover bytes end the loop silently, so this check is what catches them.
  EXPECT_EQ(pos, bytes.size()) << "the stream must end with the last layer's values";
  return layers;
}

double number(std::string_view text) {
  double v = 0;
  // The whole text must parse. A leading or trailing space, or any unparsed tail, fails the
  // expectation, although the value read so far is still returned.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << "not a number: '" << text << "'";
  return v;
}

std::vector<std::string> splitText(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty fields are kept: "a,,b" gives "a", "", "b", and n separators always give n + 1 parts.
  for (std::size_t at; (at = text.find(by, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all = splitText(text, '\n');
  // Drops only the one empty piece that a final newline leaves. Blank lines in the middle stay.
  if (!all.empty() && all.back().empty()) all.pop_back();
  return all;
}

class Export : public FinishedJobFixture {
 protected:
  void SetUp() override {
    FinishedJobFixture::SetUp();
    // An ASSERT in SetUp stops the test, so no test reads output from a failed export.
    ASSERT_EQ(post({"export", stem()}), 0) << err;
  }

  // The lines a reader script printed, or nullopt when it failed.
  std::optional<std::string> runReader(const std::string& python, const char* mode, const std::string& file) {
    const std::string command = python + " " + PLUMEX_TEST_DATA_DIR + "/read_vtk_files.py " + mode + " '" + file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
    // A non-zero reader exit becomes nullopt, which callers turn into a failed ASSERT rather than
    // parsing a partial report.
    if (pclose(pipe) != 0) return std::nullopt;
    return text;
  }

  // The image of time n as a reader script reports it, checked against the fixture.
  void expectImage(const std::string& report, int n) {
    const std::vector<std::string> all = lines(report);
    std::map<std::string, std::string> head;
    std::size_t at = 0;
    // Header lines are "key value" pairs up to and including the "count" line. A value line has no
    // space, so the loop also stops at the first one.
    for (; at < all.size() && all[at].find(' ') != std::string::npos; ++at) {
      head[all[at].substr(0, all[at].find(' '))] = all[at].substr(all[at].find(' ') + 1);
      if (all[at].rfind("count ", 0) == 0) {
        ++at;
        break;
      }
    }
    // An extent of 0..2, 0..1, 0..1 is 3×2×2 = 12 points, which matches the count below.
    EXPECT_EQ(head["extent"], "0 2 0 1 0 1");
    EXPECT_EQ(head["origin"], "0.0 -5.0 0.0");
    EXPECT_EQ(head["spacing"], "10.0 10.0 4.0");
    EXPECT_EQ(number(head["time"]), kT[n - 1]);
    EXPECT_EQ(head["type"], "float32");
    ASSERT_EQ(head["count"], "12");
    ASSERT_EQ(all.size() - at, 12u);
    // VTK point order: x fastest, then y, then z.
    for (int k = 1; k <= kNZ; ++k) {
      for (int j = 1; j <= kNY; ++j) {
        for (int i = 1; i <= kNX; ++i) {
          // x varies fastest. With 3 columns, node (2, 2, 1) is point 1 + 1·3 = 4.
          const auto point = static_cast<std::size_t>((i - 1) + (j - 1) * kNX + (k - 1) * kNX * kNY);
          EXPECT_EQ(static_cast<float>(number(all[at + point])), fixtureValue(n, i, j, k))
              << "node " << i << ", " << j << ", " << k;
        }
      }
    }
  }
};

TEST_F(Export, StreamFileHoldsTheLayersWithoutMarkers) {
  const std::vector<StreamLayer> layers = streamLayers(readFile(file(".stream.ucn")));
  const std::vector<std::string> records = framedRecords(readFile(file(".UCN")));
  ASSERT_EQ(layers.size(), static_cast<std::size_t>(kTimes * kNZ));
  // Each layer in JOBID.UCN is a header record followed by a value record, so layer l's values are
  // record 2l + 1.
  ASSERT_EQ(records.size(), 2 * layers.size());
  for (std::size_t l = 0; l < layers.size(); ++l) {
    const StreamLayer& s = layers[l];
    // Layers run by time, then layer. With two layers per time, l = 3 is time 2, layer 2.
    const int n = static_cast<int>(l) / kNZ + 1, m = static_cast<int>(l) % kNZ + 1;
    SCOPED_TRACE("time " + std::to_string(n) + ", layer " + std::to_string(m));
    EXPECT_EQ(s.ntrans, 1);
    EXPECT_EQ(s.kstp, n);
    EXPECT_EQ(s.kper, 1);
    EXPECT_EQ(s.totim, static_cast<float>(kT[n - 1]));
    EXPECT_EQ(s.label, "CONCENTRATION   ");
    EXPECT_EQ(s.ncol, kNX);
    EXPECT_EQ(s.nrow, kNY);
    EXPECT_EQ(s.ilay, m);
    // The same float32 values as the layer record of JOBID.UCN, in its order.
    const std::string& layer = records[2 * l + 1];
    ASSERT_EQ(s.values.size() * 4, layer.size());
    for (std::size_t v = 0; v < s.values.size(); ++v) EXPECT_EQ(s.values[v], f32(layer, 4 * v));
    // And each at its node: rows from the largest y, layer 1 on top.
    EXPECT_EQ(s.values[0], fixtureValue(n, 1, kNY, kNZ - m + 1));
    EXPECT_EQ(s.values[5], fixtureValue(n, 3, 1, kNZ - m + 1));
  }
}

TEST_F(Export, ImageFilesAreWellFormedXmlOfTheGrid) {
  // The build leaves the interpreter path empty when no python3 was found.
  if (std::strlen(PLUMEX_PYTHON) == 0) GTEST_SKIP() << "python3 not found: the XML of the .vti files is not read";
  for (int n = 1; n <= kTimes; ++n) {
    SCOPED_TRACE(n);
    const auto report = runReader(PLUMEX_PYTHON, "xml", file("_0" + std::to_string(n) + ".vti").string());
    ASSERT_TRUE(report) << "the XML reader refused JOB_0" << n << ".vti";
    expectImage(*report, n);
  }
  const auto collection = runReader(PLUMEX_PYTHON, "xml", file(".pvd").string());
  ASSERT_TRUE(collection) << "the XML reader refused JOB.pvd";
  // The collection lists each output time with its image file, in time order.
  EXPECT_EQ(*collection, "dataset 5.0 JOB_01.vti\ndataset 12.5 JOB_02.vti\n");
}

TEST_F(Export, VtkReadsTheImageBack) {
  if (std::strlen(PLUMEX_VTK_PYTHON) == 0) {
    GTEST_SKIP() << "VTK's Python module (Debian package python3-vtk9) not found: the VTK reader test is skipped";
  }
  for (int n = 1; n <= kTimes; ++n) {
    SCOPED_TRACE(n);
    const auto report = runReader(PLUMEX_VTK_PYTHON, "vtk", file("_0" + std::to_string(n) + ".vti").string());
    ASSERT_TRUE(report) << "VTK could not read JOB_0" << n << ".vti";
    expectImage(*report, n);
  }
}

TEST_F(Export, ObservationTableHasOneRowPerOutputTime) {
  const std::vector<std::string> rows = lines(readFile(file("_obs.csv")));
  // A header and one row per line of the fixture's JOBID.OBS: zero time, then times 10 and 20.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "time,x=5 y=0 z=5,x=10 y=0 z=5,x=10 y=2 z=5,x=20 y=0 z=1,x=20 y=0 z=9,x=30 y=-1.5 z=5");
  // The fixture's JOBID.OBS; the field of asterisks is an empty cell.
  const std::vector<std::vector<const char*>> expected = {
      {"0", "0", "0", "0", "0", "0", "0"},
      {"10", "12.34", "0.005", "1e-100", "", "2.5", "-0.07"},
      {"20", "99.99", "1.5e105", "0", "0.3", "0.4", "0.5"},
  };
  for (std::size_t r = 0; r < expected.size(); ++r) {
    const std::vector<std::string> cells = splitText(rows[r + 1], ',');
    ASSERT_EQ(cells.size(), expected[r].size()) << rows[r + 1];
    for (std::size_t c = 0; c < cells.size(); ++c) {
      // An empty expected string stands for the asterisk field, which must export as an empty cell
      // rather than as a number.
      if (*expected[r][c] == '\0') {
        EXPECT_EQ(cells[c], "");
      } else {
        EXPECT_EQ(number(cells[c]), number(expected[r][c])) << rows[r + 1];
      }
    }
  }
}

TEST_F(Export, GridTableHasOneRowPerNodeAndTime) {
  const std::vector<std::string> rows = lines(readFile(file("_grid.csv")));
  ASSERT_EQ(rows.size(), 1u + kTimes * kNX * kNY * kNZ);
  EXPECT_EQ(rows[0], "time,x,y,z,concentration");
  std::size_t r = 1;
  for (int n = 1; n <= kTimes; ++n) {
    // The grid table runs x, then y, with z fastest, unlike the x-fastest VTK order checked in
    // expectImage.
    for (int i = 1; i <= kNX; ++i) {
      for (int j = 1; j <= kNY; ++j) {
        for (int k = 1; k <= kNZ; ++k, ++r) {
          const std::vector<std::string> cells = splitText(rows[r], ',');
          ASSERT_EQ(cells.size(), 5u) << rows[r];
          EXPECT_EQ(number(cells[0]), kT[n - 1]);
          EXPECT_EQ(number(cells[1]), kX[i - 1]);
          EXPECT_EQ(number(cells[2]), kY[j - 1]);
          EXPECT_EQ(number(cells[3]), kZ[k - 1]);
          // Full float32 digits: the text reads back as the very same float32.
          EXPECT_EQ(static_cast<float>(number(cells[4])), fixtureValue(n, i, j, k)) << rows[r];
        }
      }
    }
  }
}

TEST_F(Export, NoteNamesTheFilesAndTheFloPyGrid) {
  // `out` is the export's note on the standard stream, captured by the fixture's `post` call.
  for (const char* part : {".stream.ucn", "JOB.pvd", "JOB_01.vti .. JOB_02.vti", "JOB_obs.csv", "JOB_grid.csv"}) {
    EXPECT_NE(out.find(part), std::string::npos) << part << " missing from:\n" << out;
  }
  // The FloPy line must name the stream file by the job's stem, so the snippet opens the file that
  // was just written.
  EXPECT_NE(out.find("flopy.utils.UcnFile(\"" + stem() + ".stream.ucn\")"), std::string::npos) << out;
  EXPECT_NE(out.find("StructuredGrid(delr=np.full(3, 10.0), delc=np.full(2, 10.0), xoff=-5.0, yoff=-10.0)"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace plumex::test
