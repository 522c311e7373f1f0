// A programs' input file as a JobDefinition: its values under the programs' names.
#include <memory>
#include <string>
#include <type_traits>

#include "jobs/job_values.hpp"
#include "plumex/plumex.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"

namespace plumex::jobs {

// The one place that reads an input file: the library's readJob, which reads it
// as the programs do (and keeps every distribution time). The file is looked at
// first, so that what is missing, is no regular file or is too large has the
// words and status of every file the command reads.
ProblemData readInputValues(const std::filesystem::path& path, int program) {
  try {
    tooling::checkRegularFile(path, "job file");
  } catch (const tooling::Failure& e) {
    throw JobFileError(e.status(), tooling::printable(e.what(), std::string::npos));
  }
  try {
    return readJob(path, program).values;
  } catch (const InputError& e) {
    throw JobFileError(tooling::printable(e.what(), std::string::npos));
  }
}

JobDefinition JobDefinition::fromInput(const std::filesystem::path& path, int program) {
  if (program < 1 || program > 4) {
    throw JobFileError(path.string() + ": program " + std::to_string(program) + " must be 1, 2, 3 or 4");
  }
  auto impl = std::make_shared<Impl>();
  impl->fileName = path.string();
  impl->program = program;
  impl->input = readInputValues(path, program);
  impl->title = impl->input.TITLE;
  forEachInputField(impl->input, program, [&](std::string_view key, auto& value) {
    impl->add(std::string(key), static_cast<double>(value), Quantity::Pure, 0);
  });
  impl->add("source.factor", 1.0, Quantity::Pure, 0);
  for (std::size_t j = 0; j < impl->input.XOBS.size(); ++j) impl->wellNames.push_back(std::to_string(j + 1));
  JobDefinition definition;
  definition.impl_ = std::move(impl);
  return definition;
}

}  // namespace plumex::jobs
