// A programs' input file as a JobSpec: its values under the programs' names.
#include <memory>
#include <string>
#include <type_traits>

#include "jobs/job_values.hpp"
#include "plumex/plumex.hpp"

namespace plumex::jobs {

// The one place that reads an input file: the library's readJob, which reads it
// as the programs do (and keeps every distribution time).
ProblemData readInputValues(const std::filesystem::path& path, int program) {
  try {
    return readJob(path, program).values;
  } catch (const InputError& e) {
    throw JobFileError(e.what());
  }
}

JobSpec JobSpec::fromInput(const std::filesystem::path& path, int program) {
  if (program < 1 || program > 4) {
    throw JobFileError(path.string() + ": program " + std::to_string(program) + " must be 1, 2, 3 or 4");
  }
  auto impl = std::make_shared<Impl>();
  impl->fileName = path.string();
  impl->program = program;
  impl->input = readInputValues(path, program);
  impl->title = impl->input.TITLE;
  forEachInputField(impl->input, program, [&](const std::string& key, auto& value) {
    impl->add(key, static_cast<double>(value), Quantity::Pure, 0);
  });
  impl->add("source.factor", 1.0, Quantity::Pure, 0);
  for (std::size_t j = 0; j < impl->input.XOBS.size(); ++j) impl->wellNames.push_back(std::to_string(j + 1));
  JobSpec spec;
  spec.impl_ = std::move(impl);
  return spec;
}

}  // namespace plumex::jobs
