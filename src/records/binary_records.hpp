// Binary record framing of the layer file.
//
// Each record is: leading marker, data bytes, trailing marker. A marker holds a
// count v in w = 1..4 bytes as the code v*4 + (w-1) (the two low bits give the
// width). The leading marker counts the data bytes and is written least
// significant byte first; the trailing marker counts the data bytes plus the
// leading marker's width, takes its own minimal width and is written most
// significant byte first. Minimal widths: v < 64: 1; < 16384: 2; < 4194304: 3;
// else 4.
//
// A declared record (length known in advance) gets a minimal leading marker at
// once. An open record reserves four bytes 03 00 00 00 and rewrites them in place
// (still four bytes) when its data are complete.
//
// Example: a declared record of 44 bytes is B0, the 44 bytes, B4 (46 bytes on
// disk); an open record of 400 bytes is 43 06 00 00, the 400 bytes, 06 51.
//
// On disk, in full:
//
//   offset 0                 w1 bytes   leading marker, code = n*4 + (w1-1), LSB first
//   offset w1                n bytes    data: the values back to back, each little-endian
//                                        (32-bit integers, IEEE single reals, 1-byte texts)
//   offset w1+n              w2 bytes   trailing marker, code = (n+w1)*4 + (w2-1), MSB first
//   offset w1+n+w2           the next record's leading marker, or the end of the file
//
// The file has no header and nothing after the last trailing marker. Because the
// low two bits of a marker's first byte (leading, read forwards) and of a
// record's last byte (trailing, read backwards) give the marker's width, the
// file can be walked in either direction. A marker count is below 2^30.
//
// Worked bytes: an open record of 4 data bytes is 13 00 00 00, the 4 bytes, 20;
// an open record of no data is 03 00 00 00 10; a declared record of 63 bytes is
// FC, the 63 bytes, 01 01 (the trailing count 63 + 1 = 64 needs two bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/output_file.hpp"

namespace plumex::records {

// The largest count a marker can carry.
inline constexpr std::uint32_t MAXMARKERCOUNT = (std::uint32_t{1} << 30) - 1;

// The smallest marker width (1..4 bytes) whose code holds `count`.
constexpr int markerWidth(std::uint32_t count) {
  if (count < (std::uint32_t{1} << 6)) return 1;
  if (count < (std::uint32_t{1} << 14)) return 2;
  if (count < (std::uint32_t{1} << 22)) return 3;
  return 4;
}

enum class MarkerOrder { LeastSignificantFirst, MostSignificantFirst };

// A marker's bytes in writing order; only the first `width` are used.
struct MarkerBytes {
  std::array<std::uint8_t, 4> bytes{};
  int width = 0;
  constexpr bool operator==(const MarkerBytes&) const = default;
};

// The marker for `count` in `width` bytes (the caller makes sure the code fits).
constexpr MarkerBytes encodeMarker(std::uint32_t count, int width, MarkerOrder order) {
  std::uint32_t code = count * 4 + static_cast<std::uint32_t>(width - 1);
  MarkerBytes marker;
  marker.width = width;
  for (int i = 0; i < width; ++i) {
    int shift = order == MarkerOrder::LeastSignificantFirst ? 8 * i : 8 * (width - 1 - i);
    marker.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(code >> shift);
  }
  return marker;
}

static_assert(markerWidth(0) == 1 && markerWidth(63) == 1 && markerWidth(64) == 2);
static_assert(markerWidth(16383) == 2 && markerWidth(16384) == 3);
static_assert(markerWidth(4194303) == 3 && markerWidth(4194304) == 4);
static_assert(markerWidth(MAXMARKERCOUNT) == 4);
static_assert(encodeMarker(63, 1, MarkerOrder::LeastSignificantFirst) == MarkerBytes{{0xFC, 0, 0, 0}, 1});
static_assert(encodeMarker(64, 2, MarkerOrder::MostSignificantFirst) == MarkerBytes{{0x01, 0x01, 0, 0}, 2});
static_assert(encodeMarker(16383, 2, MarkerOrder::LeastSignificantFirst) == MarkerBytes{{0xFD, 0xFF, 0, 0}, 2});
static_assert(encodeMarker(16384, 3, MarkerOrder::LeastSignificantFirst) == MarkerBytes{{0x02, 0x00, 0x01, 0}, 3});
static_assert(encodeMarker(4194303, 3, MarkerOrder::MostSignificantFirst) == MarkerBytes{{0xFF, 0xFF, 0xFE, 0}, 3});
static_assert(encodeMarker(4194304, 4, MarkerOrder::MostSignificantFirst) == MarkerBytes{{0x01, 0x00, 0x00, 0x03}, 4});
static_assert(encodeMarker(100, 4, MarkerOrder::LeastSignificantFirst) == MarkerBytes{{0x93, 0x01, 0x00, 0x00}, 4});

// Writes one whole record. `declaredLength` is the data length of a declared
// record (taken as given, not compared with the data), or nullopt for an open
// record. A record longer than MAXMARKERCOUNT - 4 bytes throws std::length_error
// (no record of the system comes near it).
void writeBinaryRecord(OutputFile& file, std::span<const std::byte> data, std::optional<std::uint32_t> declaredLength);

// An open record written in pieces: begin, append any number of times, end.
struct OpenBinaryRecord {
  std::uint64_t markerOffset = 0;  // where the four reserved marker bytes lie
  std::uint64_t length = 0;        // data bytes so far
};
OpenBinaryRecord beginOpenRecord(OutputFile& file);
void appendRecordData(OutputFile& file, OpenBinaryRecord& record, std::span<const std::byte> data);
void endOpenRecord(OutputFile& file, const OpenBinaryRecord& record);

// One record found by walkBinaryRecords.
struct WalkedRecord {
  std::uint64_t offset = 0;  // of its leading marker
  int leadingWidth = 0;
  int trailingWidth = 0;
  std::string_view data;  // points into the walked bytes
};

// The records of a whole file, or the first inconsistency found.
struct BinaryWalk {
  std::vector<WalkedRecord> records;
  std::string error;  // empty when the file is consistent
  bool ok() const { return error.empty(); }
};

// Walks the file forwards by its leading markers and then backwards by its
// trailing markers, and checks that both walks find the same records with the
// markers the framing demands (a leading marker is minimal or four bytes wide).
// Never throws on arbitrary bytes.
BinaryWalk walkBinaryRecords(std::string_view bytes);

}  // namespace plumex::records
