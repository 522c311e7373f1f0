// The library's readers of the programs' files, piece by piece: the exponent
// fields of JOBID.OBS and the program named by the listing.
#include "api/program_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace plumex {
namespace {

// Checks two parsers on their own: readExponentField turns a fixed-width numeric field of
// JOBID.OBS into an optional double, and programFromListing takes the program number from the
// first line of a listing. SCOPED_TRACE puts each input into any failure's report.
TEST(ExponentField, ReadsEveryFormTheProgramsWrite) {
  struct Row {
    const char* field;
    double value;
  };
  // These are the forms the programs print: an E or D exponent letter, and a three-digit exponent
  // written with its sign alone, as in 1.000-100 for 1e-100. EXPECT_EQ asks for the exact double.
  constexpr Row kRows[] = {
      {"   1.234E+01", 12.34},   {"  -5.000E-03", -0.005},
      {"   0.000E+00", 0.0},     {"   1.000-100", 1e-100},  // three-digit exponent: no letter
      {"   1.500+105", 1.5e105}, {"  -2.500-123", -2.5e-123},
      {"   1.000D+02", 100.0},   {"9.999E+99", 9.999e99},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.field);
    const std::optional<double> v = detail::readExponentField(row.field);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, row.value);
  }
  // A field of asterisks reads as NaN, not as no value.
  EXPECT_TRUE(std::isnan(detail::readExponentField("************").value()));
  // Empty or blank fields, a bad digit, an exponent with no digits and a doubled sign give no
  // value at all.
  for (const char* bad : {"", "            ", "   1.234E+0x", "   abc", "   1.0E", "   1.0-", "  1.0+-5", "  -"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(detail::readExponentField(bad).has_value());
  }
}

TEST(ListingProgram, TakesTheNameAfterTenBlanks) {
  EXPECT_EQ(detail::programFromListing("          Plumex3\r\n          ********\r\n")->number, 3);
  EXPECT_EQ(detail::programFromListing("          Plumex4\n")->number, 4);
  EXPECT_EQ(detail::programFromListing("          Plumex1")->number, 1);
  // Nine blanks, no indent, Plumex5, upper case, or the name on the second line are all refused.
  for (const char* bad : {"", "Plumex3\r\n", "         Plumex3\r\n", "          Plumex5\r\n", "          PLUMEX2\r\n",
                          "\r\n          Plumex2\r\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(detail::programFromListing(bad).has_value());
  }
}

}  // namespace
}  // namespace plumex
