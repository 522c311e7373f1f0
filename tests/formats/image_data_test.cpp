// The VTK writer against files written out by hand from the VTK XML format:
// base64 of the byte count and the little-endian values (computed apart with
// Python's base64 and struct), digits as printf's %.17g / %.9g and the
// shortest round trip give them. One image of each encoding is read back by
// VTK itself when its Python module is installed.
#include "formats/image_data.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace plumex::formats {
namespace {

// NaN and both infinities go into the text case, which fixes the spellings nan, inf and -inf in
// the file.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const float kThree[] = {1.0f, 0.5f, 0.25f};
// Seven values fill one text line of six and start a second, so the line break is checked. Zero, a
// small exponent and the non-finite values are covered too.
const double kSeven[] = {0.1, 0, -2.5, 2.5e-7, kNaN, kInf, -kInf};
// Each point array must hold one value per point, and the image has 1 * 7 * 1 = 7 points.
const float kSevenFloats[] = {0.1f, 0.5f, 0, 0, 0, 0, 1};
const double kTwo[] = {0.1, -2};
const float kTwoFloats[] = {0.1f, 3e-8f};

// Pairs an image and a style with the exact text of the file. what labels failures through
// SCOPED_TRACE and is reused in the VTK read-back.
struct ImageCase {
  const char* what;
  ImageData image;
  FileStyle style;
  const char* expected;
};

// Extents run 0 to n-1 along each axis, so dimensions {3, 1, 1} give "0 2 0 0 0 0". A time adds
// FieldData with TimeValue, and nullopt leaves it out. The Complete form adds header_type and an
// empty CellData, which Minimal omits. The default style writes binary data with digits such as
// 0.1.
const ImageCase kImages[] = {
    {"binary float32 with a time, complete form (two padding characters)",
     {{0.1, -5, 0}, {0.3, 1, 2.5}, {3, 1, 1}, 12.5, {{"c", std::span<const float>(kThree)}}},
     {},
     R"(<?xml version="1.0"?>
<VTKFile type="ImageData" version="1.0" byte_order="LittleEndian" header_type="UInt32">
  <ImageData WholeExtent="0 2 0 0 0 0" Origin="0.1 -5 0" Spacing="0.3 1 2.5">
    <FieldData>
      <DataArray type="Float64" Name="TimeValue" NumberOfTuples="1" format="ascii">12.5</DataArray>
    </FieldData>
    <Piece Extent="0 2 0 0 0 0">
      <PointData Scalars="c">
        <DataArray type="Float32" Name="c" format="binary">DAAAAAAAgD8AAAA/AACAPg==</DataArray>
      </PointData>
      <CellData>
      </CellData>
    </Piece>
  </ImageData>
</VTKFile>
)"},
    {"text float64 and float32 in full digits, minimal form, six values a line",
     {{0.1, 0, -0.7},
      {0.3, 1, 1.5},
      {1, 7, 1},
      std::nullopt,
      {{"mean", std::span<const double>(kSeven)}, {"exceed_1", std::span<const float>(kSevenFloats)}}},
     {Encoding::Ascii, Digits::Full, Form::Minimal},
     R"(<?xml version="1.0"?>
<VTKFile type="ImageData" version="1.0" byte_order="LittleEndian">
  <ImageData WholeExtent="0 0 0 6 0 0" Origin="0.10000000000000001 0 -0.69999999999999996" Spacing="0.29999999999999999 1 1.5">
    <Piece Extent="0 0 0 6 0 0">
      <PointData Scalars="mean">
        <DataArray type="Float64" Name="mean" format="ascii">
          0.10000000000000001 0 -2.5 2.4999999999999999e-07 nan inf
          -inf
        </DataArray>
        <DataArray type="Float32" Name="exceed_1" format="ascii">
          0.100000001 0.5 0 0 0 0
          1
        </DataArray>
      </PointData>
    </Piece>
  </ImageData>
</VTKFile>
)"},
    {"binary float64 in full digits without a time (one padding character)",
     {{0.1, 0, 0}, {1, 1, 1}, {2, 1, 1}, std::nullopt, {{"d", std::span<const double>(kTwo)}}},
     {Encoding::Binary, Digits::Full, Form::Complete},
     R"(<?xml version="1.0"?>
<VTKFile type="ImageData" version="1.0" byte_order="LittleEndian" header_type="UInt32">
  <ImageData WholeExtent="0 1 0 0 0 0" Origin="0.10000000000000001 0 0" Spacing="1 1 1">
    <Piece Extent="0 1 0 0 0 0">
      <PointData Scalars="d">
        <DataArray type="Float64" Name="d" format="binary">EAAAAJqZmZmZmbk/AAAAAAAAAMA=</DataArray>
      </PointData>
      <CellData>
      </CellData>
    </Piece>
  </ImageData>
</VTKFile>
)"},
    {"text float32 in shortest digits, a name escaped for XML",
     {{0, 0, 0}, {1, 1, 0.5}, {1, 1, 2}, 0.0, {{"a&b<\"c\">\t", std::span<const float>(kTwoFloats)}}},
     {Encoding::Ascii, Digits::Shortest, Form::Complete},
     R"(<?xml version="1.0"?>
<VTKFile type="ImageData" version="1.0" byte_order="LittleEndian">
  <ImageData WholeExtent="0 0 0 0 0 1" Origin="0 0 0" Spacing="1 1 0.5">
    <FieldData>
      <DataArray type="Float64" Name="TimeValue" NumberOfTuples="1" format="ascii">0</DataArray>
    </FieldData>
    <Piece Extent="0 0 0 0 0 1">
      <PointData Scalars="a&amp;b&lt;&quot;c&quot;&gt;&#9;">
        <DataArray type="Float32" Name="a&amp;b&lt;&quot;c&quot;&gt;&#9;" format="ascii">
          0.1 3e-08
        </DataArray>
      </PointData>
      <CellData>
      </CellData>
    </Piece>
  </ImageData>
</VTKFile>
)"},
};

// Writes into a string stream so that a test compares the whole file as one string.
std::string imageText(const ImageData& image, const FileStyle& style) {
  std::ostringstream out;
  writeImageData(image, style, out);
  return out.str();
}

TEST(ImageData, WritesTheFileOfTheFormat) {
  for (const ImageCase& c : kImages) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(imageText(c.image, c.style), c.expected);
  }
}

// The third member, true, asks for a double array to be written as Float32. The file must then
// match, byte for byte, the one written from the floats themselves.
TEST(ImageData, DoublesMarkedFloat32AreTheFileOfTheirFloats) {
  // 0.1 and 1/3 are not exact in float, so the values only match if they are narrowed to float
  // before encoding.
  const double doubles[] = {0.1, 1.0 / 3, -2.5e-30};
  const float floats[] = {0.1f, static_cast<float>(1.0 / 3), -2.5e-30f};
  // Both the default binary style and full-digit text are checked, so the narrowing holds for
  // either encoding.
  for (const FileStyle style : {FileStyle{}, FileStyle{Encoding::Ascii, Digits::Full, Form::Minimal}}) {
    ImageData fromDoubles{{0, 0, 0}, {1, 1, 1}, {3, 1, 1}, 5.0, {}};
    fromDoubles.arrays.push_back({"c", std::span<const double>(doubles), true});
    ImageData fromFloats{{0, 0, 0}, {1, 1, 1}, {3, 1, 1}, 5.0, {{"c", std::span<const float>(floats)}}};
    const std::string written = imageText(fromDoubles, style);
    EXPECT_EQ(written, imageText(fromFloats, style));
    EXPECT_NE(written.find("type=\"Float32\" Name=\"c\""), std::string::npos);
  }
}

TEST(ImageData, RefusesAnImageItCannotWriteBeforeWritingAnything) {
  const float two[] = {1, 2};
  struct Case {
    ImageData image;
    const char* message;
  };
  // Three refusals: y has zero points; there is no array at all; "d" holds 2 values while the
  // image has 3 * 1 * 1 points.
  const Case cases[] = {
      {{{0, 0, 0}, {1, 1, 1}, {3, 0, 1}, std::nullopt, {{"c", std::span<const float>(kThree)}}},
       "an image needs at least one point along each axis"},
      {{{0, 0, 0}, {1, 1, 1}, {3, 1, 1}, std::nullopt, {}}, "an image needs at least one point array"},
      {{{0, 0, 0},
        {1, 1, 1},
        {3, 1, 1},
        std::nullopt,
        {{"c", std::span<const float>(kThree)}, {"d", std::span<const float>(two)}}},
       "the point array \"d\" holds 2 values for 3 points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::ostringstream out;
    try {
      writeImageData(c.image, {}, out);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // Checked whether or not an exception came, so every refusal must happen before any output is
    // written.
    EXPECT_EQ(out.str(), "");
  }
}

TEST(ImageData, CollectionNamesEachImageWithItsTime) {
  // The second name carries &, quotes and >. Only & and the quotes are escaped in the file
  // attribute, as the expected text shows.
  const CollectionEntry entries[] = {{5, "JOB_01.vti"}, {730.3, "A&B \"2\">.vti"}};
  EXPECT_EQ(collectionText(entries, {}), R"(<?xml version="1.0"?>
<VTKFile type="Collection" version="0.1" byte_order="LittleEndian">
  <Collection>
    <DataSet timestep="5" group="" part="0" file="JOB_01.vti"/>
    <DataSet timestep="730.3" group="" part="0" file="A&amp;B &quot;2&quot;>.vti"/>
  </Collection>
</VTKFile>
)");
  // Minimal drops byte_order, group and part and writes version 1.0. Full digits print 730.3 as
  // 730.29999999999995.
  EXPECT_EQ(collectionText(entries, {Encoding::Ascii, Digits::Full, Form::Minimal}), R"(<?xml version="1.0"?>
<VTKFile type="Collection" version="1.0">
  <Collection>
    <DataSet timestep="5" file="JOB_01.vti"/>
    <DataSet timestep="730.29999999999995" file="A&amp;B &quot;2&quot;>.vti"/>
  </Collection>
</VTKFile>
)");
  // With no entries the Collection element is still written, just empty.
  EXPECT_EQ(collectionText({}, {}), R"(<?xml version="1.0"?>
<VTKFile type="Collection" version="0.1" byte_order="LittleEndian">
  <Collection>
  </Collection>
</VTKFile>
)");
}

// What VTK's reader makes of a file: the lines printed by data/read_image.py.
std::optional<std::string> vtkReport(const std::filesystem::path& file) {
  // The file path is quoted so that spaces in it survive the shell.
  const std::string command =
      std::string(PLUMEX_VTK_PYTHON) + " " + PLUMEX_TEST_DATA_DIR + "/read_image.py '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string text;
  char buf[4096];
  // Reads the reader's whole output in chunks until end of file.
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  // A non-zero exit status of the reader also yields nullopt, which fails the test at the ASSERT
  // below.
  if (pclose(pipe) != 0) return std::nullopt;
  return text;
}

TEST(ImageData, VtkReadsBothEncodingsBack) {
  if (std::strlen(PLUMEX_VTK_PYTHON) == 0) {
    GTEST_SKIP() << "VTK's Python module (Debian package python3-vtk9) not found: the VTK reader test is skipped";
  }
  // VTK 9.1's text reader takes "-inf" for inf: that value stays out of the read-back.
  const double readable[] = {0.1, 0, -2.5, 2.5e-7, kNaN, kInf, -1e300};
  // A copy of the text case with only the double array's values swapped. The span points at
  // readable, which outlives the loop.
  ImageCase text = kImages[1];
  text.image.arrays[0].values = std::span<const double>(readable);
  struct Case {
    const ImageCase& image;
    // Floats read back as their double values, so 0.1f shows as 0.10000000149011612.
    const char* report;  // Python reprs of the values VTK holds
  };
  const Case cases[] = {
      {kImages[0],
       "extent 0 2 0 0 0 0\norigin 0.1 -5.0 0.0\nspacing 0.3 1.0 2.5\ntime 12.5\n"
       "array c float 1.0 0.5 0.25\n"},
      {text,
       "extent 0 0 0 6 0 0\norigin 0.1 0.0 -0.7\nspacing 0.3 1.0 1.5\n"
       "array mean double 0.1 0.0 -2.5 2.5e-07 nan inf -1e+300\n"
       "array exceed_1 float 0.10000000149011612 0.5 0.0 0.0 0.0 0.0 1.0\n"},
      {kImages[3],
       "extent 0 0 0 0 0 1\norigin 0.0 0.0 0.0\nspacing 1.0 1.0 0.5\ntime 0.0\n"
       "array a&b<\"c\">\t float 0.10000000149011612 2.999999892949745e-08\n"},
  };
  // The process id in the name keeps runs at the same time from sharing a folder.
  const auto folder = std::filesystem::temp_directory_path() / ("plumex_formats_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.what);
    const auto file = folder / "image.vti";
    {
      std::ofstream out(file, std::ios::binary);
      writeImageData(c.image.image, c.image.style, out);
    }
    const auto report = vtkReport(file);
    ASSERT_TRUE(report) << "VTK could not read the image";
    EXPECT_EQ(*report, c.report);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace plumex::formats
