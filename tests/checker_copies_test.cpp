// kalmido-info over several dumps of the set, run as its users run it:
// each file's copies compared, the files that more than one dump
// confirms, those whose complete copies disagree, the one line that
// advises the merge and the one that asks for another read; inputs that
// repeat another, counted once; and --sums, whose list sha256sum -c
// accepts in the folder that kalmido-extract filled.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imagebuilder/kalmidoset.h"
#include "tests/support/harness.h"
#include "tests/support/reportschema.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88test::Flat;
using d88test::ProcessResult;

const std::string kInfo = KALMIDO_INFO;
const std::string kExtract = KALMIDO_EXTRACT;
const std::string kPython = KALMIDO_PYTHON;
const std::string kSha256sum = KALMIDO_SHA256SUM;

// MUS101 of disk 1 runs through this sector.
constexpr int kTrack = 76;
constexpr int kRecord = 3;
constexpr char kSectorText[] = "track 76 C 38 H 0 R 3";
constexpr uint8_t kCrcError = 0xB0;

// Zeroed: read as filler, without a mark; flipped: one byte read wrong,
// without a mark.
enum class Change { kNone, kZeroed, kFlipped, kMarked, kMissing };

// The whole set, disk 1's sector at track 76 R 3 changed as asked; read
// (its disk 3 named after it) tells one read of the floppies from another
// that holds the same sectors, as no copy of a file would.
Bytes Dump(Change change, int read = 1) {
  std::vector<Bytes> disks;
  for (int disk = 0; disk <= 3; ++disk) {
    d88build::DiskBuilder builder = d88build::SetDisk(disk, disk);
    if (disk == 3) {
      builder.Name("read " + std::to_string(read));
    }
    if (disk == 1 && change != Change::kNone) {
      std::vector<d88build::Sector> sectors = d88build::StandardSectors(kTrack, disk);
      d88build::Sector& sector = sectors[kRecord - 1];
      if (change == Change::kZeroed) {
        std::fill(sector.data.begin(), sector.data.end(), uint8_t{0});
      } else if (change == Change::kFlipped) {
        sector.data[0] ^= 0xFFU;
      } else if (change == Change::kMarked) {
        sector.status = kCrcError;
      } else {
        sectors.erase(sectors.begin() + (kRecord - 1));
      }
      builder.AddTrack(kTrack, sectors);
    }
    disks.push_back(builder.Build());
  }
  return d88build::Concat(disks);
}

size_t Occurrences(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The JSON's facts of the copies: why a merge is worth running and its
// command; the confirmed and
// the undecided files, and whether another read is asked for; and each
// copy of MUS101: its copies' count, agreement, first differing sector
// (track/R), the copies confirming the kept one, and its state.
constexpr char kCopiesDigest[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
merge = d["merge"]
print(d["mergeReason"], merge["command"] if merge else None)
print(d["verdict"]["confirmedFiles"], d["verdict"]["undecidedFiles"],
      bool(merge and merge["readAgain"]))
for image in d["images"]:
    for disk in image["disks"]:
        for f in disk["files"]:
            if f["name"] == "MUS101":
                c = f["copies"]
                at = c["firstDiffering"]
                print(c["count"], c["agree"], at and f'{at["track"]}/{at["r"]}', c["confirming"],
                      f["state"])
)";

class CheckerCopiesTest : public ::testing::Test {
 protected:
  ProcessResult Info(const std::vector<std::string>& extra,
                     const d88test::RunOptions& options = {}) const {
    std::vector<std::string> args = {kInfo};
    args.insert(args.end(), extra.begin(), extra.end());
    return d88test::RunProcess(kInfo, args, dir_.path(), options);
  }

  // What script prints of the --json document over images, which must end
  // with status.
  std::string JsonRead(const char* script, const std::vector<std::string>& images,
                       int status) const {
    const std::string json = (dir_.path() / "report.json").string();
    d88test::RunOptions options;
    options.stdoutPath = json;
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), images.begin(), images.end());
    EXPECT_EQ(Info(args, options).status, status);
    const ProcessResult parsed =
        d88test::ReadReport(kPython, d88test::kInfoSchema, script, json, {}, dir_.path());
    EXPECT_EQ(parsed.err, "");
    return parsed.out;
  }

  // Writes the dumps as "dump 1.d88", "dump 2.d88"... and returns their names.
  std::vector<std::string> WriteDumps(const std::vector<Change>& changes) const {
    std::vector<std::string> names;
    for (size_t i = 0; i < changes.size(); ++i) {
      names.push_back("dump " + std::to_string(i + 1) + ".d88");
      dir_.Write(names.back(), Dump(changes[i], static_cast<int>(i + 1)));
    }
    return names;
  }

  d88test::TempDir dir_;
};

TEST_F(CheckerCopiesTest, ComparesTheCopiesOfEachFile) {
  const std::string differ = std::string("copies differ at ") + kSectorText;
  const std::string thirdRead =
      std::string("read disk 1 a third time: no majority of the dumps' ") +
      "clean copies decides " + kSectorText + " of MUS101";
  const std::string undecided2 =
      "set: undecided, 33 of 34 files complete, 1 undecided (MUS101, kept from dump 2.d88); 33 "
      "files confirmed by more than one dump";
  const std::string undecided3 =
      "set: undecided, 33 of 34 files complete, 1 undecided (MUS101, kept from dump 3.d88); 33 "
      "files confirmed by more than one dump";
  const struct {
    const char* what;
    std::vector<Change> dumps;
    std::string mus101;  // how MUS101's line ends in every copy
    std::string verdict;
    std::string readAgain;  // the line before the advice, where one is
    std::string json;       // after the command: the files, MUS101's copies
    size_t agreeing;        // file lines that say the copies agree
    int status;
    const char* reason;  // why a merge is worth running; advised where the text says so
    bool advised;
  } cases[] = {
      {"two reads that agree",
       {Change::kNone, Change::kNone},
       "2 copies agree",
       "set: complete, 34 of 34 files; 34 files confirmed by more than one dump",
       "",
       "34 0 False\n2 True None 2 complete\n2 True None 2 complete\n",
       68,
       0,
       "several-reads",
       false},
      {"a sector zeroed, unmarked, in the second: filler loses",
       {Change::kNone, Change::kZeroed},
       differ,
       undecided2,
       "",
       "33 1 False\n2 False 76/3 1 complete\n2 False 76/3 1 undecided\n",
       66,
       4,
       "copies",
       true},
      {"a sector zeroed, unmarked, in the first: the same tie kept the other way",
       {Change::kZeroed, Change::kNone},
       differ,
       undecided2,
       "",
       "33 1 False\n2 False 76/3 1 complete\n2 False 76/3 1 undecided\n",
       66,
       4,
       "copies",
       true},
      {"a byte read wrong, unmarked, in the second: nothing decides",
       {Change::kNone, Change::kFlipped},
       differ,
       undecided2,
       thirdRead,
       "33 1 True\n2 False 76/3 1 complete\n2 False 76/3 1 undecided\n",
       66,
       4,
       "copies-tied",
       true},
      {"a byte read wrong in one of three reads: the majority decides",
       {Change::kNone, Change::kFlipped, Change::kNone},
       differ,
       undecided3,
       "",
       "33 1 False\n3 False 76/3 2 complete\n3 False 76/3 2 complete\n"
       "3 False 76/3 2 undecided\n",
       99,
       4,
       "copies",
       true},
      {"three reads that all differ",
       {Change::kNone, Change::kFlipped, Change::kZeroed},
       differ,
       undecided3,
       std::string("read disk 1 once more: no majority of the dumps' clean copies decides ") +
           kSectorText + " of MUS101",
       "33 1 True\n3 False 76/3 1 complete\n3 False 76/3 1 complete\n"
       "3 False 76/3 1 undecided\n",
       99,
       4,
       "copies-tied",
       true},
      {"a sector marked in the first, sound in the second",
       {Change::kMarked, Change::kNone},
       "2 copies agree",
       "set: complete, 34 of 34 files; 34 files confirmed by more than one dump",
       "",
       "34 0 False\n2 True None 2 doubtful\n2 True None 2 complete\n",
       68,
       0,
       "copies",
       true},
      {"a sector missing from the second",
       {Change::kNone, Change::kMissing},
       std::string(kSectorText) + " missing in dump 2.d88",
       "set: incomplete, 33 of 34 files complete, 1 partial; 33 files confirmed by more than "
       "one dump",
       "",
       "33 0 False\n2 False 76/3 0 complete\n2 False 76/3 0 partial\n",
       66,
       4,
       "copies",
       true},
      {"two right copies, then a wrong one that the folder keeps",
       {Change::kNone, Change::kNone, Change::kZeroed},
       differ,
       undecided3,
       "",
       "33 1 False\n3 False 76/3 1 complete\n3 False 76/3 1 complete\n"
       "3 False 76/3 1 undecided\n",
       99,
       4,
       "copies",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> names = WriteDumps(c.dumps);
    const ProcessResult result = Info(names);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, "");
    const std::string flat = Flat(result.out);
    EXPECT_EQ(Occurrences(result.out, "\n  MUS101  "), c.dumps.size());
    EXPECT_EQ(Occurrences(flat, c.mus101 + " MUS102"), c.dumps.size()) << result.out;
    EXPECT_EQ(Occurrences(flat, "2 copies agree") + Occurrences(flat, "3 copies agree"),
              c.agreeing);
    // The advice names every dump as a shell word, on the line before the
    // verdict; where no merge can decide, the line before it asks for
    // another read, and the advice to add it.
    std::string command = "kalmido-merge -o merged.d88";
    for (const std::string& name : names) {
      command += " '" + name + "'";
    }
    EXPECT_EQ(Occurrences(result.out, "kalmido-merge"), c.advised ? 1U : 0U);
    if (c.advised) {
      const std::string advice = std::string("to take the best copy of each sector") +
                                 (c.readAgain.empty() ? "" : ", with the new read added") + ": " +
                                 command + "\nset: ";
      EXPECT_EQ(Occurrences(result.out, advice), 1U) << result.out;
    }
    EXPECT_EQ(Occurrences(flat, "read disk"), c.readAgain.empty() ? 0U : 1U);
    if (!c.readAgain.empty()) {
      EXPECT_EQ(Occurrences(flat, c.readAgain + " to take"), 1U) << result.out;
    }
    EXPECT_NE(flat.find(c.verdict), std::string::npos) << result.out;

    EXPECT_EQ(JsonRead(kCopiesDigest, names, c.status),
              std::string(c.reason) + " " + (c.advised ? command : "None") + "\n" + c.json);
  }
}

// A witness is a read, not a name: an input that is the same file as an
// earlier one (by any name, a FIFO too, which is not opened again) or
// holds the same bytes (a copy, or a pipe of them) gets one line and
// confirms nothing, nor outvotes anything.
TEST_F(CheckerCopiesTest, AnInputRepeatedIsCountedOnce) {
  constexpr char kSameAs[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
for image in d["images"]:
    s = image["sameAs"]
    print(s and f'{s["image"]} {s["kind"]}: {s["text"]}')
print(d["mergeReason"])
)";
  const std::vector<std::string> names =
      WriteDumps({Change::kNone, Change::kNone, Change::kFlipped});
  fs::create_symlink(names[0], dir_.path() / "link.d88");
  fs::copy_file(dir_.path() / names[0], dir_.path() / "copy.d88");
  fs::copy_file(dir_.path() / names[2], dir_.path() / "wrong copy.d88");
  ASSERT_EQ(mkfifo((dir_.path() / "fifo").c_str(), 0600), 0);
  const std::string complete = "set: complete, 34 of 34 files";
  const struct {
    const char* what;
    std::string script;  // "$0" is kalmido-info, "$@" its options
    std::string repeat;  // the line of the repeat
    std::string verdict;
    std::string sameAs;  // each image's in the JSON, then why a merge is worth running
  } cases[] = {
      {"the same file twice", R"("$0" "$@" 'dump 1.d88' 'dump 1.d88')",
       "dump 1.d88: images 1 and 2 are the same file: counted once", complete,
       "None\n0 file: images 1 and 2 are the same file: counted once\nNone\n"},
      {"the file and a link to it", R"("$0" "$@" 'dump 1.d88' link.d88)",
       "link.d88: images 1 and 2 are the same file: counted once", complete,
       "None\n0 file: images 1 and 2 are the same file: counted once\nNone\n"},
      {"a FIFO named twice", R"(cat 'dump 1.d88' >fifo & "$0" "$@" fifo fifo)",
       "fifo: images 1 and 2 are the same file: counted once", complete,
       "None\n0 file: images 1 and 2 are the same file: counted once\nNone\n"},
      {"the file and a copy of it", R"("$0" "$@" 'dump 1.d88' copy.d88)",
       "copy.d88: images 1 and 2 hold the same bytes: counted once", complete,
       "None\n0 bytes: images 1 and 2 hold the same bytes: counted once\nNone\n"},
      {"a pipe of its bytes and the file", R"(cat 'dump 1.d88' | "$0" "$@" - 'dump 1.d88')",
       "dump 1.d88: images 1 and 2 hold the same bytes: counted once", complete,
       "None\n0 bytes: images 1 and 2 hold the same bytes: counted once\nNone\n"},
      {"two reads, the first named again", R"("$0" "$@" 'dump 1.d88' 'dump 2.d88' 'dump 1.d88')",
       "dump 1.d88: images 1 and 3 are the same file: counted once",
       complete + "; 34 files confirmed by more than one dump",
       "None\nNone\n0 file: images 1 and 3 are the same file: counted once\nseveral-reads\n"},
      {"a wrong read and its copy against one right read",
       R"("$0" "$@" 'dump 1.d88' 'dump 3.d88' 'wrong copy.d88')",
       "wrong copy.d88: images 2 and 3 hold the same bytes: counted once",
       "read disk 1 a third time: no majority of the dumps' clean copies decides " +
           std::string(kSectorText) + " of MUS101 to take the best copy of each sector, with " +
           "the new read added: kalmido-merge -o merged.d88 'dump 1.d88' 'dump 3.d88' 'wrong " +
           "copy.d88' set: undecided, 33 of 34 files complete, 1 undecided (MUS101, kept from " +
           "wrong copy.d88); 33 files confirmed by more than one dump",
       "None\nNone\n1 bytes: images 2 and 3 hold the same bytes: counted once\ncopies-tied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult result =
        d88test::RunProcess("/bin/sh", {"sh", "-c", c.script, kInfo}, dir_.path());
    EXPECT_EQ(result.status, c.verdict.find("undecided") == std::string::npos ? 0 : 4);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Occurrences(result.out, "\n" + c.repeat + "\n"), 1U) << result.out;
    const std::string flat = Flat(result.out);
    EXPECT_EQ(flat.substr(flat.size() - std::min(flat.size(), c.verdict.size() + 1)),
              c.verdict + " ")
        << result.out;
    const std::string json = (dir_.path() / "report.json").string();
    d88test::RunOptions options;
    options.stdoutPath = json;
    d88test::RunProcess("/bin/sh", {"sh", "-c", c.script, kInfo, "--json"}, dir_.path(), options);
    const ProcessResult parsed =
        d88test::ReadReport(kPython, d88test::kInfoSchema, kSameAs, json, {}, dir_.path());
    EXPECT_EQ(parsed.err, "");
    EXPECT_EQ(parsed.out, c.sameAs);
  }
}

// A name with a control byte: the advice quotes the real name, its byte
// spelled out for the shell, alike in the text and in the JSON, so the
// command pasted from either names the file that was read.
TEST_F(CheckerCopiesTest, TheAdviceQuotesTheRealNameForTheShell) {
  const std::vector<std::string> names = {
      "a\x01"
      "b.d88",
      "plain.d88"};
  dir_.Write(names[0], Dump(Change::kZeroed));
  dir_.Write(names[1], Dump(Change::kNone));
  const std::string command = "kalmido-merge -o merged.d88 $'a\\x01b.d88' plain.d88";
  const ProcessResult result = Info(names);
  EXPECT_EQ(Occurrences(result.out, ": " + command + "\n"), 1U) << result.out;
  const std::string line = std::string("copies ") + command + "\n";
  EXPECT_EQ(JsonRead(kCopiesDigest, names, result.status).substr(0, line.size()), line);
}

// A disk number forced on the command line says nothing of which disks are
// one disk: the four disks of a dump, all taken as disk 1, are no copies.
TEST_F(CheckerCopiesTest, ForcedDisksAreNotCompared) {
  const std::vector<std::string> names = WriteDumps({Change::kNone, Change::kNone});
  const ProcessResult result = Info({"--as", "1", names[0], names[1]});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Occurrences(result.out, "copies"), 0U) << result.out;
  EXPECT_EQ(Occurrences(result.out, "kalmido-merge"), 0U);
  EXPECT_EQ(Occurrences(result.out, "confirmed"), 0U);
  constexpr char kMerge[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(d["mergeReason"], d["merge"])
)";
  EXPECT_EQ(JsonRead(kMerge, {"--as", "1", names[0], names[1]}, result.status), "None None\n");
}

// The files in a folder, but for the list of sums.
std::set<std::string> FolderFiles(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  names.erase("SHA256SUMS");
  return names;
}

std::set<std::string> ListedNames(const std::string& sums) {
  std::set<std::string> names;
  for (const std::string& line : Lines(sums)) {
    EXPECT_EQ(line.find_first_not_of("0123456789abcdef"), 64U) << line;
    EXPECT_EQ(line.substr(64, 2), "  ") << line;
    names.insert(line.substr(66));
  }
  return names;
}

// The JSON's digests of the copies that the folder keeps, as sha256sum
// lines in the order of --sums, and "null" for every file no run writes.
constexpr char kKeptSums[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
files = [f for image in d["images"] for disk in image["disks"] for f in disk["files"]]
for f in files:
    if f["kept"]:
        print(f'{f["sha256"]}  {f["name"]}')
    elif f["foundBytes"] == 0 or f["readFailed"]:
        assert f["sha256"] is None, f
)";

TEST_F(CheckerCopiesTest, SumsCheckTheFolderThatTheExtractionFilled) {
  const struct {
    const char* what;
    std::vector<Change> dumps;
    int status;
    size_t files;
  } cases[] = {
      {"one whole dump", {Change::kNone}, 0, 34},
      {"a doubtful file", {Change::kMarked}, 4, 34},
      {"a partial file", {Change::kMissing}, 4, 34},
      {"a partial copy, then the whole one", {Change::kMissing, Change::kNone}, 0, 34},
      {"a wrong copy written last", {Change::kNone, Change::kZeroed}, 4, 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> names = WriteDumps(c.dumps);
    const fs::path folder = dir_.path() / ("folder-" + std::to_string(&c - cases));
    fs::create_directory(folder);
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      paths.push_back((dir_.path() / name).string());
      d88test::RunProcess(kExtract, {kExtract, paths.back()}, folder);
    }
    std::vector<std::string> args = {"--sums"};
    args.insert(args.end(), paths.begin(), paths.end());
    const ProcessResult sums = Info(args);
    EXPECT_EQ(sums.status, c.status);
    EXPECT_EQ(sums.err, "");
    EXPECT_EQ(Lines(sums.out).size(), c.files);
    EXPECT_EQ(ListedNames(sums.out), FolderFiles(folder));
    dir_.Write(folder.filename().string() + "/SHA256SUMS", Bytes(sums.out.begin(), sums.out.end()));
    const ProcessResult check =
        d88test::RunProcess(kSha256sum, {kSha256sum, "-c", "--strict", "SHA256SUMS"}, folder);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(Occurrences(check.out, ": OK\n"), c.files);

    std::vector<std::string> fromJson = Lines(JsonRead(kKeptSums, paths, c.status));
    std::vector<std::string> listed = Lines(sums.out);
    std::sort(fromJson.begin(), fromJson.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(fromJson, listed);
  }
}

}  // namespace
