// What the tools make of their command lines, as their users meet them:
// DiskNo read alike by kalmido-extract and by kalmido-info's --as, every
// name a tool shows back escaped, the invocation name included, --help
// shortened read alike by all three, and the README each help names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imagebuilder/kalmidoset.h"
#include "tests/support/expectedset.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using d88test::ProcessResult;

const std::string kTool = KALMIDO_EXTRACT;
const std::string kInfo = KALMIDO_INFO;
const std::string kMerge = KALMIDO_MERGE;

class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() { fs::create_directory(work_); }

  // Runs program in a folder of its own, named to it as name.
  ProcessResult Run(const std::string& program, const std::string& name,
                    const std::vector<std::string>& extra) {
    std::vector<std::string> args = {name};
    args.insert(args.end(), extra.begin(), extra.end());
    return d88test::RunProcess(program, args, work_);
  }

  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  d88test::TempDir dir_;
  const fs::path work_ = dir_.path() / "work";
};

// The files of disk `disk` of the set, in the order the tool cuts them.
std::vector<std::string> FilesOfDisk(int disk) {
  std::vector<std::string> names;
  for (const d88test::ExpectedFile& file : d88test::kSetFiles) {
    if (file.disk == disk) {
      names.push_back(file.name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(CommandLineTest, DiskNoMeansTheSameDiskToBothTools) {
  // Disk 2 of the set, whose tracks hold every catalogued sector: forced
  // as any disk, all of that disk's files are there; forced as another
  // disk than 2, they hold disk 2's bytes, which kalmido-info says.
  const std::string image = dir_.Write("disk2.d88", d88build::SetDisk(2, 5).Build());
  const struct {
    std::string diskNo;
    int disk;  // -1: refused
  } cases[] = {
      {"02", 0}, {"0", 0}, {"1", 1},   {"3x", 3},  {"2-", 2},
      {"4", -1}, {"", -1}, {"x1", -1}, {"-0", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("DiskNo \"" + c.diskNo + "\"");
    fs::remove_all(work_);
    fs::create_directory(work_);
    const ProcessResult cut = Run(kTool, kTool, {image, c.diskNo});
    const ProcessResult info = Run(kInfo, kInfo, {"--as=" + c.diskNo, image});
    if (c.disk < 0) {
      EXPECT_EQ(cut.status, 1);
      EXPECT_EQ(info.status, 1);
      EXPECT_EQ(info.err,
                kInfo + ": --as takes a disk of the set, 0 to 3, not \"" + c.diskNo + "\"\n");
      EXPECT_TRUE(FilesLeft().empty());
      continue;
    }
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.out, d88test::DiskOutput(c.disk));
    EXPECT_EQ(FilesLeft(), FilesOfDisk(c.disk));
    const std::string count = std::to_string(FilesOfDisk(c.disk).size());
    const bool itself = c.disk == 2;
    EXPECT_EQ(info.status, itself ? 0 : 4);
    EXPECT_NE(info.out.find("taken as disk " + std::to_string(c.disk) + " of the set, as forced"),
              std::string::npos)
        << info.out;
    const std::string verdict =
        "as disk " + std::to_string(c.disk) +
        (itself ? ": complete, " + count + " of " + count + " files"
                : ": another disk's files, " + count + " of " + count + " files complete");
    EXPECT_NE(info.out.find(verdict), std::string::npos) << info.out;
  }
}

TEST_F(CommandLineTest, TheInvocationNameIsShownEscaped) {
  // A name that would retitle a terminal window if written raw.
  const std::string name = "/x\x1b]0;T\a";
  const std::string shown = "/x\\x1B]0;T\\x07";
  const std::string absent = (dir_.path() / "absent.d88").string();
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string err;
    bool reports = false;  // the run goes on to a report on stdout
  } cases[] = {
      {kTool, {}, "Usage: " + shown + " [d88file] (DiskNo.)\n"},
      {kTool, {absent, "9"}, "Usage: " + shown + " [d88file] (DiskNo.)\n"},
      {kInfo,
       {},
       "Usage: " + shown + " [--as N] [--map | --json | --sums] IMAGE...\n       " + shown +
           " --tracks P IMAGE\n"},
      {kInfo, {absent}, shown + ": cannot open " + absent + ": No such file or directory\n", true},
      {kInfo, {"--bogus"}, shown + ": unknown option --bogus\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const ProcessResult result = Run(c.program, name, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out.empty(), !c.reports) << result.out;
    EXPECT_EQ(result.err, c.err);
  }
  for (const std::string& program : {kTool, kInfo}) {
    SCOPED_TRACE(program);
    const ProcessResult help = Run(program, name, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: " + shown + " [", 0), 0u) << help.out;
  }
}

TEST_F(CommandLineTest, RefusedOptionsAreShownEscapedAndWhole) {
  const std::string image = dir_.Write("image.d88", d88build::SetDisk(1, 1).Build());
  const struct {
    std::string option;
    std::string err;
  } cases[] = {
      {"-\x1b", "unknown option -\\x1B"},
      {"-\xC3\xA9", "unknown option -\\xC3"},  // a letter is one byte to getopt
      {"--\x01\x01\x01=x", "unknown option --\\x01\\x01\\x01"},
      {"--caf\xC3\xA9=\x1b", "unknown option --caf\xC3\xA9"},
      {"--\xC3=x", "unknown option --\\xC3"},  // a character cut by "=" is no character
      {"-m\x1bj", "unknown option -\\x1B"},    // inside a group of letters
      {"-:", "unknown option -:"},
      {"--map=\x1b", "option --map takes no value"},
      {"--js=1", "option --js takes no value"},
      {"--as", "option --as needs a value"},
      {"-a", "option -a needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    // After another long option, which a refused letter must not be taken for.
    const ProcessResult result = Run(kInfo, "kalmido-info", {image, "--map", c.option});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "kalmido-info: " + c.err + "\n");
  }
}

// Any argument that getopt_long reads as --help, shortened or not, is
// help in every tool: kalmido-info and kalmido-merge take it anywhere
// before "--", over every other word of the line; kalmido-extract only as
// its sole argument, as it takes --help and --version.
TEST_F(CommandLineTest, AShortenedHelpIsHelpInEveryTool) {
  const std::string image = dir_.Write("image.d88", d88build::SetDisk(1, 1).Build());
  // Each run the same as the option "as" given alone.
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string as;
  } asked[] = {
      {kInfo, {"--hel", image}, "--help"},
      {kInfo, {"--he"}, "--help"},
      {kInfo, {"--h"}, "--help"},
      {kInfo, {image, "--hel"}, "--help"},
      {kInfo, {"--as", "9", "--bogus", "--he"}, "--help"},
      {kInfo, {"-jh", image}, "--help"},  // in a group, found by the scan
      {kInfo, {"--vers"}, "--version"},
      {kMerge, {"--hel"}, "--help"},
      {kMerge, {"--he", "-o", "out.d88", image}, "--help"},
      {kMerge, {"-o", "out.d88", image, "--h"}, "--help"},
      {kMerge, {"--bogus", "--hel"}, "--help"},
      {kMerge, {"--vers"}, "--version"},
      {kTool, {"--hel"}, "--help"},
      {kTool, {"--he"}, "--help"},
      {kTool, {"--h"}, "--help"},
      {kTool, {"--vers"}, "--version"},
  };
  // Each refused with status 1 and err.
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {kInfo, {"--", "--hel"}, kInfo + ": cannot open --hel: No such file or directory\n"},
      {kInfo, {"--hel=1", image}, kInfo + ": option --hel takes no value\n"},
      {kMerge,
       {"-o", "out.d88", "--", "--hel"},
       kMerge + ": cannot open --hel: No such file or directory\n"},
      {kTool, {"--hel", "1"}, d88test::kOpenErrorText},  // an image path, with DiskNo
      {kTool, {"--hel=1"}, d88test::kOpenErrorText},
      {kTool, {"--"}, d88test::kOpenErrorText},
  };
  auto trace = [](const std::string& program, const std::vector<std::string>& args) {
    std::string line = fs::path(program).filename().string();
    for (const std::string& arg : args) {
      line += " " + arg;
    }
    return line;
  };
  for (const auto& c : asked) {
    SCOPED_TRACE(trace(c.program, c.args));
    const ProcessResult alone = Run(c.program, c.program, {c.as});
    const ProcessResult result = Run(c.program, c.program, c.args);
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, alone.out);
    EXPECT_EQ(result.err, "");
  }
  for (const auto& c : refused) {
    SCOPED_TRACE(trace(c.program, c.args));
    const ProcessResult result = Run(c.program, c.program, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_NE(result.out.rfind("Usage: ", 0), 0u) << result.out;
  }
  EXPECT_TRUE(FilesLeft().empty());
}

// Every tool's help ends with the README: run from the build tree, the
// source tree's; installed, the one installed with it, found from where
// the executable lies, whatever the prefix.
TEST_F(CommandLineTest, EveryHelpNamesTheReadmeWhereItIs) {
  const fs::path prefix = dir_.path() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / KALMIDO_DOCDIR);
  const fs::path installedReadme = prefix / KALMIDO_DOCDIR / "README.md";
  const std::string fromBuildTree = std::string("\nMore in ") + KALMIDO_SOURCE_README + "\n";
  const std::string fromPrefix = "\nMore in " + installedReadme.string() + "\n";
  auto endsWith = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  for (const std::string& program : {kTool, kInfo, kMerge}) {
    SCOPED_TRACE(program);
    fs::remove(installedReadme);
    const ProcessResult built = Run(program, program, {"--help"});
    EXPECT_EQ(built.status, 0);
    EXPECT_TRUE(endsWith(built.out, fromBuildTree)) << built.out;

    const fs::path installed = prefix / "bin" / fs::path(program).filename();
    fs::copy_file(program, installed);
    const ProcessResult bare = Run(installed.string(), installed.string(), {"-h"});
    EXPECT_TRUE(endsWith(bare.out, fromBuildTree)) << bare.out;
    std::ofstream(installedReadme) << "the README\n";
    const ProcessResult beside = Run(installed.string(), installed.string(), {"-h"});
    EXPECT_EQ(beside.status, 0);
    EXPECT_TRUE(endsWith(beside.out, fromPrefix)) << beside.out;
  }
}

}  // namespace
