/*
 * Checks how binary records are framed in an OutputFile and the walker that reads them back. Each
 * record is its data between a leading marker, whose bytes run least significant first, and a
 * trailing marker, whose bytes run most significant first. Each marker holds code = count*4 +
 * (width-1); the leading count is the data length, and the trailing count adds the leading
 * marker's width. Declared records and all trailing markers use the fewest bytes that fit. A
 * record without a declared length gets a four-byte leading marker that is filled in when the
 * record ends. walkBinaryRecords parses a byte string back into records, or names the first
 * inconsistency it finds.
 */
#include "records/binary_records.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Expected marker bytes come from the framing's worked examples and from a
// direct evaluation of code = count*4 + (width-1) in Python (int.to_bytes).

namespace plumex::records {
namespace {

// Byte i is i*7 + 1 modulo 256, so a shifted or dropped byte changes the comparison.
std::vector<std::byte> pattern(std::size_t n) {
  std::vector<std::byte> data(n);
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::byte>((i * 7 + 1) & 0xFF);
  return data;
}

std::string asString(const std::vector<std::byte>& data) {
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

// Upper-case hex, two digits per byte in file order, matching the marker strings of the tables.
std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

struct FramingRow {
  bool declared;
  std::size_t length;
  const char* leading;
  const char* trailing;
};

TEST(BinaryRecord, FramingOfOneRecord) {
  // Declared 44 gives a leading marker of 44*4 + 0 = 0xB0 and a trailing marker of (44 + 1)*4 + 0
  // = 0xB4. Open 400 gives 400*4 + 3 = 1603, written 43 06 00 00, and a trailing (400 + 4)*4 + 1 =
  // 1617, written 06 51. Declared 64 needs two bytes because 64*4 = 256 no longer fits in one.
  const FramingRow rows[] = {
      {true, 44, "B0", "B4"},     {false, 400, "43060000", "0651"}, {false, 4, "13000000", "20"},
      {true, 63, "FC", "0101"},   {false, 0, "03000000", "10"},     {true, 0, "00", "04"},
      {true, 64, "0101", "0109"}, {true, 16380, "F1FF", "FFF9"},    {true, 16383, "FDFF", "010006"},
  };
  for (const FramingRow& row : rows) {
    SCOPED_TRACE(std::string(row.declared ? "declared " : "open ") + std::to_string(row.length));
    OutputFile file = OutputFile::memory();
    std::vector<std::byte> data = pattern(row.length);
    std::optional<std::uint32_t> declared;
    if (row.declared) declared = static_cast<std::uint32_t>(row.length);
    writeBinaryRecord(file, data, declared);
    const std::string& bytes = file.contents();
    std::string leading = row.leading, trailing = row.trailing;
    // The total size fixes both marker widths, so a marker one byte too wide or too narrow fails
    // here, before the hex comparisons.
    ASSERT_EQ(bytes.size(), leading.size() / 2 + row.length + trailing.size() / 2);
    EXPECT_EQ(hex(bytes.substr(0, leading.size() / 2)), leading);
    EXPECT_EQ(bytes.substr(leading.size() / 2, row.length), asString(data));
    EXPECT_EQ(hex(bytes.substr(leading.size() / 2 + row.length)), trailing);
    EXPECT_EQ(file.records(), 1);
  }
}

TEST(BinaryRecord, OpenRecordInPiecesEqualsOneWrite) {
  std::vector<std::byte> data = pattern(400);
  OutputFile whole = OutputFile::memory();
  writeBinaryRecord(whole, pattern(4), std::nullopt);  // records follow each other with no gap
  writeBinaryRecord(whole, data, std::nullopt);

  OutputFile pieces = OutputFile::memory();
  writeBinaryRecord(pieces, pattern(4), std::nullopt);
  // An open record may take its data in several appends, an empty one included; the bytes must
  // equal one writeBinaryRecord call with no declared length.
  OpenBinaryRecord record = beginOpenRecord(pieces);
  std::span<const std::byte> all(data);
  appendRecordData(pieces, record, all.subspan(0, 1));
  appendRecordData(pieces, record, all.subspan(1, 0));
  appendRecordData(pieces, record, all.subspan(1));
  endOpenRecord(pieces, record);

  EXPECT_EQ(pieces.contents(), whole.contents());
  // The first record is open, so it takes 4 + 4 + 1 = 9 bytes; bytes 9 to 12 are therefore the
  // second record's leading marker, 400*4 + 3.
  EXPECT_EQ(hex(whole.contents().substr(9, 4)), "43060000");
  EXPECT_EQ(pieces.records(), 2);
}

TEST(BinaryRecord, OpenMarkerIsRewrittenAfterItReachedTheDisk) {
  // 100000 data bytes pass the file's buffer, so the marker is rewritten on disk.
  std::string name =
      (std::filesystem::temp_directory_path() / ("plumex_binary_" + std::to_string(::getpid()) + ".UCN")).string();
  std::vector<std::byte> data = pattern(100000);
  {
    OutputFile file = OutputFile::openForJob(name);
    writeBinaryRecord(file, data, std::nullopt);
    writeBinaryRecord(file, pattern(44), 44);
    file.close();
  }
  std::ifstream in(name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(name);
  // The open record takes 4 + 100000 + 3 bytes, because its trailing count of 100004 needs three
  // bytes; the declared one takes 1 + 44 + 1.
  ASSERT_EQ(bytes.size(), 100007u + 46u);
  EXPECT_EQ(hex(bytes.substr(0, 4)), "831A0600");
  EXPECT_EQ(bytes.substr(4, data.size()), asString(data));
  // These four bytes are the three-byte trailing marker (100004*4 + 2) and the first byte of the
  // next record's leading marker, 44*4.
  EXPECT_EQ(hex(bytes.substr(100004, 4)), "061A92B0");
}

TEST(BinaryWalk, ReadsBackWhatWasWritten) {
  // Declared and open records alternate, starting with a declared one. So 44, 0 and 16383 are
  // declared and 400, 63 and 5 are open; the width tables follow from that, and open 63 needs a
  // two-byte trailing marker for (63 + 4)*4 = 268.
  const std::size_t lengths[] = {44, 400, 0, 63, 16383, 5};
  OutputFile file = OutputFile::memory();
  bool declared = true;
  for (std::size_t n : lengths) {
    std::optional<std::uint32_t> length;
    if (declared) length = static_cast<std::uint32_t>(n);
    writeBinaryRecord(file, pattern(n), length);
    declared = !declared;
  }
  BinaryWalk walk = walkBinaryRecords(file.contents());
  ASSERT_TRUE(walk.ok()) << walk.error;
  ASSERT_EQ(walk.records.size(), std::size(lengths));
  const int leadingWidths[] = {1, 4, 1, 4, 2, 4};
  const int trailingWidths[] = {1, 2, 1, 2, 3, 1};
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    EXPECT_EQ(walk.records[i].data, asString(pattern(lengths[i])));
    EXPECT_EQ(walk.records[i].leadingWidth, leadingWidths[i]);
    EXPECT_EQ(walk.records[i].trailingWidth, trailingWidths[i]);
  }
  // Record 2 begins after the 1 + 44 + 1 bytes of record 1.
  EXPECT_EQ(walk.records[1].offset, 46u);
  // An empty string is a valid file with no records.
  EXPECT_TRUE(walkBinaryRecords("").ok());
}

struct CorruptRow {
  const char* what;
  std::string bytes;
  const char* error;
};

TEST(BinaryWalk, ReportsTheFirstInconsistency) {
  OutputFile file = OutputFile::memory();
  writeBinaryRecord(file, pattern(44), 44);
  writeBinaryRecord(file, pattern(400), std::nullopt);
  const std::string good = file.contents();  // 46 + 406 bytes
  std::string wrongTrailing = good;
  // Byte 45 is record 1's one-byte trailing marker; 0xB8 is the code for a count of 46 instead of
  // 45.
  wrongTrailing[45] = '\xB8';
  std::string wrongLength = good;
  // Lowers the least significant byte of record 2's leading marker from 0x43 to 0x3F, which is
  // 399*4 + 3. The walker then reads one data byte short and finds data where the trailing marker
  // should be.
  wrongLength[46] = '\x3F';  // 399 data bytes announced
  // In the record 3 rows, a two-byte tail whose code ends in 3 promises a four-byte marker, and
  // 0xFC announces 63 declared bytes with none left. The bytes 01 00 spend two bytes on a count of
  // 0.
  const CorruptRow rows[] = {
      {"truncated trailing marker", good.substr(0, good.size() - 1),
       "record 2 at byte 46: trailing marker cut off by the end of the file"},
      {"truncated data", good.substr(0, 100), "record 2 at byte 46: 400 data bytes announced, 50 left in the file"},
      {"truncated leading marker", good + std::string("\x03\x00", 2),
       "record 3 at byte 452: leading marker cut off by the end of the file"},
      {"wrong trailing marker", wrongTrailing, "record 1 at byte 0: trailing marker does not match a count of 45"},
      {"wrong leading marker", wrongLength, "record 2 at byte 46: trailing marker does not match a count of 403"},
      {"leading marker wider than needed", std::string("\x01\x00\x04", 3),
       "record 1 at byte 0: leading marker wider than its count needs"},
      {"trailing garbage", good + "\xFC", "record 3 at byte 452: 63 data bytes announced, 0 left in the file"},
  };
  for (const CorruptRow& row : rows) {
    SCOPED_TRACE(row.what);
    BinaryWalk walk = walkBinaryRecords(row.bytes);
    EXPECT_FALSE(walk.ok());
    EXPECT_EQ(walk.error, row.error);
  }
}

}  // namespace
}  // namespace plumex::records
