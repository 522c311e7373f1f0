// A finished job read back for the products: the library's reading of the
// programs' files (api/program_files.hpp), with its failures as the products
// have always given them. The readers themselves, and their messages, are the
// library's; this is the forwarding that keeps the products as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/program_files.hpp"
#include "tooling/file_reading.hpp"

namespace plumex::post {

// The status of a finished job that cannot be read: its files missing or not
// fitting together.
inline constexpr int POSTFAILURESTATUS = detail::READINGSTOPSTATUS;

using detail::BreakthroughCurves;
using detail::Distribution;
using detail::FinishedJob;

// The readers of api/program_files.hpp, their failures as tooling::Failure:
// a missing file, files that do not fit together and a file that is no
// regular file status 2, a set that is not the one the run recorded 1, a
// failed read 4.
Program listedProgram(const std::string& stem);
void checkResultSet(const std::string& stem);
FinishedJob readFinishedJob(const std::string& stem);
std::string readJobFile(const std::string& name, std::string_view what, std::uintmax_t limit = tooling::MAXINPUTBYTES);
DistributionGrid distributionGrid(const ProblemData& problem);

using detail::nodeIndex;
using detail::programFromListing;
using detail::readExponentField;

}  // namespace plumex::post
