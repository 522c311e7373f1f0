/*
 * Builds a commented TOML job by joining fixed text blocks in one order: the head and title, the
 * program line, units and [aquifer], the [source] patch keys, the source keys chosen by the
 * program, then numerics, wells, breakthrough, distribution and a commented-out [site]. The order
 * matters because TOML needs top-level keys such as title, program and units before the first
 * table header. Each source block has no header of its own, so it must follow PATCH to land in
 * [source]. Only the source block and the program number differ between programs 1 to 4.
 */
#include "jobs/job_template.hpp"

#include <stdexcept>

namespace plumex::jobs {
namespace {

// Ends with the title line and no table header, so the program key appended next is still a
// top-level key.
constexpr const char* HEAD = R"(# A Plumex job: groundwater transport from a rectangular patch source.
# Run it with `plumex run JOB.toml`; `plumex run --explain JOB.toml` shows every
# value derived from site parameters. A value is a bare number in the job's
# units (below) or a text "number unit": "20 m", "0.1 m/d", "5 yr", "1 ug/L".
# Lengths: m, cm, mm, km, ft, in; times: s, min, h, d, yr (365.25 d);
# concentrations: mg/L, ug/L, g/m3; densities: kg/L, g/cm3, kg/m3;
# Kd and Koc: L/kg, mL/g, m3/kg. Coordinates: x along the flow from the source
# plane, y across it with the patch centred on y = 0, z up from the aquifer base.

title = "TCE from a dry cleaner's drain"   # at most 80 characters
)";

// units sits above [aquifer] so it stays top-level. The commented-out keys are alternatives to the
// one given, such as K, i and n instead of the velocity.
constexpr const char* AQUIFER =
    R"(units = { length = "m", time = "d", concentration = "mg/L" }   # the units of the outputs

[aquifer]
thickness = "20 m"                 # saturated thickness; the aquifer spans 0 <= z <= thickness
velocity = "0.1 m/d"               # average linear groundwater velocity V (>= 0), or instead:
# hydraulic_conductivity = "5 m/d" # K, with gradient (i) and porosity (n): V = K i / n
# gradient = 0.006                 # hydraulic gradient, a pure number > 0
# porosity = 0.3                   # effective porosity, > 0 and <= 1
retardation = 2.0                  # retardation factor R (>= 1), or instead R = 1 + rho_b Kd / n from:
# bulk_density = "1.6 kg/L"        # dry bulk density rho_b (with porosity)
# kd = "0.2 L/kg"                  # distribution coefficient, or Koc and foc: Kd = Koc foc
# koc = "100 L/kg"                 # organic carbon partition coefficient
# foc = 0.002                      # fraction of organic carbon, 0 .. 1
half_life = "5 yr"                 # half-life of the dissolved contaminant, or instead:
# decay = "3.8e-4 1/d"             # first-order decay constant: lambda = ln 2 / half-life
diffusion = "8.6e-5 m2/d"          # effective diffusion coefficient (>= 0)
dispersivity = { longitudinal = "10 m", transverse_horizontal = "1 m", transverse_vertical = "0.1 m" }
)";

// Starts with a newline to leave a blank line after AQUIFER, and opens the [source] table that the
// chosen source block continues.
constexpr const char* PATCH = R"(
[source]
width = "10 m"                     # extent of the patch across the flow (y)
bottom = "17 m"                    # bottom of the patch, up from the aquifer base (>= 0)
top = "20 m"                       # top of the patch (> bottom, <= thickness)
)";

// Has no leading newline because it continues [source] right after the line with top.
constexpr const char* CONSTANT = R"(concentration = "1 mg/L"           # constant from time 0 (> 0)
# factor = 1                       # scales the source concentration (> 0)
)";

// Used for program 2, whose source half-life becomes SRCDECAY through the decay derivation.
constexpr const char* DECAYING = R"(concentration = "1 mg/L"           # at time 0 (> 0); it falls as exp(-decay t)
half_life = "10 yr"                # half-life of the source, or instead:
# decay = "1.9e-4 1/d"             # source decay constant (any sign)
# factor = 1                       # scales the source concentration (> 0)
)";

// Programs 3 and 4 both write history as [time, concentration] pairs; only the comments and the
// limits differ.
constexpr const char* POINTS = R"(# Measured (time, concentration) points, at most 100, times >= 0; the
# programs build a histogram from them, changing at the midpoints.
history = [[0, 1.0], [365, 0.8], [730, 0.5], [1095, 0.0]]
# factor = 1                       # scales every concentration (> 0)
)";

constexpr const char* STEPS = R"(# Steps of the source: (start time, concentration from then on), at most
# 500, times >= 0 and concentrations >= 0.
history = [[0, 1.0], [1000, 0.8], [2000, 0.0]]
# factor = 1                       # scales every concentration (> 0)
)";

// The leading blank line ends the [source] block, and every later key belongs to the tables opened
// here.
constexpr const char* OUTPUTS = R"(
[numerics]
ngauss = 104                       # Gauss points: 4, 5, 6, 10, 15, 20, 60, 104 or 256
nterms = 50                        # terms of the vertical series (>= 1; partial patches)

# Observation wells for breakthrough curves, at most 10 (leave them out for none).
[[wells]]
name = "MW-1"
x = 100                            # >= 0
y = 0
z = 18.5                           # 0 <= z <= thickness

[breakthrough]                     # output times of the curves: from, from + step, ... up to to
from = 0
to = "20 yr"
step = "182.5 d"

# Concentration grids at up to 10 times (leave the table out for none); at most
# 251 nodes along x, 251 along y and 80 along z.
[distribution]
times = ["5 yr", "10 yr", "20 yr"]
x = { from = 0, to = 500, step = 10 }
y = { from = -50, to = 50, step = 2.5 }
z = { from = 0, to = 20, step = 2 }

# Where the job lies on a map (optional): the source centre in map units, the
# flow direction in degrees clockwise from grid north, the coordinate system's
# EPSG code and the elevation of the aquifer base.
# [site]
# easting = 500000
# northing = 5400000
# azimuth = 90
# epsg = 32632
# base_elevation = 100
)";

}  // namespace

std::string jobTemplate(int program) {
  // Both arrays are indexed by program - 1, so program 1 picks CONSTANT and the first program
  // line.
  const char* sources[] = {CONSTANT, DECAYING, POINTS, STEPS};
  const char* programs[] = {"1                        # 1 constant, 2 decaying, 3 measured points, 4 given steps",
                            "2                        # 1 constant, 2 decaying, 3 measured points, 4 given steps",
                            "3                        # 1 constant, 2 decaying, 3 measured points, 4 given steps",
                            "4                        # 1 constant, 2 decaying, 3 measured points, 4 given steps"};
  // Checked before any indexing, so a program outside 1 .. 4 never reads past either array.
  if (program < 1 || program > 4) throw std::invalid_argument("the program must be 1, 2, 3 or 4");
  return std::string(HEAD) + "program = " + programs[program - 1] + "\n" + AQUIFER + PATCH + sources[program - 1] +
         OUTPUTS;
}

}  // namespace plumex::jobs
