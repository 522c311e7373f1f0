// Reader for the reference tables in tests/kernel/data, written by
// tools/kernel_reference.py: whitespace-separated values, '#' starts a comment
// line, doubles in shortest round-trip form.
#pragma once

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace plumex::kernel::testing {

inline std::vector<std::vector<std::string>> readReferenceRows(const std::string& fileName) {
  const std::string path = std::string(PLUMEX_TEST_DATA_DIR) + "/" + fileName;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string word; words >> word;) row.push_back(word);
    rows.push_back(std::move(row));
  }
  return rows;
}

inline double toDouble(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::runtime_error("not a number: " + text);
  }
  return value;
}

}  // namespace plumex::kernel::testing
