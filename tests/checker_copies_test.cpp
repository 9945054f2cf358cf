// kalmido-info over several dumps of the set, run as its users run it:
// each file's copies compared, the files that more than one dump
// confirms, the one line that advises the merge; and --sums, whose list
// sha256sum -c accepts in the folder that kalmido-extract filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imagebuilder/kalmidoset.h"
#include "tests/support/harness.h"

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

enum class Change { kNone, kZeroed, kMarked, kMissing };

// The whole set, disk 1's sector at track 76 R 3 changed as asked.
Bytes Dump(Change change) {
  std::vector<Bytes> disks;
  for (int disk = 0; disk <= 3; ++disk) {
    d88build::DiskBuilder builder = d88build::SetDisk(disk, disk);
    if (disk == 1 && change != Change::kNone) {
      std::vector<d88build::Sector> sectors = d88build::StandardSectors(kTrack, disk);
      d88build::Sector& sector = sectors[kRecord - 1];
      if (change == Change::kZeroed) {
        std::fill(sector.data.begin(), sector.data.end(), uint8_t{0});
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

// The JSON's facts of the copies: the merge command, the confirmed
// files, and each copy of MUS101: its copies' count, agreement, first
// differing sector (track/R) and the copies confirming the kept one.
constexpr char kCopiesDigest[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(d["merge"]["command"] if d["merge"] else None)
print(d["verdict"]["confirmedFiles"])
for image in d["images"]:
    for disk in image["disks"]:
        for f in disk["files"]:
            if f["name"] == "MUS101":
                c = f["copies"]
                at = c["firstDiffering"]
                print(c["count"], c["agree"], at and f'{at["track"]}/{at["r"]}', c["confirming"])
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
        d88test::RunProcess(kPython, {kPython, "-c", script, json}, dir_.path());
    EXPECT_EQ(parsed.err, "");
    return parsed.out;
  }

  // Writes the dumps as "dump 1.d88", "dump 2.d88"... and returns their names.
  std::vector<std::string> WriteDumps(const std::vector<Change>& changes) const {
    std::vector<std::string> names;
    for (size_t i = 0; i < changes.size(); ++i) {
      names.push_back("dump " + std::to_string(i + 1) + ".d88");
      dir_.Write(names.back(), Dump(changes[i]));
    }
    return names;
  }

  d88test::TempDir dir_;
};

TEST_F(CheckerCopiesTest, ComparesTheCopiesOfEachFile) {
  const std::string differ = std::string("copies differ at ") + kSectorText;
  const struct {
    const char* what;
    std::vector<Change> dumps;
    int status;
    std::string mus101;  // how MUS101's line ends in every copy
    size_t agreeing;     // file lines that say the copies agree
    std::string verdict;
    bool advised;
    std::string json;  // after the command: confirmed files, MUS101's copies
  } cases[] = {
      {"two identical dumps",
       {Change::kNone, Change::kNone},
       0,
       "2 copies agree",
       68,
       "set: complete, 34 of 34 files; 34 files confirmed by more than one dump",
       false,
       "34\n2 True None 2\n2 True None 2\n"},
      {"a sector zeroed, unmarked, in the second",
       {Change::kNone, Change::kZeroed},
       0,
       differ,
       66,
       "set: complete, 34 of 34 files; 33 files confirmed by more than one dump",
       true,
       "33\n2 False 76/3 1\n2 False 76/3 1\n"},
      {"a sector marked in the first, sound in the second",
       {Change::kMarked, Change::kNone},
       0,
       "2 copies agree",
       68,
       "set: complete, 34 of 34 files; 34 files confirmed by more than one dump",
       true,
       "34\n2 True None 2\n2 True None 2\n"},
      {"a sector missing from the second",
       {Change::kNone, Change::kMissing},
       4,
       differ,
       66,
       "set: incomplete, 33 of 34 files complete, 1 partial; 33 files confirmed by more than "
       "one dump",
       true,
       "33\n2 False 76/3 0\n2 False 76/3 0\n"},
      {"two right copies, then a wrong one that the folder keeps",
       {Change::kNone, Change::kNone, Change::kZeroed},
       0,
       differ,
       99,
       "set: complete, 34 of 34 files; 33 files confirmed by more than one dump",
       true,
       "33\n3 False 76/3 1\n3 False 76/3 1\n3 False 76/3 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> names = WriteDumps(c.dumps);
    const ProcessResult result = Info(names);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, "");
    const std::string flat = Flat(result.out);
    EXPECT_EQ(Occurrences(flat, "MUS101"), c.dumps.size());
    EXPECT_EQ(Occurrences(flat, c.mus101 + " MUS102"), c.dumps.size()) << result.out;
    EXPECT_EQ(Occurrences(flat, "2 copies agree") + Occurrences(flat, "3 copies agree"),
              c.agreeing);
    // The advice names every dump as a shell word, on the line before the verdict.
    std::string command = "kalmido-merge -o merged.d88";
    for (const std::string& name : names) {
      command += " '" + name + "'";
    }
    EXPECT_EQ(Occurrences(result.out, "kalmido-merge"), c.advised ? 1U : 0U);
    if (c.advised) {
      const std::string advice = "to take the best copy of each sector: " + command + "\nset: ";
      EXPECT_EQ(Occurrences(result.out, advice), 1U) << result.out;
    }
    EXPECT_NE(flat.find(c.verdict), std::string::npos) << result.out;

    EXPECT_EQ(JsonRead(kCopiesDigest, names, c.status),
              (c.advised ? command : "None") + "\n" + c.json);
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
  EXPECT_EQ(JsonRead(kCopiesDigest, names, result.status).substr(0, command.size() + 1),
            command + "\n");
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
      {"a wrong copy written last", {Change::kNone, Change::kZeroed}, 0, 34},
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
