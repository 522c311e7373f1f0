// A scratch folder for the command's end-to-end tests: programs run through a
// shell in it, with what they print kept for the assertions.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files.hpp"

namespace plumex::test {

class CommandFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "plumex-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // A shell command in `folder`; returns the exit status, keeps both streams.
  int shell(const std::filesystem::path& folder, const std::string& command) {
    const std::string line = "cd '" + folder.string() + "' && " + command + " > '" + (root / "out.txt").string() +
                             "' 2> '" + (root / "err.txt").string() + "'";
    const int status = std::system(line.c_str());
    out = readFile(root / "out.txt"), err = readFile(root / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // `plumex ARGUMENTS` in the root folder.
  int plumex(const std::string& arguments) { return shell(root, "'" PLUMEX_BIN_DIR "/plumex' " + arguments); }

  std::filesystem::path root;
  std::string out, err;
};

}  // namespace plumex::test
