// Quantities typed on the command line with a unit mean the same as the bare
// number in the job's unit (LANDFILL is in mg/L: 500 ug/L = 0.5 mg/L); a bare
// number is said to be taken in the job's unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "command_folder.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

class TypedQuantities : public CommandFolder {
 protected:
  void SetUp() override {
    CommandFolder::SetUp();
    writeFile(root / "LANDFILL.toml", readFile(fs::path(PLUMEX_SOURCE_DIR) / "examples" / "LANDFILL.toml"));
    ASSERT_EQ(plumex("run LANDFILL.toml --quiet"), 0) << err;
  }

  // The output and the files `names` of `arguments`, with its standard error.
  std::string outputOf(const std::string& arguments, const std::vector<std::string>& names, std::string& errors) {
    EXPECT_EQ(plumex(arguments), 0) << err;
    errors = err;
    std::string all = out;
    for (const std::string& name : names) all += "\n--- " + name + "\n" + readFile(root / name);
    return all;
  }
};

TEST_F(TypedQuantities, AUnitGivesWhatTheBareNumberInTheJobsUnitGives) {
  const struct {
    std::string bare, withUnit;
    std::vector<std::string> files;
    std::string note;  // standard error of the bare form
  } rows[] = {
      {"info LANDFILL --above 0.5",
       "info LANDFILL --above '500 ug/L'",
       {},
       "plumex: note: --above 0.5 taken in the job's unit, mg/L\n"},
      {"info LANDFILL --standard 100 --standard 150",
       "info LANDFILL --standard '100000 ug/L' --standard '0.15 g/L'",
       {"LANDFILL_metrics.csv", "LANDFILL_wells.csv"},
       "plumex: note: --standard 100, 150 taken in the job's unit, mg/L\n"},
      {"plot LANDFILL --format svg --standard 5",
       "plot LANDFILL --format svg --standard '5 mg/l'",
       {"LANDFILL_btc.svg", "LANDFILL_plan_02.svg"},
       "plumex: note: --standard 5 taken in the job's unit, mg/L\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bare);
    std::string bareErrors, unitErrors;
    const std::string bare = outputOf(row.bare, row.files, bareErrors);
    const std::string typed = outputOf(row.withUnit, row.files, unitErrors);
    EXPECT_EQ(typed, bare);
    EXPECT_EQ(bareErrors, row.note);
    EXPECT_EQ(unitErrors, "");
  }
}

// A job in m and yr whose conductivity is typed in m/d: --explain and the run's
// record give it as typed beside its value in the job's unit (8 x 365.25 =
// 2922 m/yr; V = 2922 x 0.006 / 0.3 = 58.44 m/yr).
TEST_F(TypedQuantities, ValuesTypedInAnotherUnitAreShownAsTyped) {
  std::string job = readFile(root / "LANDFILL.toml");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"time = \"d\"", "time = \"yr\""},
                                 {"\"7.5 m/d\"", "\"8 m/d\""},
                                 {"\"8.6e-5 m2/d\"", "\"0.0314 m2/yr\""}}) {
    ASSERT_NE(job.find(from), std::string::npos) << from;
    job.replace(job.find(from), from.size(), to);
  }
  writeFile(root / "YEARS.toml", job);
  ASSERT_EQ(plumex("run YEARS.toml --explain --quiet"), 0) << err;
  EXPECT_EQ(out.substr(0, out.find('\n') + 1),
            "V = 58.44 m/yr   V = K i / n   (K = 8 m/d = 2922 m/yr, i = 0.006, n = 0.3)\n");
  EXPECT_NE(out.find("Typed in a unit other than the job's:\n  aquifer.hydraulic_conductivity = 8 m/d (2922 m/yr)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(readFile(root / "YEARS.run.json")
                .find("{\"key\": \"aquifer.hydraulic_conductivity\", \"typed\": \"8 m/d\", \"value\": 2922, "
                      "\"unit\": \"m/yr\"}"),
            std::string::npos);
  // A job typed in its own units records nothing of the kind.
  EXPECT_EQ(readFile(root / "LANDFILL.run.json").find("\"typed\""), std::string::npos);
}

}  // namespace
}  // namespace plumex::test
