/*
 * Writes VTK image files and their time collections as text to a caller's stream. writeImageData
 * validates the whole image with checkImage before emitting anything. It then writes the header,
 * an optional TimeValue field and one DataArray per point array. Each array is streamed as base64
 * of little-endian bytes through Base64Writer or as indented text lines, handed over in pieces of
 * about kPiece. collectionText instead builds the whole .pvd text in one string. Every number
 * passes through numberText and every name through attribute.
 */
#include "formats/image_data.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

namespace plumex::formats {
namespace {

// Text is handed to the stream in pieces of about this size, so that neither a
// grid's values nor their text ever stand in memory whole.
constexpr std::size_t kPiece = 1 << 16;

template <typename T>
std::string numberText(T value, Digits digits) {
  // Non-finite values get fixed words before to_chars is reached.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[40];
  // Shortest calls to_chars without a precision; Full asks for max_digits10 significant digits in
  // general format, 17 for a double and 9 for a float.
  const auto end = digits == Digits::Shortest
                       ? std::to_chars(buffer, buffer + sizeof buffer, value).ptr
                       : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                       std::numeric_limits<T>::max_digits10)
                             .ptr;
  return std::string(buffer, end);
}

// Text for a double-quoted attribute: what would end it or start markup, and
// the white space that a reader would turn into plain spaces. ">" is allowed
// there by XML, but VTK finds the start of an array's inline values by the
// first ">" after the element's name: in an image it is escaped too.
std::string attribute(std::string_view text, bool inImage) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '>': out += inImage ? "&gt;" : ">"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string triple(const std::array<double, 3>& v, Digits digits) {
  return numberText(v[0], digits) + ' ' + numberText(v[1], digits) + ' ' + numberText(v[2], digits);
}

// Base64 written as the bytes arrive, three at a time.
class Base64Writer {
 public:
  explicit Base64Writer(std::ostream& out) : out_(out) {}
  void add(std::string_view bytes) {
    for (const char c : bytes) {
      // Bytes collect into a group of three, and a partial group is kept across calls, so callers
      // may pass pieces of any length.
      group_[held_++] = static_cast<unsigned char>(c);
      if (held_ == 3) emit();
    }
    // Encoded text reaches the stream only once it holds kPiece characters, checked once per call.
    if (text_.size() >= kPiece) drain();
  }
  void finish() {
    if (held_ > 0) emit();
    drain();
  }

 private:
  void emit() {
    static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::uint32_t group = 0;
    // The held bytes fill the group from the top: byte 0 in bits 23..16, byte 1 in 15..8, byte 2
    // in 7..0.
    for (std::size_t b = 0; b < held_; ++b) group |= static_cast<std::uint32_t>(group_[b]) << (16 - 8 * b);
    // held_ bytes yield held_ + 1 digits and the rest of the four are padding: one trailing byte
    // gives two digits and "==".
    for (std::size_t c = 0; c < 4; ++c) text_ += c <= held_ ? kDigits[(group >> (18 - 6 * c)) & 0x3Fu] : '=';
    held_ = 0;
  }
  void drain() {
    out_ << text_;
    text_.clear();
  }
  std::ostream& out_;
  std::array<unsigned char, 3> group_{};
  std::size_t held_ = 0;
  std::string text_;
};

template <typename Word>
void appendLittleEndian(std::string& out, Word word) {
  for (std::size_t b = 0; b < sizeof(Word); ++b) out += static_cast<char>((word >> (8 * b)) & 0xFFu);
}

template <typename T>
void appendValue(std::string& out, T value) {
  using Word = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  // bit_cast reinterprets the value's bits as an unsigned word of the same size, which is then
  // shifted out byte by byte.
  appendLittleEndian(out, std::bit_cast<Word>(value));
}

// The values as `Stored` (float or double), each converted once as it is written.
template <typename Stored, typename T>
void writeBinaryValues(std::span<const T> values, std::ostream& out) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(values.size()) * sizeof(Stored);
  Base64Writer encoded(out);
  std::string raw;
  // The UInt32 header counts only the value bytes, not itself; checkImage has already ensured that
  // the count fits in 32 bits.
  appendLittleEndian(raw, static_cast<std::uint32_t>(bytes));
  for (const T v : values) {
    appendValue(raw, static_cast<Stored>(v));
    // Raw bytes go to the encoder in batches of at least 12288 bytes rather than value by value.
    if (raw.size() >= 3 * 4096) encoded.add(raw), raw.clear();
  }
  encoded.add(raw);
  encoded.finish();
}

template <typename Stored, typename T>
void writeTextValues(std::span<const T> values, Digits digits, std::ostream& out) {
  std::string text;
  for (std::size_t k = 0; k < values.size(); ++k) {
    // Every sixth value, starting with the first, opens a line with ten spaces; the others are
    // separated by one space.
    text += k % 6 == 0 ? "          " : " ";
    text += numberText(static_cast<Stored>(values[k]), digits);
    // A line ends after its sixth value or after the last value, so seven values make a line of
    // six and a line of one.
    if (k % 6 == 5 || k + 1 == values.size()) text += '\n';
    if (text.size() >= kPiece) out << text, text.clear();
  }
  out << text;
}

template <typename Stored, typename T>
void writeArrayAs(const std::string& name, std::span<const T> values, const FileStyle& style, std::ostream& out) {
  // The type follows the stored width: arrays narrowed to float32 and float spans are Float32,
  // double spans Float64.
  const char* type = sizeof(Stored) == 4 ? "Float32" : "Float64";
  out << "        <DataArray type=\"" << type << "\" Name=\"" << attribute(name, true) << "\" format=\"";
  if (style.encoding == Encoding::Binary) {
    // Binary values follow the open tag directly, and the close tag follows the last base64
    // character with no white space in between.
    out << "binary\">";
    writeBinaryValues<Stored>(values, out);
    out << "</DataArray>\n";
  } else {
    out << "ascii\">\n";
    writeTextValues<Stored>(values, style.digits, out);
    out << "        </DataArray>\n";
  }
}

void writeArray(const PointArray& array, const FileStyle& style, std::ostream& out) {
  std::visit(
      [&](auto values) {
        using T = typename decltype(values)::value_type;
        // T is the span's element type; with float32 set, each value is narrowed to float while it
        // is written, and otherwise it keeps its own type.
        if (array.float32) {
          writeArrayAs<float>(array.name, values, style, out);
        } else {
          writeArrayAs<T>(array.name, values, style, out);
        }
      },
      array.values);
}

void checkImage(const ImageData& image, const FileStyle& style) {
  for (const std::size_t n : image.points) {
    if (n == 0) throw std::invalid_argument("an image needs at least one point along each axis");
  }
  if (image.arrays.empty()) throw std::invalid_argument("an image needs at least one point array");
  const std::size_t points = image.points[0] * image.points[1] * image.points[2];
  for (const PointArray& array : image.arrays) {
    const auto [count, width] = std::visit(
        [&](auto values) {
          // The width is the stored size, 4 when narrowed to float32, which is what the binary
          // byte count multiplies.
          return std::pair<std::size_t, std::size_t>(values.size(), array.float32 ? sizeof(float) : sizeof values[0]);
        },
        array.values);
    if (count != points) {
      throw std::invalid_argument("the point array \"" + array.name + "\" holds " + std::to_string(count) +
                                  " values for " + std::to_string(points) + " points");
    }
    // Dividing the limit by the width avoids overflowing count * width; with width 4, at most
    // 1073741823 values pass.
    if (style.encoding == Encoding::Binary && count > std::numeric_limits<std::uint32_t>::max() / width) {
      throw std::length_error("the point array \"" + array.name + "\" exceeds the 4 GiB of a binary array");
    }
  }
}

std::string extent(const std::array<std::size_t, 3>& points) {
  // Three points along x and one along y and z give "0 2 0 0 0 0".
  return "0 " + std::to_string(points[0] - 1) + " 0 " + std::to_string(points[1] - 1) + " 0 " +
         std::to_string(points[2] - 1);
}

}  // namespace

void writeImageData(const ImageData& image, const FileStyle& style, std::ostream& out) {
  checkImage(image, style);
  const std::string whole = extent(image.points);
  out << "<?xml version=\"1.0\"?>\n"
      << "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\""
      << (style.encoding == Encoding::Binary ? " header_type=\"UInt32\"" : "") << ">\n"
      << "  <ImageData WholeExtent=\"" << whole << "\" Origin=\"" << triple(image.origin, style.digits)
      << "\" Spacing=\"" << triple(image.spacing, style.digits) << "\">\n";
  if (image.time) {
    out << "    <FieldData>\n"
        << "      <DataArray type=\"Float64\" Name=\"TimeValue\" NumberOfTuples=\"1\" format=\"ascii\">"
        << numberText(*image.time, style.digits) << "</DataArray>\n"
        << "    </FieldData>\n";
  }
  out << "    <Piece Extent=\"" << whole << "\">\n"
      << "      <PointData Scalars=\"" << attribute(image.arrays.front().name, true) << "\">\n";
  for (const PointArray& array : image.arrays) writeArray(array, style, out);
  out << "      </PointData>\n";
  if (style.form == Form::Complete) out << "      <CellData>\n      </CellData>\n";
  out << "    </Piece>\n"
      << "  </ImageData>\n"
      << "</VTKFile>\n";
}

std::string collectionText(std::span<const CollectionEntry> entries, const FileStyle& style) {
  const bool complete = style.form == Form::Complete;
  std::string out = "<?xml version=\"1.0\"?>\n";
  out += complete ? "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                  : "<VTKFile type=\"Collection\" version=\"1.0\">\n";
  out += "  <Collection>\n";
  for (const CollectionEntry& entry : entries) {
    out += "    <DataSet timestep=\"" + numberText(entry.time, style.digits) + '"';
    if (complete) out += " group=\"\" part=\"0\"";
    // File names are escaped without turning > into &gt;, since that rule applies only inside an
    // image.
    out += " file=\"" + attribute(entry.file, false) + "\"/>\n";
  }
  out += "  </Collection>\n</VTKFile>\n";
  return out;
}

}  // namespace plumex::formats
