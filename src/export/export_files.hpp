// The files that other tools read, made from a job's results (plumex::Results)
// and named after the job's stem (a path without extension, "out/JOB"):
//
//   JOBID.stream.ucn  the layers without record markers, per layer a 44-byte
//                     header (NTRANS, KSTP, KPER as int32, TOTIM float32, the
//                     16-character label, NCOL, NROW, ILAY as int32) and then
//                     NCOL*NROW float32, in the order of JOBID.UCN; KSTP is the
//                     time index, NTRANS and KPER are 1. All little-endian.
//   JOBID.pvd         a time series of the JOBID_NN.vti files (both written by
//                     formats/image_data.hpp in the style of VTK's own writers)
//   JOBID_NN.vti      one VTK XML image per distribution time: origin at the
//                     first node, spacing DX, DY, DZ, the point array
//                     "concentration" in float32 (inline base64, little-endian)
//   JOBID_obs.csv     time and one column per well
//   JOBID_grid.csv    time, x, y, z, concentration per node and time
//
// A site job's species (results without "concentration") each have the
// layer file and the observation table of a job whose stem is JOBID_SPECIES
// (JOBID_PCE.stream.ucn, JOBID_PCE_obs.csv: a layer file holds one quantity,
// and the table's columns are the wells, named "SW-1 x=350 y=20 screen 2-8 m");
// the images hold one point array per species, named by it, and the grid
// table one column per species, so that ParaView shows every species of a
// time from one file and a table keeps one row per node.
//
// The float32 files (the layer file, the images, the grid table's values) hold
// float(value) of the results' doubles, and the layer headers float(time): the
// programs store the same in their files, so these bytes do not depend on
// whether the results were read at full precision or as printed. The
// observation table writes the wells' values as the results hold them.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "plumex/results.hpp"

namespace plumex::post {

// The large files are written as they are made: what is held in memory
// besides the job's results is a short piece of text, whatever the grid.
// Each uses the quantity "concentration" of `results` (or `quantity`); the
// images and the grid table every species of a site job.
void writeStreamLayerFile(const Results& results, std::ostream& out);
void writeStreamLayerFile(const Results& results, const Quantity& quantity, std::ostream& out);
// `n` counts the distribution times from 1.
void writeImageDataFile(const Results& results, std::size_t n, std::ostream& out);
void writeGridTable(const Results& results, std::ostream& out);
std::string timeSeriesFile(const Results& results, const std::string& stem);
std::string observationTable(const Results& results);
std::string observationTable(const Results& results, const Quantity& quantity);

// The name of the image file of time `n` (from 1), with the stem's folder.
std::string imageDataName(const std::string& stem, std::size_t n);

// Writes every file the job's results allow and a note about them (with a
// short FloPy recipe for the grid) to `note`. Each file is written whole or
// not at all (tooling/whole_files.hpp): a place that is not a regular file
// throws tooling::Failure with status 2 before anything is written, a failed
// write with status 4, the earlier file left as it was; two species whose
// names would share a file are refused with status 1 before anything is written.
void exportJob(const Results& results, const std::string& stem, std::ostream& note);

}  // namespace plumex::post
