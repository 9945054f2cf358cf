// Files, folders and processes for tests that meet the tool as a user does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "imagebuilder/d88builder.h"

namespace d88test {

using d88build::Bytes;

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
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// How a test process runs beyond its arguments.
struct RunOptions {
  std::string stdoutPath;   // standard output goes there instead of being captured
  long fileSizeLimit = -1;  // bytes a file may grow to (RLIMIT_FSIZE); -1: no limit
  int killSignal = 0;       // sent after killDelayMicroseconds, when not 0
  long killDelayMicroseconds = 0;
};

// Runs program with args (argv[0] included) in directory dir and collects
// its exit status, standard output and standard error.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& dir, const RunOptions& options = {});

// The text with every run of blanks and line ends made one blank: what a
// report says, wherever its lines were wrapped to fit the terminal.
std::string Flat(const std::string& text);

}  // namespace d88test
