/*
 * Writes and checks the record framing of the layer file. writeBinaryRecord writes a declared
 * record in one go, or hands an open record to beginOpenRecord, appendRecordData and
 * endOpenRecord. Those three are called in that order on one file: begin reserves a four-byte
 * leading marker, appends add data and keep the running length, and end patches the reserved
 * marker and adds the trailing one. Any other write in between would sit inside the record without
 * being counted. walkBinaryRecords walks the bytes forwards to collect the records, then backwards
 * to confirm them, and reports the first inconsistency as text.
 */
#include "records/binary_records.hpp"

#include <stdexcept>

namespace plumex::records {
namespace {

// The trailing count is the data length plus a leading marker of up to four bytes. With
// MAXMARKERCOUNT - 4 data bytes and a four-byte leading marker, that count is exactly
// MAXMARKERCOUNT.
constexpr std::uint32_t MAXRECORDLENGTH = MAXMARKERCOUNT - 4;

void writeMarker(OutputFile& file, std::uint32_t count, int width, MarkerOrder order) {
  MarkerBytes marker = encodeMarker(count, width, order);
  file.write(
      std::string_view(reinterpret_cast<const char*>(marker.bytes.data()), static_cast<std::size_t>(marker.width)));
}

void checkLength(std::uint64_t length) {
  if (length > MAXRECORDLENGTH) {
    throw std::length_error("binary record of " + std::to_string(length) + " bytes exceeds the marker range");
  }
}

// For example, a declared record of 63 bytes has a one-byte leading marker. Its trailing count is
// 64, which needs two bytes: 01 01.
void writeTrailingMarker(OutputFile& file, std::uint32_t length, int leadingWidth) {
  std::uint32_t count = length + static_cast<std::uint32_t>(leadingWidth);
  writeMarker(file, count, markerWidth(count), MarkerOrder::MostSignificantFirst);
}

}  // namespace

void writeBinaryRecord(OutputFile& file, std::span<const std::byte> data, std::optional<std::uint32_t> declaredLength) {
  if (!declaredLength) {
    OpenBinaryRecord record = beginOpenRecord(file);
    appendRecordData(file, record, data);
    endOpenRecord(file, record);
    return;
  }
  std::uint32_t length = *declaredLength;
  // Checked before anything is written, so a rejected length leaves the file as it was.
  checkLength(length);
  int leadingWidth = markerWidth(length);
  writeMarker(file, length, leadingWidth, MarkerOrder::LeastSignificantFirst);
  file.write(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  writeTrailingMarker(file, length, leadingWidth);
  file.countRecord();
}

OpenBinaryRecord beginOpenRecord(OutputFile& file) {
  OpenBinaryRecord record;
  record.markerOffset = file.position();
  // Four bytes are reserved so that the final marker, for any allowed length, can be patched in
  // later without moving the data.
  writeMarker(file, 0, 4, MarkerOrder::LeastSignificantFirst);  // 03 00 00 00
  return record;
}

void appendRecordData(OutputFile& file, OpenBinaryRecord& record, std::span<const std::byte> data) {
  // The new total is checked before writing, so a rejected append changes neither the file nor
  // record.length.
  checkLength(record.length + data.size());
  file.write(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  record.length += data.size();
}

void endOpenRecord(OutputFile& file, const OpenBinaryRecord& record) {
  auto length = static_cast<std::uint32_t>(record.length);
  // Always four bytes wide, whatever the length. For 400 bytes the code is 400*4+3 = 1603, which
  // is 43 06 00 00. The walker accepts a four-byte leading marker for any count.
  MarkerBytes leading = encodeMarker(length, 4, MarkerOrder::LeastSignificantFirst);
  file.patch(record.markerOffset, std::string_view(reinterpret_cast<const char*>(leading.bytes.data()), 4));
  // For 400 bytes the trailing count is 404, the code is 404*4+1 = 1617, and it is written as 06
  // 51.
  writeTrailingMarker(file, length, 4);
  file.countRecord();
}

// ---------------------------------------------------------------------------
// Reading a file back.

namespace {

std::uint8_t byteAt(std::string_view bytes, std::uint64_t offset) {
  return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(offset)]);
}

// Assembles `width` bytes in the given order; the callers first check that those bytes lie inside
// `bytes`.
std::uint32_t readCode(std::string_view bytes, std::uint64_t offset, int width, MarkerOrder order) {
  std::uint32_t code = 0;
  for (int i = 0; i < width; ++i) {
    int shift = order == MarkerOrder::LeastSignificantFirst ? 8 * i : 8 * (width - 1 - i);
    code |= std::uint32_t{byteAt(bytes, offset + static_cast<std::uint64_t>(i))} << shift;
  }
  return code;
}

std::string where(std::size_t index, std::uint64_t offset) {
  return "record " + std::to_string(index + 1) + " at byte " + std::to_string(offset) + ": ";
}

// Forwards: each leading marker gives the data length; it is minimal (declared
// record) or four bytes wide (open record), and the trailing marker behind the
// data must be the one the framing demands.
std::string walkForwards(std::string_view bytes, std::vector<WalkedRecord>& records) {
  const std::uint64_t size = bytes.size();
  std::uint64_t offset = 0;
  while (offset < size) {
    std::string at = where(records.size(), offset);
    // The low two bits of a leading marker's first byte give its width.
    int leadingWidth = (byteAt(bytes, offset) & 3) + 1;
    if (static_cast<std::uint64_t>(leadingWidth) > size - offset)
      return at + "leading marker cut off by the end of the file";
    std::uint32_t length = readCode(bytes, offset, leadingWidth, MarkerOrder::LeastSignificantFirst) >> 2;
    // A two-byte marker holding a count of 10 is rejected, because a count under 64 needs only one
    // byte unless the marker is four wide.
    if (leadingWidth != 4 && leadingWidth != markerWidth(length)) {
      return at + "leading marker wider than its count needs";
    }
    std::uint64_t dataStart = offset + static_cast<std::uint64_t>(leadingWidth);
    // Compared against the bytes left rather than by adding offsets, so no sum can overflow.
    if (length > size - dataStart) {
      return at + std::to_string(length) + " data bytes announced, " + std::to_string(size - dataStart) +
             " left in the file";
    }
    std::uint64_t trailingCount = std::uint64_t{length} + static_cast<std::uint64_t>(leadingWidth);
    if (trailingCount > MAXMARKERCOUNT) return at + "record too long for a trailing marker";
    auto count = static_cast<std::uint32_t>(trailingCount);
    // Building the one trailing marker the framing allows and comparing it byte by byte checks its
    // width and its count together.
    MarkerBytes expected = encodeMarker(count, markerWidth(count), MarkerOrder::MostSignificantFirst);
    std::uint64_t trailingStart = dataStart + length;
    if (static_cast<std::uint64_t>(expected.width) > size - trailingStart) {
      return at + "trailing marker cut off by the end of the file";
    }
    for (int i = 0; i < expected.width; ++i) {
      if (byteAt(bytes, trailingStart + static_cast<std::uint64_t>(i)) != expected.bytes[static_cast<std::size_t>(i)]) {
        return at + "trailing marker does not match a count of " + std::to_string(count);
      }
    }
    records.push_back(
        {offset, leadingWidth, expected.width, bytes.substr(static_cast<std::size_t>(dataStart), length)});
    offset = trailingStart + static_cast<std::uint64_t>(expected.width);
  }
  // An empty string means success, so empty input gives no records and no error.
  return {};
}

// Backwards: each record's last byte gives its trailing marker's width, the
// marker the length of data and leading marker; the records found must be the
// ones found forwards.
std::string walkBackwards(std::string_view bytes, const std::vector<WalkedRecord>& records) {
  std::uint64_t end = bytes.size();
  std::size_t index = records.size();
  while (end > 0) {
    if (index == 0) return "walking backwards: more records than walking forwards";
    const WalkedRecord& record = records[--index];
    std::string at = where(index, record.offset);
    // The trailing marker is written most significant byte first, so the record's last byte
    // carries the width bits.
    int trailingWidth = (byteAt(bytes, end - 1) & 3) + 1;
    if (static_cast<std::uint64_t>(trailingWidth) > end) return at + "trailing marker cut off";
    std::uint64_t trailingStart = end - static_cast<std::uint64_t>(trailingWidth);
    std::uint32_t count = readCode(bytes, trailingStart, trailingWidth, MarkerOrder::MostSignificantFirst) >> 2;
    // count is tested against trailingStart before the subtraction so it cannot wrap. The marker
    // must then lead back to the forward walk's offset and give the same data-plus-leading-width
    // count.
    if (count > trailingStart || trailingStart - count != record.offset ||
        count != record.data.size() + static_cast<std::size_t>(record.leadingWidth)) {
      return at + "trailing marker points elsewhere than the leading marker";
    }
    end = record.offset;
  }
  // Forward records left unvisited mean the backward walk ended early.
  if (index != 0) return "walking backwards: fewer records than walking forwards";
  return {};
}

}  // namespace

BinaryWalk walkBinaryRecords(std::string_view bytes) {
  BinaryWalk walk;
  walk.error = walkForwards(bytes, walk.records);
  // The backward walk runs only if the forward walk succeeded. After a forward error, records
  // holds the records found before it.
  if (walk.error.empty()) walk.error = walkBackwards(bytes, walk.records);
  return walk;
}

}  // namespace plumex::records
