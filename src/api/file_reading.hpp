// Reading a file whole, once for the library and the command: regular files
// only, with a bound on what is read, so that a FIFO, a device or a folder
// named like a results file is refused at once instead of blocking for ever or
// filling the memory. The failures are ResultsError; the command's reading
// (tooling/file_reading.hpp) is this one with its failures as tooling::Failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "plumex/results.hpp"

namespace plumex::detail {

/// The largest input, listing or record file a reader takes whole.
inline constexpr std::uintmax_t MAXINPUTBYTES = std::uintmax_t{64} << 20;

/// The bytes of the regular file `path`, read whole. `what` names the kind of
/// file ("run record"), with "a" or "an" in front; `shown` is PATH as the
/// messages show it (the path itself when empty). Throws ResultsError:
///   unusable  "PATH: no such WHAT"; "PATH: is a folder, not a WHAT" (a FIFO,
///             a device, a socket alike), without opening it for reading;
///   refused   "PATH: holds N MiB, more than the M MiB a WHAT may hold";
///   failed    "cannot read PATH: REASON".
std::string readRegularFile(const std::filesystem::path& path, std::string_view what,
                            std::uintmax_t limit = MAXINPUTBYTES, std::string_view shown = {});

/// Throws as readRegularFile does when `path` is missing, is not a regular
/// file, or is larger than `limit`; reads nothing.
void checkRegularFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t limit = MAXINPUTBYTES,
                      std::string_view shown = {});

}  // namespace plumex::detail
