// kalmido-info: what images hold, and why each disk is or is not
// recognised and each file complete, doubtful, partial or missing; and
// whether the images yield the whole set. It reads through the same reader,
// recognition, catalogues and cut rule as the extraction, and writes
// nothing to disk.
#include "checker/infocommand.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "checker/jsonreport.h"
#include "checker/listing.h"
#include "checker/sentences.h"
#include "checker/sums.h"
#include "checker/textreport.h"
#include "checker/verdict.h"
#include "console/commandline.h"
#include "console/disknumber.h"
#include "console/exitstatus.h"
#include "console/globals.h"
#include "console/messages.h"
#include "console/shownpath.h"
#include "report/reportwriter.h"
#include "report/words.h"
#include "survey/facts.h"
#include "survey/filecopies.h"
#include "survey/openimage.h"
#include "survey/witness.h"

namespace {

using kalmido::kExitCannotStart;
using kalmido::kExitSuccess;

constexpr const char* kSynopses[] = {" [--as N] [--map | --json | --sums] IMAGE...",
                                     " --tracks P IMAGE", nullptr};

constexpr const char* kHelp =
    "Shows what D88 images hold and whether they yield the whole KALMIDO II\n"
    "set, intact. Each IMAGE is judged in turn, as running kalmido-extract on\n"
    "each in one folder would leave it: the last copy written of a file wins.\n"
    "For each disk: how its boot sector makes it a disk of the set or not,\n"
    "whether each of its files is complete, doubtful (every byte there, but a\n"
    "sector marked by the imaging drive), partial or missing, and warnings of\n"
    "damage; a last line gives the verdict. IMAGE - is standard input.\n"
    "\n"
    "  -a, --as N      take every disk as disk N of the set, as kalmido-extract\n"
    "                  IMAGE N does: only N's first character counts, 0 to 3\n"
    "  -m, --map       draw each recognised disk's catalogued sectors as a grid\n"
    "  -j, --json      write the report as one JSON document\n"
    "  -s, --sums      write the SHA-256 of each file the runs leave in the\n"
    "                  folder, as sha256sum does, for sha256sum -c there\n"
    "  -t, --tracks P  list the present tracks of the disk at position P (from\n"
    "                  0) in the image, with the sector identifiers C/H/R/N of\n"
    "                  each in stored order; IMAGE P says the same where no\n"
    "                  file is named P\n"
    "  -V, --version   print the version\n"
    "  -h, --help      print this help\n"
    "\n"
    "Exit status: 0 the set is complete (with --as N, all of disk N's files);\n"
    "1 a bad command line, or an image cannot be opened; 2 standard output\n"
    "could not be written; 3 a read of an image failed; 4 the set (or disk\n"
    "N's files) is incomplete, doubtful, undecided (reads that disagree), or\n"
    "another disk's taken by --as.\n";

// The leading colon makes a missing value a refusal of its own (':'), told
// apart from an option that is unknown or given a value it does not take.
constexpr const char* kShortOptions = ":a:mjst:Vh";
constexpr option kLongOptions[] = {
    {"as", required_argument, nullptr, 'a'},
    {"map", no_argument, nullptr, 'm'},
    {"json", no_argument, nullptr, 'j'},
    {"sums", no_argument, nullptr, 's'},  // the digests, for sha256sum -c
    {"tracks", required_argument, nullptr, 't'},
    kalmido::kVersionOption,
    kalmido::kHelpOption,
    kalmido::kEndOfOptions,
};

constexpr kalmido::ToolCommand kInfoCommand = {
    "kalmido-info", kSynopses, kHelp, kShortOptions, kLongOptions, kalmido::SharedLines::kNamed,
};

// getopt_long orders the vector it reads, so it reads a copy: the
// caller's stays as it was. More arguments than this are refused.
constexpr int kMaxArguments = 2 * kalmido::kMaxImages + 16;

// Large enough for the longest track listing: kept out of the stack.
kalmido::TrackScratch g_trackScratch;
// What the capture an image was decoded from said of each of its tracks
// and sectors, the image being read: kept out of the stack.
capture::CaptureSummary g_captured;
// Every image's facts, gathered before the report so that each copy of a
// file can say whether a later copy writes over it. Plain storage that
// each run makes into fresh facts: an object with the facts' first values
// would carry 2.4 MB of them in the executable.
alignas(kalmido::CheckFacts) unsigned char g_factsStorage[sizeof(kalmido::CheckFacts)];

kalmido::CheckFacts& FreshFacts() { return *new (g_factsStorage) kalmido::CheckFacts; }

struct Options {
  const char* programName = nullptr;  // as shown: escaped
  const char* const* images = nullptr;
  int imageCount = 0;
  const char* tracks = nullptr;  // --tracks P, or the P of IMAGE P
  int32_t diskNo = kalmido::kAutomatic;
  bool map = false;
  bool json = false;
  bool sums = false;
};

// Decimal digits only: the value, or -1 when the text is none or is not
// below limit.
int32_t ParseBelow(const char* text, int32_t limit) {
  if (*text == '\0') {
    return -1;
  }
  int32_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || value >= limit) {
      return -1;
    }
    value = value * 10 + (*p - '0');
  }
  return value < limit ? value : -1;
}

bool IsDecimal(const char* text) {
  return *text != '\0' && std::strspn(text, "0123456789") == std::strlen(text);
}

bool Exists(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0;
}

bool ReadOption(int option, Options& options) {
  switch (option) {
    case 'a':
      if (!kalmido::ParseDiskNo(optarg, options.diskNo)) {
        std::fprintf(stderr, "%s: --as takes a disk of the set, 0 to 3, not \"%s\"\n",
                     options.programName, kalmido::ShownPath(optarg).Text());
        return false;
      }
      return true;
    case 'm':
      options.map = true;
      return true;
    case 'j':
      options.json = true;
      return true;
    case 's':
      options.sums = true;
      return true;
    case 't':
      options.tracks = optarg;
      return true;
    default:
      return false;
  }
}

// The IMAGE P form of the listing, kept where it cannot be mistaken for
// two images: two operands, the second all digits and naming no file.
bool TakeListingOperand(Options& options) {
  if (options.tracks != nullptr || options.imageCount != 2 || !IsDecimal(options.images[1])) {
    return true;
  }
  if (Exists(options.images[1])) {
    std::fprintf(stderr,
                 "%s: %s is both a disk position and a file: say --tracks %s, or ./%s for the "
                 "file\n",
                 options.programName, options.images[1], options.images[1], options.images[1]);
    return false;
  }
  options.tracks = options.images[1];
  options.imageCount = 1;
  return true;
}

// What the options ask for, checked together; false, with the reason on
// stderr, for a combination that makes no sense.
bool CheckCombination(const kalmido::CommandLine& line, const Options& options) {
  if (options.imageCount < 1) {
    line.PrintUsage(stderr);
    return false;
  }
  if (options.map && options.json) {
    std::fprintf(stderr, "%s: --map and --json cannot be combined\n", options.programName);
    return false;
  }
  if (options.sums && (options.map || options.json || options.tracks != nullptr)) {
    std::fprintf(stderr, "%s: --sums lists digests alone: no --map, --json or --tracks with it\n",
                 options.programName);
    return false;
  }
  if (options.tracks != nullptr &&
      (options.map || options.json || options.diskNo != kalmido::kAutomatic)) {
    std::fprintf(stderr, "%s: --as, --map and --json speak of the set, not of one disk's tracks\n",
                 options.programName);
    return false;
  }
  if (options.tracks != nullptr && options.imageCount != 1) {
    std::fprintf(stderr, "%s: --tracks lists the tracks of one image\n", options.programName);
    return false;
  }
  return kalmido::TakesPaths(options.programName, options.images, options.imageCount,
                             kalmido::kMaxImages, "images");
}

// The images, once the options are read; false, with the reason on
// stderr, for what cannot be run.
bool TakeOperands(const kalmido::CommandLine& line, Options& options) {
  options.images = line.Operands();
  options.imageCount = line.OperandCount();
  return TakeListingOperand(options) && CheckCombination(line, options);
}

// The read failure of one disk's gathering, on stderr; false when none
// failed. A disk found off the chain has no position: its failure is named
// by offset.
bool ReportDiskReadError(const kalmido::DiskFacts& disk, const char* name) {
  if (disk.readFailed) {
    kalmido::ReportReadError(disk.readError, name,
                             disk.PastBrokenHeader() ? kalmido::kDiskChain : disk.index);
  }
  return disk.readFailed;
}

// The read failures of one image's gathering, on stderr; returns the
// status they give the run. The same file named again was not read again:
// its failures are the earlier name's.
int ReportReadErrors(const kalmido::ImageFacts& facts) {
  if (facts.witness.repeat == kalmido::Repeat::kSameFile) {
    return kExitSuccess;
  }
  const char* name = kalmido::ImageName(facts.path);
  int status = kExitSuccess;
  if (facts.chainReadFailed) {
    kalmido::ReportReadError(facts.chainReadError, name, kalmido::kDiskChain);
    status = kalmido::kExitReadFailed;
  }
  for (int32_t index = 0; index < facts.diskCount; ++index) {
    if (ReportDiskReadError(facts.disks[index], name)) {
      status = kalmido::kExitReadFailed;
    }
  }
  for (int32_t k = 0; k < facts.foundCount; ++k) {
    if (ReportDiskReadError(facts.found[k], name)) {
      status = kalmido::kExitReadFailed;
    }
  }
  return status;
}

// An earlier input gathered whole, with no read that failed and no
// capture decoded, that holds the bytes whose print is given; -1 where
// none does.
int32_t GatheredTwin(int32_t i, const kalmido::CheckFacts& facts,
                     const kalmido::FilePrint* prints) {
  for (int32_t j = 0; j < i && prints[i].known; ++j) {
    const kalmido::ImageFacts& earlier = facts.images[j];
    if (earlier.opened && !earlier.ReadFailed() && earlier.capture.kind == capture::Kind::kNone &&
        kalmido::SamePrint(prints[j], prints[i])) {
      return j;
    }
  }
  return -1;
}

// Gathers the open image as input i after its print was taken: a read of
// the print that failed is the image's, as when the print comes after.
void GatherPrinted(const char* path, int32_t i, kalmido::CheckFacts& facts) {
  const bool printFailed = g_image.HasReadError();
  const d88::ReadError printError = printFailed ? g_image.GetReadError() : d88::ReadError{};
  g_image.StartReads();
  kalmido::GatherImage(g_image, g_buffer, path, facts);
  kalmido::ImageFacts& image = facts.images[i];
  if (printFailed && !image.ReadFailed()) {
    image.chainReadFailed = true;
    image.chainReadError = printError;
  }
}

// Gathers the open image as input i, where another input may hold the
// same bytes. A D88 image opened cleanly is printed first, and where an
// earlier input gathered holds its bytes, that one's facts stand for its
// own: a copy of a hostile image costs a read of it and no more.
void GatherTwinnable(const char* path, int32_t i, kalmido::FilePrint* prints,
                     kalmido::CheckFacts& facts) {
  if (g_captured.kind != capture::Kind::kNone || g_image.HasReadError()) {
    kalmido::GatherImage(g_image, g_buffer, path, facts);
    kalmido::NoteCapture(facts.images[i], g_captured);
    prints[i] = kalmido::PrintImage(g_image, g_buffer, facts.images[i]);
    return;
  }
  prints[i] = kalmido::PrintFile(g_image, g_buffer);
  const int32_t twin = GatheredTwin(i, facts, prints);
  if (twin >= 0) {
    kalmido::NoteSameBytes(path, twin, facts);
  } else {
    GatherPrinted(path, i, facts);
  }
}

// Gathers input i, the same file as an earlier input or a file to open;
// where another input may hold the same bytes, its print too. False when
// it cannot be opened.
bool GatherInput(const Options& options, int32_t i, const kalmido::InputFile* files,
                 kalmido::FilePrint* prints, kalmido::CheckFacts& facts) {
  const char* path = options.images[i];
  const int32_t same = kalmido::SameFileBefore(files, i);
  if (same >= 0 && facts.images[same].opened) {
    kalmido::NoteSameFile(path, same, facts);
    return true;
  }
  int openError = 0;
  const bool opened =
      kalmido::OpenImageOperand(g_image, options.programName, path, openError, &g_captured);
  if (opened && kalmido::MayHaveTwin(files, options.imageCount, files[i])) {
    GatherTwinnable(path, i, prints, facts);
  } else if (opened) {
    kalmido::GatherImage(g_image, g_buffer, path, facts);
    kalmido::NoteCapture(facts.images[i], g_captured);
  } else {
    kalmido::NoteUnopenedImage(path, openError, facts);
  }
  g_image.Close();
  return opened;
}

// Gathers every image in turn; one that cannot be opened is noted and
// the others are still gathered. kExitCannotStart when one could not be.
// An input that is the same file as an earlier one is not opened again,
// and one that holds the same bytes as an earlier one is marked: a copy
// of a dump is no second read.
int GatherImages(const Options& options, kalmido::CheckFacts& facts) {
  facts.diskNo = options.diskNo;
  kalmido::InputFile files[kalmido::kMaxImages];
  kalmido::FilePrint prints[kalmido::kMaxImages];
  for (int32_t i = 0; i < options.imageCount; ++i) {
    files[i] = kalmido::StatInput(options.images[i]);
  }
  int status = kExitSuccess;
  for (int32_t i = 0; i < options.imageCount; ++i) {
    if (!GatherInput(options, i, files, prints, facts)) {
      status = kExitCannotStart;
    }
  }
  kalmido::MarkSameBytes(facts, prints);
  kalmido::MarkOverwrittenCopies(facts);
  kalmido::CompareCopies(facts);
  return status;
}

// The report on the whole set, as text or JSON; returns the run's status.
int ReportSet(kalmido::ReportWriter& out, const Options& options) {
  kalmido::CheckFacts& facts = FreshFacts();
  int status = GatherImages(options, facts);
  const kalmido::SetVerdict verdict = kalmido::JudgeSet(facts);
  if (options.json) {
    kalmido::WriteJsonReport(out, facts, verdict);
  } else if (options.sums) {
    kalmido::WriteSums(out, facts);
  } else {
    kalmido::WriteCheckReport(out, facts, verdict, options.map);
  }
  // The read failures follow the whole report, also where both streams
  // are one.
  out.Flush();
  for (int32_t i = 0; i < facts.imageCount; ++i) {
    status = kalmido::WorseStatus(status, ReportReadErrors(facts.images[i]));
  }
  if (!verdict.Complete()) {
    status = kalmido::WorseStatus(status, kalmido::kExitSetIncomplete);
  }
  return status;
}

// The listing of the disk at position options.tracks; returns the run's
// status. A read that failed while the chain was found is said first: it
// may be why the disk is not there.
int ListTracks(kalmido::ReportWriter& out, const Options& options) {
  const char* path = options.images[0];
  if (!IsDecimal(options.tracks)) {
    std::fprintf(stderr, "%s: not a disk position: %s\n", options.programName,
                 kalmido::ShownPath(options.tracks).Text());
    return kExitCannotStart;
  }
  int openError = 0;
  if (!kalmido::OpenImageOperand(g_image, options.programName, path, openError, &g_captured)) {
    return kExitCannotStart;
  }
  const char* name = kalmido::ImageName(path);
  const int chainStatus = kalmido::ReportReadFailure(g_image, name, kalmido::kDiskChain);
  const int32_t count = g_image.GetDiskCount();
  const int32_t index = ParseBelow(options.tracks, count);
  if (index < 0) {
    std::fprintf(stderr, "%s: no disk at position %s in %s, which holds %d\n", options.programName,
                 options.tracks, kalmido::ShownPath(name).Text(), count);
    return chainStatus != kExitSuccess ? chainStatus : kExitCannotStart;
  }
  const bool captured = g_captured.kind != capture::Kind::kNone;
  kalmido::ListingFacts listing = kalmido::GatherListing(g_image, g_buffer, index);
  listing.capture = captured ? &g_captured : nullptr;
  kalmido::WriteListingHeading(out, listing);
  kalmido::TrackFacts track;
  for (int32_t t = 0; t < d88::kTrackCount && !out.Failed(); ++t) {
    if (kalmido::GatherTrack(g_image, g_buffer, g_trackScratch, t, track)) {
      track.capture = captured ? &g_captured.tracks[t] : nullptr;
      kalmido::WriteTrack(out, track);
    }
  }
  out.Flush();
  return kalmido::WorseStatus(chainStatus, kalmido::ReportReadFailure(g_image, name, index));
}

}  // namespace

int RunInfo(int argc, const char* const* argv) {
  kalmido::CommandLine line(kInfoCommand, argc, argv);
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
  kalmido::ReportWriter out(stdout);
  int status = options.tracks != nullptr ? ListTracks(out, options) : ReportSet(out, options);
  if (!out.Finish()) {
    status = kalmido::WorseStatus(status, kalmido::kExitOutputFailed);
  }
  return status;
}
