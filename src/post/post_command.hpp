// plumex-post: the command line of the companion tool.
//
//   plumex-post export JOB   files for FloPy, ParaView and spreadsheets
//   plumex-post plot JOB     quick-look figures (--format, --z, --log, --floor)
//   plumex-post info JOB     a summary (--above)
//
// JOB is the job's stem, with its folder if it is not the current one. Every
// failure prints one line to the error stream and gives exit status 2.
#pragma once

#include <ostream>

namespace plumex::post {

int runPost(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace plumex::post
