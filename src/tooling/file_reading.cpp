#include "tooling/file_reading.hpp"

#include "api/file_reading.hpp"
#include "tooling/failure.hpp"
#include "tooling/text.hpp"

namespace plumex::tooling {
namespace {

// A path as a message shows it: the names a file gives (a CSV file of an
// uncertainty file, the observations of a fit file) may hold any character.
std::string shown(const std::filesystem::path& path) { return printable(path.string(), 4096); }

}  // namespace

void checkRegularFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t limit) {
  asFailure([&] { detail::checkRegularFile(path, what, limit, shown(path)); });
}

std::string readRegularFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t limit) {
  return asFailure([&] { return detail::readRegularFile(path, what, limit, shown(path)); });
}

std::string_view withoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.starts_with(kMark)) text.remove_prefix(kMark.size());
  return text;
}

}  // namespace plumex::tooling
