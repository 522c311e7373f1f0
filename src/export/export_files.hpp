// The files that other tools read, made from a finished job:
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
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "run/job_results.hpp"

namespace plumex::post {

// The large files are written as they are made: what is held in memory
// besides the job's results is a short piece of text, whatever the grid.
void writeStreamLayerFile(const FinishedJob& job, std::ostream& out);
// `n` counts the distribution times from 1.
void writeImageDataFile(const FinishedJob& job, std::size_t n, std::ostream& out);
void writeGridTable(const FinishedJob& job, std::ostream& out);
std::string timeSeriesFile(const FinishedJob& job);
std::string observationTable(const FinishedJob& job);

// The NN of the per-time file names: "01" .. "10".
std::string twoDigits(std::size_t n);

// The name of the image file of time `n` (from 1), with the stem's folder.
std::string imageDataName(const FinishedJob& job, std::size_t n);

// Writes every file the job's results allow and a note about them (with a
// short FloPy recipe for the grid) to `note`. Each file is written whole or
// not at all (tooling/whole_files.hpp): a place that is not a regular file
// throws tooling::Failure with status 2 before anything is written, a failed
// write with status 4, the earlier file left as it was.
void exportJob(const FinishedJob& job, std::ostream& note);

// The shortest text that reads back as the same float32 ("0.1" for the float
// nearest 0.1); a double's is tooling::shortestText.
std::string shortestFloatText(float value);

}  // namespace plumex::post
