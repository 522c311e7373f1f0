// plumex check JOB [--tol T] [--floor F]
#include <CLI/CLI.hpp>

#include "check/check.hpp"
#include "cli/command.hpp"
#include "cli/descriptions.hpp"
#include "cli/option_checks.hpp"

namespace plumex::cli {

// The stem and options live in shared_ptrs captured by value, so the final callback still owns
// them after this function returns and the parse has filled them.
void addCheckCommand(CLI::App& app, Invocation& inv) {
  CLI::App* command = app.add_subcommand("check", CHECK_DESCRIPTION);
  auto stem = std::make_shared<std::string>();
  auto check = std::make_shared<post::CheckOptions>();
  command->add_option("JOB", *stem, JOBHELP)->required();
  command->add_option("--tol", check->tol, "Tolerance of the estimated relative error")
      ->check(post::FINITEPOSITIVE)
      ->capture_default_str();
  // Without --floor the optional stays empty, and checkJob takes 1e-6 times the job's largest
  // concentration.
  command
      ->add_option("--floor", check->floor,
                   "Values of this magnitude or less are not estimated (default: 1e-6 of the largest)")
      ->check(post::FINITENONNEGATIVE);
  // checkJob's result, 0 or CHECKFAILEDSTATUS, becomes the exit status; anything it throws is
  // turned into a line and status by runCommandOf.
  command->final_callback([&inv, stem, check] { inv.status = post::checkJob(*stem, *check, inv.out); });
}

}  // namespace plumex::cli
