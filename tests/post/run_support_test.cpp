// What `plumex run` builds on: the JSON text of the provenance record and its
// set read back (the reading itself, and the SHA-256 digests, are tested with
// the library in tests/api/run_record_test.cpp; the input warnings in
// tests/api/warnings_test.cpp).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "run/provenance.hpp"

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
      {"\xc2\xb5g/L \xe2\x80\x93 ok", "\"\xc2\xb5g/L \xe2\x80\x93 ok\""},  // valid UTF-8 stays
      {"latin1 \xb5g", "\"latin1 \\ufffdg\""},                             // a lone byte does not
      {"cut \xe2\x80", "\"cut \\ufffd\\ufffd\""},
  };
  for (const Row& r : kRows) EXPECT_EQ(post::jsonString(r.text), r.json) << r.json;
}

// What the run writes reads back as the set it recorded.
TEST(Provenance, RecordedSetIsReadBackFromTheRunsRecord) {
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  post::Provenance p;
  p.input = "JOB.INP", p.inputSha256 = a, p.jobFile = "JOB.toml", p.jobFileText = "x = \"1 m\"\n";
  p.outputs = {{"JOB.LST", 10, b}, {"JOB.UCN", 123456789012, c}};
  const std::optional<post::RecordedSet> written = post::readRecordedSet(post::provenanceJson(p));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->inputSha256, a);
  ASSERT_EQ(written->outputs.size(), 2u);
  EXPECT_EQ(written->outputs[1].bytes, 123456789012u);
}

}  // namespace
}  // namespace plumex::test
