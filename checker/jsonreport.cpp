/*
 * Turns facts that are already gathered into one JSON object: the inputs with their disks, files
 * and sectors, then the verdict on the set, the merge advice, the sums and the map's signs.
 * WriteJsonReport opens the root object and hands the same writer down through the helpers, so the
 * order of calls is the order of the keys. A helper writes either a key with its value or bare
 * members into the object its caller has open, and closes whatever it opened on each way out. A
 * fact that does not apply is usually written as null, so that its key stays present. The "text"
 * members hold sentences made by the Format functions in local buffers.
 */
#include "checker/jsonreport.h"

#include <cstdio>

#include "checker/diskmap.h"
#include "checker/sectormarks.h"
#include "checker/sentences.h"
#include "checker/sums.h"
#include "console/messages.h"
#include "report/diskname.h"
#include "report/jsonwriter.h"
#include "report/words.h"
#include "survey/filecopies.h"
#include "survey/foreign.h"
#include "survey/foreignadvice.h"

namespace kalmido {

namespace {

// In the order of the enumerations.
constexpr const char* kBootStateKeys[] = {"missing", "short", "signature", "sum"};
constexpr const char* kSectorStateKeys[] = {"read", "short", "missing"};

// The enumerator's value is the index, with no range check: a state of value 2 gives "signature".
// A new enumerator needs its string at the same place in the table, or the lookup gives a wrong
// key or reads past the end.
const char* BootStateKey(BootState state) { return kBootStateKeys[static_cast<int>(state)]; }
const char* SectorStateKey(SectorState state) { return kSectorStateKeys[static_cast<int>(state)]; }

// The error is looked at only when failed is set, so the caller may pass one that was never filled
// in. The key is written either way, with null for no failure.
void ReadErrorMember(JsonWriter& json, JsonKey key, bool failed, const d88::ReadError& error) {
  json.Key(key);
  if (!failed) {
    json.Null();
    return;
  }
  char text[kSentenceSize];
  FormatReadError(error, text, sizeof text);
  json.BeginObject();
  json.NumberMember("offset", error.offset);
  json.StringMember("reason", ReadErrorReason(error));
  json.StringMember("text", text);
  json.EndObject();
}

// No warnings give an empty array, not null, and the pointer is then not read.
void WarningsMember(JsonWriter& json, const Warning* warnings, int32_t count) {
  json.Key("warnings");
  json.BeginArray();
  for (int32_t w = 0; w < count; ++w) {
    char text[kWarningTextSize];
    FormatWarning(warnings[w], text, sizeof text);
    json.BeginObject();
    json.StringMember("kind", WarningKey(warnings[w].kind));
    json.StringMember("message", text);
    json.EndObject();
  }
  json.EndArray();
}

// Writes the name twice, as its raw bytes in hex and as decoded text, so that the exact bytes
// remain available beside the decoded form. The hex stops at the first zero byte or at the full
// field length, so a name that fills the field needs no terminator here.
void NameMembers(JsonWriter& json, const char* name) {
  constexpr size_t kHexDigits = 2;
  // Two digits for each byte and one terminator. The zero fill makes an empty name come out as an
  // empty string, since the loop then writes nothing.
  char hex[kHexDigits * d88::kDiskNameLength + 1] = {};
  for (size_t i = 0; i < d88::kDiskNameLength && name[i] != '\0'; ++i) {
    // Byte i lands at offset 2 * i, and the terminator of one step is overwritten by the next: the
    // bytes 41 8f give "41", then "418f". The cast keeps a byte of 80 or above from being
    // sign-extended, which would print 8f as ffffff8f where char is signed.
    std::snprintf(hex + kHexDigits * i, sizeof hex - kHexDigits * i, "%02x",
                  static_cast<unsigned char>(name[i]));
  }
  char utf8[kDecodedNameSize];
  DecodeDiskName(name, utf8);
  json.StringMember("nameHex", hex);
  json.StringMember("name", utf8);
}

// Which rule made the disk a disk of the set; null when none did.
const char* RuleKey(const DiskFacts& facts) {
  if (facts.recognisedAs == kNotRecognised) {
    return nullptr;
  }
  // Tested before the boot state, so a forced disk reports "forced" even when its boot sector
  // carries the signature.
  if (facts.forced) {
    return "forced";
  }
  // Any state but kSignature counts as "sum" here, which relies on the two returns above having
  // taken the unrecognised and forced disks.
  return facts.boot == BootState::kSignature ? "signature" : "sum";
}

void BootMember(JsonWriter& json, const DiskFacts& facts) {
  char text[kSentenceSize];
  FormatBootVerdict(facts, text, sizeof text);
  json.Key("boot");
  json.BeginObject();
  json.NumberMember("bytes", facts.bootBytes);
  json.StringMember("state", BootStateKey(facts.boot));
  // The sum is given only when a whole boot sector was read; with fewer bytes it is null, while
  // "bytes" still tells how many there were.
  json.NumberOrNullMember("sum", facts.bootBytes == kBootSectorSize, facts.bootSum);
  json.BoolMember("signature", facts.boot == BootState::kSignature);
  json.StringMember("rule", RuleKey(facts));
  json.NumberOrNullMember("recognisedAs", facts.recognisedAs != kNotRecognised, facts.recognisedAs);
  json.StringMember("text", text);
  json.EndObject();
}

// Writes into the object the caller has open. SectorMember and SectorsMember both use it, so a
// sector's address has the same four keys wherever it appears.
void AddressMembers(JsonWriter& json, const d88::SectorAddress& at) {
  json.NumberMember("track", at.track);
  json.NumberMember("c", at.c);
  json.NumberMember("h", at.h);
  json.NumberMember("r", at.r);
}

void MarksMembers(JsonWriter& json, const d88::SectorMarks& marks) {
  json.NumberMember("deletedMark", marks.deletedData);
  json.NumberMember("status", marks.status);
}

// Sector k of the run, when the file has one there; else null.
void SectorMember(JsonWriter& json, JsonKey key, const FileFacts& file, int32_t k) {
  json.Key(key);
  // kNoSector has to be caught before k is used, as k is an address in the run and an index into
  // the sectors below.
  if (k == kNoSector) {
    json.Null();
    return;
  }
  json.BeginObject();
  AddressMembers(json, file.SectorAddressAt(k));
  // A sector of the run at or past sectorCount has an address but no facts. With a sectorCount of
  // 5, k = 5 gives an object of track, c, h and r alone, and k = 4 gives the full one.
  if (k < file.sectorCount) {
    char text[kMarksTextSize];
    FormatMarks(file.sectors[k].marks, text, sizeof text);
    json.StringMember("state", SectorStateKey(file.sectors[k].state));
    MarksMembers(json, file.sectors[k].marks);
    json.StringMember("statusKey", StatusKey(file.sectors[k].marks.status));
    // An empty text means there are no marks to put into words, and is written as null.
    json.StringMember("marks", text[0] != '\0' ? text : nullptr);
  }
  json.EndObject();
}

// The map's sign as a string of its one character; null for none.
void SignMember(JsonWriter& json, const MapSign* sign) {
  // With no sign the array is just an empty string and goes unused, since null is passed instead.
  const char text[] = {sign != nullptr ? sign->sign : '\0', '\0'};
  json.StringMember("sign", sign != nullptr ? text : nullptr);
}

void SectorsMember(JsonWriter& json, const FileFacts& file) {
  json.Key("sectors");
  json.BeginArray();
  ForEachRunSector(file.entry, [&](int32_t k, const d88::SectorAddress& at) {
    // Sectors of the run without facts are left out, so the array can be shorter than the run: a
    // sectorCount of 3 drops those with k of 3 or more.
    if (k < file.sectorCount) {
      json.BeginObject();
      AddressMembers(json, at);
      json.StringMember("state", SectorStateKey(file.sectors[k].state));
      MarksMembers(json, file.sectors[k].marks);
      json.BoolMember("marked", file.sectors[k].Marked());
      SignMember(json, SectorSign(file.sectors[k]));
      const int32_t good = file.sectors[k].goodRevolutions;
      // A negative count stands for no figure and becomes null; 0 is a real count and is written
      // as 0.
      json.NumberOrNullMember("goodRevolutions", good >= 0, good);
      json.EndObject();
    }
  });
  json.EndArray();
}

// The digest of what the cut writes; null where it writes nothing.
void DigestMember(JsonWriter& json, const FileFacts& file) {
  char hex[digest::kSha256HexSize];
  digest::FormatSha256(file.sha256, hex);
  // The digest is formatted in any case, but handed on only for a file that is written, so that no
  // sum appears for output that does not exist.
  json.StringMember("sha256", file.Written() ? hex : nullptr);
}

// How the file's copies on every disk taken as its disk compare.
void CopiesMember(JsonWriter& json, const CheckFacts& facts, const FileFacts& file) {
  const FileCopies& copies = CopiesOf(facts, file);
  json.Key("copies");
  json.BeginObject();
  json.NumberMember("count", copies.count);
  json.BoolMember("agree", copies.Agree());
  // The address and marks come from this file's own sectors, not from those of the copy that
  // differs.
  SectorMember(json, "firstDiffering", file, copies.firstDiffering);
  // Image 0 is a valid index, so absence is a negative value and the test has to be >= 0.
  json.NumberOrNullMember("missingInImage", copies.lackingImage >= 0, copies.lackingImage);
  json.NumberMember("confirming", copies.confirming);
  json.EndObject();
}

void FileObject(JsonWriter& json, const CheckFacts& facts, int32_t image, const FileFacts& file) {
  char text[kSentenceSize];
  FormatFileState(facts, image, file, text, sizeof text);
  json.BeginObject();
  json.StringMember("name", file.name);
  json.NumberMember("expectedBytes", file.ExpectedBytes());
  json.NumberMember("foundBytes", file.foundBytes);
  // The state is judged with all the facts at hand and not from the file alone, which is why the
  // whole of facts is passed down to here.
  json.StringMember("state", FileStateKey(JudgedState(facts, file)));
  SectorMember(json, "firstUnreadable", file, file.firstUnreadable);
  SectorMember(json, "firstMarked", file, file.firstMarked);
  json.BoolMember("readFailed", file.readFailed);
  json.BoolMember("kept", file.Kept());
  // Both members below hang on the one Exists() test, so they are both numbers or both null. The
  // disk number alone would not tell which input it lies in.
  const CopyPlace& later = file.overwrittenBy;
  json.NumberOrNullMember("overwrittenBy", later.Exists(), later.disk);
  json.NumberOrNullMember("overwrittenByImage", later.Exists(), later.image);
  DigestMember(json, file);
  CopiesMember(json, facts, file);
  json.StringMember("text", text);
  SectorsMember(json, file);
  json.EndObject();
}

// The size of the disk map: its columns by R and its rows by track index;
// null for a disk with no catalogued files.
void MapMember(JsonWriter& json, const DiskFacts& disk) {
  json.Key("map");
  // Returns before the shape is worked out, so ShapeOfMap is called only for a disk with at least
  // one file.
  if (disk.fileCount == 0) {
    json.Null();
    return;
  }
  const MapShape shape = ShapeOfMap(disk);
  json.BeginObject();
  json.NumberMember("firstR", kFirstSector);
  json.NumberMember("lastR", kLastSector);
  json.Key("tracks");
  json.BeginArray();
  for (int32_t track = 0; track < d88::kTrackCount; ++track) {
    // The array lists the indexes of the used tracks, not a flag for each track: with only tracks
    // 0 and 3 in use it is [0, 3].
    if (shape.used[track]) {
      json.Number(track);
    }
  }
  json.EndArray();
  json.EndObject();
}

// Serves both the disks of the chain and those found past a broken header, so the two arrays of an
// image have entries of the same form.
void DiskObject(JsonWriter& json, const CheckFacts& facts, int32_t image, const DiskFacts& disk) {
  char header[kSentenceSize];
  FormatDiskHeader(disk, header, sizeof header);
  json.BeginObject();
  // Exactly one of "index" and "pastBrokenHeader" is a number: a disk off the chain has no place
  // in it, and names the broken header it lies past instead.
  const bool inChain = !disk.PastBrokenHeader();
  json.NumberOrNullMember("index", inChain, disk.index);
  json.NumberMember("offset", disk.offset);
  json.NumberOrNullMember("pastBrokenHeader", !inChain, disk.brokenHeaderAt);
  json.NumberMember("storedSize", disk.storedSize);
  json.NumberMember("size", disk.size);
  json.NumberMember("mediaType", disk.mediaType);
  json.StringMember("mediaName", MediaTypeName(disk.mediaType));
  NameMembers(json, disk.name);
  json.NumberMember("presentTracks", disk.tracks.presentTracks);
  json.NumberMember("trackTableEntries", disk.tracks.tableEntries);
  json.BoolMember("plausible", disk.Plausible());
  json.NumberMember("missingBytes", disk.missingBytes);
  json.StringMember("text", header);
  BootMember(json, disk);
  json.Key("files");
  json.BeginArray();
  for (int32_t j = 0; j < disk.fileCount; ++j) {
    FileObject(json, facts, image, disk.files[j]);
  }
  json.EndArray();
  MapMember(json, disk);
  WarningsMember(json, disk.warnings, disk.warningCount);
  ReadErrorMember(json, "readError", disk.readFailed, disk.readError);
  json.EndObject();
}

// The runs of disks that the text report folds into one line each.
void ImplausibleRunsMember(JsonWriter& json, const ImageFacts& image) {
  json.Key("implausibleRuns");
  json.BeginArray();
  for (int32_t first = 0; first < image.diskCount; ++first) {
    const int32_t last = ImplausibleRunEnd(image, first);
    // The end is inclusive, and an end equal to first means there is nothing to fold, so no entry
    // ever has first equal to last.
    if (last == first) {
      continue;
    }
    char text[kSentenceSize];
    FormatImplausibleRun(image, first, last, text, sizeof text);
    json.BeginObject();
    json.NumberMember("first", first);
    json.NumberMember("last", last);
    json.StringMember("text", text);
    json.EndObject();
    // Skips the rest of the run, and the loop's own increment then steps past its end: a run from
    // 2 to 5 is written once and the search goes on at 6.
    first = last;
  }
  json.EndArray();
}

// The earlier input this one repeats, by its index in images[]; null for
// a read of its own.
void SameAsMember(JsonWriter& json, const ImageFacts& image, int32_t i) {
  json.Key("sameAs");
  if (image.witness.Counts()) {
    json.Null();
    return;
  }
  char text[kSentenceSize];
  FormatRepeat(image, i, text, sizeof text);
  json.BeginObject();
  json.NumberMember("image", image.witness.of);
  // Any repeat other than kSameFile is reported as "bytes", so a further kind of repeat would need
  // its own key here.
  json.StringMember("kind", image.witness.repeat == Repeat::kSameFile ? "file" : "bytes");
  json.StringMember("text", text);
  json.EndObject();
}

// Used for the whole capture and again for each track, so totals and parts share the same keys and
// can be compared directly.
void RescuesMembers(JsonWriter& json, const capture::Rescues& rescues) {
  json.NumberMember("firstRevolution", rescues.firstRevolution);
  json.NumberMember("laterRevolution", rescues.laterRevolution);
  json.NumberMember("noGoodCopy", rescues.noGoodCopy);
}

// Each track of the disk that holds sectors, as the capture read it.
void CaptureTracksMember(JsonWriter& json, const capture::CaptureSummary& capture) {
  json.Key("tracks");
  json.BeginArray();
  for (int32_t index = 0; index < d88::kTrackCount; ++index) {
    const capture::TrackReads& reads = capture.tracks[index];
    // Tracks without sectors are skipped, so a reader has to go by the "track" member and not by
    // the position in the array.
    if (reads.sectorCount == 0) {
      continue;
    }
    char text[kSentenceSize];
    FormatTrackReads(reads, index, text, sizeof text);
    json.BeginObject();
    json.NumberMember("track", index);
    json.Key("driveTracks");
    json.BeginArray();
    // The count can be larger than the array that holds the drive tracks, hence the second bound.
    // "driveTrackCount" below gives the uncut count, so a longer count than list shows that the
    // list was cut short.
    for (int32_t i = 0; i < reads.driveTrackCount && i < capture::kMaxReadingDriveTracks; ++i) {
      json.Number(reads.driveTracks[i]);
    }
    json.EndArray();
    json.NumberMember("driveTrackCount", reads.driveTrackCount);
    RescuesMembers(json, reads.rescues);
    json.StringMember("text", text);
    json.EndObject();
  }
  json.EndArray();
}

// What capture the image was decoded from, or null.
void CaptureMember(JsonWriter& json, const capture::CaptureSummary& capture) {
  json.Key("capture");
  if (capture.kind == capture::Kind::kNone) {
    json.Null();
    return;
  }
  char text[kSentenceSize];
  FormatCapture(capture, text, sizeof text);
  json.BeginObject();
  json.StringMember("format", CaptureKindKey(capture.kind));
  json.NumberMember("revolutions", capture.revolutions);
  json.NumberMember("rateKbps", capture.rateKbps);
  // A speed of zero or less is written as null.
  json.NumberOrNullMember("rpm", capture.rpm > 0, capture.rpm);
  json.NumberMember("cylinders", capture.cylinders);
  json.NumberMember("driveTracks", capture.driveTracks);
  json.BoolMember("doubleStepped", capture.doubleStepped);
  RescuesMembers(json, capture.rescues);
  json.StringMember("text", text);
  CaptureTracksMember(json, capture);
  json.EndObject();
}

// An input that failed to open still gets all its members, with "openError" set, so each entry
// keeps its index in images[]. Other members, such as "sameAs" and "overwrittenByImage", refer to
// inputs by that index.
void ImageObject(JsonWriter& json, const CheckFacts& facts, int32_t i) {
  const ImageFacts& image = facts.images[i];
  json.BeginObject();
  json.StringMember("image", image.path);
  json.StringMember("openError", image.opened ? nullptr : OpenFailureReason(image.openError));
  SameAsMember(json, image, i);
  json.NumberMember("fileSize", image.fileSize);
  json.NumberMember("diskCount", image.diskCount);
  ForeignMember(json, image.foreign, image.path, AdvisedTool::kInfo);
  CaptureMember(json, image.capture);
  ReadErrorMember(json, "chainReadError", image.chainReadFailed, image.chainReadError);
  json.Key("disks");
  json.BeginArray();
  for (int32_t index = 0; index < image.diskCount; ++index) {
    DiskObject(json, facts, i, image.disks[index]);
  }
  json.EndArray();
  // Off the chain, past a broken header: the extraction does not reach them.
  json.Key("foundDisks");
  json.BeginArray();
  for (int32_t k = 0; k < image.foundCount; ++k) {
    DiskObject(json, facts, i, image.found[k]);
  }
  json.EndArray();
  ImplausibleRunsMember(json, image);
  WarningsMember(json, image.warnings, image.warningCount);
  char yield[kSentenceSize];
  // The buffer is used only when FormatImageYield returns true; otherwise the member is null.
  json.StringMember("cutsNothing", FormatImageYield(image, yield, sizeof yield) ? yield : nullptr);
  json.EndObject();
}

void VerdictMember(JsonWriter& json, const SetVerdict& verdict) {
  char text[kVerdictTextSize];
  FormatVerdict(verdict, text, sizeof text);
  json.Key("verdict");
  json.BeginObject();
  json.BoolMember("complete", verdict.Complete());
  json.StringMember("state", VerdictStateKey(verdict.State()));
  json.NumberMember("files", verdict.files);
  json.NumberMember("completeFiles", verdict.complete);
  json.NumberMember("doubtfulFiles", verdict.doubtful);
  json.NumberMember("undecidedFiles", verdict.undecided);
  json.NumberMember("partialFiles", verdict.partial);
  json.NumberMember("missingFiles", verdict.missing);
  json.NumberMember("otherDiskFiles", verdict.fromOtherDisk);
  json.NumberMember("confirmedFiles", verdict.confirmed);
  json.Key("disksFound");
  json.BeginArray();
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    // Lists the numbers of the disks found: with 0 and 2 found and 1 absent, the array is [0, 2].
    if (verdict.found[disk]) {
      json.Number(disk);
    }
  }
  json.EndArray();
  json.Key("notRead");
  json.BeginArray();
  for (int32_t i = 0; i < verdict.unreadCount; ++i) {
    json.String(verdict.unread[i]);
  }
  json.EndArray();
  json.StringMember("text", text);
  json.EndObject();
}

// Why a merge is worth running, and the advice to merge the dumps with its
// command; null where none is given.
void MergeMember(JsonWriter& json, const CheckFacts& facts, const SetVerdict& verdict) {
  // Stands outside the "merge" object, so a reason can be given even where there is no advice and
  // "merge" is null.
  json.StringMember("mergeReason",
                    MergeReasonKey(MergeReasonOf(facts, verdict.FoundPastBrokenHeader())));
  // Static storage keeps the buffer off the stack, but makes it one buffer for all calls, so two
  // reports must not be written at the same time from different threads. The command is read only
  // after FormatMergeAdvice has returned advice.
  static char command[kMergeCommandSize];
  const char* advice =
      FormatMergeAdvice(facts, verdict.FoundPastBrokenHeader(), command, sizeof command);
  json.Key("merge");
  if (advice == nullptr) {
    json.Null();
    return;
  }
  char again[kSentenceSize];
  const bool readAgain = FormatFurtherRead(facts, again, sizeof again);
  json.BeginObject();
  json.StringMember("advice", advice);
  json.StringMember("command", command);
  json.StringMember("readAgain", readAgain ? again : nullptr);
  json.EndObject();
}

// The lines --sums prints, without their line ends.
void SumsMember(JsonWriter& json, const CheckFacts& facts) {
  json.Key("sums");
  json.BeginArray();
  // Each line becomes one string of the array, in the order in which ForEachSum hands them out.
  ForEachSum(facts, [&](const char* line) { json.String(line); });
  json.EndArray();
}

// The map's signs after a file's letter and the cell of no file, with
// the words of the legend, as --map draws them.
void MapSignsMember(JsonWriter& json) {
  json.Key("mapSigns");
  json.BeginArray();
  for (const MapSign& sign : kMapSigns) {
    json.BeginObject();
    json.StringMember("key", sign.key);
    SignMember(json, &sign);
    json.StringMember("words", sign.words);
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

// Needs the facts and the verdict finished beforehand, as it only reads them. Failure is not
// returned; it stays with the ReportWriter, where the caller can ask for it.
void WriteJsonReport(ReportWriter& out, const CheckFacts& facts, const SetVerdict& verdict) {
  JsonWriter json(out);
  json.BeginObject();
  json.NumberMember("formatVersion", kJsonFormatVersion);
  // Null stands for kAutomatic, meaning that no disk number was forced.
  json.NumberOrNullMember("forcedDisk", facts.diskNo != kAutomatic, facts.diskNo);
  json.Key("images");
  json.BeginArray();
  // Stops walking the images once the output has failed, since they could no longer be written.
  // The calls after the loop still run, so the writer's arrays and objects are closed in balance.
  for (int32_t i = 0; i < facts.imageCount && !out.Failed(); ++i) {
    ImageObject(json, facts, i);
  }
  json.EndArray();
  VerdictMember(json, verdict);
  MergeMember(json, facts, verdict);
  SumsMember(json, facts);
  MapSignsMember(json);
  json.EndObject();
  // Comes last, once the root object is closed.
  json.Finish();
}

}  // namespace kalmido
