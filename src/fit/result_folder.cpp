/*
 * Stages a folder's files in a hidden sibling folder and renames that folder into the target's
 * place on commit; until then the destructor deletes it. The constructor recreates the staging
 * folder, and write and pathOf fill it. Commit moves any existing target aside, renames the
 * staging folder in and removes the set-aside copy.
 */
#include "fit/result_folder.hpp"

#include <unistd.h>

#include <fstream>

#include "fit/fit_error.hpp"

namespace plumex::fit {

namespace {

std::filesystem::path sibling(const std::filesystem::path& target, const char* what) {
  // Target out/run, what "tmp" and process 42 give out/.run.tmp-42.
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  name += what;
  name += '-';
  name += std::to_string(::getpid());
  return target.parent_path() / name;
}

}  // namespace

ResultFolder::ResultFolder(std::filesystem::path target)
    : target_(std::move(target)), temporary_(sibling(target_, "tmp")) {
  std::error_code ec;
  std::filesystem::remove_all(temporary_, ec);
  if (!std::filesystem::create_directories(temporary_, ec) || ec)
    throw FitError(FitStatus::io, temporary_.string() + ": cannot create the folder (" + ec.message() + ")");
}

ResultFolder::~ResultFolder() {
  if (committed_) return;
  std::error_code ec;
  std::filesystem::remove_all(temporary_, ec);
}

void ResultFolder::write(const std::string& name, std::string_view text) {
  std::ofstream out(temporary_ / name, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Closing before the check catches errors raised while flushing; the message names the final
  // path, not the staging one.
  if (!out) throw FitError(FitStatus::io, (target_ / name).string() + ": cannot write the file");
}

void ResultFolder::commit() {
  std::error_code ec;
  const std::filesystem::path old = sibling(target_, "old");
  const bool replacing = std::filesystem::exists(target_, ec);
  if (replacing) {
    // An earlier set-aside copy is cleared first so that the rename can take its name.
    std::filesystem::remove_all(old, ec);
    std::filesystem::rename(target_, old, ec);
    if (ec) throw FitError(FitStatus::io, target_.string() + ": cannot replace the folder (" + ec.message() + ")");
  }
  std::filesystem::rename(temporary_, target_, ec);
  if (ec) throw FitError(FitStatus::io, target_.string() + ": cannot create the folder (" + ec.message() + ")");
  committed_ = true;
  if (replacing) std::filesystem::remove_all(old, ec);
}

}  // namespace plumex::fit
