// VTK XML image data (.vti) and collections of them over time (.pvd), the
// files ParaView opens: one writer for every product that shows a grid.
//
// An image is a regular grid of points: the first point at `origin`, the
// others `spacing` apart along x, y and z, and point arrays whose values run
// x fastest, then y, then z. A file of three points along x and one array:
//
//   <?xml version="1.0"?>
//   <VTKFile type="ImageData" version="1.0" byte_order="LittleEndian" header_type="UInt32">
//     <ImageData WholeExtent="0 2 0 0 0 0" Origin="0 0 0" Spacing="1 1 1">
//       <FieldData>                                   (only with a time)
//         <DataArray type="Float64" Name="TimeValue" NumberOfTuples="1" format="ascii">10</DataArray>
//       </FieldData>
//       <Piece Extent="0 2 0 0 0 0">
//         <PointData Scalars="c">                     (the first array is the active one)
//           <DataArray type="Float32" Name="c" format="binary">DAAAAAAAgD8AAAA/AACAPg==</DataArray>
//         </PointData>
//         <CellData>                                  (complete form only)
//         </CellData>
//       </Piece>
//     </ImageData>
//   </VTKFile>
//
// Binary arrays are inline base64 of one piece: a little-endian UInt32 byte
// count (here 12 = 0c 00 00 00) and the little-endian values (1, 0.5, 0.25 as
// float32: 00 00 80 3f, 00 00 00 3f, 00 00 80 3e); header_type is written
// only when a file holds binary arrays. Text arrays put the open tag on its
// own line and six values to a line, each line indented by ten spaces.
//
// A collection names each image with its time:
//   <?xml version="1.0"?>
//   <VTKFile type="Collection" version="0.1" byte_order="LittleEndian">
//     <Collection>
//       <DataSet timestep="10" group="" part="0" file="JOB_01.vti"/>
//     </Collection>
//   </VTKFile>
// and in the minimal form `version="1.0"` with neither byte order, group nor part.
//
// Names and file names are escaped for XML attributes (& < " and the
// control characters tab, line feed and carriage return; in an image > as
// well, which VTK's reader would take for the end of an array's start tag). Numbers that are
// not finite are written "nan", "inf" and "-inf", which VTK's text reader
// takes back.
//
// Pure functions of their arguments writing to the stream they are given:
// safe to call from any number of threads on different streams.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace plumex::formats {

/// How the values of the point arrays are stored.
enum class Encoding {
  Binary,  ///< inline base64 (compact, exact, read fastest)
  Ascii,   ///< text, six values a line, in the digits of the style
};

/// How numbers are written as text (attributes, the time, text arrays).
enum class Digits {
  Shortest,  ///< the shortest text that reads back as the same value ("0.1")
  Full,      ///< 17 significant digits for a double, 9 for a float, trailing zeros dropped ("0.10000000000000001")
};

/// What the files hold besides the data.
enum class Form {
  Complete,  ///< as VTK's and ParaView's own writers: an empty CellData after the PointData; a collection of
             ///< version 0.1 with its byte order, and group "" and part 0 for each data set
  Minimal,   ///< no CellData; a collection of version 1.0 whose data sets have only timestep and file
};

/// The conventions of a product's files; the defaults are those of VTK's own writers.
struct FileStyle {
  Encoding encoding = Encoding::Binary;
  Digits digits = Digits::Shortest;
  Form form = Form::Complete;
};

/// One named point array. A span of float is written as Float32, of double as
/// Float64, or as Float32 holding float(value) when `float32` is set; the
/// values are read while the file is written, not copied.
struct PointArray {
  std::string name;
  std::variant<std::span<const float>, std::span<const double>> values;
  bool float32 = false;
};

/// A regular grid and its point arrays; lengths in the unit of the job.
struct ImageData {
  std::array<double, 3> origin{};       // the first point
  std::array<double, 3> spacing{};      // between neighbouring points along x, y, z
  std::array<std::size_t, 3> points{};  // along x, y, z (the extent is 0 .. n-1)
  std::optional<double> time;           // the field TimeValue, when given
  std::vector<PointArray> arrays;       // the first is the active scalars
};

/// Writes `image` as a .vti file to `out`, as it goes: besides the header
/// text, what is held in memory is a fixed piece of the values, whatever the
/// grid. Throws std::invalid_argument, before writing anything, when a count of
/// points is 0, there is no array, or an array does not hold one value per
/// point; std::length_error when a binary array exceeds the 4 GiB a UInt32
/// byte count can state. Errors of `out` are the caller's to check.
void writeImageData(const ImageData& image, const FileStyle& style, std::ostream& out);

/// One data set of a collection: its time and its file name, relative to the collection.
struct CollectionEntry {
  double time = 0;
  std::string file;
};

/// The text of a .pvd collection of `entries`, in their order (the digits and
/// the form of `style`; its encoding does not apply).
std::string collectionText(std::span<const CollectionEntry> entries, const FileStyle& style);

}  // namespace plumex::formats
