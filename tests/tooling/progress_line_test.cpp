// The progress line: nothing where it is not shown, at most one rewrite per
// 0.2 s, a shorter text blanking the rest of a longer one, and a clean line
// at the end.
#include "tooling/progress_line.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>

namespace plumex::tooling {
namespace {

TEST(ProgressLine, NotShownWritesNothing) {
  std::ostringstream out;
  {
    ProgressLine line(out, false);
    int asked = 0;
    line.update([&] { return std::to_string(++asked); });
    line.clear();
    EXPECT_EQ(asked, 0);  // the text is not even made
  }
  EXPECT_EQ(out.str(), "");
}

TEST(ProgressLine, RewrittenAtMostFiveTimesASecondAndClearedAtTheEnd) {
  std::ostringstream out;
  {
    ProgressLine line(out, true);
    int asked = 0;
    const auto text = [&](std::string t) {
      return [&asked, t] {
        ++asked;
        return t;
      };
    };
    line.update(text("12 of 100"));  // the first at once
    line.update(text("13 of 100"));  // too soon
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(out.str(), "\r12 of 100");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    line.update(text("9 left"));  // shorter: the rest of the longer one blanked
    EXPECT_EQ(out.str(), "\r12 of 100\r9 left   ");
  }
  // The destructor blanks the widest text shown and returns to the line's start.
  EXPECT_EQ(out.str(), "\r12 of 100\r9 left   \r         \r");
}

TEST(ProgressLine, ClearedOnceAndShownAgainAfterwards) {
  std::ostringstream out;
  ProgressLine line(out, true);
  line.clear();  // nothing shown yet: nothing to clear
  EXPECT_EQ(out.str(), "");
  line.update([] { return std::string("ab"); });
  line.clear();
  line.clear();
  line.update([] { return std::string("c"); });  // at once again after a clear
  EXPECT_EQ(out.str(), "\rab\r  \r\rc");
}

TEST(ProgressLine, ShownOnlyWhenAskedOrOnATerminalAndNeverWhenQuiet) {
  EXPECT_TRUE(progressShown(true));
  EXPECT_FALSE(progressShown(true, true));
  EXPECT_FALSE(progressShown(false, true));
  EXPECT_EQ(progressShown(false), ::isatty(2) == 1);
}

}  // namespace
}  // namespace plumex::tooling
