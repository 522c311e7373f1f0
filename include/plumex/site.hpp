// Site jobs: what one program's input file cannot hold, evaluated in memory.
// Decay chains of several species, several source patches, wells with a
// screened interval, and control planes across which the mass discharge is
// reported, all on the same analytical solution as the programs.
//
//   plumex::SiteJob site;
//   site.aquifer = plumex::readJob("LAGOON.INP", 1);        // transport values and the kind of source
//   site.species = {{.name = "PCE", .decay = 6.3e-4},
//                   {.name = "TCE", .decay = 9.5e-4, .parent = "PCE", .yield = 0.79}};
//   site.sources = {{.name = "dry cleaner", .width = 15, .bottom = 8, .top = 12,
//                    .levels = {{20.0}, {0.5}}}};              // [species][level]
//   site.wells = {{.name = "SW-1", .at = {350, 20, 0}, .screen = plumex::Screen{2, 8}}};
//   site.times = {365, 3650};
//   plumex::Results r = plumex::evaluate(site);               // quantities "PCE", "TCE"
//
// The model (docs/model.md): each species decays at its own first-order rate
// and each species but the first of a chain is formed from its parent's decay,
// a yield of its mass per mass of parent decayed. A chain is transformed into
// independent single-species problems (Sun and Clement, 1999), each solved by
// the programs' kernel, so every species must share one retardation. Several
// sources add up (superposition), each down-gradient of its own plane.
//
// Units are the job's own. Thread-safety: plain values; evaluate keeps no state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plumex/plumex.hpp"
#include "plumex/results.hpp"

namespace plumex {

/// One dissolved species. Without a parent it is a chain's first member (or a
/// species on its own); with one it is formed as its parent decays.
struct Species {
  std::string name;        // unique, not empty
  double decay = 0;        // first-order rate, 1/time (ln 2 / half-life); >= 0
  std::string parent;      // a species of the job, or empty
  double yield = 1;        // mass formed per mass of parent decayed; >= 0
  double retardation = 0;  // 0: the aquifer's RETARD
};

/// A source patch of its own: a rectangle in the plane x = `x` (x from the
/// site's origin along the flow), centred across the flow on `y`, from
/// `bottom` to `top` above the aquifer base. Its history has the kind of the
/// aquifer job's program, with that job's times: program 1 a constant level,
/// 2 a level decaying at SRCDECAY, 3 and 4 the levels at the times HTIME (the
/// steps the program makes of them). `levels[species]` holds one value (1, 2)
/// or one per HTIME (3, 4).
struct SiteSource {
  std::string name;
  double x = 0, y = 0;
  double width = 0, bottom = 0, top = 0;
  std::vector<std::vector<double>> levels;  // [species][level]
};

/// A well: the concentration at a point, or the mean over its screen (the
/// screen's interval at (at.x, at.y); at.z is not used then).
struct SiteWell {
  std::string name;
  Point at;
  std::optional<Screen> screen;
};

struct ControlPlane {
  std::string name;
  PlaneWindow window;
};

/// A site job. `aquifer` gives the kind of source (its program) and the
/// values of transport and of the rule (V, ALPHAL, ALPHATH, ALPHATV, DSTAR,
/// THICK, RETARD, NGAUSS, NTERMS; SRCDECAY for program 2, HTIME for 3 and 4);
/// its own patch, levels, wells and grid are not used. Without species the
/// job has one, named "concentration", decaying at the aquifer's DECAY.
struct SiteJob {
  Job aquifer;
  std::vector<Species> species;
  std::vector<SiteSource> sources;
  std::vector<SiteWell> wells;
  std::vector<double> times;  // the wells' and the planes' output times
  GridAxes grid;              // may be empty
  std::vector<double> gridTimes;
  std::vector<ControlPlane> planes;
  double porosity = 1;  // effective porosity: Darcy flux = porosity * V
  /// Mass per (concentration unit x length unit^3): discharges are
  /// porosity V C area times this (1000 for mg/L and m gives mg per time unit).
  double massPerConcentrationVolume = 1;
  JobLabels labels;  // wellNames are taken from the wells
};

/// The site job's outputs: one Quantity per species (named by it) with its
/// values at the wells [well][time] (screened wells: the screen's mean), on
/// the grid [time][z][y][x], and across the planes (discharge and
/// flow-weighted mean concentration [plane][time]). Results::job is the
/// aquifer job with the wells of the site (points; screens in
/// Results::screens) and the grid's values left as the aquifer job has them.
/// Throws JobError for a job it refuses, with one line naming the value
/// ("species TCE: parent DCE is not a species of the job", check "species"),
/// after validating the aquifer job's values as a program would.
Results evaluate(const SiteJob& site, EvaluationOptions options = {});

}  // namespace plumex
