// What both tools make of their command lines, as their users meet them:
// DiskNo read alike by kalmido-extract and by kalmido-info's --as, and
// every name either tool shows back escaped, the invocation name included.
#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
