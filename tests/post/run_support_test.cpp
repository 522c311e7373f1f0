// What `plumex run` builds on: the JSON text of the provenance record, the
// SHA-256 of a file (the FIPS 180-2 examples), and the count of values a
// record holds beyond what the program reads from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "post/input_warnings.hpp"
#include "post/provenance.hpp"

namespace plumex::test {
namespace {

TEST(Provenance, JsonStringsEscapeQuotesControlsAndBadBytes) {
  struct Row {
    std::string text, json;
  };
  const Row kRows[] = {
      {"plain", "\"plain\""},
      {"a \"quoted\" \\ path", "\"a \\\"quoted\\\" \\\\ path\""},
      {"CR\r LF\n TAB\t", "\"CR\\r LF\\n TAB\\t\""},
      {std::string("nul\0 bel\a esc\x1b", 14), "\"nul\\u0000 bel\\u0007 esc\\u001b\""},
      {"\xc2\xb5g/L \xe2\x80\x93 ok", "\"\xc2\xb5g/L \xe2\x80\x93 ok\""},   // valid UTF-8 stays
      {"latin1 \xb5g", "\"latin1 \\ufffdg\""},                               // a lone byte does not
      {"cut \xe2\x80", "\"cut \\ufffd\\ufffd\""},
  };
  for (const Row& r : kRows) EXPECT_EQ(post::jsonString(r.text), r.json) << r.json;
}

TEST(Provenance, Sha256OfKnownTexts) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "plumex_sha256_probe";
  struct Row {
    const char* text;
    const char* digest;
  };
  const Row kRows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Row& r : kRows) {
    std::ofstream(file, std::ios::binary) << r.text;
    EXPECT_EQ(post::fileSha256(file), r.digest) << r.text;
  }
  std::filesystem::remove(file);
  EXPECT_THROW(post::fileSha256(file), std::runtime_error);
}

// A plumex1 input with one well and no grid: 19 read calls after the title.
TEST(InputWarnings, ValuesBeyondWhatIsRead) {
  ProblemData p;
  p.NOBS = 1, p.XOBS = {10}, p.YOBS = {0}, p.ZOBS = {1};
  const std::string head = "title, 1, 2 3\r\n";
  const std::string middle = "1 V\r\n1\r\n0.1\r\n0.01\r\n0\r\n10\r\n0\r\n1\r\n20\r\n50\r\n10\r\n0\r\n";
  const std::string tail = "5 Z2\r\n100 CO\r\n1\r\n10 0 1\r\n0 100 10\r\n0\r\n";
  struct Row {
    const char* what;
    std::string input;
    long record;  // 0: no warning
    bool decimalComma;
  };
  const Row kRows[] = {
      {"clean, remarks and a title with numbers", head + middle + tail, 0, false},
      {"decimal comma", head + "0,1 V\r\n" + middle.substr(5) + tail, 2, true},
      {"two values on a record read for one", head + middle + "5 8\r\n100 CO\r\n1\r\n10 0 1\r\n0 100 10\r\n0\r\n", 14, false},
      {"a well over two records, then an extra value", head + middle + "5 Z2\r\n100 CO\r\n1\r\n10 0\r\n1 2\r\n0 100 10\r\n0\r\n", 18, false},
      {"repeat count", head + middle + "5 Z2\r\n100 CO\r\n1\r\n10 2*0\r\n4*0\r\n0\r\n", 18, false},
      {"slash ends the read", head + middle + "5 Z2\r\n100 CO\r\n1\r\n10 0 1\r\n0 100 / 7 8\r\n0\r\n", 0, false},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.what);
    const std::vector<post::InputWarning> w = post::unreadValues(r.input, p, PLUMEX1);
    if (r.record == 0) {
      EXPECT_TRUE(w.empty()) << w.front().record << ": " << w.front().text;
      continue;
    }
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].record, r.record);
    EXPECT_EQ(w[0].text.find("decimal comma") != std::string::npos, r.decimalComma) << w[0].text;
  }
}

}  // namespace
}  // namespace plumex::test
