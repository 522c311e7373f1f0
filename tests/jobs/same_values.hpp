// Field-by-field comparison of two jobs' values, bit for bit (so that -0.0 and
// 0.0 differ and a NaN equals itself), naming the field that differs.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "plumex/problem_data.hpp"

namespace plumex::test {

// Compares the raw 64-bit patterns, so two NaNs with different payloads still differ, while the
// failure message prints both sides as ordinary doubles.
inline void expectSameBits(double expected, double actual, const std::string& field) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(expected), std::bit_cast<std::uint64_t>(actual))
      << field << ": expected " << expected << ", got " << actual;
}

inline void expectSameList(const std::vector<double>& expected, const std::vector<double>& actual,
                           const std::string& field) {
  // ASSERT_EQ returns from this helper only, so a length mismatch never indexes past the shorter
  // list, and expectSameValues goes on to the next list.
  ASSERT_EQ(expected.size(), actual.size()) << field;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Names elements 1-based in parentheses, e.g. index 11 of XOBS reports as "XOBS(12)", the form
    // the programs' names take.
    expectSameBits(expected[i], actual[i], field + "(" + std::to_string(i + 1) + ")");
  }
}

inline void expectSameValues(const ProblemData& e, const ProblemData& a) {
  EXPECT_EQ(e.TITLE, a.TITLE);
  // Pairs each real field's name with a pointer to member so that one loop checks all 25 reals; a
  // double field of ProblemData left out of this table is not compared.
  const struct {
    const char* name;
    double ProblemData::*field;
  } reals[] = {{"V", &ProblemData::V},
               {"ALPHAL", &ProblemData::ALPHAL},
               {"ALPHATH", &ProblemData::ALPHATH},
               {"ALPHATV", &ProblemData::ALPHATV},
               {"DSTAR", &ProblemData::DSTAR},
               {"THICK", &ProblemData::THICK},
               {"DECAY", &ProblemData::DECAY},
               {"RETARD", &ProblemData::RETARD},
               {"WIDTH", &ProblemData::WIDTH},
               {"Z1", &ProblemData::Z1},
               {"Z2", &ProblemData::Z2},
               {"CO", &ProblemData::CO},
               {"SRCDECAY", &ProblemData::SRCDECAY},
               {"tMIN", &ProblemData::tMIN},
               {"tMAX", &ProblemData::tMAX},
               {"DELt", &ProblemData::DELt},
               {"XMIN", &ProblemData::XMIN},
               {"XMAX", &ProblemData::XMAX},
               {"DX", &ProblemData::DX},
               {"YMIN", &ProblemData::YMIN},
               {"YMAX", &ProblemData::YMAX},
               {"DY", &ProblemData::DY},
               {"ZMIN", &ProblemData::ZMIN},
               {"ZMAX", &ProblemData::ZMAX},
               {"DZ", &ProblemData::DZ}};
  for (const auto& r : reals) expectSameBits(e.*r.field, a.*r.field, r.name);
  // The counts are compared with plain equality, since an integer has no signed zero or NaN.
  EXPECT_EQ(e.NGAUSS, a.NGAUSS);
  EXPECT_EQ(e.NTERMS, a.NTERMS);
  EXPECT_EQ(e.NHIST, a.NHIST);
  EXPECT_EQ(e.NOBS, a.NOBS);
  EXPECT_EQ(e.NTIMES, a.NTIMES);
  // Each list fails on its own length before any element is compared.
  expectSameList(e.HTIME, a.HTIME, "HTIME");
  expectSameList(e.HCONC, a.HCONC, "HCONC");
  expectSameList(e.XOBS, a.XOBS, "XOBS");
  expectSameList(e.YOBS, a.YOBS, "YOBS");
  expectSameList(e.ZOBS, a.ZOBS, "ZOBS");
  expectSameList(e.TIMES, a.TIMES, "TIMES");
}

}  // namespace plumex::test
