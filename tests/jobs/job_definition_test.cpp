// TOML jobs and input files by key: the examples derive to their input files'
// values, the derived values follow the textbook formulas, and every refused
// job says where and why in one line.
#include "jobs/job_definition.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "driver/input_file.hpp"
#include "job_file.hpp"
#include "same_values.hpp"

namespace plumex::jobs {
namespace {

// The examples are found through the PLUMEX_SOURCE_DIR macro, so the tests do not depend on the
// working directory.
const std::filesystem::path EXAMPLES = std::filesystem::path(PLUMEX_SOURCE_DIR) / "examples";

// The reference values: what the programs' own reader takes from an input file on disk.
ProblemData readWithPrograms(const std::filesystem::path& path, int program) {
  records::TextInput in = records::TextInput::openFile(path.string());
  return readInputFile(in, programNumbered(program));
}

// Each example's TOML job derives to the values the programs read from its
// input file, bit for bit.
TEST(JobDefinitionExamples, DeriveExactlyToTheirInputFiles) {
  const struct {
    const char* name;
    int program;
  } examples[] = {{"LANDFILL", 1}, {"TANKLEAK", 2}, {"LAGOON", 3}, {"PLANT", 4}};
  // Each example has an .INP and a .toml of the same name. Both the TOML job and the input file
  // read as a job must derive to what the programs read.
  for (const auto& example : examples) {
    SCOPED_TRACE(example.name);
    const ProblemData expected = readWithPrograms(EXAMPLES / (std::string(example.name) + ".INP"), example.program);
    const JobDefinition toml = JobDefinition::fromToml(EXAMPLES / (std::string(example.name) + ".toml"));
    EXPECT_EQ(toml.program(), example.program);
    test::expectSameValues(expected, toml.derive().values);
    const JobDefinition input =
        JobDefinition::fromInput(EXAMPLES / (std::string(example.name) + ".INP"), example.program);
    test::expectSameValues(expected, input.derive().values);
  }
}

TEST(JobDefinitionExamples, SiteAndWellNames) {
  const JobDefinition landfill = JobDefinition::fromToml(EXAMPLES / "LANDFILL.toml");
  ASSERT_TRUE(landfill.site().has_value());
  // The [site] values of LANDFILL.toml come back as written. PLANT.toml has no [site], and the
  // wells of an input file are named by their position counted from 1.
  EXPECT_EQ(landfill.site()->easting, 512300);
  EXPECT_EQ(landfill.site()->northing, 5403150);
  EXPECT_EQ(landfill.site()->azimuth, 35);
  EXPECT_EQ(landfill.site()->epsg, 32632);
  EXPECT_EQ(landfill.site()->baseElevation, 82);
  EXPECT_EQ(landfill.wellNames(), (std::vector<std::string>{"MW-1", "MW-2", "MW-3"}));
  EXPECT_FALSE(JobDefinition::fromToml(EXAMPLES / "PLANT.toml").site().has_value());
  EXPECT_EQ(JobDefinition::fromInput(EXAMPLES / "PLANT.INP", 4).wellNames(), (std::vector<std::string>{"1", "2", "3"}));
}

// A small program 1 job whose [aquifer] table is given by the caller.
std::string jobWithAquifer(const std::string& aquifer, const std::string& units = "") {
  // units is placed before [aquifer], so a units line falls into TOML's root table rather than
  // into [aquifer].
  return test::joinLines({"title = \"Formulas\"", "program = 1", units, "[aquifer]", aquifer,
                          "dispersivity = { longitudinal = 10, transverse_horizontal = 1, transverse_vertical = 0.1 }",
                          "[source]", "width = 10", "bottom = 0", "top = 10", "concentration = 1"});
}

JobDefinition fromText(const std::string& text, const std::string& name = "SITE.toml") {
  // The text is written to a scratch file and read through fromToml, so refusals carry that file's
  // path with the given name at its end.
  return JobDefinition::fromToml(test::writeJobFile(name, text));
}

// Expected values worked by hand from V = K i / n, R = 1 + rho_b Kd / n with
// Kd = Koc foc, and lambda = ln 2 / half-life.
TEST(JobDefinitionDerived, VelocityRetardationAndDecayFollowTheFormulas) {
  const double LN2 = 0.693147180559945309417;
  // Worked rows. First row: 5 × 0.002 / 0.25 = 0.04, with no sorption (R = 1) and no decay.
  // Second: 1e-4 m/s is 8.64 m/d, so V = 8.64 × 0.005 / 0.25 = 0.1728; Kd = 0.1 L/kg, so R = 1 +
  // 1.6 × 0.1 / 0.25 = 1.64. Third: Kd rho_b = 0.36, so R = 2, and 5 yr = 1826.25 d. Last: 1e-3
  // per day × 365.25 = 0.36525 per year.
  const struct {
    const char* aquifer;
    const char* units;
    double V, RETARD, DECAY;
  } rows[] = {
      {"thickness = 10\nhydraulic_conductivity = \"5 m/d\"\ngradient = 0.002\nporosity = 0.25", "", 0.04, 1, 0},
      {"thickness = 10\nhydraulic_conductivity = \"1e-4 m/s\"\ngradient = 0.005\nporosity = 0.25\n"
       "bulk_density = \"1.6 g/cm3\"\nkoc = \"100 mL/g\"\nfoc = 0.001",
       "", 0.1728, 1.64, 0},
      {"thickness = 10\nvelocity = 0.2\nporosity = 0.36\nbulk_density = \"1800 kg/m3\"\nkd = \"2e-4 m3/kg\"\n"
       "half_life = \"5 yr\"",
       "", 0.2, 2.0, LN2 / 1826.25},
      {"thickness = 10\nvelocity = \"0.1 m/d\"\nretardation = 1.5\nhalf_life = \"693 d\"",
       "units = { length = \"ft\", time = \"yr\", concentration = \"ug/L\" }", 0.1 / 0.3048 * 365.25, 1.5,
       LN2 / (693 / 365.25)},
      {"thickness = 10\nvelocity = 1\ndecay = \"1e-3 1/d\"", "units = { time = \"yr\" }", 1, 1, 0.36525},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.aquifer);
    const ProblemData p = fromText(jobWithAquifer(row.aquifer, row.units)).derive().values;
    // EXPECT_DOUBLE_EQ allows a few units in the last place, since the hand values are computed in
    // a different order than the derivation.
    EXPECT_DOUBLE_EQ(p.V, row.V);
    EXPECT_DOUBLE_EQ(p.RETARD, row.RETARD);
    EXPECT_DOUBLE_EQ(p.DECAY, row.DECAY);
  }
}

TEST(JobDefinitionDerived, ExplainsEachDerivedValue) {
  // In TANKLEAK: V = 4 × 0.006 / 0.3 = 0.08, Kd = 80 × 0.002 = 0.16 L/kg, and R = 1 + 1.5 × 0.16 /
  // 0.3 = 1.8. The explanations come in the order V, Kd, RETARD, since each uses the one before.
  const JobDefinition definition = JobDefinition::fromToml(EXAMPLES / "TANKLEAK.toml");
  const std::vector<DerivedValue> values = definition.derivedValues();
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, "V");
  EXPECT_DOUBLE_EQ(values[0].value, 0.08);
  EXPECT_EQ(values[0].unit, "m/d");
  EXPECT_EQ(values[0].formula, "V = K i / n");
  EXPECT_EQ(values[0].inputs, "K = 4 m/d, i = 0.006, n = 0.3");
  EXPECT_EQ(values[1].name, "Kd");
  EXPECT_EQ(values[1].inputs, "Koc = 80 L/kg, foc = 0.002");
  EXPECT_EQ(values[2].name, "RETARD");
  EXPECT_EQ(values[2].formula, "R = 1 + rho_b Kd / n");
  EXPECT_EQ(values[2].inputs, "rho_b = 1.5 kg/L, Kd = 0.16 L/kg, n = 0.3");
  // An input file gives V and RETARD directly, so nothing is derived and nothing is explained.
  EXPECT_TRUE(JobDefinition::fromInput(EXAMPLES / "TANKLEAK.INP", 2).derivedValues().empty());
}

// What was typed in a unit other than the job's is kept beside the value in
// the job's unit (8 m/d = 8 x 365.25 = 2922 m/yr); a bare number or the job's
// own unit is not, and a value set afterwards is no longer what was typed.
TEST(JobDefinitionTyped, ValuesTypedInAnotherUnitAreKeptAsTyped) {
  JobDefinition definition = fromText(
      jobWithAquifer("thickness = \"10 m\"\nhydraulic_conductivity = \"8 m/d\"\ngradient = 0.01\nporosity = 0.25\n"
                     "half_life = \"730.5 d\"",
                     "units = { length = \"m\", time = \"yr\", concentration = \"mg/L\" }"));
  const std::vector<TypedValue> typed = definition.typedValues();
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[0].key, "aquifer.hydraulic_conductivity");
  EXPECT_EQ(typed[0].typed, "8 m/d");
  EXPECT_DOUBLE_EQ(typed[0].value, 2922);
  EXPECT_EQ(typed[0].unit, "m/yr");
  EXPECT_EQ(shownAsTyped(typed[0]), "8 m/d (2922 m/yr)");
  // 730.5 d / 365.25 = 2 yr.
  EXPECT_EQ(shownAsTyped(typed[1]), "730.5 d (2 yr)");
  EXPECT_EQ(definition.typedText("aquifer.thickness"), "");  // the job's own unit
  EXPECT_EQ(definition.typedText("aquifer.gradient"), "");   // a bare number
  // The explanation names what was typed before the value it was taken as.
  EXPECT_EQ(definition.derivedValues()[0].inputs, "K = 8 m/d = 2922 m/yr, i = 0.01, n = 0.25");
  EXPECT_EQ(definition.derivedValues()[1].inputs, "half-life = 730.5 d = 2 yr");
  // Setting a value drops what was typed for that key. Only the half-life is left among the typed
  // values.
  definition.set("aquifer.hydraulic_conductivity", 1000);
  EXPECT_EQ(definition.typedText("aquifer.hydraulic_conductivity"), "");
  EXPECT_EQ(definition.typedValues().size(), 1u);
}

TEST(JobDefinitionKeys, ValuesAreSetByKeyAndDerivedAgain) {
  JobDefinition definition = JobDefinition::fromToml(EXAMPLES / "PLANT.toml");
  // A copy taken before any set, to show that later sets do not reach it.
  const JobDefinition before = definition;
  EXPECT_TRUE(definition.has("aquifer.hydraulic_conductivity"));
  EXPECT_FALSE(definition.has("aquifer.velocity"));
  // History entries are counted from 1: entry [2] is the second one, which becomes 1250 once the
  // factor of 0.5 is applied below.
  EXPECT_EQ(definition.value("source.history[2].concentration"), 2500);
  EXPECT_EQ(definition.unitOf("aquifer.hydraulic_conductivity"), "m/d");
  EXPECT_EQ(definition.unitOf("source.history[2].concentration"), "ug/L");
  EXPECT_EQ(definition.unitOf("aquifer.koc"), "L/kg");
  EXPECT_EQ(definition.unitOf("aquifer.gradient"), "");
  // toJobUnits converts the text into the job's unit (1e-4 m/s = 8.64 m/d) before set stores it,
  // since set takes a number already in the job's units.
  definition.set("aquifer.hydraulic_conductivity", definition.toJobUnits("aquifer.hydraulic_conductivity", "1e-4 m/s"));
  // The factor scales every history concentration when the job is derived: 0.5 × 2500 = 1250 in
  // the second entry.
  definition.set("source.factor", 0.5);
  const ProblemData p = definition.derive().values;
  // Derive recomputes V from the new conductivity: 8.64 × 0.009 / 0.3.
  EXPECT_DOUBLE_EQ(p.V, 8.64 * 0.009 / 0.3);
  EXPECT_EQ(p.HCONC, (std::vector<double>{500, 1250, 250, 0}));
  EXPECT_EQ(before.derive().values.V, 0.12);  // a copy keeps its values

  // Keys list the job's numbers with indices counted from 1, wells and distribution times
  // included.
  const std::vector<std::string> keys = definition.numericKeys();
  EXPECT_EQ(keys.front(), "aquifer.thickness");
  EXPECT_NE(std::find(keys.begin(), keys.end(), "wells[3].z"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "distribution.times[2]"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "source.factor"), keys.end());

  // Asking for a key the job does not give throws, rather than returning zero. PLANT gives
  // conductivity, not velocity.
  EXPECT_THROW(definition.value("aquifer.velocity"), JobFileError);
  // nterms must be a whole number, so 50.5 is refused.
  EXPECT_THROW(definition.set("numerics.nterms", 50.5), JobFileError);
  // kg is not a unit of a length.
  EXPECT_THROW(definition.toJobUnits("source.width", "3 kg"), JobFileError);
  // A finite number of kilometres per day that no double holds in metres per day.
  try {
    // 1e308 km/d is 1e311 m/d, which is beyond a double. The message names the file but no line,
    // since the value was not read from one.
    definition.toJobUnits("aquifer.hydraulic_conductivity", "1e308 km/d");
    ADD_FAILURE() << "accepted";
  } catch (const JobFileError& e) {
    EXPECT_EQ(std::string(e.what()), (EXAMPLES / "PLANT.toml").string() +
                                         ": aquifer.hydraulic_conductivity = \"1e308 km/d\" is beyond the range of a "
                                         "double in m/d");
  }
}

// A value set is held to the range the job file allows it, in the job's
// units, so that no realisation or fit takes a value the same job, written
// down, could not hold. A bound taken from another value (source.top <=
// aquifer.thickness) is left to the programs' checks, as the other may change
// too; an input file's values have no ranges of their own.
TEST(JobDefinitionKeys, SetRefusesWhatTheJobFileRefuses) {
  const std::string file = (EXAMPLES / "LANDFILL.toml").string();
  // One definition serves every row, and each row restores its value, so rows do not affect one
  // another.
  JobDefinition definition = JobDefinition::fromToml(file);
  struct Row {
    const char* key;
    double value;
    std::string message;  // "" when set takes the value
  };
  const Row kRows[] = {
      {"aquifer.porosity", 0, file + ": aquifer.porosity = 0 must be > 0 and <= 1"},
      {"aquifer.porosity", 1.5, file + ": aquifer.porosity = 1.5 must be > 0 and <= 1"},
      {"aquifer.porosity", 1, ""},
      {"aquifer.decay", -0.25, file + ": aquifer.decay = -0.25 must be >= 0"},
      {"aquifer.retardation", 0.5, file + ": aquifer.retardation = 0.5 must be >= 1"},
      {"source.width", 0, file + ": source.width = 0 must be > 0"},
      {"source.top", 25, ""},
      {"wells[1].z", 30, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.key) + " = " + std::to_string(row.value));
    // Kept so that both outcomes can be checked: an accepted value replaces it, while a refused
    // one leaves it unchanged.
    const double before = definition.value(row.key);
    try {
      definition.set(row.key, row.value);
      EXPECT_EQ(row.message, "");
      EXPECT_EQ(definition.value(row.key), row.value);
    } catch (const JobFileError& e) {
      // A value set after reading has no line, so the message names only the file.
      EXPECT_EQ(e.what(), row.message);
      EXPECT_EQ(definition.value(row.key), before);
    }
    // Restoring the value keeps each row independent of the rows before it.
    definition.set(row.key, before);
  }
  JobDefinition input = JobDefinition::fromInput(EXAMPLES / "LANDFILL.INP", 1);
  // Input-file keys take any value: zero for V and WIDTH, and a negative DECAY (key[0] == 'D'
  // picks it).
  for (const char* key : {"V", "DECAY", "WIDTH"}) EXPECT_NO_THROW(input.set(key, key[0] == 'D' ? -1e-4 : 0)) << key;
}

// A realisation's job derived again in place allocates nothing, and gives what
// the programs read, whatever the Job held before (here another program's job,
// with its own source, wells and grid).
TEST(JobDefinitionKeys, DerivedAgainInPlaceWithoutAllocating) {
  const struct {
    const char* file;
    int program;
    const char* key;  // a value changed between derivations
  } jobs[] = {{"LAGOON.toml", 3, "aquifer.hydraulic_conductivity"},
              {"TANKLEAK.toml", 2, "aquifer.koc"},
              {"PLANT.toml", 4, "source.history[2].concentration"},
              {"LANDFILL.INP", 1, "ALPHAL"},
              {"PLANT.INP", 4, "HCONC(2)"}};
  for (const auto& row : jobs) {
    SCOPED_TRACE(row.file);
    const std::filesystem::path path = EXAMPLES / row.file;
    // The input file beside each job. For an .INP row it is the same path.
    const std::filesystem::path input = std::filesystem::path(path).replace_extension(".INP");
    const ProblemData expected = readWithPrograms(input, row.program);
    JobDefinition definition =
        path.extension() == ".toml" ? JobDefinition::fromToml(path) : JobDefinition::fromInput(path, row.program);
    // The Job starts as a program 2 derivation. The TANKLEAK row, itself program 2, starts from
    // LAGOON's program 3 instead, so each row derives into another program's job.
    Job job = JobDefinition::fromInput(EXAMPLES / "TANKLEAK.INP", 2).derive();
    if (row.program == 2) job = JobDefinition::fromInput(EXAMPLES / "LAGOON.INP", 3).derive();
    definition.deriveInto(job);  // gives the lists their shape
    const double original = definition.value(row.key);
    // The allocation count is kept outside the counter's scope so it can be checked after the
    // counter is gone.
    long allocations = 0;
    {
      test::AllocationCounter counter;
      // Ten rounds change both the key and the factor, so each derivation rewrites values in lists
      // that are already shaped.
      for (int i = 1; i <= 10; ++i) {
        definition.set(row.key, original * (1 + 0.1 * i));
        definition.set("source.factor", 0.5 + 0.1 * i);
        definition.deriveInto(job);
      }
      // Restoring the original value and factor, then deriving once more, must give exactly what
      // the programs read from the input file.
      definition.set(row.key, original);
      definition.set("source.factor", 1);
      definition.deriveInto(job);
      allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(job.program, row.program);
    test::expectSameValues(expected, job.values);
  }
}

TEST(JobDefinitionKeys, InputFilesUseTheProgramsNames) {
  JobDefinition definition = JobDefinition::fromInput(EXAMPLES / "LAGOON.INP", 3);
  const std::vector<std::string> keys = definition.numericKeys();
  // Input-file keys follow the record order in the programs' names: NGAUSS and NTERMS sit between
  // RETARD and WIDTH, and the history alternates time and concentration with indices counted from
  // 1.
  const std::vector<std::string> head(keys.begin(), keys.begin() + 16);
  EXPECT_EQ(head,
            (std::vector<std::string>{"V", "ALPHAL", "ALPHATH", "ALPHATV", "DSTAR", "THICK", "DECAY", "RETARD",
                                      "NGAUSS", "NTERMS", "WIDTH", "Z1", "Z2", "HTIME(1)", "HCONC(1)", "HTIME(2)"}));
  EXPECT_EQ(definition.value("XOBS(3)"), 150);
  EXPECT_EQ(definition.unitOf("V"), "");
  // HCONC(3) is set to 90, and a factor of 2 then doubles every concentration at derivation,
  // giving 180 in the third entry. The factor is not stored in the values.
  definition.set("HCONC(3)", 90);
  definition.set("source.factor", 2);
  definition.set("NGAUSS", 256);
  const ProblemData p = definition.derive().values;
  EXPECT_EQ(p.HCONC, (std::vector<double>{40, 90, 180, 120, 60, 0}));
  EXPECT_EQ(p.NGAUSS, 256);
  // An input file carries no units, so a value with a unit is refused, while a bare number passes
  // through unchanged.
  EXPECT_THROW(definition.toJobUnits("V", "0.3 m/d"), JobFileError);
  EXPECT_EQ(definition.toJobUnits("V", "0.3"), 0.3);
}

std::string repeated(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// The message a refused job gives, or "(accepted)".
std::string refusal(const std::string& text) {
  // The scratch folder is stripped from the front of the message, so expected messages begin with
  // the file name.
  try {
    fromText(text);
  } catch (const JobFileError& e) {
    std::string message = e.what();
    const std::string folder = test::scratchFolder().string() + "/";
    return message.starts_with(folder) ? message.substr(folder.size()) : message;
  }
  return "(accepted)";
}

// A valid job; each error case changes one line of it (lines counted from 1).
const std::vector<std::string> VALID = {
    "title = \"Errors\"",                                                                          // 1
    "program = 1",                                                                                 // 2
    "[aquifer]",                                                                                   // 3
    "thickness = \"20 m\"",                                                                        // 4
    "hydraulic_conductivity = \"5 m/d\"",                                                          // 5
    "gradient = 0.002",                                                                            // 6
    "porosity = 0.3",                                                                              // 7
    "retardation = 2.0",                                                                           // 8
    "half_life = \"5 yr\"",                                                                        // 9
    "dispersivity = { longitudinal = 10, transverse_horizontal = 1, transverse_vertical = 0.1 }",  // 10
    "[source]",                                                                                    // 11
    "width = 10",                                                                                  // 12
    "bottom = 17",                                                                                 // 13
    "top = 20",                                                                                    // 14
    "concentration = \"1 mg/L\"",                                                                  // 15
    "[numerics]",                                                                                  // 16
    "ngauss = 104",                                                                                // 17
    "[[wells]]",                                                                                   // 18
    "x = 100",                                                                                     // 19
    "y = 0",                                                                                       // 20
    "z = 18.5",                                                                                    // 21
    "[breakthrough]",                                                                              // 22
    "from = 0",                                                                                    // 23
    "to = \"20 yr\"",                                                                              // 24
    "step = \"182.5 d\"",                                                                          // 25
    "[distribution]",                                                                              // 26
    "times = [\"5 yr\", \"10 yr\"]",                                                               // 27
    "x = { from = 0, to = 500, step = 10 }",                                                       // 28
    "y = { from = -50, to = 50, step = 2.5 }",                                                     // 29
    "z = { from = 0, to = 20, step = 2 }",                                                         // 30
};

TEST(JobDefinitionErrors, NameTheFileLineKeyAndAllowedRange) {
  // VALID itself must be accepted, so that each refusal below comes from its one changed line.
  EXPECT_EQ(refusal(test::joinLines(VALID)), "(accepted)");
  const struct {
    int line;  // 0: append
    std::string text;
    std::string message;
  } rows[] = {
      {7, "porosity = 1.3", "SITE.toml:7: aquifer.porosity = 1.3 must be > 0 and <= 1"},
      {7, "porosity = 0", "SITE.toml:7: aquifer.porosity = 0 must be > 0 and <= 1"},
      {5, "hydraulic_conductivty = \"5 m/d\"",
       "SITE.toml:5: unknown key aquifer.hydraulic_conductivty (did you mean aquifer.hydraulic_conductivity?)"},
      {12, "widht = 10", "SITE.toml:12: unknown key source.widht (did you mean source.width?)"},
      {20, "colour = \"red\"", "SITE.toml:20: unknown key wells[1].colour"},
      {5, "hydraulic_conductivity = \"5 m\"",
       "SITE.toml:5: aquifer.hydraulic_conductivity = \"5 m\": \"m\" is not a unit of "
       "aquifer.hydraulic_conductivity (like m/d)"},
      {9, "half_life = \"5 parsec\"",
       "SITE.toml:9: aquifer.half_life = \"5 parsec\": \"parsec\" is not a unit of aquifer.half_life (like d)"},
      {9, "half_life = \"five years\"", "SITE.toml:9: aquifer.half_life = \"five years\" must begin with a number"},
      {7, "porosity = \"0,3\"", "SITE.toml:7: aquifer.porosity = \"0,3\": a decimal comma? write 0.3"},
      {12, "width = \"10,5 m\"", "SITE.toml:12: source.width = \"10,5 m\": a decimal comma? write 10.5 m"},
      {7, "porosity = 0,3  # effective",
       "SITE.toml:7: Error while parsing key-value pair: expected a comment or whitespace, saw ','; a decimal "
       "comma? write 0.3"},  // toml++ says what is wrong, the reader what was meant
      {8, "retardation = 0.5", "SITE.toml:8: aquifer.retardation = 0.5 must be >= 1"},
      {4, "thickness = true", "SITE.toml:4: aquifer.thickness must be a number or a text \"number unit\""},
      {6, "velocity = 0.1",
       "SITE.toml:6: aquifer.velocity and aquifer.hydraulic_conductivity exclude each other: "
       "give one of them"},
      {6, "", "SITE.toml:3: aquifer.gradient is missing"},
      {8, "kd = 0.2", "SITE.toml:8: aquifer.kd is not used: it goes with aquifer.bulk_density"},
      {13, "bottom = 20", "SITE.toml:13: source.bottom = 20 must be < 20 (source.top)"},
      {14, "top = \"21 m\"", "SITE.toml:14: source.top = \"21 m\" must be >= 0 and <= 20 (aquifer.thickness)"},
      {15, "history = [[0, 1]]",
       "SITE.toml:15: source.history is not used: programs 1 and 2 take "
       "source.concentration"},
      {17, "ngauss = 100", "SITE.toml:17: numerics.ngauss = 100 must be one of 4, 5, 6, 10, 15, 20, 60, 104, 256"},
      {17, "nterms = 0", "SITE.toml:17: numerics.nterms = 0 must be >= 1"},
      {21, "z = 20.5", "SITE.toml:21: wells[1].z = 20.5 must be >= 0 and <= 20 (aquifer.thickness)"},
      {19, "x = -1", "SITE.toml:19: wells[1].x = -1 must be >= 0"},
      {24, "to = -1", "SITE.toml:24: breakthrough.to = -1 must be >= 0"},
      {25, "step = 0", "SITE.toml:25: breakthrough.step = 0 must be > 0"},
      {27, "times = [\"5 yr\", -1]", "SITE.toml:27: distribution.times[2] = -1 must be >= 0"},
      {28, "x = { from = 0, to = 100001, step = 1 }",
       "SITE.toml:28: distribution.x has 100002 nodes, must have at most 100001"},
      {28, "x = { from = 0, to = 60000, step = 1 }",  // 60001 x 41 x 11 nodes at 2 times
       "SITE.toml:26: distribution: 27060451 nodes at 2 times are 54120902 values, more than the 50000000 a job "
       "evaluated in memory holds"},
      {30, "z = { from = 0, to = 21, step = 2 }",
       "SITE.toml:30: distribution.z.to = 21 must be >= 0 and <= 20 (aquifer.thickness)"},
      {2, "program = 5", "SITE.toml:2: program = 5 must be 1, 2, 3 or 4"},
      {2, "", "SITE.toml: program is missing (1 constant, 2 decaying, 3 measured points, 4 given steps)"},
      // The programs' title is 80 bytes: 41 two-byte characters do not fit, 40 do (below).
      {1, "title = \"" + std::string(81, 'x') + "\"",
       "SITE.toml:1: title holds 81 bytes, more than the 80 of the programs' title (a character beyond ASCII takes 2 "
       "to 4)"},
      {1, "title = \"" + repeated("\u00e9", 41) + "\"",
       "SITE.toml:1: title holds 82 bytes, more than the 80 of the programs' title (a character beyond ASCII takes 2 "
       "to 4)"},
      {1, "title = \"two\\nlines\"", "SITE.toml:1: title must be one line, without a line end or a byte 26 (Ctrl-Z)"},
      // Not finite: TOML writes nan and inf as they are, and a text may hold them too.
      {7, "porosity = nan", "SITE.toml:7: aquifer.porosity = nan must be a finite number"},
      {4, "thickness = +inf", "SITE.toml:4: aquifer.thickness = inf must be a finite number"},
      {6, "gradient = -inf", "SITE.toml:6: aquifer.gradient = -inf must be a finite number"},
      {5, "hydraulic_conductivity = \"inf m/d\"",
       "SITE.toml:5: aquifer.hydraulic_conductivity = \"inf m/d\" must be a finite number"},
      {19, "x = nan", "SITE.toml:19: wells[1].x = nan must be a finite number"},
      {27, "times = [\"5 yr\", -nan]", "SITE.toml:27: distribution.times[2] = nan must be a finite number"},
      {29, "y = { from = -inf, to = 50, step = 2.5 }",
       "SITE.toml:29: distribution.y.from = -inf must be a finite number"},
      {0, "[site]\neasting = nan\nnorthing = 2\nazimuth = 30",
       "SITE.toml:32: site.easting = nan must be a finite number"},
      // What a value echoes is printable, cut at 80 characters; a bound is a number of six digits at most.
      {20, "\"co\\nlour\\u0007\" = 1", "SITE.toml:20: unknown key wells[1].co\\nlour\\x07"},
      {12, "width = \"10 m\\r\"",
       "SITE.toml:12: source.width = \"10 m\\r\": \"m\\r\" is not a unit of source.width (like m)"},
      {12, "width = \"" + std::string(100, 'x') + "\"",
       "SITE.toml:12: source.width = \"" + std::string(80, 'x') + "...\" must begin with a number"},
      {28, "x = { from = 1.7976931348623157e308, to = 1, step = 1 }",
       "SITE.toml:28: distribution.x.to = 1 must be >= 1.79769e+308"},
      {28, "x = { from = 0, to = 1e300, step = 1e-300 }",
       "SITE.toml:28: distribution.x has more than 1e+15 nodes, must have at most 100001"},
      {12, "width = = 10",
       "SITE.toml:12: Error while parsing value: could not determine value type"},  // toml++ says what
      {0, "[site]\neasting = 1\nnorthing = 2\nazimuth = 30\nepsg = 1.5",
       "SITE.toml:35: site.epsg = 1.5 must be a whole number"},
      {0, "[site]\neasting = 1\nnorthing = 2\nazimuth = 30\nepsg = 0",
       "SITE.toml:35: site.epsg = 0 must be an EPSG code (1 to 999999)"},
      {0, "[site]\neasting = 1\nnorthing = \"5 km\"\nazimuth = 0",
       "SITE.toml:33: site.northing = \"5 km\": \"km\" is not a unit of site.northing (a pure number)"},
      {0, "[site]\neasting = 1\nnorthing = 2",
       "SITE.toml:31: site.azimuth is missing: [site] places the source centre (easting, northing) and the flow "
       "direction (azimuth)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    // A fresh copy for each row keeps the change to one line.
    std::vector<std::string> lines = VALID;
    if (row.line == 0)
      lines.push_back(row.text);
    else
      lines[row.line - 1] = row.text;
    EXPECT_EQ(refusal(test::joinLines(lines)), row.message);
  }
}

TEST(JobDefinitionErrors, TitleOfEightyBytesIsAccepted) {
  std::vector<std::string> lines = VALID;
  lines[0] = "title = \"" + repeated("\u00e9", 40) + "\"";  // 40 characters, 80 bytes
  EXPECT_EQ(refusal(test::joinLines(lines)), "(accepted)");
  // The title reaches the derived values byte for byte.
  EXPECT_EQ(fromText(test::joinLines(lines)).derive().values.TITLE, repeated("\xC3\xA9", 40));
}

TEST(JobDefinitionErrors, CountsOfWellsTimesAndHistory) {
  std::vector<std::string> lines = VALID;
  // More wells or times than a program holds make a job evaluated in memory;
  // beyond what that holds, the job is refused.
  for (int j = 0; j < 10; ++j) lines.insert(lines.begin() + 21, {"[[wells]]", "x = 1", "y = 0", "z = 1"});
  EXPECT_TRUE(fromText(test::joinLines(lines)).isSiteJob());
  for (int j = 10; j < 500; ++j) lines.insert(lines.begin() + 21, {"[[wells]]", "x = 1", "y = 0", "z = 1"});
  EXPECT_EQ(refusal(test::joinLines(lines)), "SITE.toml:2018: wells: 501 wells, must be at most 500");

  lines = VALID;
  EXPECT_FALSE(fromText(test::joinLines(lines)).isSiteJob());
  // Eleven times are more than the programs keep, so the job is evaluated in memory.
  lines[26] = "times = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]";
  EXPECT_TRUE(fromText(test::joinLines(lines)).isSiteJob());
  lines[26] = "times = [" + repeated("1, ", 500) + "1]";
  EXPECT_EQ(refusal(test::joinLines(lines)), "SITE.toml:27: distribution.times has 501 times, must have 1 to 500");

  lines = VALID;
  lines[1] = "program = 3";
  std::string history = "history = [";
  for (int i = 0; i < 101; ++i) history += (i ? ", [" : "[") + std::to_string(i) + ", 1]";
  lines[14] = history + "]";
  EXPECT_EQ(refusal(test::joinLines(lines)), "SITE.toml:15: source.history has 101 entries, must have 1 to 100");
  lines[1] = "program = 4";
  // The same 101 entries are accepted once the job is program 4, so the cap of 100 applies to
  // program 3.
  EXPECT_EQ(refusal(test::joinLines(lines)), "(accepted)");
  // Two entries in range, but a negative concentration in the second entry is refused.
  lines[14] = "history = [[0, 1], [10, -1]]";
  EXPECT_EQ(refusal(test::joinLines(lines)), "SITE.toml:15: source.history[2].concentration = -1 must be >= 0");
}

// Both kinds of job file are read as every file of the command is: a regular
// file only, never opened when it is a FIFO or a device, and bounded; the
// status says which kind of failure it is (2 missing or no file, 1 refused).
TEST(JobDefinitionErrors, MissingAndUnreadableFiles) {
  const std::filesystem::path dir = test::scratchFolder();
  // Folders named like job files of both kinds.
  std::filesystem::create_directories(dir / "folder.toml");
  std::filesystem::create_directories(dir / "folder.INP");
  for (const char* fifo : {"pipe.toml", "pipe.INP"}) {
    // A FIFO left by an earlier run is removed first, or mkfifo would fail.
    std::filesystem::remove(dir / fifo);
    ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0600), 0);
  }
  // 65 MiB without a byte written: the size is looked at before anything is read.
  for (const char* large : {"large.toml", "large.INP"}) {
    // resize_file sets the size to 65 × 2^20 bytes without writing, which is enough because the
    // size is checked before any read.
    std::filesystem::resize_file(test::writeJobFile(large, ""), std::uintmax_t{65} << 20);
  }
  // Expected messages carry the scratch folder's path.
  const std::string d = dir.string() + "/";
  const struct {
    const char* name;
    int status;
    std::string message;
  } rows[] = {
      {"NONE.toml", 2, d + "NONE.toml: no such job file"},
      {"folder.toml", 2, d + "folder.toml: is a folder, not a job file"},
      {"pipe.toml", 2, d + "pipe.toml: is a FIFO, not a job file"},
      {"large.toml", 1, d + "large.toml: holds 65 MiB, more than the 64 MiB a job file may hold"},
      {"NONE.INP", 2, d + "NONE.INP: no such job file"},
      {"folder.INP", 2, d + "folder.INP: is a folder, not a job file"},
      {"pipe.INP", 2, d + "pipe.INP: is a FIFO, not a job file"},
      {"/dev/zero", 2, "/dev/zero: is a device, not a job file"},
      {"large.INP", 1, d + "large.INP: holds 65 MiB, more than the 64 MiB a job file may hold"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // An absolute name such as /dev/zero is used as given. Any other name lies in the scratch
    // folder.
    const std::filesystem::path path = row.name[0] == '/' ? std::filesystem::path(row.name) : dir / row.name;
    try {
      // The extension chooses the reader. Anything not .toml is read as a program 1 input file.
      if (path.extension() == ".toml") {
        JobDefinition::fromToml(path);
      } else {
        JobDefinition::fromInput(path, 1);
      }
      ADD_FAILURE() << "no error";
    } catch (const JobFileError& e) {
      EXPECT_EQ(e.what(), row.message);
      // Status 2 is for a file that is missing or not a regular file, and 1 for one that is
      // refused, as the oversized files are.
      EXPECT_EQ(e.status(), row.status);
    }
  }
  // A device named like a TOML job is no job either.
  try {
    // /dev/null has no .toml extension, so it is tried here with fromToml directly.
    JobDefinition::fromToml("/dev/null");
    ADD_FAILURE() << "no error";
  } catch (const JobFileError& e) {
    EXPECT_STREQ(e.what(), "/dev/null: is a device, not a job file");
    EXPECT_EQ(e.status(), 2);
  }
}

}  // namespace
}  // namespace plumex::jobs
