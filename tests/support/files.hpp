// A file's bytes read whole, and written whole, for the tests' fixtures.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace plumex::test {

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace plumex::test
