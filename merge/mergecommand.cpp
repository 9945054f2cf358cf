// kalmido-merge: reads every dump given, finds the copies of each disk of
// the set among their disks, weighs every copy of every sector, writes the
// merged image through a temporary file and says how each disk and file
// came out and which tracks to read again.
#include "merge/mergecommand.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "capture/diskdecode.h"
#include "console/commandline.h"
#include "console/exitstatus.h"
#include "console/globals.h"
#include "console/messages.h"
#include "console/shownpath.h"
#include "merge/mergedisk.h"
#include "merge/mergereport.h"
#include "merge/sources.h"
#include "output/outputfile.h"
#include "output/outputplace.h"
#include "report/words.h"
#include "survey/openimage.h"

namespace {

using kalmido::kExitCannotStart;
using kalmido::kExitOutputFailed;
using kalmido::kExitReadFailed;
using kalmido::kExitSetIncomplete;
using kalmido::kExitSuccess;
using kalmido::ShownPath;
using kalmido::merge::kMaxDumps;

constexpr const char* kSynopses[] = {" -o OUT.d88 [--json] DUMP...", nullptr};

constexpr const char* kHelp =
    "Merges several dumps of the KALMIDO II set, each a D88 image read from\n"
    "the same floppies, into one image OUT.d88 that holds the best copy of\n"
    "every sector. A disk is a copy of a disk of the set by its boot sector,\n"
    "or else by the sectors it shares with one that is. A dump named twice or\n"
    "copied byte for byte counts once. Each sector is clean (a copy read\n"
    "without a mark; where clean copies disagree it is contested, and more\n"
    "than half of them must agree, or it is undecided and so is its file),\n"
    "voted (no clean copy, but most of three or more whole copies agree byte\n"
    "for byte; it keeps its mark) or unresolved (the first copy, with its\n"
    "mark). A disk of a capture (SCP, HFE) that is none of the set is\n"
    "written after the set's disks as read: any capture converts. The report\n"
    "says which tracks to read again, then how each disk and file came out.\n"
    "At most 16 dumps; DUMP - is standard input.\n"
    "\n"
    "  -o, --output OUT  write the merged image to OUT, through a temporary\n"
    "                    file beside it; never one of the dumps; a FIFO or a\n"
    "                    device is written into, and - is standard output\n"
    "                    (the report then goes to standard error)\n"
    "  -j, --json        write the report as one JSON document\n"
    "  -V, --version     print the version\n"
    "  -h, --help        print this help\n"
    "\n"
    "Exit status: 0 every file of the set is complete in the merged image\n"
    "(or no dump holds a disk of the set and captures were converted), and\n"
    "every converted sector is clean; 1 a bad command line, or a dump cannot\n"
    "be opened; 2 the merged image or standard output could not be written;\n"
    "3 a read of a dump failed; 4 the merged image was written but some file\n"
    "is not complete or some converted sector is not clean (or no disk of\n"
    "the set was found, no capture decoded, and nothing was written).\n";

// The leading colon: getopt_long tells a missing value (':') from an
// unknown option ('?').
constexpr const char* kShortOptions = ":o:jVh";
constexpr option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"json", no_argument, nullptr, 'j'},
    kalmido::kVersionOption,
    kalmido::kHelpOption,
    kalmido::kEndOfOptions,
};

constexpr kalmido::ToolCommand kMergeCommand = {
    "kalmido-merge", kSynopses, kHelp, kShortOptions, kLongOptions, kalmido::SharedLines::kNamed,
};

// getopt_long orders the vector it reads, so it reads a copy.
constexpr int kMaxArguments = 2 * kMaxDumps + 16;

// The readers of the dumps, all open at once: each sector is weighed
// across them. Plain storage, made into a reader only for a dump given, so
// that each touches only as much of its window and track cache as its dump
// needs.
alignas(d88::D88Image) unsigned char g_dumpStorage[kMaxDumps][sizeof(d88::D88Image)];
kalmido::merge::MatchBuffers g_matchBuffers;
kalmido::merge::CopyBuffers g_copyBuffers;
// Plain storage that each run makes into fresh objects, so that their
// first values are not carried in the executable.
alignas(kalmido::merge::MergedDisk) unsigned char g_diskStorage[sizeof(kalmido::merge::MergedDisk)];
kalmido::merge::MergedDisk* g_merged = nullptr;  // made in g_diskStorage once a process
alignas(
    kalmido::merge::MergeFacts) unsigned char g_factsStorage[sizeof(kalmido::merge::MergeFacts)];
// kalmido-info's facts of one dump at a time, for the disks past a broken
// header that its scan finds.
alignas(kalmido::ImageFacts) unsigned char g_scanStorage[sizeof(kalmido::ImageFacts)];
// What the capture a dump was decoded from said, while it is opened: kept
// out of the stack, as it is large.
capture::CaptureSummary g_openedCapture;

struct Options {
  const char* programName = nullptr;  // as shown: escaped
  const char* output = nullptr;
  const char* const* dumps = nullptr;
  int dumpCount = 0;
  bool json = false;
};

bool ReadOption(int option, Options& options) {
  switch (option) {
    case 'o':
      // Two outputs would leave one of them unwritten, or the wrong one.
      if (options.output != nullptr) {
        std::fprintf(stderr, "%s: -o is given twice: one merged image at a time\n",
                     options.programName);
        return false;
      }
      options.output = optarg;
      return true;
    case 'j':
      options.json = true;
      return true;
    default:
      return false;
  }
}

// What the command line asks for, checked together once the options are
// read; false, with the reason on stderr, for what cannot be run.
bool TakeOperands(const kalmido::CommandLine& line, Options& options) {
  options.dumps = line.Operands();
  options.dumpCount = line.OperandCount();
  if (options.output == nullptr || options.dumpCount < 1) {
    line.PrintUsage(stderr);
    return false;
  }
  if (options.output[0] == '\0') {
    std::fprintf(stderr, "%s: the merged image goes to a file, not \"%s\"\n", options.programName,
                 ShownPath(options.output).Text());
    return false;
  }
  return kalmido::TakesPaths(options.programName, options.dumps, options.dumpCount, kMaxDumps,
                             "dumps");
}

bool OpenDumps(const Options& options, kalmido::merge::Dumps& dumps) {
  for (int i = 0; i < options.dumpCount; ++i) {
    const char* path = options.dumps[i];
    auto* image = new (g_dumpStorage[i]) d88::D88Image;
    dumps.images[i] = image;
    dumps.count = i + 1;
    dumps.paths[i] = path;
    // The same file named again is one read: it is not opened twice, so a
    // FIFO named twice never waits for a second writer.
    dumps.files[i] = kalmido::StatInput(path);
    const int32_t same = kalmido::SameFileBefore(dumps.files, i);
    if (same >= 0) {
      dumps.witnesses[i] = kalmido::Witness{kalmido::Repeat::kSameFile, same};
      continue;
    }
    int openError = 0;
    if (!kalmido::OpenImageOperand(*image, options.programName, path, openError,
                                   &g_openedCapture)) {
      return false;
    }
    dumps.decoded[i] = g_openedCapture.kind != capture::Kind::kNone;
  }
  return true;
}

void CloseDumps(kalmido::merge::Dumps& dumps) {
  for (int32_t d = 0; d < dumps.count; ++d) {
    dumps.images[d]->~D88Image();
  }
}

// The dump that the output names, through any link: writing it would
// destroy what is being merged. -1 when none.
// A dump decoded from a capture is read from a spool: the file named, as
// stat found it before it was opened, counts as well.
int32_t DumpAtOutput(const kalmido::merge::Dumps& dumps, const char* output) {
  struct stat status {};
  if (lstat(output, &status) != 0) {
    return -1;
  }
  const kalmido::InputFile named = kalmido::StatInput(output);
  for (int32_t d = 0; d < dumps.count; ++d) {
    const d88::D88Image& image = *dumps.images[d];
    const kalmido::InputFile& dump = dumps.files[d];
    if ((S_ISLNK(status.st_mode) ? image.IsImageAt(output) : image.IsImage(status)) ||
        kalmido::SameFile(named, dump)) {
      return d;
    }
  }
  return -1;
}

// What writing a disk of the merged image gave: the run's status so far.
// written false: a copy read again for writing was not what it was when
// weighed, or a disk to write as read was not there whole.
int WrittenStatus(const Options& options, kalmido::merge::Dumps& dumps,
                  const d88write::D88Writer& writer, bool written) {
  if (writer.Error() != 0) {
    return kExitOutputFailed;
  }
  if (kalmido::merge::ReportDumpReadFailures(dumps) != kExitSuccess) {
    return kExitReadFailed;
  }
  if (!written) {
    std::fprintf(kalmido::FlushStdoutForStderr(),
                 "%s: a dump changed while it was merged: %s is not written\n", options.programName,
                 ShownPath(options.output).Text());
    return kExitReadFailed;
  }
  return kExitSuccess;
}

// Weighs and writes every disk of the set that the dumps hold, disk by
// disk; returns the run's status so far.
int MergeDisks(const Options& options, kalmido::merge::Dumps& dumps,
               kalmido::merge::MergeFacts& facts, d88write::D88Writer& writer) {
  for (int32_t disk = 0; disk < kalmido::kSetDiskCount; ++disk) {
    kalmido::merge::DiskSummary& summary = facts.disks[disk];
    if (summary.sources.count == 0) {
      continue;
    }
    // Made once a process: the weighing sets every track and count it
    // reads, and making 164 tracks of room afresh for each disk costs more
    // than weighing a real one.
    if (g_merged == nullptr) {
      g_merged = new (g_diskStorage) kalmido::merge::MergedDisk;
    }
    kalmido::merge::MergedDisk& merged = *g_merged;
    kalmido::merge::WeighDisk(dumps, summary.sources, g_copyBuffers, merged);
    kalmido::merge::SummariseDisk(merged, disk, summary);
    kalmido::merge::CountDumpCopies(merged, facts);
    const int readStatus = kalmido::merge::ReportDumpReadFailures(dumps);
    if (readStatus != kExitSuccess) {
      return readStatus;
    }
    const bool written = kalmido::merge::WriteDisk(writer, dumps, merged, summary.headerSource,
                                                   g_copyBuffers.sources[0].spill);
    const int status = WrittenStatus(options, dumps, writer, written);
    if (status != kExitSuccess) {
      return status;
    }
  }
  return kExitSuccess;
}

// Writes each disk decoded from a capture that is no copy of a disk of
// the set, as read, after the set's; returns the run's status so far.
int ConvertDisks(const Options& options, kalmido::merge::Dumps& dumps,
                 const kalmido::merge::MergeFacts& facts, d88write::D88Writer& writer) {
  int status = kExitSuccess;
  kalmido::merge::ForEachConverted(facts, [&](int32_t d, int32_t p) {
    if (status == kExitSuccess) {
      const bool written =
          kalmido::merge::WriteConvertedDisk(writer, dumps, kalmido::merge::Source{d, p}, g_buffer);
      status = WrittenStatus(options, dumps, writer, written);
    }
  });
  return status;
}

// The merged image's disks: the set's, then those converted.
int WriteDisks(const Options& options, kalmido::merge::Dumps& dumps,
               kalmido::merge::MergeFacts& facts, d88write::D88Writer& writer) {
  const int status = MergeDisks(options, dumps, facts, writer);
  return status == kExitSuccess ? ConvertDisks(options, dumps, facts, writer) : status;
}

// Reads the written image back as the extraction reads an image, so that
// what the report says of each disk and file is what a cut of it finds;
// returns the run's status so far.
int JudgeWrittenImage(const Options& options, kalmido::merge::MergeFacts& facts, const char* path,
                      std::FILE* spool) {
  errno = 0;
  if (!(spool != nullptr ? g_image.OpenStream(spool) : g_image.Open(path))) {
    const int error = errno;
    std::fprintf(kalmido::FlushStdoutForStderr(), "%s: cannot read back %s: %s\n",
                 options.programName, ShownPath(options.output).Text(),
                 kalmido::OpenFailureReason(error));
    return kExitOutputFailed;
  }
  int status = kalmido::ReportReadFailure(g_image, options.output, kalmido::kDiskChain);
  int32_t position = 0;
  for (int32_t disk = 0; disk < kalmido::kSetDiskCount; ++disk) {
    if (facts.disks[disk].present) {
      kalmido::merge::JudgeWrittenDisk(g_image, position, g_buffer, disk, facts.disks[disk]);
      status = kalmido::WorseStatus(status,
                                    kalmido::ReportReadFailure(g_image, options.output, position));
      ++position;
    }
  }
  // Each disk written as read stands where the report places it.
  for (const int32_t end = position + facts.DisksConverted(); position < end; ++position) {
    if (!g_image.SelectDisk(position)) {
      std::fprintf(kalmido::FlushStdoutForStderr(),
                   "%s: cannot read back %s: no disk at position %d\n", options.programName,
                   ShownPath(options.output).Text(), position);
      status = kalmido::WorseStatus(status, kExitOutputFailed);
    }
    status =
        kalmido::WorseStatus(status, kalmido::ReportReadFailure(g_image, options.output, position));
  }
  g_image.Close();
  // The image was written, but what it holds cannot be told.
  return status == kExitSuccess ? kExitSuccess : kExitOutputFailed;
}

// Writes the merged image into a spool, reads it back from there, then
// copies it into the stream; returns the run's status so far.
int WriteToStream(const Options& options, const kalmido::OutputPlace& output,
                  kalmido::merge::Dumps& dumps, kalmido::merge::MergeFacts& facts) {
  std::FILE* spool = kalmido::OpenImageSpool(options.programName);
  if (spool == nullptr) {
    return kExitOutputFailed;
  }
  d88write::D88Writer writer(spool);
  int status = WriteDisks(options, dumps, facts, writer);
  if (status == kExitSuccess) {
    status = JudgeWrittenImage(options, facts, nullptr, spool);
  }
  if (status == kExitSuccess &&
      !kalmido::CopyToStream(options.programName, options.output, output, spool)) {
    status = kExitOutputFailed;
  }
  std::fclose(spool);
  return status;
}

// Writes the merged image through a temporary file of outputs beside the
// file at path; returns the run's status so far.
int WriteToFile(const Options& options, const char* path, kalmido::merge::Dumps& dumps,
                kalmido::merge::MergeFacts& facts, kalmido::OutputFiles& outputs) {
  if (!outputs.BeginReplacement(path)) {
    return kExitOutputFailed;
  }
  d88write::D88Writer writer(outputs.File());
  const int status = WriteDisks(options, dumps, facts, writer);
  if (status == kExitReadFailed) {
    outputs.AbandonReplacement();
    return status;
  }
  // The rename lasts through a crash only once its folder is synced.
  if (!outputs.FinishReplacement(path, writer.Error()) || !outputs.SyncOutputFolder()) {
    return kExitOutputFailed;
  }
  return JudgeWrittenImage(options, facts, path, nullptr);
}

// Writes the merged image where the output's kind says; returns the run's
// status so far.
int WriteMerged(const Options& options, const kalmido::OutputPlace& output,
                kalmido::merge::Dumps& dumps, kalmido::merge::MergeFacts& facts,
                kalmido::OutputFiles& outputs) {
  bool any = facts.DisksConverted() > 0;
  for (const auto& disk : facts.disks) {
    any = any || disk.sources.count > 0;
  }
  if (!any) {
    std::fprintf(kalmido::FlushStdoutForStderr(),
                 "%s: no disk of the set in the dumps: %s is not written\n", options.programName,
                 ShownPath(options.output).Text());
    kalmido::merge::ReportForeignDumps(options.programName, facts);
    return kExitSetIncomplete;
  }
  return output.kind == kalmido::OutputKind::kFile
             ? WriteToFile(options, output.path, dumps, facts, outputs)
             : WriteToStream(options, output, dumps, facts);
}

int Merge(const Options& options, kalmido::merge::Dumps& dumps, kalmido::OutputFiles& outputs) {
  static kalmido::OutputPlace output;
  if (!kalmido::PlaceOutput(options.programName, options.output, output)) {
    return kExitOutputFailed;
  }
  const int32_t clash = DumpAtOutput(dumps, options.output);
  if (clash >= 0) {
    std::fprintf(kalmido::FlushStdoutForStderr(),
                 "%s: cannot write %s: it is dump %d, being merged\n", options.programName,
                 ShownPath(options.output).Text(), clash + 1);
    return kExitOutputFailed;
  }
  auto& facts = *new (g_factsStorage) kalmido::merge::MergeFacts;
  facts.output = options.output;
  facts.dumpCount = dumps.count;
  for (int32_t d = 0; d < dumps.count; ++d) {
    facts.paths[d] = dumps.paths[d];
  }
  auto& scan = *new (g_scanStorage) kalmido::ImageFacts;
  kalmido::merge::FindSources(dumps, g_buffer, g_matchBuffers, scan, facts);
  for (int32_t d = 0; d < dumps.count; ++d) {
    facts.witnesses[d] = dumps.witnesses[d];
  }
  const int readStatus = kalmido::merge::ReportDumpReadFailures(dumps);
  if (readStatus != kExitSuccess) {
    return readStatus;
  }
  // The report is of an image written and read back whole: only such a
  // run's status is still a success here.
  const int status = WriteMerged(options, output, dumps, facts, outputs);
  if (status != kExitSuccess) {
    return status;
  }
  kalmido::ReportWriter out(output.ReportStream());
  if (options.json) {
    kalmido::merge::WriteMergeJson(out, facts);
  } else {
    kalmido::merge::WriteMergeText(out, facts);
  }
  if (!out.Finish()) {
    return kExitOutputFailed;
  }
  return facts.Succeeded() ? kExitSuccess : kExitSetIncomplete;
}

}  // namespace

int RunMerge(int argc, const char* const* argv, kalmido::OutputFiles& outputs) {
  kalmido::CommandLine line(kMergeCommand, argc, argv);
  Options options;
  options.programName = line.ProgramName();
  char* copy[kMaxArguments + 1];
  if (!line.ReadOptions(copy, kMaxArguments + 1,
                        [&options](int option) { return ReadOption(option, options); })) {
    return line.ExitStatus();
  }
  if (!TakeOperands(line, options)) {
    return kExitCannotStart;
  }
  kalmido::CatchInterruptions();
  kalmido::merge::Dumps dumps;
  int status = kExitCannotStart;
  if (OpenDumps(options, dumps)) {
    status = Merge(options, dumps, outputs);
  }
  CloseDumps(dumps);
  return status;
}
