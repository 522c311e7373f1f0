/*
 * Tests the fixed-width renderers for exponent, integer and text fields, each of which appends its
 * result to the caller's string. Exponent fields follow Ew.d or Dw.d with a scale factor k. The
 * rows cover rounding, carries into the next exponent, three-digit exponents, scale factors and
 * the cases that fill the field with asterisks. A data file of hex values, checked against an
 * exact-arithmetic reference, adds many more cases.
 */
#include "records/fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace plumex::records {
namespace {

// Wraps the appending renderer so that each row compares a fresh string.
std::string exponentField(double value, int w, int d, int k, char letter = 'E') {
  std::string out;
  renderExponentField(value, w, d, k, letter, out);
  return out;
}

struct ExponentRow {
  double value;
  int w, d, k;
  char letter;
  const char* expected;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ExponentField, WorkedExamples) {
  // With k = 1 the mantissa has one digit before the point and d digits after it, so 9.9996 rounds
  // to 10.000 and carries into the exponent, giving 1.000E+01. With k > 0 the field shows d + 1
  // significant digits, and with k <= 0 it shows d digits with -k zeros in front. So k = 5 breaks
  // k <= d + 1 = 4, k = -3 breaks -d < k, and d = 0 with k = 0 fails 0 < 0.
  const ExponentRow rows[] = {
      // (1P,E12.3)
      {12345.678, 12, 3, 1, 'E', "   1.235E+04"},
      {-0.000123456, 12, 3, 1, 'E', "  -1.235E-04"},
      {0.0, 12, 3, 1, 'E', "   0.000E+00"},
      {-0.0, 12, 3, 1, 'E', "   0.000E+00"},
      {9.9996, 12, 3, 1, 'E', "   1.000E+01"},
      {0.5, 12, 3, 1, 'E', "   5.000E-01"},
      // half away from zero on the scaled value, not on the decimal string
      {1.0625, 12, 3, 1, 'E', "   1.063E+00"},
      {1.0635, 12, 3, 1, 'E', "   1.064E+00"},
      {-1.0635, 12, 3, 1, 'E', "  -1.064E+00"},
      // three-digit exponents lose their letter
      {1.0E105, 12, 3, 1, 'E', "   1.000+105"},
      {1.5E-100, 12, 3, 1, 'E', "   1.500-100"},
      {1.0E-200, 20, 12, 0, 'D', "  0.100000000000-199"},
      {std::numeric_limits<double>::max(), 12, 3, 1, 'E', "   1.798+308"},
      {std::numeric_limits<double>::denorm_min(), 12, 3, 1, 'E', "   4.941-324"},
      // E11.5: the leading "0" only while a blank is left for it
      {12.345, 11, 5, 0, 'E', "0.12345E+02"},
      {-12.345, 11, 5, 0, 'E', "-.12345E+02"},
      {0.0, 11, 5, 0, 'E', "0.00000E+00"},
      {100.0, 11, 5, 0, 'E', "0.10000E+03"},
      {10.0, 11, 5, 0, 'E', "0.10000E+02"},
      // D20.12
      {1.0, 20, 12, 0, 'D', "  0.100000000000D+01"},
      {-1.0, 20, 12, 0, 'D', " -0.100000000000D+01"},
      {0.0, 20, 12, 0, 'D', "  0.000000000000D+00"},
      // The single-precision 1.0E30 of the grid files.
      {1.0000000150474662E+30, 12, 3, 1, 'E', "   1.000E+30"},
      // Scale factors: k > 0 moves digits before the point, k < 0 puts zeros after it.
      {12345.678, 12, 3, 2, 'E', "   12.35E+03"},
      {12345.678, 12, 3, 4, 'E', "   1235.E+01"},
      {12345.678, 12, 3, 0, 'E', "   0.123E+05"},
      {12345.678, 12, 3, -1, 'E', "   0.012E+06"},
      {12345.678, 12, 3, -2, 'E', "   0.001E+07"},
      {-0.5, 9, 3, 0, 'E', "-.500E+00"},
      // Misfits: k outside -d < k <= d + 1, too narrow, not finite.
      {12345.678, 12, 3, 5, 'E', "************"},
      {12345.678, 12, 3, -3, 'E', "************"},
      {1.0, 12, 0, 0, 'E', "************"},
      {-0.5, 8, 3, 0, 'E', "********"},
      {-1.0, 9, 3, 1, 'E', "*********"},
      {kInf, 12, 3, 1, 'E', "************"},
      {-kInf, 12, 3, 1, 'E', "************"},
      {std::nan(""), 11, 5, 0, 'E', "***********"},
  };
  // For width, -.500E+00 needs 9 columns, so width 8 gives asterisks, and -1.000E+00 needs 10, one
  // more than 9. Infinities and NaN fill the whole width with asterisks.
  for (const ExponentRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.value << " w=" << row.w << " d=" << row.d << " k=" << row.k);
    EXPECT_EQ(exponentField(row.value, row.w, row.d, row.k, row.letter), row.expected);
  }
}

// Cases computed by exponent_fields.py with exact arithmetic: half-way values
// where the rule and correct rounding part, values around powers of ten, carries
// into the next exponent and values over the whole range of doubles.
TEST(ExponentField, AgreesWithTheExactReference) {
  // The path is the PLUMEX_TEST_DATA_DIR string literal joined to the file name at compile time.
  std::ifstream in(PLUMEX_TEST_DATA_DIR "/exponent_fields.txt");
  ASSERT_TRUE(in) << "missing exponent_fields.txt";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    SCOPED_TRACE(line);
    std::istringstream fields(line);
    std::string hex;
    int w = 0, d = 0, k = 0;
    char letter = 0;
    // Each line gives a value as a hexadecimal float, then w, d, k and the letter, then the
    // expected field between the first and last '|'. The delimiters keep the blanks inside the
    // field.
    fields >> hex >> w >> d >> k >> letter;
    const auto open = line.find('|');
    const auto close = line.rfind('|');
    ASSERT_TRUE(fields && open != std::string::npos && close > open);
    // strtod reads hexadecimal floats exactly, so the value is the one the reference used.
    const double value = std::strtod(hex.c_str(), nullptr);
    EXPECT_EQ(exponentField(value, w, d, k, letter), line.substr(open + 1, close - open - 1));
    ++rows;
  }
  // Keeps an empty file from passing without a single comparison.
  EXPECT_GT(rows, 0);
}

TEST(ExponentField, DigitsBeyondCapacityAreAProgrammingError) {
  std::string out;
  // A d above MAXDIGITS throws std::invalid_argument instead of producing a field.
  EXPECT_THROW(renderExponentField(1.0, 30, MAXDIGITS + 1, 0, 'E', out), std::invalid_argument);
}

TEST(IntegerField, RightJustifiedOrAsterisks) {
  // When the sign and digits need more than w columns, the field is w asterisks. So -1 needs 2
  // columns, and INT32_MIN needs 11, so width 10 fails.
  const struct {
    std::int32_t value;
    int w;
    const char* expected;
  } rows[] = {
      {12345, 4, "****"},
      {-42, 5, "  -42"},
      {0, 6, "     0"},
      {999, 3, "999"},
      {-1, 1, "*"},
      {-999, 4, "-999"},
      {std::numeric_limits<std::int32_t>::min(), 11, "-2147483648"},
      {std::numeric_limits<std::int32_t>::min(), 10, "**********"},
      {std::numeric_limits<std::int32_t>::max(), 12, "  2147483647"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    std::string out;
    renderIntegerField(row.value, row.w, out);
    EXPECT_EQ(out, row.expected);
  }
}

TEST(TextField, CutOnTheRightOrPaddedOnTheLeft) {
  // An 80-column record cut to its first 70 characters.
  const std::string eighty = std::string("JOB") + std::string(77, ' ');
  // Width 0 stands for a plain A and writes the text whole, here a 19-character value.
  const std::string nineteen = "     11*0.10000E+02";
  const struct {
    std::string text;
    int w;
    std::string expected;
  } rows[] = {
      {eighty, 70, eighty.substr(0, 70)},
      {nineteen, 0, nineteen},
      {"ab", 5, "   ab"},
      {"abcdef", 3, "abc"},
      {"", 0, ""},
      {"", 2, "  "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::string out;
    renderTextField(row.text, row.w, out);
    EXPECT_EQ(out, row.expected);
  }
}

// The 1.0 is rendered as E12.3, then 7 as I2 and ab as a 3-column text field, each right-justified
// after the caller's prefix.
TEST(Renderers, AppendToWhatTheCallerHas) {
  std::string out = "x=";
  renderExponentField(1.0, 12, 3, 1, 'E', out);
  renderIntegerField(7, 2, out);
  renderTextField("ab", 3, out);
  EXPECT_EQ(out, "x=   1.000E+00 7 ab");
}

}  // namespace
}  // namespace plumex::records
