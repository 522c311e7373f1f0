// What the library takes from a run's record: the SHA-256 of a file and of
// bytes (the FIPS 180-2 examples), and the set read back from the record's
// JSON, in any layout JSON allows.
#include "api/run_record.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace plumex {
namespace {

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
    EXPECT_EQ(detail::fileSha256(file), r.digest) << r.text;
  }
  std::filesystem::remove(file);
  EXPECT_THROW(detail::fileSha256(file), std::runtime_error);
}

TEST(Provenance, Sha256OfBytesIsThatOfTheFile) {
  EXPECT_EQ(detail::sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(detail::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The set a record describes, read back from its JSON: what a record holds,
// in any layout JSON allows; anything else is no set.
TEST(Provenance, RecordedSetIsReadBackFromTheRecord) {
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  const std::string record =
      "{\"version\": \"2.1\", \"jobFileText\": \"[aquifer]\\nname = \\\"x\\\"\\n\",\n"
      " \"input\": {\"file\": \"d\\u00e9p\\u00f4t/A.INP\", \"sha256\": \"" +
      a +
      "\"},\n"
      " \"values\": {\"HTIME\": [0, 1.5e3, null], \"ok\": true},\n"
      " \"outputs\": [{\"file\": \"A.LST\", \"bytes\": 1573, \"sha256\": \"" +
      b +
      "\"},\n"
      "   {\"sha256\": \"" +
      c + "\", \"bytes\": 0, \"file\": \"\\ud83d\\ude00.OBS\"}]}\n";
  const std::optional<detail::RecordedSet> set = detail::readRecordedSet(record);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->inputSha256, a);
  ASSERT_EQ(set->outputs.size(), 2u);
  EXPECT_EQ(set->outputs[0].name, "A.LST");
  EXPECT_EQ(set->outputs[0].bytes, 1573u);
  EXPECT_EQ(set->outputs[0].sha256, b);
  EXPECT_EQ(set->outputs[1].name, "\xf0\x9f\x98\x80.OBS");  // U+1F600 from its surrogate pair
  EXPECT_EQ(set->outputs[1].bytes, 0u);

  const std::string input = "\"input\": {\"sha256\": \"" + a + "\"}";
  const std::string output = "\"outputs\": [{\"file\": \"A.LST\", \"bytes\": 1, \"sha256\": \"" + b + "\"}]";
  const std::string kBad[] = {
      "",
      "{" + input + ", " + output,           // cut short
      "{" + input + ", " + output + "} {}",  // more after the document
      "{" + output + "}",                    // no input
      "{" + input + "}",                     // no outputs
      "{" + input + ", \"outputs\": [{\"file\": \"A.LST\", \"bytes\": -1, \"sha256\": \"" + b + "\"}]}",
      "{" + input + ", \"outputs\": [{\"file\": \"A.LST\", \"bytes\": 1, \"sha256\": \"B" + b.substr(1) + "\"}]}",
      "{" + input + ", " + output + ", \"x\": \"bad \\q escape\"}",
      "{" + input + ", " + output + ", \"x\": \"raw\nnewline\"}",
      std::string(100, '[') + std::string(100, ']'),  // nested beyond any record
  };
  for (const std::string& text : kBad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(detail::readRecordedSet(text).has_value());
  }
}

}  // namespace
}  // namespace plumex
