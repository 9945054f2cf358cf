// What a run may never do to a user's data, tried on the real executables:
// write over the image, follow a link out of the directory, leave a torn or
// temporary file, take a pipe for an empty image, or call a failed read,
// write or interrupted run a success.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imagebuilder/kalmidoset.h"
#include "tests/support/expectedset.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88test::ExpectedContent;
using d88test::ExpectedFile;
using d88test::kSetFiles;
using d88test::ProcessResult;

const std::string kTool = KALMIDO_EXTRACT;
const std::string kInfo = KALMIDO_INFO;
const std::string kMerge = KALMIDO_MERGE;
const std::string kStrace = "/usr/bin/strace";
// LeakSanitizer cannot run under ptrace; a sanitizer build traced by strace
// leaves it out.
const std::string kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// The sample's layout: four disks of the set, each the same size.
Bytes FullSet() {
  std::vector<Bytes> disks;
  for (int disk = 0; disk <= 3; ++disk) {
    disks.push_back(d88build::SetDisk(disk, 10 + disk).Build());
  }
  return d88build::Concat(disks);
}

const int32_t kDiskSize = static_cast<int32_t>(d88build::SetDisk(0, 0).Build().size());

std::string AllOutput() {
  return d88test::DiskOutput(0) + d88test::DiskOutput(1) + d88test::DiskOutput(2) +
         d88test::DiskOutput(3);
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class SafetyTest : public ::testing::Test {
 protected:
  SafetyTest() { fs::create_directory(work_); }

  ProcessResult Run(const std::vector<std::string>& args, const d88test::RunOptions& options = {}) {
    return d88test::RunProcess(args[0], args, work_, options);
  }

  // Every file of the set that a run on FullSet() leaves, but `except`.
  void ExpectSetFiles(const std::set<std::string>& except = {}) {
    for (const ExpectedFile& file : kSetFiles) {
      if (except.count(file.name) == 0) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(d88test::ReadFile(work_ / file.name), ExpectedContent(file, 10 + file.disk));
      }
    }
  }

  void ExpectNoTemporaryFile() {
    for (const auto& entry : fs::directory_iterator(work_)) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
  }

  d88test::TempDir dir_;
  const fs::path work_ = dir_.path() / "work";
  const Bytes set_ = FullSet();
};

TEST_F(SafetyTest, TheImageIsNeverAnOutput) {
  struct Case {
    const char* what;
    const char* name;
    std::function<std::string(const fs::path& work, const std::string& image)> place;
  };
  const Case cases[] = {
      {"image named like an output", "MUS213",
       [](const fs::path& work, const std::string& image) {
         fs::copy_file(image, work / "MUS213");
         return std::string("MUS213");
       }},
      {"hard link under an output name", "MUS100",
       [](const fs::path& work, const std::string& image) {
         fs::create_hard_link(image, work / "MUS100");
         return image;
       }},
      {"symbolic link under an output name", "DEMO",
       [](const fs::path& work, const std::string& image) {
         fs::create_symlink(image, work / "DEMO");
         return image;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work_);
    fs::create_directory(work_);
    const std::string image = c.place(work_, dir_.Write("set.d88", set_));
    const ProcessResult result = Run({kTool, image});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, AllOutput());
    EXPECT_EQ(result.err, std::string("cannot write ") + c.name + ": it is the image being read\n");
    EXPECT_EQ(d88test::ReadFile(work_ / c.name), set_);
    ExpectSetFiles({c.name});
    ExpectNoTemporaryFile();
  }
}

// A link at an output name is replaced, never followed; a FIFO or device
// node there is another program's or the system's, and is left as it is.
TEST_F(SafetyTest, LinksAreReplacedAndSpecialFilesLeftAtOutputNames) {
  const std::string elsewhere = dir_.Write("elsewhere", Bytes{'k', 'e', 'e', 'p'});
  fs::create_symlink(elsewhere, work_ / "MUS100");
  fs::create_symlink(dir_.path() / "nowhere", work_ / "MUS101");
  ASSERT_EQ(mkfifo((work_ / "MUS102").c_str(), 0600), 0);
  // A device node as /dev/null is, where this user may make one.
  const bool device = mknod((work_ / "MUS103").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

  const ProcessResult result = Run({kTool, dir_.Write("set.d88", set_)});
  EXPECT_EQ(result.status, 2);
  const std::string refused = ": it is a device, FIFO or socket, not a file: left as it is\n";
  EXPECT_EQ(result.err,
            "cannot write MUS102" + refused + (device ? "cannot write MUS103" + refused : ""));
  for (const char* name : {"MUS100", "MUS101"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work_ / name))) << name;
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(work_ / "MUS102")));
  if (device) {
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(work_ / "MUS103")));
  }
  ExpectSetFiles({"MUS102", "MUS103"});
  EXPECT_EQ(Text(d88test::ReadFile(elsewhere)), "keep");
  EXPECT_FALSE(fs::exists(dir_.path() / "nowhere"));
  ExpectNoTemporaryFile();
}

// A name as long as a folder's entry may be is written: the temporary
// name beside it is short then.
TEST_F(SafetyTest, TheLongestOutputNameIsWritten) {
  const std::string image = dir_.Write("set.d88", set_);
  const std::string name(NAME_MAX - 4, 'm');
  const ProcessResult result = Run({KALMIDO_MERGE, "-o", name + ".d88", image});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(d88test::ReadFile(work_ / (name + ".d88")), set_);
  ExpectNoTemporaryFile();
}

TEST_F(SafetyTest, ImagesOnPipesAndFifosReadAsFromAFile) {
  const std::string image = dir_.Write("set.d88", set_);
  const std::string fifo = (dir_.path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& tool : {kTool, kInfo}) {
    SCOPED_TRACE(tool);
    const ProcessResult plain = Run({tool, image});
    const struct {
      const char* what;
      std::string script;
      std::string path;
    } cases[] = {
        {"pipe", "cat \"$1\" | exec \"$2\" /dev/stdin", "/dev/stdin"},
        {"fifo", "cat \"$1\" >\"$3\" & exec \"$2\" \"$3\"", fifo},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      fs::remove_all(work_);
      fs::create_directory(work_);
      const ProcessResult piped = Run({"/bin/sh", "-c", c.script, "sh", image, tool, fifo});
      EXPECT_EQ(piped.status, plain.status);
      EXPECT_EQ(piped.err, "");
      // kalmido-info names the path it was given; nothing else differs.
      EXPECT_EQ(std::regex_replace(piped.out, std::regex(c.path), image), plain.out);
      if (tool == kTool) {
        ExpectSetFiles();
      }
    }
  }
}

TEST_F(SafetyTest, StandardOutputThatFailsIsNoSuccess) {
  const std::string image = dir_.Write("set.d88", set_);
  for (const std::string& tool : {kTool, kInfo}) {
    SCOPED_TRACE(tool);
    d88test::RunOptions options;
    options.stdoutPath = "/dev/full";
    const ProcessResult result = Run({tool, image}, options);
    EXPECT_EQ(result.status, 2);
    // kalmido-info names itself, as on every line; kalmido-extract's lines
    // keep their words.
    const std::string named = tool == kInfo ? kInfo + ": " : "";
    EXPECT_EQ(result.err, named + "cannot write standard output: No space left on device\n");
  }
  ExpectSetFiles();
}

// The image's reads as strace saw them, in order: where each went and
// what it gave, and whether it was of the reader's own open of the image
// (the first open only looks for a capture's signature).
struct ImageCall {
  bool reader;
  int64_t offset;  // where the call read from
  int64_t length;  // bytes read
};

std::vector<ImageCall> TraceImageCalls(const fs::path& work, const std::string& image,
                                       const std::string& tool) {
  const std::string trace = (work.parent_path() / "trace").string();
  d88test::RunProcess(
      kStrace,
      {kStrace, "-qq", "-o", trace, "-P", image, "-e", "trace=pread64,openat", tool, image}, work);
  std::ifstream in(trace);
  std::vector<ImageCall> calls;
  int opens = 0;
  const std::regex read(R"(^pread64\(\d+, .*, \d+, (\d+)\)\s+= (-?\d+))");
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("openat(", 0) == 0) {
      ++opens;
    } else if (std::regex_search(line, m, read)) {
      calls.push_back({opens >= 2, std::stoll(m[1]), std::max<int64_t>(0, std::stoll(m[2]))});
    }
  }
  return calls;
}

// A fault for strace to inject into the image's reads: at the reader's
// first (the chain's first header), or at a read of the disk pass, which
// begins where a read delivers offset 0 again, a percentage of the way
// through it.
struct Fault {
  const char* what;
  bool inPass;
  size_t passPercent;
  bool fromThereOn;    // and every later one
  const char* inject;  // error=EIO, retval=0
};

std::string InjectOption(const std::vector<ImageCall>& calls, const Fault& fault) {
  std::vector<size_t> passReads;
  int chainStarts = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].reader && calls[i].offset == 0 && calls[i].length > 0) {
      ++chainStarts;
    }
    if (calls[i].reader && chainStarts >= 2) {
      passReads.push_back(i);
    }
  }
  if (passReads.empty()) {
    return "";
  }
  size_t target = 0;
  while (!calls[target].reader) {
    ++target;
  }
  if (fault.inPass) {
    target = passReads[fault.passPercent * (passReads.size() - 1) / 100];
  }
  // strace counts every read of the image, the look for a signature too.
  return std::string("inject=pread64:") + fault.inject + ":when=" + std::to_string(target + 1) +
         (fault.fromThereOn ? "+" : "");
}

// The folder as a user may hold it before a run: a good copy of every
// file, from elsewhere, that no fault of this run may replace by less.
void WriteEarlierCopies(const fs::path& folder) {
  for (const ExpectedFile& file : kSetFiles) {
    std::ofstream(folder / file.name, std::ios::binary)
        << std::string(static_cast<size_t>(file.length), 'E');
  }
}

TEST_F(SafetyTest, ReadFaultsAreReportedAndNoFileIsReplacedByLess) {
  if (access(kStrace.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  const std::string image = dir_.Write("set.d88", set_);
  const Fault faults[] = {
      {"EIO at the first header", false, 0, false, "error=EIO"},
      {"EIO at the first disk's header and boot sector", true, 0, false, "error=EIO"},
      {"EIO in the middle of the pass, once", true, 50, false, "error=EIO"},
      {"EIO from the middle of the pass on", true, 50, true, "error=EIO"},
      {"a read that ends short of the file", true, 50, false, "retval=0"},
  };
  const std::vector<ImageCall> calls = TraceImageCalls(work_, image, kTool);
  const std::regex diskLine("cannot read " + image +
                            ": the disk at position (\\d), offset \\d+: (Input/output error|the "
                            "file ended "
                            "before its size)");
  const std::regex notWritten("not written: (\\w+): a read of the image failed during its cut");
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    fs::remove_all(work_);
    fs::create_directory(work_);
    WriteEarlierCopies(work_);
    const std::string inject = InjectOption(calls, fault);
    ASSERT_NE(inject, "");
    const ProcessResult result = Run({kStrace, "-qq", "-E", kNoLeakCheck, "-o", "/dev/null", "-P",
                                      image, "-e", "trace=pread64", "-e", inject, kTool, image});
    EXPECT_EQ(result.status, 3);
    if (!fault.inPass) {
      EXPECT_EQ(result.err, "cannot read " + image + " at offset 0: Input/output error\n");
      continue;
    }
    // Each line names the image and a disk, or a file left as it was;
    // every other disk is cut whole.
    std::set<int> failed;
    std::set<std::string> kept;
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_match(line, m, notWritten)) {
        kept.insert(m[1]);
        continue;
      }
      ASSERT_TRUE(std::regex_match(line, m, diskLine)) << line;
      failed.insert(std::stoi(m[1]));
    }
    EXPECT_FALSE(failed.empty());
    if (fault.fromThereOn && !failed.empty()) {
      EXPECT_EQ(*failed.rbegin(), 3);
      EXPECT_EQ(failed.size(), 4 - static_cast<size_t>(*failed.begin()));
    }
    // A file is cut whole, or is the earlier copy as it was: never less.
    for (const ExpectedFile& file : kSetFiles) {
      SCOPED_TRACE(file.name);
      const Bytes now = d88test::ReadFile(work_ / file.name);
      const Bytes earlier(static_cast<size_t>(file.length), 'E');
      if (failed.count(file.disk) == 0) {
        EXPECT_EQ(now, ExpectedContent(file, 10 + file.disk));
      } else if (kept.count(file.name) != 0) {
        EXPECT_EQ(now, earlier);
      } else {
        EXPECT_TRUE(now == earlier || now == ExpectedContent(file, 10 + file.disk));
      }
    }
    ExpectNoTemporaryFile();
  }
}

// Writes every file of the set as a run on a disk of `seed` leaves it.
void WriteOldOutputs(const fs::path& work, int seed) {
  for (const ExpectedFile& file : kSetFiles) {
    const Bytes content = ExpectedContent(file, seed);
    std::ofstream(work / file.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
  }
}

// Every signal whose default ends a process, sent at moments spread over
// the run: the run ends by that signal or not at all, each of disk 2's
// files holds the new content or the old one whole, and no temporary file
// is left.
TEST_F(SafetyTest, InterruptedRunsLeaveOnlyWholeFiles) {
  // SIGQUIT and SIGXCPU would leave a core file for every run.
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  std::vector<Bytes> disks(64, d88build::SetDisk(2, 12).Build());
  const std::string image = dir_.Write("chain.d88", d88build::Concat(disks));
  constexpr int kOldSeed = 99;
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGVTALRM, SIGPROF,
                     SIGXCPU, SIGUSR1, SIGUSR2, SIGRTMIN + 1}) {
    for (long delay : {0L, 500L, 2000L, 5000L, 10000L, 20000L, 40000L}) {
      SCOPED_TRACE(testing::Message() << "signal " << signal << " after " << delay << " us");
      fs::remove_all(work_);
      fs::create_directory(work_);
      WriteOldOutputs(work_, kOldSeed);
      d88test::RunOptions options;
      options.killSignal = signal;
      options.killDelayMicroseconds = delay;
      const ProcessResult result = Run({kTool, image, "2"}, options);
      EXPECT_TRUE(result.signal == signal || result.status == 0);
      for (const ExpectedFile& file : kSetFiles) {
        SCOPED_TRACE(file.name);
        const Bytes content = d88test::ReadFile(work_ / file.name);
        if (file.disk != 2 || content != ExpectedContent(file, 12)) {
          EXPECT_EQ(content, ExpectedContent(file, kOldSeed));
        }
      }
      ExpectNoTemporaryFile();
    }
  }
}

// A file that outgrows the size limit (ulimit -f) is not written: the run
// goes on and says so, where before it died of SIGXFSZ.
TEST_F(SafetyTest, TheFileSizeLimitFailsTheWriteNotTheRun) {
  constexpr int kOldSeed = 99;
  WriteOldOutputs(work_, kOldSeed);
  const ProcessResult result =
      Run({"/bin/sh", "-c", "ulimit -f 2; exec \"$0\" \"$1\"", kTool, dir_.Write("set.d88", set_)});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, AllOutput());
  std::set<std::string> failed;
  std::istringstream lines(result.err);
  const std::regex tooLarge("cannot write (\\w+): File too large");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, tooLarge)) << line;
    failed.insert(m[1]);
  }
  EXPECT_EQ(failed.count("DEMO"), 1U);
  for (const ExpectedFile& file : kSetFiles) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(d88test::ReadFile(work_ / file.name),
              ExpectedContent(file, failed.count(file.name) != 0 ? kOldSeed : 10 + file.disk));
  }
  ExpectNoTemporaryFile();
}

// Temporary names are drawn at random: names made beforehand in the old
// fixed pattern (".DEMO.kalmido-PID-N", for the pid the run gets) neither
// block the run nor are touched by it.
TEST_F(SafetyTest, TemporaryNamesMadeBeforehandDoNotBlock) {
  const ProcessResult result = Run(
      {"/bin/sh", "-c", "for n in $(seq 0 99); do : >.DEMO.kalmido-$$-$n; done; exec \"$0\" \"$1\"",
       kTool, dir_.Write("set.d88", set_)});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  ExpectSetFiles();
  int left = 0;
  for (const auto& entry : fs::directory_iterator(work_)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') {
      EXPECT_EQ(name.rfind(".DEMO.kalmido-", 0), 0U) << name;
      EXPECT_EQ(fs::file_size(entry.path()), 0U) << name;
      ++left;
    }
  }
  EXPECT_EQ(left, 100);
}

// A replaced file keeps its permission bits, whatever the umask; a new
// one gets the mode the umask gives.
TEST_F(SafetyTest, AReplacedFileKeepsItsMode) {
  WriteOldOutputs(work_, 99);
  fs::permissions(work_ / "DEMO", static_cast<fs::perms>(0751));
  fs::remove(work_ / "MUS100");
  const ProcessResult result =
      Run({"/bin/sh", "-c", "umask 077; exec \"$0\" \"$1\"", kTool, dir_.Write("set.d88", set_)});
  EXPECT_EQ(result.status, 0);
  ExpectSetFiles();
  EXPECT_EQ(fs::status(work_ / "DEMO").permissions(), static_cast<fs::perms>(0751));
  EXPECT_EQ(fs::status(work_ / "MUS100").permissions(), static_cast<fs::perms>(0600));
}

// A folder that takes no new file, whose outputs can be written: they are
// written in place, each with a line that says so; a name not there yet
// cannot be made.
// Makes run meet a folder's mode bits: root writes any folder, but not
// without the capability. False where that cannot be done.
bool HeedFolderModes(std::vector<std::string>& run) {
  if (geteuid() != 0) {
    return true;
  }
  if (access("/usr/bin/setpriv", X_OK) != 0) {
    return false;
  }
  run.insert(run.begin(),
             {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"});
  return true;
}

TEST_F(SafetyTest, AFolderThatTakesNoTemporaryFileIsWrittenInPlace) {
  std::vector<std::string> run = {kTool, dir_.Write("set.d88", set_)};
  if (!HeedFolderModes(run)) {
    GTEST_SKIP() << "setpriv is not installed, and root writes any folder";
  }
  WriteOldOutputs(work_, 99);
  fs::remove(work_ / "MUS100");
  fs::permissions(work_, static_cast<fs::perms>(0555));
  const ProcessResult result = Run(run);
  fs::permissions(work_, static_cast<fs::perms>(0755));
  EXPECT_EQ(result.status, 2);
  std::string expected;
  for (const ExpectedFile& file : kSetFiles) {
    expected += file.name == std::string("MUS100")
                    ? "cannot create MUS100: Permission denied\n"
                    : std::string("writing ") + file.name +
                          " in place: no temporary file can be made beside it: Permission denied\n";
  }
  EXPECT_EQ(result.err, expected);
  ExpectSetFiles({"MUS100"});
  EXPECT_FALSE(fs::exists(work_ / "MUS100"));
}

// A folder that may be written but not read (-wx for everyone, its owner
// too: root without the capabilities that pass over modes is its owner)
// takes the renames, but cannot be opened to be synced: one warning says
// so, and the run, every file in place, is a success. A sync that opens
// and fails still fails the run (AFailedSyncIsAFailedWrite).
TEST_F(SafetyTest, AFolderThatCannotBeOpenedToBeSyncedIsWarnedOfOnce) {
  const std::string image = dir_.Write("set.d88", set_);
  const struct {
    std::vector<std::string> run;
    std::string merged;  // the merged image it writes; empty: the set's files
  } cases[] = {
      {{kTool, image}, ""},
      {{kMerge, "-o", "merged.d88", image}, "merged.d88"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run[0]);
    std::vector<std::string> run = c.run;
    std::vector<std::string> probe = {"/bin/sh", "-c", ": < ."};
    if (!HeedFolderModes(run) || !HeedFolderModes(probe)) {
      GTEST_SKIP() << "setpriv is not installed, and root reads any folder";
    }
    fs::remove_all(work_);
    fs::create_directory(work_);
    fs::permissions(work_, static_cast<fs::perms>(0333));
    const bool opens = Run(probe).status == 0;
    const ProcessResult result = opens ? ProcessResult() : Run(run);
    fs::permissions(work_, static_cast<fs::perms>(0755));
    if (opens) {
      GTEST_SKIP() << "the folder opens anyway: its mode binds no one here";
    }
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.run[0] +
                              ": warning: cannot open the current directory to sync it: Permission "
                              "denied\n");
    if (c.merged.empty()) {
      EXPECT_EQ(result.out, AllOutput());
      ExpectSetFiles();
    } else {
      const std::string last =
          "merged " + c.merged + ": 4 disks of the set, 34 of 34 files complete\n";
      EXPECT_EQ(result.out.substr(result.out.size() - std::min(result.out.size(), last.size())),
                last);
      EXPECT_EQ(d88test::ReadFile(work_ / c.merged), set_);
    }
    ExpectNoTemporaryFile();
  }
}

// A tmpfs mounted for one test, and unmounted after it; mounted() is
// false where this process may not mount.
class TmpfsMount {
 public:
  TmpfsMount(const fs::path& at, const std::string& options) : at_(at) {
    fs::create_directory(at_);
    mounted_ = d88test::RunProcess("/bin/mount",
                                   {"mount", "-t", "tmpfs", "-o", options, "tmpfs", at_.string()},
                                   at_.parent_path())
                   .status == 0;
  }
  ~TmpfsMount() {
    if (mounted_) {
      d88test::RunProcess("/bin/umount", {"umount", at_.string()}, at_.parent_path());
    }
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// A pipe is kept in a temporary file in $TMPDIR; one that cannot be made
// or cannot take the bytes is named as the failure, not the image.
TEST_F(SafetyTest, ATemporaryFolderThatFailsIsNamed) {
  const std::string image = dir_.Write("set.d88", set_);
  const fs::path full = dir_.path() / "full";
  const fs::path readOnly = dir_.path() / "readonly";
  const TmpfsMount fullMount(full, "size=64k");
  const TmpfsMount readOnlyMount(readOnly, "ro,size=64k");
  if (!fullMount.mounted() || !readOnlyMount.mounted()) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here (mount needs root)";
  }
  {
    std::ofstream fill(full / "fill", std::ios::binary);
    const std::string block(4096, 'x');
    for (int k = 0; k < 64 && fill; ++k) {
      fill << block << std::flush;
    }
  }
  const struct {
    const fs::path& folder;
    const char* reason;
  } cases[] = {{full, "No space left on device"}, {readOnly, "Read-only file system"}};
  for (const auto& c : cases) {
    for (const std::string& tool : {kTool, kInfo}) {
      SCOPED_TRACE(c.folder.string() + " " + tool);
      const ProcessResult result =
          Run({"/bin/sh", "-c", "cat \"$1\" | TMPDIR=\"$2\" exec \"$0\" /dev/stdin", tool, image,
               c.folder.string()});
      EXPECT_EQ(result.status, 3);
      const std::string named = tool == kInfo ? kInfo + ": " : "";
      EXPECT_EQ(result.err, named + "cannot keep standard input in a temporary file in " +
                                c.folder.string() + ": " + c.reason + "\n");
      EXPECT_TRUE(fs::is_empty(work_));
    }
  }
}

// A pipe is taken in only as far as reads reach: /dev/zero, whose first
// header ends the chain, and a set followed by 8 MiB of zeros both run
// with every file, the spool included, held below 1 MiB.
TEST_F(SafetyTest, PipesAreSpooledOnlyAsFarAsRead) {
  const std::string image = dir_.Write("set.d88", set_);
  d88test::RunOptions small;
  small.fileSizeLimit = 1 << 20;
  const std::string longPipe =
      "{ cat \"$1\"; head -c 8388608 /dev/zero; } | exec \"$0\" /dev/stdin";
  // kalmido-info looks for the end 64 KiB past the last disk's end (the
  // zero disks all lie at the first zero byte) and no further.
  const std::string goesOn = "warning: the pipe goes on past offset ";
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string said;  // a line of the report
  } cases[] = {
      {"kalmido-info /dev/zero", {kInfo, "/dev/zero"}, 4, goesOn + "65536: the rest is not read"},
      {"kalmido-info on a long pipe",
       {"/bin/sh", "-c", longPipe, kInfo, image},
       0,
       goesOn + std::to_string(set_.size() + 65536) + ": the rest is not read"},
      {"kalmido-extract on a long pipe", {"/bin/sh", "-c", longPipe, kTool, image}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult result = Run(c.args, small);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find(c.said + "\n"), std::string::npos) << result.out;
  }
  ExpectSetFiles();
}

// Runs under strace, where it is installed: image_ holds the set, and
// trace_ is where strace may write what it saw.
class TracedTest : public SafetyTest {
 protected:
  void SetUp() override {
    if (access(kStrace.c_str(), X_OK) != 0) {
      GTEST_SKIP() << "strace is not installed";
    }
  }

  const std::string image_ = dir_.Write("set.d88", set_);
  const std::string trace_ = (dir_.path() / "trace").string();
};

// The lines of "in place" the run leaves on stderr for every file of the
// set written in place, and `refusal` for DEMO.
std::string InPlaceLines(const std::string& refusal) {
  std::string lines;
  for (const ExpectedFile& file : kSetFiles) {
    lines += file.name == std::string("DEMO")
                 ? refusal
                 : std::string("writing ") + file.name +
                       " in place: no temporary file can be made beside it: Permission denied\n";
  }
  return lines;
}

// Another user swaps DEMO for a link to the image while the run, which
// writes in place, is held at the open of DEMO (strace delays it): a hard
// link is found to be the image once opened, a symbolic one is not
// followed, and the image is left whole.
TEST_F(TracedTest, ANameSwappedForTheImageMidRunIsRefused) {
  std::vector<std::string> run = {
      kStrace, "-qqq", "-E", kNoLeakCheck,   "-o", trace_,
      "-P",    "DEMO", "-e", "trace=openat", "-e", "inject=openat:delay_enter=1500000:when=1",
      kTool,   image_};
  if (!HeedFolderModes(run)) {
    GTEST_SKIP() << "setpriv is not installed, and root writes any folder";
  }
  const struct {
    const char* link;  // ln's options
    std::string refusal;
  } cases[] = {
      {"-f", "cannot write DEMO: it is the image being read\n"},
      {"-sf", "cannot create DEMO: Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("ln ") + c.link);
    fs::remove_all(work_);
    fs::create_directory(work_);
    WriteOldOutputs(work_, 99);
    fs::permissions(work_, static_cast<fs::perms>(0555));
    // strace writes the open's start as it holds it; the swap is made then.
    const std::string script =
        "trace=$1; image=$2; link=$3; shift 3; rm -f \"$trace\"; \"$@\" & run=$!; n=0;"
        "until grep -q DEMO \"$trace\" 2>/dev/null || [ $n -ge 500 ]; do sleep 0.01; n=$((n+1)); "
        "done;"
        "chmod u+w . && ln $link \"$image\" DEMO && chmod u-w .; wait $run";
    std::vector<std::string> args = {"/bin/sh", "-c", script, "sh", trace_, image_, c.link};
    args.insert(args.end(), run.begin(), run.end());
    const ProcessResult result = Run(args);
    fs::permissions(work_, static_cast<fs::perms>(0755));
    EXPECT_EQ(result.status, 2);
    // strace says where it found the relative path it was given.
    EXPECT_EQ(std::regex_replace(result.err, std::regex(".*strace: Requested path .*\n"), ""),
              InPlaceLines(c.refusal));
    EXPECT_EQ(d88test::ReadFile(image_), set_);
    EXPECT_TRUE(fs::equivalent(work_ / "DEMO", image_));
    ExpectSetFiles({"DEMO"});
  }
}

// Runs the tool on image under strace, tracing `calls` with file
// descriptors named (-y) into trace; more holds further strace options.
ProcessResult RunTraced(const fs::path& work, const std::string& trace, const std::string& calls,
                        const std::vector<std::string>& more, const std::string& image,
                        std::vector<std::string> prefix = {}) {
  std::vector<std::string> args = {kStrace, "-qqq",          "-y", "-E", kNoLeakCheck, "-o", trace,
                                   "-e",    "trace=" + calls};
  args.insert(args.end(), more.begin(), more.end());
  args.insert(args.end(), {kTool, image});
  prefix.insert(prefix.end(), args.begin(), args.end());
  return d88test::RunProcess(prefix[0], prefix, work);
}

// The syncs and renames of a traced run, one line each: "sync NAME" for
// the temporary file of NAME, "sync NAME in place", "rename NAME" and
// "sync folder" for the folder work.
std::string SyncsAndRenames(const std::string& trace, const fs::path& work) {
  const std::string folder = fs::canonical(work).string();
  const std::regex sync(R"(^fsync\(\d+<(.*)>\)\s+= 0)");
  const std::regex move(R"re(^rename\("\.(\w+)\.kalmido-[0-9a-f]{16}", "(\w+)"\)\s+= 0)re");
  const std::regex temp(R"(^\.(\w+)\.kalmido-[0-9a-f]{16}$)");
  std::ifstream in(trace);
  std::string said;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, move) && m[1] == m[2]) {
      said += "rename " + m[2].str() + "\n";
    } else if (std::regex_search(line, m, sync)) {
      const fs::path path = m[1].str();
      const std::string name = path.filename().string();
      std::smatch t;
      if (m[1] == folder) {
        said += "sync folder\n";
      } else if (std::regex_match(name, t, temp)) {
        said += "sync " + t[1].str() + "\n";
      } else {
        said += "sync " + name + " in place\n";
      }
    } else {
      said += "? " + line + "\n";
    }
  }
  return said;
}

// A file that replaces something of the user's (a file, a link) is synced
// before its rename; a new name is not; the folder is synced once, after
// the last rename. A file written in place is synced, and nothing renamed.
TEST_F(TracedTest, ReplacementsAreSyncedBeforeTheRenameAndTheFolderOnceAfter) {
  const std::set<std::string> replaced = {"DEMO", "MUS100", "MUS203", "MUS311"};
  const struct {
    const char* what;
    bool inPlace;
  } cases[] = {{"through temporary files", false}, {"in place", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work_);
    fs::create_directory(work_);
    std::vector<std::string> prefix;
    std::string expected;
    if (c.inPlace) {
      WriteOldOutputs(work_, 99);
      if (!HeedFolderModes(prefix)) {
        GTEST_SKIP() << "setpriv is not installed, and root writes any folder";
      }
      fs::permissions(work_, static_cast<fs::perms>(0555));
      for (const ExpectedFile& file : kSetFiles) {
        expected += std::string("sync ") + file.name + " in place\n";
      }
    } else {
      std::ofstream(work_ / "DEMO") << "old";
      fs::create_symlink(dir_.path() / "nowhere", work_ / "MUS100");
      std::ofstream(work_ / "MUS203") << "old";
      fs::create_symlink("MUS203", work_ / "MUS311");
      for (const ExpectedFile& file : kSetFiles) {
        expected +=
            (replaced.count(file.name) != 0 ? std::string("sync ") + file.name + "\n" : "") +
            "rename " + file.name + "\n";
      }
      expected += "sync folder\n";
    }
    const ProcessResult result =
        RunTraced(work_, trace_, "fsync,fdatasync,rename,renameat,renameat2", {}, image_, prefix);
    fs::permissions(work_, static_cast<fs::perms>(0755));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(SyncsAndRenames(trace_, work_), expected);
    ExpectSetFiles();
    ExpectNoTemporaryFile();
  }
}

// A sync that fails is a failed write: the file it was for replaces
// nothing; a failed sync of the folder is said and fails the run.
TEST_F(TracedTest, AFailedSyncIsAFailedWrite) {
  // Only DEMO is replaced: its sync is the first, the folder's the second.
  const struct {
    const char* what;
    const char* when;
    std::string err;
    bool demoKept;
  } cases[] = {
      {"the replacing file's", "1", "cannot write DEMO: Input/output error\n", true},
      {"the folder's", "2", "cannot sync the current directory: Input/output error\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work_);
    fs::create_directory(work_);
    std::ofstream(work_ / "DEMO") << "old";
    const ProcessResult result =
        RunTraced(work_, trace_, "fsync",
                  {"-e", std::string("inject=fsync:error=EIO:when=") + c.when}, image_);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, AllOutput());
    EXPECT_EQ(result.err, c.err);
    ExpectSetFiles(c.demoKept ? std::set<std::string>{"DEMO"} : std::set<std::string>{});
    if (c.demoKept) {
      EXPECT_EQ(Text(d88test::ReadFile(work_ / "DEMO")), "old");
    }
    ExpectNoTemporaryFile();
  }
}

// A crash while DEMO's replacement is written (the signal comes as its
// sync begins, sent by strace) removes the temporary file, keeps the old
// DEMO, and still ends the run by that signal. A sanitizer's own handling
// is turned off, so the handler's re-raise is what ends it.
TEST_F(TracedTest, ACrashLeavesNoTemporaryFile) {
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const std::string noSanitizerHandlers =
      "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigill=0:"
      "handle_sigfpe=0:handle_abort=0:handle_sigtrap=0";
  for (int signal : {SIGABRT, SIGBUS, SIGSEGV, SIGSYS, SIGTRAP, SIGILL, SIGFPE}) {
    SCOPED_TRACE(testing::Message() << "signal " << signal);
    fs::remove_all(work_);
    fs::create_directory(work_);
    std::ofstream(work_ / "DEMO") << "old";
    const ProcessResult result =
        Run({kStrace, "-qqq", "-o", "/dev/null", "-E", noSanitizerHandlers, "-e", "trace=fsync",
             "-e", "inject=fsync:signal=" + std::to_string(signal) + ":when=1", kTool, image_});
    EXPECT_EQ(result.signal, signal);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Text(d88test::ReadFile(work_ / "DEMO")), "old");
    ExpectNoTemporaryFile();
  }
}

// Runs the rest of its arguments where no unnamed temporary file
// (O_TMPFILE) can be made, as on a file system without them: a seccomp
// filter refuses them with EOPNOTSUPP. x86-64 only; exits 125 where the
// filter cannot be set.
const char* const kWithoutUnnamedFiles = R"py(
import ctypes, os, struct, sys
AUDIT_ARCH_X86_64, OPENAT, O_TMPFILE, EOPNOTSUPP = 0xC000003E, 257, 0x400000, 95
LOAD, EQUAL, ANY_BIT, RETURN = 0x20, 0x15, 0x45, 0x06
ARCH, NR, FLAGS = 4, 0, 32  # offsets in struct seccomp_data
REFUSE, ALLOW = 0x00050000 | EOPNOTSUPP, 0x7FFF0000
code = [(LOAD, 0, 0, ARCH), (EQUAL, 0, 5, AUDIT_ARCH_X86_64), (LOAD, 0, 0, NR),
        (EQUAL, 0, 3, OPENAT), (LOAD, 0, 0, FLAGS), (ANY_BIT, 0, 1, O_TMPFILE),
        (RETURN, 0, 0, REFUSE), (RETURN, 0, 0, ALLOW)]
filters = ctypes.create_string_buffer(b"".join(struct.pack("HBBI", *c) for c in code))
program = ctypes.create_string_buffer(struct.pack("HxxxxxxQ", len(code), ctypes.addressof(filters)))
libc = ctypes.CDLL(None)
PR_SET_NO_NEW_PRIVS, PR_SET_SECCOMP, SECCOMP_MODE_FILTER = 38, 22, 2
if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) or libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, program, 0, 0):
    sys.exit(125)
os.execv(sys.argv[1], sys.argv[1:])
)py";

// Where the folder takes no unnamed file, a pipe's spool is named for a
// moment (mkstemp, then unlink). A SIGTERM that comes just as the named
// file is made (strace sends it) waits until the name is gone: the run
// ends by it and leaves nothing in $TMPDIR.
TEST_F(TracedTest, ASignalWhileAPipesSpoolHasANameLeavesNothing) {
#ifndef __x86_64__
  GTEST_SKIP() << "the seccomp filter is written for x86-64";
#endif
  if (access("/usr/bin/python3", X_OK) != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  const fs::path spool = dir_.path() / "spool";
  fs::create_directory(spool);
  for (const std::string& tool : {kTool, kInfo}) {
    SCOPED_TRACE(tool);
    auto run = [&](const std::vector<std::string>& inject) {
      std::vector<std::string> args = {
          "/bin/sh",
          "-c",
          "image=$1; spool=$2; shift 2; cat \"$image\" | TMPDIR=\"$spool\" exec \"$@\"",
          "sh",
          image_,
          spool.string(),
          "/usr/bin/python3",
          "-c",
          kWithoutUnnamedFiles,
          kStrace,
          "-qqq",
          "-E",
          kNoLeakCheck,
          "-o",
          trace_,
          "-e",
          "trace=openat"};
      args.insert(args.end(), inject.begin(), inject.end());
      args.insert(args.end(), {tool, "/dev/stdin"});
      return Run(args);
    };
    if (run({}).status == 125) {
      GTEST_SKIP() << "no seccomp filter can be set here";
    }
    // The open that makes the named spool, counted among the tool's opens.
    int opens = 0;
    int named = 0;
    std::ifstream in(trace_);
    for (std::string line; std::getline(in, line) && named == 0;) {
      ++opens;
      named = line.find("/kalmido-spool-") != std::string::npos ? opens : 0;
    }
    ASSERT_NE(named, 0) << "the spool was never named";
    const ProcessResult result =
        run({"-e", "inject=openat:signal=SIGTERM:when=" + std::to_string(named)});
    EXPECT_EQ(result.status, 128 + SIGTERM);
    EXPECT_TRUE(fs::is_empty(spool));
  }
}

}  // namespace
