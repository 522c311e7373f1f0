// The commented template of a TOML job, for `plumex new`.
#pragma once

#include <string>

namespace plumex::jobs {

/// A TOML job for program 1 .. 4 (std::invalid_argument otherwise) with every
/// key, each explained by a comment; keys that exclude the ones in use are
/// shown commented out. The template is itself a valid job that runs.
std::string jobTemplate(int program);

}  // namespace plumex::jobs
