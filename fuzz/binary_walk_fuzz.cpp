// Fuzzes the binary record walker over arbitrary bytes. It must never crash;
// when it accepts a file, its records must tile the file exactly, and writing
// them again (declared when the leading marker is minimal, open when it is four
// bytes wide) must give back the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "records/binary_records.hpp"
#include "records/output_file.hpp"

using namespace plumex::records;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  BinaryWalk walk = walkBinaryRecords(bytes);
  if (!walk.ok()) {
    return 0;
  }
  OutputFile again = OutputFile::memory();
  std::uint64_t offset = 0;
  for (const WalkedRecord& record : walk.records) {
    check(record.offset == offset);
    check(record.data.data() == bytes.data() + offset + static_cast<std::size_t>(record.leadingWidth));
    offset += static_cast<std::uint64_t>(record.leadingWidth) + record.data.size() +
              static_cast<std::uint64_t>(record.trailingWidth);
    auto length = static_cast<std::uint32_t>(record.data.size());
    std::span<const std::byte> recordData(reinterpret_cast<const std::byte*>(record.data.data()), record.data.size());
    if (record.leadingWidth == markerWidth(length)) {
      writeBinaryRecord(again, recordData, length);
    } else {
      check(record.leadingWidth == 4);
      writeBinaryRecord(again, recordData, std::nullopt);
    }
  }
  check(offset == size);
  check(again.contents() == bytes);
  return 0;
}
