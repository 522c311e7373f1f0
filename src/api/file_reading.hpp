// The library's reading of the files a run wrote: regular files only, with a
// bound on what is read, so that a FIFO, a device or a folder named like a
// results file is refused at once instead of blocking for ever or filling the
// memory. The messages are the command's own (tooling/file_reading.hpp), the
// failures ResultsError.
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
/// file ("run record"), with "a" or "an" in front. Throws ResultsError:
///   unusable  "PATH: no such WHAT"; "PATH: is a folder, not a WHAT" (a FIFO,
///             a device, a socket alike), without opening it for reading;
///   refused   "PATH: holds N MiB, more than the M MiB a WHAT may hold";
///   failed    "cannot read PATH: REASON".
std::string readRegularFile(const std::filesystem::path& path, std::string_view what,
                            std::uintmax_t limit = MAXINPUTBYTES);

}  // namespace plumex::detail
