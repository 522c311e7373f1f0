// Reading the files a user names: regular files only, with a bound on what is
// read, so that a FIFO, a device or a folder given by mistake is refused at
// once instead of blocking for ever or reading until memory runs out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace plumex::tooling {

/// The largest file any reader of the command reads: input files, TOML jobs,
/// uncertainty and calibration files, observations, results.
inline constexpr std::uintmax_t MAXINPUTBYTES = std::uintmax_t{64} << 20;

/// The bytes of the regular file `path`, read whole. `what` names the kind of
/// file in messages ("job file", "uncertainty file"), with "a" in front, or
/// "an" when it begins with a vowel ("an input file"); PATH in them is made
/// printable (tooling::printable). Throws Failure:
///   2  "PATH: no such WHAT"; "PATH: is a folder, not a WHAT" (a FIFO, a
///      device, a socket alike; "an" before a vowel), without opening it
///      for reading;
///   1  "PATH: holds N MiB, more than the M MiB a WHAT may hold", before
///      reading anything;
///   4  "cannot read PATH: REASON".
/// A leading UTF-8 byte order mark is kept (see withoutByteOrderMark).
std::string readRegularFile(const std::filesystem::path& path, std::string_view what,
                            std::uintmax_t limit = MAXINPUTBYTES);

/// Throws as readRegularFile does when `path` is missing, is not a regular
/// file, or is larger than `limit`; reads nothing.
void checkRegularFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t limit = MAXINPUTBYTES);

/// `text` without a leading UTF-8 byte order mark (as spreadsheets save "CSV UTF-8").
std::string_view withoutByteOrderMark(std::string_view text);

}  // namespace plumex::tooling
