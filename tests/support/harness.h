// Files, folders and processes for tests that meet the tool as a user does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/d88builder.h"

namespace d88test {

// A private directory, removed with everything in it at the end of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to a file of this directory and returns its path.
  std::string Write(const std::string& name, const Bytes& bytes) const;

 private:
  std::filesystem::path path_;
};

Bytes ReadFile(const std::filesystem::path& path);

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the process did not exit
  std::string out;
  std::string err;
};

// Runs program with args (argv[0] included) in directory dir and collects
// its exit status, standard output and standard error.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& dir);

}  // namespace d88test
