// Numbers and times for reading, the method's Markdown as HTML, and base64:
// against worked examples.
#include "report/reading.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/method.hpp"
#include "report/studies.hpp"

namespace plumex::report {
namespace {

// Values are rounded to four significant digits and written plainly while the rounded value has at
// most six integer digits: 99999.9 becomes 100000, but 999999 rounds to a seven-digit 1000000 and
// takes an exponent. The tie 12345 goes to 12340. Small values stay plain down to 0.0001.
TEST(Reading, NumbersHaveFourSignificantDigits) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } kCases[] = {
      {263.456, "263.5"},
      {0.3, "0.3"},
      {0.0049996, "0.005"},
      {0.001, "0.001"},
      {12346, "12350"},
      {12345, "12340"},
      {999.96, "1000"},
      {99999.9, "100000"},
      {999999, "1e+06"},
      {1234567, "1.235e+06"},
      {0.00098765, "0.0009877"},
      {1e-4, "0.0001"},
      {9.99949e-5, "9.999e-05"},
      {-0.5, "-0.5"},
      {-16.5649, "-16.56"},
      {16800, "16800"},
      {0, "0"},
      {1e300, "1e+300"},
      {nan, "-"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readable(c.value), c.text);
  }
  // Only whole numbers in a cell are rounded.
  EXPECT_EQ(readableCell("263.4567"), "263.5");
  EXPECT_EQ(readableCell("1e3"), "1000");
  // Text with a comma decimal, a leading blank, units or letters comes back unchanged.
  for (const char* text : {"52,1", "", " 5", "MW-1", "5 mg/L", "XMAX"}) EXPECT_EQ(readableCell(text), text);
}

// Without an origin, the clock shows model times with their unit. With an origin, it adds the time
// as days and rounds to the nearest date, taking yr as 365.25 days. For example, 59.6 d is 31 + 28
// days plus 0.6, past March 1, so it rounds to March 2.
TEST(Reading, TimesAreDatesWithAnOriginAndModelTimesWithTheirUnitWithout) {
  JobLabels labels;
  labels.timeUnit = "d";
  const ReadingClock days(labels);
  EXPECT_FALSE(days.dated());
  EXPECT_EQ(days.heading(), "time");
  EXPECT_EQ(days.text(653.94), "653.9 d");
  EXPECT_EQ(days.text(std::nan("")), "-");
  // 1995-01-01 + 365 d = 1996-01-01 (1995 is no leap year); + 59.6 d rounds to 1995-03-02.
  labels.timeOrigin = "1995-01-01";
  const ReadingClock dated(labels);
  EXPECT_TRUE(dated.dated());
  EXPECT_EQ(dated.heading(), "date");
  EXPECT_EQ(dated.text(365), "1996-01-01");
  EXPECT_EQ(dated.text(59.6), "1995-03-02");
  // In years of 365.25 d: 2 yr after 2024-01-01 is 730.5 d, 2025-12-31T12:00 (rounds to 2026-01-01).
  labels.timeUnit = "yr";
  labels.timeOrigin = "2024-01-01";
  EXPECT_EQ(ReadingClock(labels).text(2), "2026-01-01");
}

// The second argument shifts heading levels, so # becomes h3 and ## becomes h4. Soft line breaks,
// including those inside code spans, become one space. $$ blocks become pre elements with class
// math, and all text is escaped.
TEST(Method, MarkdownOfTheDocsBecomesEscapedHtml) {
  const std::string markdown =
      "# The model\n\nSolves `c` for x > 0\nand t > 0.\n\n## The equation\n\n$$\nR\\,\\frac{a}{b} < 1\n$$\n\n"
      "- first item `a\n  b` & more\n- second\n\n| value | formula |\n|---|---|\n| `V` | `K i / n` |\n";
  EXPECT_EQ(markdownHtml(markdown, 2),
            "<h3>The model</h3>\n"
            "<p>Solves <code>c</code> for x &gt; 0 and t &gt; 0.</p>\n"
            "<h4>The equation</h4>\n"
            "<pre class=\"math\">R\\,\\frac{a}{b} &lt; 1\n</pre>\n"
            "<ul>\n<li>first item <code>a b</code> &amp; more</li>\n<li>second</li>\n</ul>\n"
            "<table>\n<tr><th>value</th><th>formula</th></tr>\n"
            "<tr><td><code>V</code></td><td><code>K i / n</code></td></tr>\n</table>\n");
  // The section holds the model as docs/model.md states it.
  const std::string method = methodSection();
  EXPECT_TRUE(method.starts_with("<section id=\"method\">\n<h2>Method</h2>\n<h3>The model</h3>\n")) << method;
  EXPECT_NE(method.find("<h4>The governing equation</h4>"), std::string::npos);
  EXPECT_NE(method.find("<pre class=\"math\">R\\,\\frac{\\partial c}{\\partial t}"), std::string::npos);
}

// The vectors cover every padding case: one leftover byte gives ==, two give =, and a full group
// of three gives none.
TEST(Base64, Rfc4648TestVectors) {
  const std::pair<const char*, const char*> kVectors[] = {{"", ""},
                                                          {"f", "Zg=="},
                                                          {"fo", "Zm8="},
                                                          {"foo", "Zm9v"},
                                                          {"foob", "Zm9vYg=="},
                                                          {"fooba", "Zm9vYmE="},
                                                          {"foobar", "Zm9vYmFy"}};
  for (const auto& [bytes, text] : kVectors) EXPECT_EQ(base64(bytes), text) << bytes;
  // Three bytes including a NUL; the explicit length keeps the NUL from ending the string.
  EXPECT_EQ(base64(std::string("\xff\x00\x80", 3)), "/wCA");
}

}  // namespace
}  // namespace plumex::report
