// The job's file set: the stem cut from the job answer, the file names made
// from it, and the record that owns every file of the job while it is open.
//
// The input file must exist. Every output file is created when missing and
// otherwise opened as it is; it loses its old contents only when the run first
// writes to it, so a file that the run opens but never writes keeps what it held.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/output_file.hpp"
#include "records/text_input.hpp"
#include "records/text_output.hpp"

namespace plumex {

// The leading part of the 80-character job answer before its first blank;
// empty when the answer holds no blank at all.
std::string jobStem(std::string_view answer);

// The stem followed by an extension such as ".INP", with nothing in between.
std::string jobFileName(std::string_view stem, std::string_view extension);

// Owns the job's open files. Each file is opened once and closed once: on the
// normal path explicitly, in the order of the main sequence; on a stop by the
// destructors, so everything written so far stays on disk.
struct JobFiles {
  // A file set whose input file holds `input` and whose output files collect
  // their bytes in memory (see records::OutputFile::memory); nothing touches
  // the disk.
  static JobFiles inMemory(std::string stem, std::string input);

  std::string stem;
  std::optional<std::string> memoryInput = {};  // set: the in-memory file set
  std::optional<records::TextInput> INP = {};
  std::optional<records::TextOutput> LST = {}, OBS = {}, CNF = {}, MSH = {}, ASC = {};
  std::optional<records::OutputFile> UCN = {};
};

// Open one file of the job under the opening rules; a failure ends the run with
// the input/output error report.
// `slot` is the member of `files` that owns the file from then on.
records::TextInput& openJobInput(JobFiles& files, std::string_view extension);
records::TextOutput& openJobText(JobFiles& files, std::optional<records::TextOutput>& slot, std::string_view extension);
records::OutputFile& openJobBinary(JobFiles& files, std::string_view extension);

}  // namespace plumex
