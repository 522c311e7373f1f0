// The report's pieces: escaping, JSON rows, CSV rows and inline SVG.
#include "report/html.hpp"

#include <gtest/gtest.h>

namespace plumex::report {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Each of the five markup characters becomes an entity. Control bytes other than tab, CR and LF
// become U+FFFD in UTF-8, while a valid multibyte sequence passes through. Table headers and cells
// go through the same escaping.
TEST(Html, EscapesEveryMarkupCharacter) {
  EXPECT_EQ(escapeHtml("a<b & \"c\" > 'd'"), "a&lt;b &amp; &quot;c&quot; &gt; &#39;d&#39;");
  EXPECT_EQ(escapeHtml("\x1B[1m\tx\r\n\x7F\xC3\xA9"), "\xEF\xBF\xBD[1m\tx\r\n\xEF\xBF\xBD\xC3\xA9");
  const std::string table = htmlTable({"<k>"}, {{"x&y"}});
  EXPECT_NE(table.find("<th>&lt;k&gt;</th>"), std::string::npos) << table;
  EXPECT_NE(table.find("<td>x&amp;y</td>"), std::string::npos) << table;
}

// Object keys join with dots, and array elements that are objects take 1-based indexes in
// brackets. An array of scalars becomes one row joined by comma and space, and an empty array
// gives an empty value. Number text is kept as written.
TEST(Html, JsonIsFlattenedToPathsInDocumentOrder) {
  const auto rows = flattenJson(R"({"a": 1.5e-3, "b": {"c": "x\"y\u00e9\n", "d": [1, 2, 3]},
                                    "e": [{"f": true}, {"f": null}], "g": []})");
  ASSERT_TRUE(rows);
  const Rows expected = {{"a", "1.5e-3"},    {"b.c", "x\"y\xc3\xa9\n"}, {"b.d", "1, 2, 3"},
                         {"e[1].f", "true"}, {"e[2].f", "null"},        {"g", ""}};
  EXPECT_EQ(*rows, expected);
  // A pair of surrogates is one character (U+1F30A); a lone one is U+FFFD.
  EXPECT_EQ(*flattenJson(R"({"w": "\ud83c\udf0a MW-1", "x": "\udc00"})"),
            (Rows{{"w", "\xf0\x9f\x8c\x8a MW-1"}, {"x", "\xef\xbf\xbd"}}));
}

TEST(Html, TextThatIsNoJsonIsRefused) {
  const std::string deep(100000, '[');  // would run the reader's stack out
  for (const char* text : {"", "{", "{\"a\" 1}", "[1, 2", "{\"a\": 1} x", "{\"a\": \"\\u00\"}", "{\"a\": }",
                           "{\"a\": \"\\u12zz\"}", deep.c_str()}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(flattenJson(text));
  }
}

// Quoted fields may hold commas and doubled quotes. Records end at CR LF, LF or the end of the
// text, and an empty first field is kept.
TEST(Html, CsvFieldsQuotedAndLineEnds) {
  const auto rows = readCsv("a,b\r\n\"1,5\",\"say \"\"hi\"\"\"\n,x");
  const std::vector<std::vector<std::string>> expected = {{"a", "b"}, {"1,5", "say \"hi\""}, {"", "x"}};
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(readCsv("").empty());
}

// The result drops the XML prolog and doctype, and no link text is left in it. It starts at <svg,
// and the viewBox replaces width and height given in points. Each id and every reference to it
// take the prefix. Text with no svg element gives nothing.
TEST(Html, SvgIsMadeFitForAPage) {
  const std::string file =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
      "<svg\n  xmlns=\"http://www.w3.org/2000/svg\"\n  xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n"
      "  version=\"1.1\"\n  width=\"454pt\"\n  height=\"249pt\"\n  viewBox=\"0 0 454 249\"\n  >\n"
      "<clipPath id=\"clip0\"><rect width=\"5\" height=\"4\"/></clipPath><g clip-path=\"url(#clip0)\">"
      "<use xlink:href=\"#clip0\"/></g></svg>\n";
  const auto svg = inlineSvg(file, "plan_01-");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->find("http"), std::string::npos) << *svg;
  EXPECT_EQ(svg->rfind("<svg", 0), 0u) << *svg;
  EXPECT_NE(svg->find("viewBox=\"0 0 454 249\""), std::string::npos) << *svg;
  EXPECT_EQ(svg->find("454pt"), std::string::npos) << *svg;
  EXPECT_NE(svg->find("id=\"plan_01-clip0\""), std::string::npos) << *svg;
  EXPECT_NE(svg->find("url(#plan_01-clip0)"), std::string::npos) << *svg;
  EXPECT_NE(svg->find("href=\"#plan_01-clip0\""), std::string::npos) << *svg;
  // Sizes inside the figure are kept.
  EXPECT_NE(svg->find("<rect width=\"5\" height=\"4\"/>"), std::string::npos) << *svg;
  EXPECT_FALSE(inlineSvg("<html></html>", "x-"));
}

}  // namespace
}  // namespace plumex::report
