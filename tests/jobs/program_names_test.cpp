// The programs' names and the TOML keys they stand for: each key sets the
// value of that name in the job the TOML job derives, and every value a user
// sets in an input file has a quantity (so the report can give its unit).
#include "jobs/program_names.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "jobs/job_definition.hpp"
#include "jobs/job_values.hpp"

namespace plumex::jobs {
namespace {

// A program 2 job (it has every key of the table) with a distinct value per key.
constexpr const char* kJob = R"(title = "every key"
program = 2
units = { length = "m", time = "d", concentration = "mg/L" }
[aquifer]
thickness = 7
velocity = 0.25
retardation = 1.5
decay = 0.001
diffusion = 0.0002
dispersivity = { longitudinal = 11, transverse_horizontal = 1.25, transverse_vertical = 0.125 }
[source]
width = 9
bottom = 1
top = 6
concentration = 3.5
decay = 0.0005
[numerics]
ngauss = 104
nterms = 50
[[wells]]
name = "MW-1"
x = 20
y = 0
z = 2.5
[breakthrough]
from = 0
to = 100
step = 50
[distribution]
times = [100]
x = { from = 0, to = 20, step = 10 }
y = { from = -10, to = 10, step = 10 }
z = { from = 0, to = 5, step = 5 }
)";

TEST(ProgramNames, EachKeySetsTheValueOfItsNameAndEveryValueHasAQuantity) {
  const JobDefinition definition = JobDefinition::fromTomlText(kJob, "every.toml");
  Job job = definition.derive();
  std::map<std::string, double> byName;
  forEachInputField(job.values, 2, [&](std::string_view name, auto& value) {
    byName[std::string(name)] = static_cast<double>(value);
    const bool count = name == "NGAUSS" || name == "NTERMS";
    EXPECT_EQ(programQuantity(name).has_value(), !count) << name;
  });
  for (const ProgramKey& k : programKeys()) {
    SCOPED_TRACE(std::string(k.name));
    EXPECT_EQ(tomlKeyOf(k.name), k.key);
    ASSERT_TRUE(byName.contains(std::string(k.name)));
    EXPECT_EQ(byName[std::string(k.name)], definition.value(k.key));
  }
  EXPECT_EQ(programKeys().size(), 13u);
  EXPECT_EQ(tomlKeyOf("XOBS(1)"), "");
  EXPECT_EQ(programQuantity("XOBS(12)"), Quantity::Length);
  EXPECT_EQ(programQuantity("HCONC(2)"), Quantity::Concentration);
  EXPECT_EQ(programQuantity("NOPE"), std::nullopt);
}

}  // namespace
}  // namespace plumex::jobs
