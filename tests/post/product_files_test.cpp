// The products that read a finished job (plot, export, export --gis, info,
// check, report) and what a user already has: a file named like one they read
// that is no regular file is refused at once; nothing they write replaces
// what plumex did not make; a full disk or a signal leaves every earlier
// result as it was, and the next run leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "child_command.hpp"
#include "post_fixture.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

class ProductFiles : public FinishedJobFixture {
 protected:
  // The names in the job's folder that are a temporary of some writer.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& [name, bytes] : folderFiles(dir)) {
      if (name.find(".part-") != std::string::npos || name.find(".new-") != std::string::npos) found.push_back(name);
    }
    return found;
  }
};

enum class Standing { fifo, device, folder };

void makeStanding(const fs::path& path, Standing standing) {
  fs::remove(path);
  switch (standing) {
    case Standing::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
    case Standing::device: fs::create_symlink("/dev/zero", path); break;
    case Standing::folder: fs::create_directory(path); break;
  }
}

// Every reader of a finished job: a FIFO (which would block the reader for
// ever), /dev/zero (which would fill the memory) or a folder named like the
// file ends the command at once, status 2, naming the file and what it is.
TEST_F(ProductFiles, ReadersTakeRegularFilesOnly) {
  struct Case {
    const char* file;
    Standing standing;
    std::vector<std::string> command;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"JOB.LST", Standing::fifo, {"info", "JOB"}, "JOB.LST: is a FIFO, not a listing"},
      {"JOB.LST", Standing::folder, {"check", "JOB"}, "JOB.LST: is a folder, not a listing"},
      {"JOB.INP", Standing::fifo, {"check", "JOB"}, "JOB.INP: is a FIFO, not a job input file"},
      {"JOB.INP", Standing::device, {"plot", "JOB"}, "JOB.INP: is a device, not a job input file"},
      {"JOB.OBS", Standing::fifo, {"export", "JOB"}, "JOB.OBS: is a FIFO, not a breakthrough file"},
      {"JOB.OBS", Standing::folder, {"info", "JOB"}, "JOB.OBS: is a folder, not a breakthrough file"},
      {"JOB.UCN", Standing::device, {"info", "JOB"}, "JOB.UCN: is a device, not a layer file"},
      {"JOB.UCN", Standing::fifo, {"export", "JOB", "--gis"}, "JOB.UCN: is a FIFO, not a layer file"},
      {"JOB.run.json", Standing::fifo, {"report", "JOB", "--no-check"}, "JOB.run.json: is a FIFO, not a run record"},
      {"JOB.run.json", Standing::device, {"plot", "JOB"}, "JOB.run.json: is a device, not a run record"},
      {"JOB.toml", Standing::fifo, {"info", "JOB", "--standard", "1"}, "JOB.toml: is a FIFO, not a job file"},
      {"F.fit/estimates.csv",
       Standing::fifo,
       {"report", "JOB", "--no-check", "--fit", "F.fit"},
       "F.fit/estimates.csv: is a FIFO, not a table"},
      {"site.toml", Standing::fifo, {"plot", "JOB", "--site", "site.toml"}, "site.toml: is a FIFO, not a site file"},
      {"site.toml",
       Standing::device,
       {"export", "JOB", "--gis", "--site", "site.toml"},
       "site.toml: is a device, not a site file"},
      {"U.mc/summary.txt",
       Standing::fifo,
       {"report", "JOB", "--no-check", "--mc", "U.mc"},
       "U.mc/summary.txt: is a FIFO, not a Monte Carlo summary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.command[0]);
    SetUp();
    fs::create_directories((dir / c.file).parent_path());
    makeStanding(dir / c.file, c.standing);
    const ChildRun run = runChild(dir, c.command, {.allowed = std::chrono::seconds(20)});
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "plumex: " + std::string(c.message) + "\n");
  }
}

// A symbolic link named like a file a product writes may point at anything
// of the user's: it is refused before anything is written, and what it points
// at stays as it was.
TEST_F(ProductFiles, SymbolicLinksAreNotFollowed) {
  struct Case {
    const char* link;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"JOB_btc.png", {"plot", "JOB"}},
      {"JOB_section_02.png", {"plot", "JOB"}},
      {"JOB_grid.csv", {"export", "JOB"}},
      {"JOB_wells.csv", {"info", "JOB", "--standard", "1500"}},
      {"JOB_report.html", {"report", "JOB", "--no-check"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    SetUp();
    writeFile(dir / "thesis.txt", "a user's own file");
    fs::create_symlink("thesis.txt", dir / c.link);
    const auto before = folderFiles(dir);
    const ChildRun run = runChild(dir, c.command);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "plumex: " + std::string(c.link) + ": not replaced: it is a symbolic link, not a file plumex wrote\n");
    EXPECT_EQ(run.out.find("Wrote"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_symlink(dir / c.link));
    EXPECT_EQ(folderFiles(dir), before);
  }
}

// A full disk, stood for by a limit on the size of a file: each product ends
// with status 4 and a message naming the file, its earlier files exactly as
// they were, and nothing of the failed attempt beside them.
TEST_F(ProductFiles, FullDiskLeavesEveryEarlierResult) {
  struct Case {
    std::vector<std::string> command;
    rlim_t limit;
    const char* message;  // a regular expression of the one line
  };
  const Case cases[] = {
      {{"plot", "JOB"}, 2000, R"(cannot write JOB_btc\.png: the PNG file is incomplete \(no end chunk\))"},
      {{"plot", "JOB", "--format", "svg"},
       2000,
       R"(cannot write JOB_btc\.svg: the SVG file is incomplete \(no closing </svg>\))"},
      {{"plot", "JOB", "--format", "pdf"},
       2000,
       R"(cannot write JOB_btc\.pdf: the PDF file is incomplete \(no %%EOF\))"},
      {{"export", "JOB"}, 100, R"(cannot write JOB_obs\.csv: File too large)"},
      {{"export", "JOB"}, 300, R"(cannot write JOB_01\.vti: File too large)"},
      {{"info", "JOB", "--standard", "3000"}, 60, R"(cannot write JOB_metrics\.csv: File too large)"},
      {{"export", "JOB", "--gis"}, 100, R"(JOB_gis/t01_layer01\.tif: cannot .*)"},
      {{"export", "JOB", "--gis"}, 2000, R"(JOB_gis/JOB\.gpkg: cannot .*)"},
      {{"report", "JOB", "--no-check"},
       2000,
       R"(cannot write \.JOB_report\.figures\.part-\w{6}/JOB_btc\.png: the PNG file is incomplete \(.*\))"},
      {{"report", "JOB", "--no-check"}, 200000, R"(cannot write JOB_report\.html: File too large)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0] + " limited to " + std::to_string(c.limit) + " bytes");
    SetUp();
    const ChildRun earlier = runChild(dir, c.command);
    ASSERT_EQ(earlier.status, 0) << earlier.err;
    const auto before = folderFiles(dir);
    const ChildRun run = runChild(dir, c.command, {.fileSizeLimit = c.limit});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_TRUE(std::regex_match(run.err, std::regex("plumex: " + std::string(c.message) + "\n"))) << run.err;
    EXPECT_EQ(folderFiles(dir), before);
  }
}

// A figure that fails is not told and leaves the earlier one; those drawn
// before it in the same run are in place and told.
TEST_F(ProductFiles, AFigureThatFailsLeavesItsEarlierOne) {
  const std::vector<std::string> svg = {"JOB_btc.svg", "JOB_plan_01.svg", "JOB_section_01.svg", "JOB_plan_02.svg",
                                        "JOB_section_02.svg"};
  // The figures of a new look, then the earlier ones (of a log scale) back.
  ASSERT_EQ(runChild(dir, {"plot", "JOB", "--format", "svg"}).status, 0);
  const auto newLook = folderFiles(dir);
  ASSERT_EQ(runChild(dir, {"plot", "JOB", "--format", "svg", "--log"}).status, 0);
  const auto before = folderFiles(dir);
  // A limit that the first figure fits: the figures up to the first larger
  // one are drawn and told, that one fails, and the rest are not drawn.
  const std::size_t limit = newLook.at(svg[0]).size();
  std::string told;
  std::size_t drawn = 0;
  auto expected = before;
  for (; drawn < svg.size() && newLook.at(svg[drawn]).size() <= limit; ++drawn) {
    told += "Wrote " + svg[drawn] + "\n";
    expected[svg[drawn]] = newLook.at(svg[drawn]);
  }
  ASSERT_LT(drawn, svg.size()) << "no figure is larger than the first";
  const ChildRun run = runChild(dir, {"plot", "JOB", "--format", "svg"}, {.fileSizeLimit = limit});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out, told);
  EXPECT_EQ(run.err, "plumex: cannot write " + svg[drawn] + ": the SVG file is incomplete (no closing </svg>)\n");
  EXPECT_EQ(folderFiles(dir), expected);
}

// Interrupted or killed at some moment of its work, plot, export --gis and
// report leave every earlier result whole, end with the signal (the shell sees
// 128 + n), and their next run leaves nothing of the interrupted one behind.
// The moments are those at which a temporary of a writer appears: the work is
// then under way, whatever the machine's speed.
TEST_F(ProductFiles, SignalsLeaveEarlierResultsWhole) {
  struct Case {
    std::vector<std::string> command;
    std::vector<std::string> moments;  // the beginnings of the names of temporaries
  };
  const Case cases[] = {
      {{"plot", "JOB"}, {".JOB_btc.png.part-", ".JOB_section_01.png.part-", ".JOB_section_02.png.part-"}},
      {{"export", "JOB", "--gis"}, {".JOB_gis.part-", ".JOB_gis.part-*/t02_layer01.tif", ".JOB_gis.part-*/JOB.gpkg"}},
      {{"report", "JOB", "--no-check"},
       {".JOB_report.figures.part-", ".JOB_report.figures.part-*/.JOB_plan_02.svg.part-", ".JOB_report.html.part-"}},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(runChild(dir, c.command).status, 0);
    const auto earlier = folderFiles(dir);
    int interrupted = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
      for (const std::string& moment : c.moments) {
        SCOPED_TRACE(c.command[0] + " " + c.command.back() + ", signal " + std::to_string(signal) + " at " + moment);
        // "FOLDER*/NAME": a file NAME (or a name beginning so) in a folder
        // beginning with FOLDER; one of this run, not left by the one before.
        const std::size_t star = moment.find("*/");
        const auto before = folderFiles(dir);
        const auto when = [&] {
          for (const auto& [name, bytes] : folderFiles(dir)) {
            if (before.count(name)) continue;
            if (star == std::string::npos ? name.starts_with(moment)
                                          : name.starts_with(moment.substr(0, star)) &&
                                                name.find('/' + moment.substr(star + 2)) != std::string::npos) {
              return true;
            }
          }
          return false;
        };
        const ChildRun run = runChild(dir, c.command, {.signal = signal, .when = when});
        if (run.status == 0) continue;  // it ended before the moment was seen
        ++interrupted;
        EXPECT_EQ(run.signal, signal) << run.err;
        if (signal != SIGKILL) {
          EXPECT_EQ(run.err,
                    signal == SIGINT ? "\nplumex: interrupted (SIGINT)\n" : "\nplumex: interrupted (SIGTERM)\n");
        }
        // What is in place is what was there: the figures and the report are
        // the same bytes; a map folder is whole (the earlier or a new one).
        auto now = folderFiles(dir);
        std::erase_if(now, [](const auto& file) { return file.first.find(".part-") != std::string::npos; });
        if (c.command.back() == "--gis") {
          for (const auto& [name, bytes] : earlier) EXPECT_TRUE(now.count(name)) << name;
          EXPECT_EQ(now.size(), earlier.size());
        } else {
          EXPECT_EQ(now, earlier);
        }
      }
    }
    EXPECT_GT(interrupted, 0) << c.command[0] << " always ended before the moments";
    ASSERT_EQ(runChild(dir, c.command).status, 0);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace plumex::test
