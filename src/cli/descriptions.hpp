// What each subcommand says of itself in the help: the words of the executable
// that has it and of the front end that hands it over, written once.
#pragma once

namespace plumex::cli {

inline constexpr const char* RUN_DESCRIPTION =
    "Run a job without a prompt; its files are moved into place only when the run finishes";
// The embedded \n breaks the help lines where they stand. Export is handed to plumex-full, and the
// JOB_gis/ folder named here is the one export_command.cpp writes with --gis.
inline constexpr const char* EXPORT_DESCRIPTION =
    "Write JOB.stream.ucn, JOB.pvd with JOB_NN.vti, JOB_obs.csv and JOB_grid.csv next to the job; with --gis\n"
    "the folder JOB_gis/ instead: GeoTIFF maps per distribution time NN and layer KK (tNN_layerKK.tif, layer\n"
    "01 the top) and of the vertical maxima (tNN_max.tif), and JOB.gpkg with the layers source, wells,\n"
    "plumes and centreline, placed on the site (coordinates in the job's length unit). A site job's species\n"
    "each have JOB_SPECIES.stream.ucn and JOB_SPECIES_obs.csv, an array of each .vti and a column of the grid\n"
    "table; in JOB_gis/ their rasters SPECIES_tNN_... and layers wells_SPECIES and plumes_SPECIES";
// Handed to plumex-full, like export and report.
inline constexpr const char* PLOT_DESCRIPTION =
    "Draw JOB_btc, and per distribution time JOB_plan_NN and JOB_section_NN, next to the job; for a site job those "
    "of each species (JOB_SPECIES_btc, ...) and per well JOB_WELL_species, every species at that well";
inline constexpr const char* INFO_DESCRIPTION = "Summarise the job: program, grid, times, plume extent";
// Check, like info and new, is handed to plumex-light.
inline constexpr const char* CHECK_DESCRIPTION =
    "Estimate how far the job's values depend on NGAUSS and NTERMS, and recommend both";
inline constexpr const char* NEW_DESCRIPTION =
    "Write NAME.toml, the commented template of a TOML job for the program, to be filled in and run";
// Handed to plumex-full.
inline constexpr const char* REPORT_DESCRIPTION =
    "Write JOB_report.html: one self-contained page with the findings first, then the figures, the method, "
    "the input, the accuracy check and the run's record";
inline constexpr const char* MC_DESCRIPTION = "Monte Carlo: run a job with uncertain values many times";
// Defined in every build, but listed by the front end only when PLUMEX_WITH_FIT is set. The exit
// statuses it names are those of the table in command.hpp, so the two are to agree.
inline constexpr const char* FIT_DESCRIPTION =
    "Calibrate a job to measured concentrations: the values named in F.toml's [estimate] are fitted to the\n"
    "observations CSV by bounded least squares from several starts, and the folder F.fit (or --out DIR) is\n"
    "written whole at the end: estimates.csv, report.txt (also printed), residuals.csv, JOB_fit.INP (and\n"
    "JOB_fit.toml for a TOML job; a site job, whose species are fitted at once from a column \"species\",\n"
    "gets JOB_fit.toml only) and the figures. With --history the release history of the source is\n"
    "estimated instead (history.csv, lcurve.csv, report.txt, JOB_fit.INP, figures). Under mpirun the starts\n"
    "are shared over the ranks. Only a folder that fit made is replaced. Exit status: 0 done, 1 refused,\n"
    "2 usage, a missing file or a folder that is not fit's, 4 input/output failure, 128+n interrupted by\n"
    "signal n. See docs/fit.md.";

}  // namespace plumex::cli
