// plumex new NAME --program N
#include <CLI/CLI.hpp>

#include "cli/command.hpp"
#include "cli/descriptions.hpp"
#include "run/job_translation.hpp"

namespace plumex::cli {

void addNewCommand(CLI::App& app, Invocation& inv) {
  CLI::App* command = app.add_subcommand("new", NEW_DESCRIPTION);
  auto name = std::make_shared<std::string>();
  auto program = std::make_shared<int>(0);
  command->add_option("NAME", *name, "The job file to write, NAME.toml")->required();
  command
      ->add_option("-p,--program", *program,
                   "The program: 1 constant, 2 decaying, 3 constructed histogram, 4 specified histogram source")
      ->required()
      ->check(CLI::Range(1, 4));
  command->final_callback([&inv, name, program] {
    // Said only once the file is in place: a failed write prints nothing but its failure.
    const std::filesystem::path written = post::writeJobTemplate(*name, *program);
    inv.out << "wrote " << written.string() << '\n';
  });
}

}  // namespace plumex::cli
