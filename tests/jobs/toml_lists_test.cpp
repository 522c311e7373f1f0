// The lists of a TOML job counted before it is parsed: millions of entries are
// refused at once, with the reader's message, without a node built for each;
// TOML's strings, comments and layouts do not fool the count.
#include "jobs/toml_lists.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "allocation_counter.hpp"
#include "job_file.hpp"
#include "jobs/job_definition.hpp"

namespace plumex::jobs {
namespace {

std::string repeated(const std::string& text, long n) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) out += text;
  return out;
}

// The message of checkListLengths, or "" when it lets the text through.
std::string counted(const std::string& text) {
  try {
    checkListLengths(text, "JOB.toml");
  } catch (const JobFileError& e) {
    EXPECT_EQ(e.status(), 1);
    return e.what();
  }
  return "";
}

// The generated jobs of the reproducer: ten million wells took 36 s and 6.2 GB
// before they were refused. Each is refused now through fromTomlText with a
// few allocations, none of them large: no list is built.
TEST(TomlLists, MillionsOfEntriesAreRefusedWithoutBuildingThem) {
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } rows[] = {
      {"ten million wells", "title = \"x\"\nwells = [" + repeated("{},", 10'000'000) + "]\n",
       "JOB.toml:2: wells: 10000000 wells, must be at most 500"},
      {"a million [[wells]]", repeated("[[wells]]\nx = 1\n", 1'000'000),
       "JOB.toml:1001: wells: 1000000 wells, must be at most 500"},
      {"ten million times", "[distribution]\ntimes = [" + repeated("1,", 10'000'000) + "]\n",
       "JOB.toml:2: distribution.times has 10000000 times, must have 1 to 500"},
      {"a million history steps", "program = 4\n[source]\nhistory = [\n" + repeated("[0, 1],\n", 1'000'000) + "]\n",
       "JOB.toml:3: source.history has 1000000 entries, must have 1 to 500"},
      {"program 3's history", "program = 3\nsource = { history = [" + repeated("[0, 1],", 101) + "] }\n",
       "JOB.toml:2: source.history has 101 entries, must have 1 to 100"},
      {"a list of another key", "[aquifer]\nnotes = [" + repeated("\"a\",", 1'000'000) + "]\n",
       "JOB.toml:2: aquifer.notes has 1000000 entries, more than the 500 of the longest list of a job"},
      {"a million keys",
       [] {
         std::string text;
         for (int i = 0; i < 1'000'000; ++i) text += "k" + std::to_string(i) + " = 1\n";
         return text;
       }(),
       "JOB.toml:10001: more than 10000 values (at k10000): no job has as many"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string message;
    long allocations = 0;
    std::size_t largest = 0;
    {
      test::AllocationCounter counter;
      try {
        JobDefinition::fromTomlText(row.text, "JOB.toml");
      } catch (const JobFileError& e) {
        message = e.what();
      }
      allocations = counter.count(), largest = counter.largest();
    }
    EXPECT_EQ(message, row.message);
    EXPECT_LT(allocations, 100);
    EXPECT_LT(largest, std::size_t{4096});
  }
}

// The same through the file, read whole and bounded: a generated job of ten
// million times is refused quickly (the bound is generous for the sanitizers;
// the count above is what shows no list is built).
TEST(TomlLists, AGeneratedJobFileIsRefusedQuickly) {
  const auto path =
      test::writeJobFile("LONG.toml", "program = 1\n[distribution]\ntimes = [" + repeated("1,", 10'000'000) + "]\n");
  const auto start = std::chrono::steady_clock::now();
  try {
    JobDefinition::fromToml(path);
    ADD_FAILURE() << "accepted";
  } catch (const JobFileError& e) {
    EXPECT_EQ(e.what(), path.string() + ":3: distribution.times has 10000000 times, must have 1 to 500");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The count follows TOML's grammar: what is in strings and comments is no
// list, every way of writing a key and a list is counted, and text the walk
// does not follow is left to the parser.
TEST(TomlLists, CountsWhatTomlMeans) {
  const std::string tooMany = repeated("[[wells]]\n", 501);
  const struct {
    const char* what;
    std::string text;
    const char* message;  // "": let through
  } rows[] = {
      {"in a multi-line basic string", "t = \"\"\"\n" + tooMany + "\"\"\"\n", ""},
      {"in a multi-line literal string", "t = '''\n" + tooMany + "'''\n", ""},
      {"in comments", repeated("# [[wells]]\n", 501), ""},
      {"brackets and commas in strings", "[distribution]\ntimes = [\"a,b]\", 'c,[d', \"\"\"e,\nf\"\"\", \"\\\"]\"]\n",
       ""},
      {"five hundred wells", repeated("[[wells]]\n", 500), ""},
      {"five hundred history steps", "[source]\nhistory = [" + repeated("[0, 1], # step\n", 500) + "]\n", ""},
      {"[[ wells ]] with blanks", repeated("[[ wells ]]\n", 501),
       "JOB.toml:501: wells: 501 wells, must be at most 500"},
      {"a quoted key", "\"wells\" = [" + repeated("{ x = 1, y = \"}\" },", 501) + "]\n",
       "JOB.toml:1: wells: 501 wells, must be at most 500"},
      {"an inline table", "distribution = { times = [" + repeated("1, ", 501) + "] }\n",
       "JOB.toml:1: distribution.times has 501 times, must have 1 to 500"},
      {"a dotted key at the root", "distribution . times = [\n" + repeated("1,\n", 501) + "]\n",
       "JOB.toml:1: distribution.times has 501 times, must have 1 to 500"},
      {"a well named on its own line", "wells = [\n" + repeated("{},\n", 501) + "]\n",
       "JOB.toml:502: wells: 501 wells, must be at most 500"},
      {"CR LF line ends", repeated("[[wells]]\r\n", 501), "JOB.toml:501: wells: 501 wells, must be at most 500"},
      {"a byte order mark", "\xEF\xBB\xBF" + tooMany, "JOB.toml:501: wells: 501 wells, must be at most 500"},
      {"a date with a blank", "d = 1979-05-27 07:32:00\nt = \"\"\"a\"\"\"\"\"\n" + tooMany,
       "JOB.toml:503: wells: 501 wells, must be at most 500"},
      {"text the walk does not follow", "x = = 1\n" + tooMany, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(counted(row.text), row.message);
  }
}

}  // namespace
}  // namespace plumex::jobs
