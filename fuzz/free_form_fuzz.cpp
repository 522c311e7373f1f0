// Fuzzes the text input: free-form read calls with real and integer items,
// skipped items and fixed-width text fields, over arbitrary bytes.
//
// Input layout: 8 plan bytes (four read calls of two bytes each), then the data.
//   call byte a, b:
//     a bit 7 set    a fixed-width text field of width b
//     otherwise      a free-form call of (a & 15) items; item i is an integer
//                    item when bit (i % 8) of b is set; with a bit 6 set,
//                    skipReals(2^(b & 31)) is called after the first item
//   plan byte 0 bit 4 selects the console rules (no byte 26) for the data.
// A RunStop is the expected end for bad data; it must be an input/output failure.
//
// Besides, a free-form call of one real item whose record is one plain decimal
// (at most 15 digits, power of ten within 22) must give the correctly rounded
// value: there the accumulate-and-divide rule is exact.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "records/run_stop.hpp"
#include "records/text_input.hpp"

using namespace plumex::records;

namespace {

constexpr std::size_t PLANBYTES = 8;

void check(bool condition) {
  if (!condition) std::abort();
}

void runCall(TextInput& in, std::uint8_t a, std::uint8_t b) {
  if (a & 0x80) {
    std::string field = readTextField(in, b);
    check(field.size() == b);
    return;
  }
  int count = a & 15;
  std::vector<double> reals(static_cast<std::size_t>(count), 0.0);
  std::vector<std::int32_t> ints(static_cast<std::size_t>(count), 0);
  FreeFormRead read(in);
  for (int i = 0; i < count; ++i) {
    if ((b >> (i % 8)) & 1) {
      read.item(&ints[static_cast<std::size_t>(i)]);
    } else {
      read.item(&reals[static_cast<std::size_t>(i)]);
    }
    if (i == 0 && (a & 0x40)) read.skipReals(std::int64_t{1} << (b & 31));
  }
  read.finish();
}

// A plain decimal: [-]digits[.digits][e[-]digits], blanks around it allowed.
// Returns the token when it qualifies for the exact comparison.
std::string_view plainDecimal(std::string_view record) {
  std::size_t begin = record.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::size_t end = record.find_last_not_of(' ') + 1;
  std::string_view token = record.substr(begin, end - begin);
  std::size_t i = 0;
  auto digitRun = [&] {
    std::size_t start = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    return i - start;
  };
  if (i < token.size() && token[i] == '-') ++i;
  std::size_t whole = digitRun();
  std::size_t fraction = 0;
  if (i < token.size() && token[i] == '.') {
    ++i;
    fraction = digitRun();
  }
  if (whole + fraction == 0 || whole + fraction > 15) return {};
  long exponent = 0;
  if (i < token.size() && token[i] == 'e') {
    ++i;
    bool negative = i < token.size() && token[i] == '-';
    if (negative) ++i;
    std::size_t start = i;
    if (digitRun() == 0 || i - start > 2) return {};
    exponent = std::strtol(std::string(token.substr(start, i - start)).c_str(), nullptr, 10);
    if (negative) exponent = -exponent;
  }
  long n = static_cast<long>(fraction) - exponent;
  if (i != token.size() || n > 22 || n < -22) return {};
  return token;
}

void checkConversion(std::string_view record) {
  std::string_view token = plainDecimal(record);
  if (token.empty()) return;
  double expected = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), expected);
  check(error == std::errc() && end == token.data() + token.size());
  std::string bytes(record);
  TextInput in = TextInput::fromBytes(bytes + "\r\n", "FUZZ.INP");
  double value = -1;
  readFreeForm(in, std::vector<FreeFormItem>{&value});
  check(value == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < PLANBYTES) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + PLANBYTES, size - PLANBYTES);
  bool isFile = (data[0] & 0x10) == 0;
  TextInput in = TextInput::fromBytes(bytes, "FUZZ.INP", isFile);
  try {
    for (std::size_t call = 0; call < PLANBYTES / 2; ++call) {
      runCall(in, data[2 * call], data[2 * call + 1]);
    }
  } catch (const RunStop& stop) {
    check(stop.status == 4 && stop.ioFailure.has_value());
  }
  std::string_view firstRecord(bytes);
  firstRecord = firstRecord.substr(0, firstRecord.find_first_of("\r\n\x1a"));
  checkConversion(firstRecord);
  return 0;
}
