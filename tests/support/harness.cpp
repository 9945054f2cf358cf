/*
 * Gives tests a scratch directory, whole-file reads and writes, and a way to run a program and
 * collect its result. RunProcess forks, sends the child's output to files in a TempDir of its own,
 * waits, and only then reads them back, so a large output cannot fill a pipe and stall the child.
 * Trouble in the parent is thrown as std::runtime_error, while a child that cannot start its
 * program exits with 127.
 */
#include "tests/support/harness.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace d88test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so this must be a writable string, and it holds the real
  // name afterwards.
  std::string pattern = (fs::temp_directory_path() / "kalmido-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const Bytes& bytes) const {
  const fs::path file = path_ / name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
  return file.string();
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// A process killed before it opened its output leaves no file: no output.
std::string Slurp(const fs::path& path) {
  if (!fs::exists(path)) {
    return "";
  }
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const fs::path& dir, const RunOptions& options) {
  // Removed on return, so both outputs have to be read before then.
  TempDir capture;
  const std::string outPath =
      options.stdoutPath.empty() ? (capture.path() / "stdout").string() : options.stdoutPath;
  const std::string errPath = (capture.path() / "stderr").string();
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // The directory changes first, so a relative stdoutPath or program is resolved against dir.
    if (chdir(dir.c_str()) != 0 || freopen(outPath.c_str(), "wb", stdout) == nullptr ||
        freopen(errPath.c_str(), "wb", stderr) == nullptr) {
      // _exit skips the exit handlers and buffered output inherited from the test process.
      _exit(127);
    }
    // A limit of 0 counts as a limit. Both it and the ignored signal survive execv.
    if (options.fileSizeLimit >= 0) {
      const rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                            static_cast<rlim_t>(options.fileSizeLimit)};
      // A write past the limit then fails with EFBIG instead of a signal.
      std::signal(SIGXFSZ, SIG_IGN);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The delay runs from the fork. A child that has already ended stays a zombie until waitpid, so
  // its pid cannot have passed to another process.
  if (options.killSignal != 0) {
    usleep(static_cast<useconds_t>(options.killDelayMicroseconds));
    kill(pid, options.killSignal);
  }
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) != pid) {
    throw std::runtime_error("waitpid failed");
  }
  ProcessResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  result.out = options.stdoutPath.empty() ? Slurp(outPath) : std::string();
  result.err = Slurp(errPath);
  return result;
}

// The text with every run of blanks and line ends made one blank: what a
// report says, wherever its lines were wrapped to fit the terminal.
std::string Flat(const std::string& text) {
  std::string flat;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank) {
      flat += c;
    } else if (flat.empty() || flat.back() != ' ') {
      flat += ' ';
    }
  }
  return flat;
}

}  // namespace d88test
