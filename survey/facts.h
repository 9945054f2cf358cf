// What kalmido-info finds in the images it is given, gathered through the
// same reader, disk preparation, recognition, catalogue and cut rule as the
// extraction, so that the report and the extraction can never disagree.
// Plain data: the renderers only read it, and never the image.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "capture/diskdecode.h"
#include "console/globals.h"
#include "d88/d88image.h"
#include "digest/sha256.h"
#include "report/words.h"
#include "set/catalogue.h"
#include "set/cutrule.h"
#include "set/fileread.h"
#include "set/setgeometry.h"
#include "survey/shelf.h"
#include "survey/warnings.h"
#include "survey/witness.h"

namespace kalmido {

// The state of a file whose cut found foundBytes of the expectedBytes that
// its catalogue gives; marked: the imaging drive marked a sector of it.
FileState StateOfCut(int32_t foundBytes, int32_t expectedBytes, bool marked);

// A short hash of one sector's bytes: enough to say where two copies of a
// file part, once their whole digests say that they do.
using SectorPrint = uint32_t;

// One sector of a file's run looked up alone, as the set's read of a
// catalogued file gives it, and the print of the bytes it found.
struct SectorFacts {
  SectorState state = SectorState::kMissing;
  d88::SectorMarks marks;  // of the record found; zero when none was
  SectorPrint print = 0;   // of the bytes found; zero when none were
  bool filler = false;     // the bytes found are all one value
  // Of a disk decoded from a capture: the first revolution read it with
  // no good CRC, a later one did.
  bool laterOnly = false;
  // Of a disk decoded from a capture: the revolutions that read it with a
  // good CRC; -1 where no capture read it.
  int16_t goodRevolutions = -1;

  // The imaging drive flagged the record: a deleted-data mark or a status.
  bool Marked() const { return marks.Any(); }
  // Read whole and unmarked: a copy a merge weighs as clean.
  bool Clean() const { return state == SectorState::kRead && !Marked(); }
};

// One copy of a file: the disk at a position of one of the images given.
struct CopyPlace {
  int32_t image = -1;  // -1: no copy
  int32_t disk = -1;

  bool Exists() const { return image >= 0; }
};

// No sector of a run: the file is whole, or no sector of it is marked.
constexpr int32_t kNoSector = -1;

// One catalogued file as a cut of this disk would find it.
struct FileFacts {
  char name[kOutputNameSize] = {};
  int32_t setDisk = kNotRecognised;  // the disk of the set it was cut as
  int32_t row = 0;                   // its row in that disk's catalogue
  CutEntry entry = {};  // where the catalogue puts it: the sectors below follow its run
  int32_t foundBytes = 0;
  bool readFailed = false;  // a read of the image failed during the cut
  // Each sector of the run looked up on its own, in the run's order.
  int32_t sectorCount = 0;
  SectorFacts sectors[kLongestRunSectors] = {};
  int32_t firstUnreadable = kNoSector;  // where the run stopped, when it did
  int32_t firstMarked = kNoSector;      // the first sector the imaging drive marked
  // The later copy that a run of the extraction writes over this one.
  CopyPlace overwrittenBy;
  digest::Sha256Digest sha256 = {};  // of the bytes the cut writes
  // Of a disk found past a broken header: no run of the extraction cuts it.
  bool offChain = false;

  FileState State() const;
  int32_t ExpectedBytes() const { return entry.length; }
  // Where sector k of the run lies.
  d88::SectorAddress SectorAddressAt(int32_t k) const;
  // This disk's cut writes the file.
  bool Written() const { return CutWritesFile(foundBytes, readFailed); }
  // This copy is the one a run leaves in the folder.
  bool Kept() const { return !offChain && Written() && !overwrittenBy.Exists(); }
};

enum class BootState { kMissing, kShort, kSignature, kSum };

// The disk's track table and what a walk of each track meets.
struct TrackSurvey {
  int32_t presentTracks = 0;  // tracks that list at least one record
  int32_t tableEntries = 0;   // non-zero entries of the track table
  bool track0Lists = false;   // track 0 lists a record
  int32_t insideHeader = 0;   // offsets that point into the disk header
  int32_t firstInsideHeader = -1;
  int32_t pastSize = 0;  // offsets beyond the disk size
  int32_t firstPastSize = -1;
  int32_t disagreeing = 0;  // tracks whose records disagree on the sector count
  int32_t firstDisagreeing = -1;
  d88::TrackShape firstDisagreeingShape;
  int32_t notSurveyed = 0;  // tracks left once the disk's budget of record steps was spent
  int32_t firstNotSurveyed = -1;
};

// The record steps that a survey spends on a disk's tracks beyond those
// the boot sector and the catalogue need, which are always walked: four
// tracks of the longest walk. A hostile image of endless tracks costs a
// bounded time; no real disk comes near it.
constexpr int64_t kSurveyBudget = 4 * int64_t{d88::kMaxWalkRecords};

struct DiskFacts {
  int32_t index = 0;  // the position in the chain; kOffChainDisk for a disk found off it
  int32_t offset = 0;
  // For a disk found off the chain: the offset of the broken header it
  // lies past; -1 for a disk of the chain.
  int32_t brokenHeaderAt = -1;
  bool PastBrokenHeader() const { return brokenHeaderAt >= 0; }
  uint32_t storedSize = 0;  // the disk size field as stored
  int32_t size = 0;         // as the reader uses it
  int32_t mediaType = 0;
  char name[d88::kDiskNameLength + 1] = {};
  TrackSurvey tracks;

  int32_t bootBytes = 0;
  BootState boot = BootState::kMissing;
  uint16_t bootSum = 0;
  bool forced = false;  // recognisedAs is the forced disk number
  int32_t recognisedAs = kNotRecognised;
  // What the boot sector alone makes the disk, forced or not.
  int32_t bootRecognisesAs = kNotRecognised;

  int32_t fileCount = 0;
  FileFacts files[kMaxFilesPerDisk];

  int32_t warningCount = 0;
  Warning warnings[kMaxDiskWarnings];

  bool readFailed = false;  // a read of the image failed while gathering
  d88::ReadError readError;

  // The bytes of the disk that lie past the end of the file, when its
  // header makes sense and the file ends inside it: an image cut short.
  int64_t missingBytes = 0;

  bool CutShort() const { return missingBytes > 0; }
  // Forced as one disk of the set, while its boot sector makes it another:
  // the files it writes under the forced disk's names hold the other's bytes.
  bool ForcedOverOtherDisk() const {
    return forced && bootRecognisesAs != kNotRecognised && bootRecognisesAs != recognisedAs;
  }
  // Where the file that ends inside the disk ends.
  int64_t CutAt() const { return offset + static_cast<int64_t>(storedSize) - missingBytes; }
  // The header could begin a disk: a rule of the set takes it by its boot
  // sector, or its size holds the header and a track lists a record, or
  // the file ends inside it. Random bytes, text and archives give track
  // offsets far past the file's end, so none lists.
  bool Plausible() const;
};

// What a file that is no D88 image looks like, by its first bytes or size.
enum class ForeignKind {
  kNone,     // a D88 image, or nothing plain
  kUnknown,  // no disk header makes sense, and nothing else is plain
  // Archives and compressed data, which may hold an image.
  kZip,
  kEmptyZip,
  kGzip,
  kSevenZip,
  kLha,
  kRar,
  kBzip2,
  kXz,
  kZstd,
  // Files of other kinds.
  kElf,
  kPng,
  kJpeg,
  kGif,
  kPdf,
  kText,
  // Flux captures of a floppy.
  kScp,
  kHfe,
  kKryoFlux,
  kIpf,
  // Sector images of other formats.
  kImd,
  kTeleDisk,
  kCpcDsk,
  // Images of the same machines' emulators.
  kNfd,
  kFdi,
  kRawSectors  // the size of a raw sector dump of a common floppy
};

// Room for the names of a zip's entries, each ended by a NUL.
constexpr int32_t kZipNamesSize = 2048;

struct ForeignFacts {
  ForeignKind kind = ForeignKind::kNone;
  int32_t rawFormat = -1;  // index into the raw formats, for kRawSectors
  // A zip's entries in the zip's order: those named as D88 images, or all
  // of them when none is. entryCount 0: not known (a pipe not read to its
  // end, or a directory that cannot be read), or more than the room holds.
  int32_t entryCount = 0;
  bool entriesAreImages = false;
  char entries[kZipNamesSize] = {};

  // Plainly something else: the report gives it one line, not a block for
  // each header its bytes seem to hold.
  bool Plain() const { return kind != ForeignKind::kNone && kind != ForeignKind::kUnknown; }
};

// The facts of an image's disks, each made as the gathering comes to it.
using DiskShelf = Shelf<DiskFacts, d88::kMaxDisks>;

// One image as a run of the extraction over it would meet it.
struct ImageFacts {
  const char* path = nullptr;  // as given; "-" for standard input
  // What capture the image was decoded from; kind kNone for a D88 image.
  capture::CaptureSummary capture;
  // False when the file could not be opened: nothing of it was read, and
  // openError holds the system's reason (0 when it gave none).
  bool opened = true;
  int openError = 0;
  int64_t fileSize = 0;
  int32_t diskCount = 0;
  bool chainReadFailed = false;  // a read failed while the disk chain was found
  d88::ReadError chainReadError;
  ForeignFacts foreign;
  DiskShelf disks;
  // The disks that lie past a broken header of the chain, which the
  // extraction does not reach, in the order of their offsets; with the
  // chain's disks before that header, no more than an image holds.
  int32_t foundCount = 0;
  DiskShelf found;
  int32_t warningCount = 0;
  Warning warnings[kMaxImageWarnings];
  // Whether this input is a read of the disks of its own, or repeats an
  // earlier input: the same file, whose facts are then the earlier one's,
  // or the same bytes. A repeat is still a run of the extraction for what
  // the folder keeps, but no witness of the disks' bytes.
  Witness witness;

  bool ReadFailed() const;
};

// The most images one run of kalmido-info judges together: a set kept as
// four images, with room for spare copies.
constexpr int32_t kMaxImages = 16;

// How the copies of one file of the set compare, across every disk of the
// images recognised as its disk of the set. Only the images that are reads
// of their own count: a repeat of another input is no witness. A disk
// number forced on the command line says nothing of which disks are the
// same disk: no copies are compared then.
struct FileCopies {
  int32_t count = 0;
  int32_t images = 0;    // the images they lie in: copies are compared across two or more
  int32_t complete = 0;  // copies that are complete
  int32_t doubtful = 0;  // copies that are doubtful
  bool differ = false;   // some copies hold other bytes than others, or fewer
  int32_t firstDiffering = kNoSector;  // the first sector of the run where they do
  // Where the copies part there because one lacks the sector the other
  // holds: the image of the one that lacks it; -1 where both hold it.
  int32_t lackingImage = -1;
  // Copies that hold the whole bytes of the copy the folder keeps, that
  // one included; 0 when the kept copy is not whole.
  int32_t confirming = 0;
  int32_t cleanImages = 0;   // the images that hold a complete copy
  bool cleanDiffer = false;  // some complete copies hold other bytes than others
  // Sectors of the run that no merge of these copies decides: two clean
  // copies or more, and no strict majority of them alike, filler passed
  // over where it disagrees with data. A further read is the only way there.
  int32_t tiedSectors = 0;
  int32_t firstTied = kNoSector;

  bool Compared() const { return images > 1; }
  bool Agree() const { return Compared() && !differ; }
  // Complete copies of two reads or more disagree: the dumps do not say
  // which is the disk's.
  bool Undecided() const { return cleanImages > 1 && cleanDiffer; }
  // Another dump holds the same whole bytes as the kept copy, and no
  // complete copy holds others.
  bool Confirmed() const { return Compared() && confirming > 1 && !Undecided(); }
  // A merge of the copies may give more than the last one written.
  bool MergeHelps() const { return Compared() && (differ || (complete > 0 && doubtful > 0)); }
  bool Tied() const { return tiedSectors > 0; }
};

// Room for the facts of kMaxImages images, each made fresh only when its
// image is added: an image holds the room of 128 disks, and a run that
// wrote them all at its start would spend more time on that than on most
// images. Only the images added are ever read.
class ImageShelf {
 public:
  ImageFacts& Add(int32_t index) { return *new (slots_[index]) ImageFacts; }
  ImageFacts& operator[](int32_t index) {
    return *std::launder(reinterpret_cast<ImageFacts*>(slots_[index]));
  }
  const ImageFacts& operator[](int32_t index) const {
    return *std::launder(reinterpret_cast<const ImageFacts*>(slots_[index]));
  }

 private:
  // Facts hold no resource, so a slot is made again without ending the old.
  static_assert(std::is_trivially_destructible_v<ImageFacts>);
  alignas(ImageFacts) unsigned char slots_[kMaxImages][sizeof(ImageFacts)];
};

// Every image given, in order, as running the extraction on each in turn
// in one folder would leave it.
struct CheckFacts {
  int32_t diskNo = kAutomatic;  // the forced disk number, or kAutomatic
  int32_t imageCount = 0;
  ImageShelf images;
  // By disk of the set and catalogue row.
  FileCopies copies[kSetDiskCount][kMaxFilesPerDisk];
};

// "2DD" for media type 0x10; null for a type of no known name.
const char* MediaTypeName(int32_t type);

// How an image is gathered. A diskNo of 0 to 3 takes each disk as that
// disk of the set, as the extraction's forced disk number does. Files
// are printed (each cut's digest and each sector's print) only for a
// tool that compares copies of them: a gathering without the prints
// reads the same bytes, and finds the same failures.
struct Gathering {
  int32_t diskNo = kAutomatic;
  bool printFiles = true;
};

// Prepares disk `index` of image and gathers its facts; the transfer
// buffer is used as the extraction uses it.
void GatherDisk(d88::D88Image& image, TransferBuffer& buffer, int32_t index, DiskFacts& facts,
                const Gathering& how = Gathering{});

// Where a disk off the chain lies: its header, and the broken header of
// the chain that it lies past.
struct OffChainPlace {
  int32_t offset = 0;
  int32_t brokenHeaderAt = 0;
};

// The same for the disk at place, off the chain.
void GatherDiskAt(d88::D88Image& image, TransferBuffer& buffer, const OffChainPlace& place,
                  DiskFacts& facts, const Gathering& how = Gathering{});

// The one reading of an image that every tool judging images makes: into
// facts, which starts fresh, every disk of the open image (those of its
// chain, then those found past a broken header of it), where the file
// ends, and what it looks like where it is no D88 image.
void GatherImageFacts(d88::D88Image& image, TransferBuffer& buffer, ImageFacts& facts,
                      const Gathering& how = Gathering{});

// The same, from path, into the next image of facts.
void GatherImage(d88::D88Image& image, TransferBuffer& buffer, const char* path, CheckFacts& all);

// Notes an image that could not be opened, with the system's reason, as
// the next image of facts: the run goes on with the others.
void NoteUnopenedImage(const char* path, int openError, CheckFacts& all);

// Notes an input that is the same file as image `of`, which was opened,
// as the next image of facts: it is not opened again (a FIFO named twice
// would wait for a writer), and a run of the extraction over it meets
// what the run over `of` met, so its facts are those, under its own name.
void NoteSameFile(const char* path, int32_t of, CheckFacts& all);
// The next image's facts are those of image `of`, gathered from the same
// bytes in another file; which of them is a read of its own the marking
// of same bytes decides (MarkSameBytes).
void NoteSameBytes(const char* path, int32_t of, CheckFacts& all);

// The print of the whole open image, after its gathering, for telling a
// copy of a dump from another read. A read that fails is the image's
// chain read failure where the gathering saw none.
FilePrint PrintImage(d88::D88Image& image, TransferBuffer& buffer, ImageFacts& facts);

// Marks each image that holds the bytes an earlier read of its own holds,
// by prints (one for each image; unknown for those not printed).
void MarkSameBytes(CheckFacts& facts, const FilePrint* prints);

// Marks each copy of a file that a later copy writes over, across all the
// images gathered, as runs of the extraction in their order would.
void MarkOverwrittenCopies(CheckFacts& facts);

// The capture the image was decoded from, and how its revolutions read
// each sector of the image's files.
void NoteCapture(ImageFacts& facts, const capture::CaptureSummary& capture);

// Tracks of the selected disk that list at least one record.
int32_t CountPresentTracks(d88::D88Image& image);

}  // namespace kalmido
