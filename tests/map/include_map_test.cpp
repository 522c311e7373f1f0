// The map of the house, kept by the build: which room each folder of src/ is,
// and which rooms a file of it may include.
//   library   records, kernel, driver, api: the numbers, the programs' files
//             and the public library; includes only the library and plumex/.
//   services  what two products do alike, once; include plumex/, jobs and
//             other services, never below the public library, never a product.
//   products  one subcommand each (and the Python module); include plumex/,
//             jobs and services; never driver, kernel or records; never
//             another product, except report, which assembles the others.
//   cli       CLI11 wiring: products, services and plumex/, never below.
//   programs  the executables: anything.
// A folder that is not on the map fails the test until its room is named
// here. The include lines that break the rule today are listed below, each
// one until the work that removes it; a listed line that no longer exists
// fails too, so that the list only ever shrinks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

enum class Room { Library, Service, Product, Wiring, Programs };

const std::map<std::string, Room> ROOMS = {
    {"records", Room::Library},   {"kernel", Room::Library},  {"driver", Room::Library},   {"api", Room::Library},
    {"jobs", Room::Service},      {"tooling", Room::Service}, {"parallel", Room::Service}, {"formats", Room::Service},
    {"figures", Room::Service},   {"metrics", Room::Service}, {"run", Room::Product},      {"check", Room::Product},
    {"export", Room::Product},    {"gis", Room::Product},     {"report", Room::Product},   {"mc", Room::Product},
    {"fit", Room::Product},       {"info", Room::Product},    {"python", Room::Product},   {"cli", Room::Wiring},
    {"programs", Room::Programs},
};

const std::set<std::string> BELOW = {"records", "kernel", "driver"};

// "FILE -> INCLUDED" lines that break the rule today, each until the work
// that removes it.
const std::set<std::string> KNOWN = {
#include "known_breaches.inc"
};

struct Include {
  std::string file;      // relative to the source tree
  std::string included;  // as written
  std::string room;      // the room of the included file ("" for the file's own folder)
};

// The room of what `line` includes from `file`: its own folder when the name
// is found beside it, else the first part of the name (a folder of src/, or
// "plumex" for include/plumex).
std::string includedRoom(const fs::path& root, const fs::path& file, const std::string& name) {
  if (fs::exists(root / file.parent_path() / name)) return "";
  const auto slash = name.find('/');
  return slash == std::string::npos ? "" : name.substr(0, slash);
}

std::vector<Include> includesOf(const fs::path& root, const fs::path& file) {
  static const std::regex QUOTED(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> found;
  std::ifstream in(root / file);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, QUOTED)) found.push_back({file.string(), m[1], includedRoom(root, file, m[1])});
  }
  return found;
}

// The room of a file: its folder under src/, or python for the module.
std::string roomOfFile(const fs::path& file) {
  auto part = file.begin();
  if (*part == "python") return "python";
  return (++part)->string();
}

// Why `to` may not be included from a file of room `from`; "" when it may.
std::string breach(const std::string& from, const std::string& to) {
  if (to.empty() || to == from || to == "plumex") return "";
  const Room a = ROOMS.at(from);
  if (a == Room::Programs) return "";
  if (!ROOMS.count(to)) return "a folder that is not on the map";
  const Room b = ROOMS.at(to);
  if (a == Room::Library) return b == Room::Library ? "" : "the library includes only the library";
  if (BELOW.count(to)) return "below the public library";
  if (b == Room::Wiring || b == Room::Programs) return "the command's wiring";
  if (b == Room::Product && a == Room::Service) return "a service includes no product";
  if (b == Room::Product && a == Room::Product && from != "report") return "another product";
  return "";
}

std::vector<fs::path> sourceFiles(const fs::path& root) {
  std::vector<fs::path> files;
  for (const char* top : {"src", "python/src"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const auto ext = entry.path().extension();
      if (entry.is_regular_file() && (ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".inc")) {
        files.push_back(fs::relative(entry.path(), root));
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(IncludeMap, EveryFolderOfSrcHasItsRoom) {
  const fs::path root = PLUMEX_SOURCE_DIR;
  for (const auto& entry : fs::directory_iterator(root / "src")) {
    if (entry.is_directory()) {
      EXPECT_TRUE(ROOMS.count(entry.path().filename().string()))
          << "src/" << entry.path().filename().string() << " is not on the map (tests/map/include_map_test.cpp)";
    }
  }
}

TEST(IncludeMap, EachIncludeKeepsTheRule) {
  const fs::path root = PLUMEX_SOURCE_DIR;
  std::set<std::string> seen;
  for (const fs::path& file : sourceFiles(root)) {
    const std::string from = roomOfFile(file);
    if (!ROOMS.count(from)) continue;  // the test above names it
    for (const Include& inc : includesOf(root, file)) {
      const std::string why = breach(from, inc.room);
      if (why.empty()) continue;
      const std::string line = inc.file + " -> " + inc.included;
      if (KNOWN.count(line)) {
        seen.insert(line);
        continue;
      }
      ADD_FAILURE() << line << ": " << why;
    }
  }
  for (const std::string& line : KNOWN) {
    EXPECT_TRUE(seen.count(line)) << line << " keeps the rule now: remove it from tests/map/known_breaches.inc";
  }
}

// The rule itself, on the cases that decide it.
TEST(IncludeMap, TheRuleBetweenRooms) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"api", "driver", true},      {"api", "jobs", false},      {"driver", "tooling", false},
      {"jobs", "plumex", true},     {"jobs", "tooling", true},   {"jobs", "driver", false},
      {"tooling", "mc", false},     {"mc", "tooling", true},     {"mc", "figures", true},
      {"mc", "records", false},     {"mc", "export", false},     {"report", "gis", true},
      {"cli", "mc", true},          {"cli", "records", false},   {"mc", "cli", false},
      {"programs", "driver", true}, {"python", "kernel", false}, {"fit", "nowhere", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(breach(c.from, c.to).empty(), c.allowed) << c.from << " -> " << c.to;
  }
}

}  // namespace
}  // namespace plumex::test
