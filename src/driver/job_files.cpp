/*
 * Builds each job file's name from the stem and opens it into the JobFiles member that owns it.
 * When the file set carries memoryInput, files use in-memory input and output; otherwise they are
 * opened on disk. Each open emplaces into an optional, so opening the same slot again replaces the
 * object it held.
 */
#include "driver/job_files.hpp"

#include <utility>

namespace plumex {

std::string jobStem(std::string_view answer) {
  std::size_t blank = answer.find(' ');
  // An answer with no blank gives an empty stem, so every name is just the extension, such as
  // ".INP"; "AB1 X" gives "AB1".
  if (blank == std::string_view::npos) return {};
  return std::string(answer.substr(0, blank));
}

std::string jobFileName(std::string_view stem, std::string_view extension) {
  std::string name(stem);
  name += extension;
  return name;
}

JobFiles JobFiles::inMemory(std::string stem, std::string input) {
  return JobFiles{.stem = std::move(stem), .memoryInput = std::move(input)};
}

records::TextInput& openJobInput(JobFiles& files, std::string_view extension) {
  std::string name = jobFileName(files.stem, extension);
  // The in-memory input reads the stored bytes under the same name a disk file would have.
  if (files.memoryInput) return files.INP.emplace(records::TextInput::fromBytes(*files.memoryInput, name));
  return files.INP.emplace(records::TextInput::openFile(std::move(name)));
}

records::TextOutput& openJobText(JobFiles& files, std::optional<records::TextOutput>& slot,
                                 std::string_view extension) {
  std::string name = jobFileName(files.stem, extension);
  if (files.memoryInput) return slot.emplace(records::TextOutput::memoryFile(std::move(name)));
  return slot.emplace(records::TextOutput::openFile(std::move(name)));
}

records::OutputFile& openJobBinary(JobFiles& files, std::string_view extension) {
  std::string name = jobFileName(files.stem, extension);
  if (files.memoryInput) return files.UCN.emplace(records::OutputFile::memory(std::move(name)));
  return files.UCN.emplace(records::OutputFile::openForJob(std::move(name)));
}

}  // namespace plumex
