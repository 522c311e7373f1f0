#include "driver/job_files.hpp"

namespace plumex {

std::string jobStem(std::string_view answer) {
  std::size_t blank = answer.find(' ');
  if (blank == std::string_view::npos) return {};
  return std::string(answer.substr(0, blank));
}

std::string jobFileName(std::string_view stem, std::string_view extension) {
  std::string name(stem);
  name += extension;
  return name;
}

records::TextInput& openJobInput(JobFiles& files, std::string_view extension) {
  return files.INP.emplace(records::TextInput::openFile(jobFileName(files.stem, extension)));
}

records::TextOutput& openJobText(JobFiles& files, std::optional<records::TextOutput>& slot,
                                 std::string_view extension) {
  return slot.emplace(records::TextOutput::openFile(jobFileName(files.stem, extension)));
}

records::OutputFile& openJobBinary(JobFiles& files, std::string_view extension) {
  return files.UCN.emplace(records::OutputFile::openForJob(jobFileName(files.stem, extension)));
}

}  // namespace plumex
