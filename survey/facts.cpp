#include "survey/facts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "set/diskpreparation.h"
#include "set/recognition.h"
#include "survey/filecopies.h"
#include "survey/foreign.h"
#include "survey/headerscan.h"

namespace kalmido {

namespace {

struct MediaName {
  int32_t type;
  const char* name;
};

constexpr MediaName kMediaNames[] = {
    {0x00, "2D"}, {0x10, "2DD"}, {0x20, "2HD"}, {0x30, "1D"}, {0x40, "1DD"},
};

BootState ClassifyBoot(const TransferBuffer& buffer, int32_t bootBytes) {
  if (bootBytes == 0) {
    return BootState::kMissing;
  }
  if (bootBytes < kBootSectorSize) {
    return BootState::kShort;
  }
  return HasSystemSignature(buffer) ? BootState::kSignature : BootState::kSum;
}

// The cut of the extraction, read as the extraction reads it, and each
// sector of its run looked up alone, whether or not the run reaches it.
void GatherFile(d88::D88Image& image, TransferBuffer& buffer, const char* name,
                const CutEntry& entry, bool printed, FileFacts& file) {
  std::strncpy(file.name, name, sizeof file.name - 1);
  file.entry = entry;
  const FileRead read = ReadCataloguedFile(image, entry, buffer, kBufferSize, SectorLookups::kEach);
  file.foundBytes = read.run.bytes;
  file.readFailed = read.run.failed;
  if (printed) {
    DigestCut(buffer, file);
  }
  if (file.foundBytes < entry.length) {
    file.firstUnreadable = file.foundBytes / kSetSectorSize;
  }
  file.sectorCount = read.sectorCount;
  for (int32_t k = 0; k < read.sectorCount; ++k) {
    const SectorLookup& lookup = read.sectors[k];
    const uint8_t* bytes = buffer + RunSectorOffset(k);
    file.sectors[k] = {lookup.state, lookup.marks, printed ? PrintSector(bytes, lookup.bytes) : 0,
                       SectorIsFiller(bytes, lookup.bytes)};
    if (file.firstMarked == kNoSector && file.sectors[k].Marked()) {
      file.firstMarked = k;
    }
  }
}

// Notes the first track of a kind and counts them all.
void Tally(int32_t track, int32_t& count, int32_t& first) {
  if (count++ == 0) {
    first = track;
  }
}

// The tracks that the boot sector and the disk's catalogue read.
void MarkNeededTracks(int32_t disk, bool (&needed)[d88::kTrackCount]) {
  needed[kBootTrack] = true;
  ForEachCataloguedFile(disk, [&](const char*, const CutEntry& entry) {
    ForEachRunSector(entry, [&](int32_t, const d88::SectorAddress& at) {
      if (at.track >= 0 && at.track < d88::kTrackCount) {
        needed[at.track] = true;
      }
    });
  });
}

// Walks every track of the selected disk as a lookup would; beyond the
// tracks that disk `disk` of the set needs, only within the survey budget.
void SurveyTracks(d88::D88Image& image, int32_t disk, TrackSurvey& survey, int64_t budget) {
  bool needed[d88::kTrackCount] = {};
  MarkNeededTracks(disk, needed);
  const int32_t diskSize = image.GetDiskSize();
  int64_t spent = 0;
  for (int32_t track = 0; track < d88::kTrackCount; ++track) {
    const int32_t offset = image.GetTrackOffset(track);
    if (offset == 0) {
      continue;
    }
    ++survey.tableEntries;
    if (offset < d88::kHeaderSize) {
      Tally(track, survey.insideHeader, survey.firstInsideHeader);
    } else if (offset > diskSize) {
      Tally(track, survey.pastSize, survey.firstPastSize);
    }
    if (!needed[track] && spent >= budget) {
      Tally(track, survey.notSurveyed, survey.firstNotSurveyed);
      continue;
    }
    d88::TrackShape shape;
    if (!image.InspectTrack(track, shape) || shape.records == 0) {
      continue;
    }
    spent += needed[track] ? 0 : shape.records;
    ++survey.presentTracks;
    survey.track0Lists = survey.track0Lists || track == 0;
    if (shape.otherSectorCount != 0) {
      if (survey.disagreeing == 0) {
        survey.firstDisagreeingShape = shape;
      }
      Tally(track, survey.disagreeing, survey.firstDisagreeing);
    }
  }
}

void AddDiskWarning(DiskFacts& facts, const Warning& warning) {
  if (facts.warningCount < kMaxDiskWarnings) {
    facts.warnings[facts.warningCount++] = warning;
  }
}

void AddImageWarning(ImageFacts& facts, const Warning& warning) {
  if (facts.warningCount < kMaxImageWarnings) {
    facts.warnings[facts.warningCount++] = warning;
  }
}

// How far past what the gathering read, or past the end of the last disk
// if nearer, a pipe is taken in to find its end: the end decides the
// warnings about the image's size, and a pipe that goes on (/dev/zero) is
// never spooled without bound.
constexpr int64_t kEndSearch = d88::FileWindow::kSize;

// Whether the file is known to end before offset; a pipe is taken in at
// most kEndSearch past what it has given to find out, and one that goes on
// beyond is taken to reach offset.
bool EndsBefore(d88::D88Image& image, int64_t offset) {
  image.FindFileEnd(std::min(offset, image.GetFileSize() + kEndSearch));
  return image.GetFileSize() < offset && image.FindFileEnd(0).sizeKnown;
}

// The disk size and the track table agree with each other as a real
// disk's do: a size that holds the header and no more than a floppy, and
// at least one track, every one of them inside the disk.
bool HeaderAgrees(const DiskFacts& facts) {
  const TrackSurvey& t = facts.tracks;
  return DiskSizeMakesSense(facts.storedSize) && t.tableEntries > 0 && t.insideHeader == 0 &&
         t.pastSize == 0;
}

// A disk whose header agrees with itself and that the file's end cuts is
// an image cut short, said in the disk's first line; any other disk size
// past the end is a warning of a broken field.
void WarnOfDiskSize(DiskFacts& facts, d88::D88Image& image) {
  const int64_t end = facts.offset + static_cast<int64_t>(facts.storedSize);
  if (facts.storedSize == 0) {
    AddDiskWarning(facts, WarningWith(WarningKind::kDiskSizeZero, &Warning::size, {}));
  } else if (facts.storedSize < static_cast<uint32_t>(d88::kHeaderSize)) {
    AddDiskWarning(facts, WarningWith(WarningKind::kDiskSizeBelowHeader, &Warning::size,
                                      {facts.storedSize, 0, 0}));
  } else if (EndsBefore(image, end)) {
    const int64_t fileSize = image.GetFileSize();
    if (HeaderAgrees(facts)) {
      facts.missingBytes = end - fileSize;
    } else {
      AddDiskWarning(facts, WarningWith(WarningKind::kDiskPastFileEnd, &Warning::size,
                                        {facts.storedSize, end - fileSize, fileSize}));
    }
  }
}

void WarnOfTracks(d88::D88Image& image, DiskFacts& facts) {
  const TrackSurvey& t = facts.tracks;
  if (t.insideHeader > 0) {
    AddDiskWarning(facts, WarningWith(WarningKind::kTrackInsideHeader, &Warning::tracks,
                                      {t.insideHeader, t.firstInsideHeader,
                                       image.GetStoredTrackOffset(t.firstInsideHeader)}));
  }
  if (t.pastSize > 0) {
    AddDiskWarning(facts, WarningWith(WarningKind::kTrackPastDiskSize, &Warning::tracks,
                                      {t.pastSize, t.firstPastSize,
                                       image.GetStoredTrackOffset(t.firstPastSize)}));
  }
  if (t.disagreeing > 0) {
    const d88::TrackShape& shape = t.firstDisagreeingShape;
    AddDiskWarning(facts, WarningWith(WarningKind::kSectorCountsDisagree, &Warning::tracks,
                                      {t.disagreeing, t.firstDisagreeing, 0, shape.sectorCount,
                                       shape.otherSectorCount}));
  }
  if (t.notSurveyed > 0) {
    AddDiskWarning(facts, WarningWith(WarningKind::kTracksNotSurveyed, &Warning::tracks,
                                      {t.notSurveyed, t.firstNotSurveyed, 0, 0, 0, kSurveyBudget}));
  }
  if (!t.track0Lists) {
    AddDiskWarning(facts, WarningWith(WarningKind::kNoTrack0, &Warning::tracks, {}));
  }
}

// The end of the last disk of the chain; 0 when there is none.
int64_t ChainEnd(const ImageFacts& facts) {
  if (facts.diskCount == 0) {
    return 0;
  }
  const DiskFacts& last = facts.disks[facts.diskCount - 1];
  return last.offset + static_cast<int64_t>(last.storedSize);
}

// What lies after the last disk of the chain, or the file that holds none.
// The file's size is found first: a pipe that goes on kEndSearch past the
// chain's end, or past what the gathering read if that is nearer, is said
// to go on and is not measured. Returns what the search for the end met.
d88::EndSearch WarnOfImageEnd(d88::D88Image& image, ImageFacts& facts) {
  const int64_t end = ChainEnd(facts);
  const d88::EndSearch search = image.FindFileEnd(std::min(end, image.GetFileSize()) + kEndSearch);
  facts.fileSize = image.GetFileSize();
  if (image.ReachedSpoolCap()) {
    AddImageWarning(facts, WarningWith(WarningKind::kPipeCapped, &Warning::image,
                                       {d88::FileWindow::kSpoolCap, 0}));
    return search;
  }
  if (!search.sizeKnown) {
    // A pipe whose spool failed does not go on: its failure is reported.
    if (!search.failed) {
      AddImageWarning(facts,
                      WarningWith(WarningKind::kPipeGoesOn, &Warning::image, {0, facts.fileSize}));
    }
    return search;
  }
  if (facts.diskCount == 0) {
    const WarningKind kind =
        facts.fileSize == 0 ? WarningKind::kEmptyFile : WarningKind::kNoDiskHeader;
    AddImageWarning(facts, WarningWith(kind, &Warning::image, {facts.fileSize, 0}));
    return search;
  }
  const int64_t rest = facts.fileSize - end;
  if (rest <= 0) {
    return search;
  }
  WarningKind kind = WarningKind::kTrailingBytes;
  if (facts.diskCount == d88::kMaxDisks) {
    kind = WarningKind::kBeyondMaxDisks;
  } else if (rest >= d88::kHeaderSize) {
    kind = WarningKind::kBeyondLastDisk;
  }
  AddImageWarning(facts, WarningWith(kind, &Warning::image, {rest, end}));
  return search;
}

// A copy that a later disk's cut writes over names the first such disk.
void MarkCopiesOf(CheckFacts& facts, const CopyPlace& place) {
  DiskFacts& disk = facts.images[place.image].disks[place.disk];
  CopyPlace later = place;
  ++later.disk;
  for (; later.image < facts.imageCount; ++later.image, later.disk = 0) {
    const ImageFacts& image = facts.images[later.image];
    for (; later.disk < image.diskCount; ++later.disk) {
      const DiskFacts& next = image.disks[later.disk];
      if (next.recognisedAs != disk.recognisedAs) {
        continue;
      }
      for (int32_t j = 0; j < disk.fileCount; ++j) {
        FileFacts& file = disk.files[j];
        if (!file.overwrittenBy.Exists() && file.Written() && next.files[j].Written()) {
          file.overwrittenBy = later;
        }
      }
    }
  }
}

// The facts of the disk the image has selected, its boot sector read.
void GatherSelectedDisk(d88::D88Image& image, TransferBuffer& buffer, DiskFacts& facts,
                        const Gathering& how) {
  const int32_t diskNo = how.diskNo;
  facts.offset = image.GetDiskOffset();
  facts.storedSize = image.GetStoredDiskSize();
  facts.size = image.GetDiskSize();
  facts.mediaType = image.GetMediaType();
  std::strncpy(facts.name, image.GetDiskName(), sizeof facts.name - 1);
  facts.boot = ClassifyBoot(buffer, facts.bootBytes);
  facts.bootSum = SectorSum(buffer);
  facts.forced = diskNo != kAutomatic;
  facts.recognisedAs = RecogniseDisk({buffer, facts.bootBytes}, diskNo);
  facts.bootRecognisesAs = RecogniseDisk({buffer, facts.bootBytes}, kAutomatic);
  SurveyTracks(image, facts.recognisedAs, facts.tracks, kSurveyBudget);
  ForEachCataloguedFile(facts.recognisedAs, [&](const char* name, const CutEntry& entry) {
    if (facts.fileCount < kMaxFilesPerDisk) {
      FileFacts& file = facts.files[facts.fileCount];
      file.setDisk = facts.recognisedAs;
      file.row = facts.fileCount++;
      file.offChain = facts.PastBrokenHeader();
      GatherFile(image, buffer, name, entry, how.printFiles, file);
    }
  });
  WarnOfDiskSize(facts, image);
  WarnOfTracks(image, facts);
  if (facts.ForcedOverOtherDisk()) {
    AddDiskWarning(facts, WarningWith(WarningKind::kForcedOverOtherDisk, &Warning::disks,
                                      {facts.bootRecognisesAs, facts.recognisedAs}));
  }
  facts.readFailed = image.HasReadError();
  facts.readError = image.GetReadError();
}

// The first disk of the chain whose header makes no sense as a disk's;
// -1 when every one does. The chain goes on from it only by chance.
int32_t FirstBrokenHeader(const ImageFacts& facts) {
  for (int32_t d = 0; d < facts.diskCount; ++d) {
    const DiskFacts& disk = facts.disks[d];
    if (!HeaderAgrees(disk) || (disk.tracks.presentTracks == 0 && !disk.CutShort())) {
      return d;
    }
  }
  return -1;
}

// Every field of the header that the reader uses is zero: the padding
// that ends many images, or a pipe of zeros, which is no reason to spool
// a pipe that has not ended in search of disks beyond it.
bool Blank(const DiskFacts& disk) {
  return disk.storedSize == 0 && disk.tracks.tableEntries == 0 && disk.mediaType == 0 &&
         disk.name[0] == '\0';
}

bool InChain(const ImageFacts& facts, int32_t offset) {
  const DiskFacts* end = facts.disks.Begin() + facts.diskCount;
  return std::any_of(facts.disks.Begin(), end,
                     [&](const DiskFacts& d) { return d.offset == offset; });
}

// The disks that lie past the chain's first broken header: from the
// header on, each next header that makes sense, where the one before says
// the next disk begins or further on. They count toward the most disks an
// image holds. A read that fails ends the search, and is the chain's.
void GatherPastBrokenHeader(d88::D88Image& image, TransferBuffer& buffer, ImageFacts& facts,
                            const Gathering& how) {
  const int32_t broken = FirstBrokenHeader(facts);
  if (broken < 0 || (Blank(facts.disks[broken]) && !image.FindFileEnd(0).sizeKnown)) {
    return;
  }
  const int32_t room = d88::kMaxDisks - broken;
  int32_t brokenAt = facts.disks[broken].offset;
  int64_t from = brokenAt + int64_t{1};
  const ScanBudget whole = ScanBudget::For(image.GetFileSize());
  ScanBudget budget = whole;
  while (facts.foundCount < room && from <= d88::kMaxOffset) {
    image.StartReads();  // the search's reads answer for themselves
    const int32_t at = FindDiskHeader(image, buffer, static_cast<int32_t>(from), budget);
    if (image.HasReadError() && !facts.chainReadFailed) {
      facts.chainReadFailed = true;
      facts.chainReadError = image.GetReadError();
    }
    if (at < 0) {
      if (budget.stoppedAt >= 0) {
        AddImageWarning(facts,
                        WarningWith(WarningKind::kScanStopped, &Warning::scan,
                                    {facts.disks[broken].offset, budget.stoppedAt, whole.steps}));
      }
      break;
    }
    if (InChain(facts, at)) {
      from = at + int64_t{1};
      continue;
    }
    // Where the disk before said the next begins, the header found is no
    // further past a broken one than that disk was.
    brokenAt = at == from || facts.foundCount == 0 ? brokenAt : static_cast<int32_t>(from);
    DiskFacts& disk = facts.found.Make(facts.foundCount++);
    GatherDiskAt(image, buffer, OffChainPlace{at, brokenAt}, disk, how);
    from = at + static_cast<int64_t>(disk.storedSize);
  }
  image.StartReads();  // a found disk's failure is its own
}

// The next image of facts, named by path; null when there is no room.
ImageFacts* NextImage(CheckFacts& all, const char* path) {
  if (all.imageCount >= kMaxImages) {
    return nullptr;
  }
  ImageFacts& facts = all.images.Add(all.imageCount++);
  facts.path = path;
  return &facts;
}

// The next image's facts are image `of`'s, under its own name.
void NoteFactsOf(const char* path, int32_t of, const Witness& witness, CheckFacts& all) {
  ImageFacts* facts = NextImage(all, path);
  if (facts != nullptr) {
    *facts = all.images[of];
    facts->path = path;
    facts->witness = witness;
  }
}

}  // namespace

FileState StateOfCut(int32_t foundBytes, int32_t expectedBytes, bool marked) {
  if (foundBytes == expectedBytes) {
    return marked ? FileState::kDoubtful : FileState::kComplete;
  }
  return foundBytes == 0 ? FileState::kMissing : FileState::kPartial;
}

FileState FileFacts::State() const {
  return StateOfCut(foundBytes, ExpectedBytes(), firstMarked != kNoSector);
}

d88::SectorAddress FileFacts::SectorAddressAt(int32_t k) const {
  d88::SectorAddress found = RunStart(entry);
  ForEachRunSector(entry, [&](int32_t i, const d88::SectorAddress& at) {
    if (i == k) {
      found = at;
    }
  });
  return found;
}

bool DiskFacts::Plausible() const {
  return (recognisedAs != kNotRecognised && !forced) || CutShort() ||
         (storedSize >= static_cast<uint32_t>(d88::kHeaderSize) && tracks.presentTracks > 0);
}

bool ImageFacts::ReadFailed() const {
  if (chainReadFailed) {
    return true;
  }
  const auto failed = [](const DiskFacts& d) { return d.readFailed; };
  return std::any_of(disks.Begin(), disks.Begin() + diskCount, failed) ||
         std::any_of(found.Begin(), found.Begin() + foundCount, failed);
}

const char* MediaTypeName(int32_t type) {
  for (const MediaName& media : kMediaNames) {
    if (media.type == type) {
      return media.name;
    }
  }
  return nullptr;
}

int32_t CountPresentTracks(d88::D88Image& image) {
  TrackSurvey survey;
  SurveyTracks(image, kNotRecognised, survey, INT64_MAX);
  return survey.presentTracks;
}

void GatherDisk(d88::D88Image& image, TransferBuffer& buffer, int32_t index, DiskFacts& facts,
                const Gathering& how) {
  facts = DiskFacts{};
  facts.index = index;
  facts.bootBytes = PrepareDisk(image, index, buffer);
  GatherSelectedDisk(image, buffer, facts, how);
}

void GatherDiskAt(d88::D88Image& image, TransferBuffer& buffer, const OffChainPlace& place,
                  DiskFacts& facts, const Gathering& how) {
  facts = DiskFacts{};
  facts.index = d88::D88Image::kOffChainDisk;
  facts.brokenHeaderAt = place.brokenHeaderAt;
  facts.bootBytes = PrepareDiskAt(image, place.offset, buffer);
  GatherSelectedDisk(image, buffer, facts, how);
}

void GatherImageFacts(d88::D88Image& image, TransferBuffer& buffer, ImageFacts& facts,
                      const Gathering& how) {
  facts.fileSize = image.GetFileSize();
  facts.diskCount = image.GetDiskCount();
  facts.chainReadFailed = image.HasReadError();
  facts.chainReadError = image.GetReadError();
  for (int32_t index = 0; index < facts.diskCount; ++index) {
    GatherDisk(image, buffer, index, facts.disks.Make(index), how);
  }
  GatherPastBrokenHeader(image, buffer, facts, how);
  // A pipe that failed while its end was looked for is a read failure
  // like one of the chain's, when none was seen before (a spool that
  // failed for a disk fails again here, and is reported once).
  const d88::EndSearch search = WarnOfImageEnd(image, facts);
  if (search.failed && !facts.ReadFailed()) {
    facts.chainReadFailed = true;
    facts.chainReadError = search.error;
  }
  // What the look at the file's first bytes meets is no read of the set.
  facts.foreign = ClassifyForeign(image, facts);
}

void GatherImage(d88::D88Image& image, TransferBuffer& buffer, const char* path, CheckFacts& all) {
  ImageFacts* next = NextImage(all, path);
  if (next != nullptr) {
    GatherImageFacts(image, buffer, *next, Gathering{all.diskNo, true});
  }
}

void NoteUnopenedImage(const char* path, int openError, CheckFacts& all) {
  ImageFacts* facts = NextImage(all, path);
  if (facts != nullptr) {
    facts->opened = false;
    facts->openError = openError;
  }
}

void NoteSameFile(const char* path, int32_t of, CheckFacts& all) {
  NoteFactsOf(path, of, Witness{Repeat::kSameFile, of}, all);
}

void NoteSameBytes(const char* path, int32_t of, CheckFacts& all) {
  NoteFactsOf(path, of, Witness{}, all);
}

void NoteCapture(ImageFacts& facts, const capture::CaptureSummary& capture) {
  facts.capture = capture;
  if (capture.kind == capture::Kind::kNone) {
    return;
  }
  for (int32_t index = 0; index < facts.diskCount; ++index) {
    DiskFacts& disk = facts.disks[index];
    for (int32_t j = 0; j < disk.fileCount; ++j) {
      FileFacts& file = disk.files[j];
      ForEachRunSector(file.entry, [&](int32_t k, const d88::SectorAddress& at) {
        const uint8_t id[d88::kSectorIdSize] = {
            static_cast<uint8_t>(at.c), static_cast<uint8_t>(at.h), static_cast<uint8_t>(at.r),
            static_cast<uint8_t>(kSetSizeCode)};
        const capture::SectorReads* reads = capture.FindSector(at.track, id);
        if (k < file.sectorCount && reads != nullptr) {
          file.sectors[k].goodRevolutions = reads->goodReads;
          file.sectors[k].laterOnly = reads->laterOnly;
        }
      });
    }
  }
}

FilePrint PrintImage(d88::D88Image& image, TransferBuffer& buffer, ImageFacts& facts) {
  image.StartReads();  // the print's reads answer for themselves
  const FilePrint print = PrintFile(image, buffer);
  if (image.HasReadError() && !facts.ReadFailed()) {
    facts.chainReadFailed = true;
    facts.chainReadError = image.GetReadError();
  }
  return print;
}

void MarkSameBytes(CheckFacts& facts, const FilePrint* prints) {
  Witness witnesses[kMaxImages];
  for (int32_t i = 0; i < facts.imageCount; ++i) {
    Witness& witness = facts.images[i].witness;
    const int32_t same = witness.Counts() ? SameBytesBefore(prints, witnesses, i) : -1;
    if (same >= 0) {
      witness = Witness{Repeat::kSameBytes, same};
    }
    witnesses[i] = witness;
  }
}

void MarkOverwrittenCopies(CheckFacts& facts) {
  for (int32_t i = 0; i < facts.imageCount; ++i) {
    for (int32_t d = 0; d < facts.images[i].diskCount; ++d) {
      MarkCopiesOf(facts, CopyPlace{i, d});
    }
  }
}

}  // namespace kalmido
