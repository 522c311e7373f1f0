// plumex: --version, --help and usage here; each subcommand in the executable
// that has it. The descriptions are those executables' own words (a test
// compares the two helps).
#include "cli/command.hpp"

namespace plumex::cli {
namespace {

constexpr const char* LIGHT = "plumex-light";
constexpr const char* FULL = "plumex-full";

constexpr Subcommand SUBCOMMANDS[] = {
    {"run", nullptr, LIGHT, "Run a job without a prompt; its files are moved into place only when the run finishes"},
    {"export", nullptr, FULL,
     "Write JOB.stream.ucn, JOB.pvd with JOB_NN.vti, JOB_obs.csv and JOB_grid.csv next to the job; with --gis\n"
     "the folder JOB_gis/ instead: GeoTIFF maps per distribution time NN and layer KK (tNN_layerKK.tif, layer\n"
     "01 the top) and of the vertical maxima (tNN_max.tif), and JOB.gpkg with the layers source, wells,\n"
     "plumes and centreline, placed on the site (coordinates in the job's length unit). A site job's species\n"
     "each have JOB_SPECIES.stream.ucn and JOB_SPECIES_obs.csv, an array of each .vti and a column of the grid\n"
     "table; in JOB_gis/ their rasters SPECIES_tNN_... and layers wells_SPECIES and plumes_SPECIES"},
    {"plot", nullptr, FULL,
     "Draw JOB_btc, and per distribution time JOB_plan_NN and JOB_section_NN, next to the job; for a site job those "
     "of each species (JOB_SPECIES_btc, ...) and per well JOB_WELL_species, every species at that well"},
    {"info", nullptr, LIGHT, "Summarise the job: program, grid, times, plume extent"},
    {"check", nullptr, LIGHT, "Estimate how far the job's values depend on NGAUSS and NTERMS, and recommend both"},
    {"new", nullptr, LIGHT,
     "Write NAME.toml, the commented template of a TOML job for the program, to be filled in and run"},
    {"report", nullptr, FULL,
     "Write JOB_report.html: one self-contained page with the input, the run's record, the accuracy "
     "check, the metrics, the figures and the Monte Carlo summary"},
    {"mc", nullptr, FULL, "Monte Carlo: run a job with uncertain values many times"},
#ifdef PLUMEX_WITH_FIT
    {"fit", nullptr, FULL,
     "Calibrate a job to measured concentrations: the values named in F.toml's [estimate] are fitted to the\n"
     "observations CSV by bounded least squares from several starts, and the folder F.fit (or --out DIR) is\n"
     "written whole at the end: estimates.csv, report.txt (also printed), residuals.csv, JOB_fit.INP (and\n"
     "JOB_fit.toml for a TOML job; a site job, whose species are fitted at once from a column \"species\",\n"
     "gets JOB_fit.toml only) and the figures. With --history the release history of the source is\n"
     "estimated instead (history.csv, lcurve.csv, report.txt, JOB_fit.INP, figures). Under mpirun the starts\n"
     "are shared over the ranks. Only a folder that fit made is replaced. Exit status: 0 done, 1 refused,\n"
     "2 usage, a missing file or a folder that is not fit's, 4 input/output failure, 128+n interrupted by\n"
     "signal n. See docs/fit.md."},
#endif
};

}  // namespace

int runFrontCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return runCommandOf(SUBCOMMANDS, sayFailure, argc, argv, out, err);
}

}  // namespace plumex::cli
