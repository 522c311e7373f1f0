// plumex run JOB.INP --program N
#include <signal.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <filesystem>

#include "cli/command.hpp"
#include "cli/descriptions.hpp"
#include "plumex/run.hpp"
#include "run/job_run.hpp"
#include "run/job_translation.hpp"
#include "tooling/failure.hpp"
#include "tooling/interrupts.hpp"
#include "tooling/progress_line.hpp"

namespace plumex::cli {

namespace {

namespace fs = std::filesystem;

// The TOML job beside an input file or a stem: JOB.toml for JOB and JOB.INP,
// when there is such a file; empty otherwise.
fs::path tomlBeside(const fs::path& input) {
  const fs::path stem = input.extension() == ".INP" ? fs::path(input).replace_extension() : input;
  fs::path toml = stem;
  toml += ".toml";
  std::error_code ec;
  return fs::is_regular_file(toml, ec) ? toml : fs::path();
}

// What the user meant by JOB: the stem of a TOML job is that job (JOB.INP
// beside it is what an earlier run made of it); an input file that is not
// there, beside a TOML job, is a slip that names the job to run.
void takeTheTomlJob(post::RunRequest& request) {
  std::error_code ec;
  const fs::path toml = tomlBeside(request.input);
  if (toml.empty() || fs::exists(request.input, ec)) return;
  if (request.input.extension().empty()) {
    request.input = toml;
    return;
  }
  if (request.input.extension() == ".INP") {
    tooling::usageFailure(request.input.string() + ": no such input file; the job is " + toml.string() +
                          ": plumex run " + toml.string());
  }
}

}  // namespace

void addRunCommand(CLI::App& app, Invocation& inv) {
  CLI::App* run = app.add_subcommand("run", RUN_DESCRIPTION);
  run->footer(
      "JOB.INP is read, and JOB.LST (with JOB.OBS, JOB.CNF, JOB.MSH, JOB.ASC and JOB.UCN as the job asks for\n"
      "them), the results file JOB.nc (NetCDF-4, CF conventions, full precision) and the provenance record\n"
      "JOB.run.json are written beside it. A failed run leaves earlier results as they were and keeps what it\n"
      "wrote in the folder JOB.failed.\n"
      "Exit status: 0 finished, 1 refused, 2 usage, a missing file or one plumex does not replace,\n"
      "4 input/output failure, 128 + n interrupted by signal n.");
  auto request = std::make_shared<post::RunRequest>();
  auto quiet = std::make_shared<bool>(false);
  auto progress = std::make_shared<bool>(false);
  auto explain = std::make_shared<bool>(false);
  run->add_option("JOB", request->input,
                  "The job: an input file JOB.INP (or the stem JOB), or a TOML job JOB.toml, which is\n"
                  "translated into JOB.INP and run exactly; JOB.INP goes beside it with the results.\n"
                  "The stem JOB of a TOML job JOB.toml is that job")
      ->required();
  run->add_option("-p,--program", request->program,
                  "The program, for an input file: 1 constant, 2 decaying, 3 constructed histogram,\n"
                  "4 specified histogram source (a TOML job names its own)")
      ->check(CLI::Range(1, 4));
  run->add_flag("--explain", *explain, "Print every value derived from the TOML job, with its formula and inputs");
  CLI::Option* q = run->add_flag("-q,--quiet", *quiet, "No progress line and no list of the files written");
  run->add_flag("--progress", *progress, "Show the progress line on the error stream even when it is no terminal")
      ->excludes(q);
  run->final_callback([&inv, request, quiet, progress, explain] {
    request->commandLine = inv.commandLine;
    takeTheTomlJob(*request);
    if (request->input.extension() == ".toml") {
      post::TranslatedJob job = post::translateTomlJob(request->input);
      if (request->program != 0 && request->program != job.program) {
        tooling::usageFailure("--program " + std::to_string(request->program) + " but " + request->input.string() +
                              " is a job of program " + std::to_string(job.program));
      }
      if (*explain) inv.out << post::explainText(job.derived, job.typed) << std::flush;
      request->jobFile = request->input;
      request->jobFileText = std::move(job.jobFileText);
      request->input = job.input;
      if (job.site) {
        request->site = std::move(job.site);
        request->dischargeUnit = std::move(job.dischargeUnit);
      } else {
        request->inputText = std::move(job.inputText);
      }
      request->program = job.program;
      request->derived = job.derived;
      request->typed = job.typed;
      request->labels = std::move(job.labels);
    } else if (request->program == 0) {
      const fs::path toml = tomlBeside(request->input);
      tooling::usageFailure("--program is required for an input file (1 to 4)" +
                            (toml.empty() ? std::string() : ", or run the TOML job " + toml.string()));
    } else if (*explain) {
      tooling::usageFailure("--explain needs a TOML job: an input file derives nothing");
    }
    request->progress = tooling::progressShown(*progress, *quiet);
    // SIGINT and SIGTERM stop the run at its next safe point: the temporary
    // folder is then kept as JOB.failed and earlier results stay as they were.
    tooling::stopAtSafePoints(plumex::requestRunStop);
    const post::RunSummary summary = post::runJob(*request, inv.err, inv.err);
    if (*quiet) return;
    for (const post::WrittenFile& f : summary.files)
      inv.out << "wrote " << f.path.string() << " (" << f.bytes << " bytes)\n";
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "elapsed %.2f s\n", summary.seconds);
    inv.out << elapsed;
  });
}

}  // namespace plumex::cli
