// What `plumex run` builds on: the JSON text of the provenance record and its
// set read back, and the SHA-256 of a file (the FIPS 180-2 examples).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

TEST(Provenance, Sha256OfBytesIsThatOfTheFile) {
  EXPECT_EQ(post::sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(post::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The set a record describes, read back from its JSON: what a record holds,
// in any layout JSON allows; anything else is no set.
TEST(Provenance, RecordedSetIsReadBackFromTheRecord) {
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  const std::string record = "{\"version\": \"2.1\", \"jobFileText\": \"[aquifer]\\nname = \\\"x\\\"\\n\",\n"
                             " \"input\": {\"file\": \"d\\u00e9p\\u00f4t/A.INP\", \"sha256\": \"" + a + "\"},\n"
                             " \"values\": {\"HTIME\": [0, 1.5e3, null], \"ok\": true},\n"
                             " \"outputs\": [{\"file\": \"A.LST\", \"bytes\": 1573, \"sha256\": \"" + b + "\"},\n"
                             "   {\"sha256\": \"" + c + "\", \"bytes\": 0, \"file\": \"\\ud83d\\ude00.OBS\"}]}\n";
  const std::optional<post::RecordedSet> set = post::readRecordedSet(record);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->inputSha256, a);
  ASSERT_EQ(set->outputs.size(), 2u);
  EXPECT_EQ(set->outputs[0].name, "A.LST");
  EXPECT_EQ(set->outputs[0].bytes, 1573u);
  EXPECT_EQ(set->outputs[0].sha256, b);
  EXPECT_EQ(set->outputs[1].name, "\xf0\x9f\x98\x80.OBS");  // U+1F600 from its surrogate pair
  EXPECT_EQ(set->outputs[1].bytes, 0u);

  // What the run writes reads back as written.
  post::Provenance p;
  p.input = "JOB.INP", p.inputSha256 = a, p.jobFile = "JOB.toml", p.jobFileText = "x = \"1 m\"\n";
  p.outputs = {{"JOB.LST", 10, b}, {"JOB.UCN", 123456789012, c}};
  const std::optional<post::RecordedSet> written = post::readRecordedSet(post::provenanceJson(p));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->inputSha256, a);
  ASSERT_EQ(written->outputs.size(), 2u);
  EXPECT_EQ(written->outputs[1].bytes, 123456789012u);

  const std::string input = "\"input\": {\"sha256\": \"" + a + "\"}";
  const std::string output = "\"outputs\": [{\"file\": \"A.LST\", \"bytes\": 1, \"sha256\": \"" + b + "\"}]";
  const std::string kBad[] = {
      "",
      "{" + input + ", " + output,                                            // cut short
      "{" + input + ", " + output + "} {}",                                  // more after the document
      "{" + output + "}",                                                    // no input
      "{" + input + "}",                                                     // no outputs
      "{" + input + ", \"outputs\": [{\"file\": \"A.LST\", \"bytes\": -1, \"sha256\": \"" + b + "\"}]}",
      "{" + input + ", \"outputs\": [{\"file\": \"A.LST\", \"bytes\": 1, \"sha256\": \"B" + b.substr(1) + "\"}]}",
      "{" + input + ", " + output + ", \"x\": \"bad \\q escape\"}",
      "{" + input + ", " + output + ", \"x\": \"raw\nnewline\"}",
      std::string(100, '[') + std::string(100, ']'),                          // nested beyond any record
  };
  for (const std::string& text : kBad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(post::readRecordedSet(text).has_value());
  }
}

}  // namespace
}  // namespace plumex::test
