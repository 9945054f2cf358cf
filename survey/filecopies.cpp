#include "survey/filecopies.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "report/shellword.h"
#include "report/textline.h"
#include "set/catalogue.h"
#include "survey/foreign.h"
#include "survey/majority.h"

namespace kalmido {

namespace {

// A sector's print is its 32-bit FNV-1a hash: cheap beside SHA-256, which
// decides whether copies agree; the print only says where they part.
constexpr SectorPrint kPrintBasis = 2166136261U;
constexpr SectorPrint kPrintPrime = 16777619U;

bool SameDigest(const FileFacts& a, const FileFacts& b) {
  return a.foundBytes == b.foundBytes && std::memcmp(a.sha256, b.sha256, sizeof a.sha256) == 0;
}

bool Whole(const FileFacts& file) { return file.foundBytes == file.ExpectedBytes(); }

// Sector k as two copies found it: present or not, short or not, bytes.
bool SectorsDiffer(const SectorFacts& a, const SectorFacts& b) {
  return a.state != b.state || (a.state != SectorState::kMissing && a.print != b.print);
}

// A copy of a file and the image it lies in.
struct PlacedCopy {
  const FileFacts* file;
  int32_t image;
};

// Of two copies that part at sector k, the image of the one that lacks
// it where the other holds it; -1 where both hold it, or neither.
int32_t ImageLacking(const PlacedCopy& a, const PlacedCopy& b, int32_t k) {
  const bool aLacks = k >= a.file->sectorCount || a.file->sectors[k].state == SectorState::kMissing;
  const bool bLacks = k >= b.file->sectorCount || b.file->sectors[k].state == SectorState::kMissing;
  if (aLacks == bLacks) {
    return -1;
  }
  return aLacks ? a.image : b.image;
}

// Where copy differs from the first copy, into copies.
void CompareWithFirst(const PlacedCopy& placedFirst, const PlacedCopy& placed, FileCopies& copies) {
  const FileFacts& first = *placedFirst.file;
  const FileFacts& copy = *placed.file;
  if (SameDigest(first, copy)) {
    return;
  }
  copies.differ = true;
  const int32_t sectors = std::min(first.sectorCount, copy.sectorCount);
  int32_t k = 0;
  while (k < sectors && !SectorsDiffer(first.sectors[k], copy.sectors[k])) {
    ++k;
  }
  // Runs that part although each sector alone reads alike: where the
  // shorter run stopped.
  if (k == sectors && first.foundBytes != copy.foundBytes) {
    k = std::min(first.foundBytes, copy.foundBytes) / kSetSectorSize;
  }
  if (k < sectors && (copies.firstDiffering == kNoSector || k < copies.firstDiffering)) {
    copies.firstDiffering = k;
    copies.lackingImage = ImageLacking(placedFirst, placed, k);
  }
}

// A sector's copy by its bytes, the print with the filler bit beside it:
// copies alike have one key.
using SectorKey = uint64_t;

SectorKey KeyOf(const SectorFacts& sector) {
  return SectorKey{sector.print} << 1U | (sector.filler ? 1U : 0U);
}

// The most copies of one file: every disk of every image.
constexpr int32_t kMostCopies = kMaxImages * d88::kMaxDisks;

// The copies of one file in the images that are reads of their own.
struct WitnessCopies {
  const FileFacts* files[kMostCopies] = {};
  int32_t count = 0;
};

bool IsFillerKey(SectorKey key) { return (key & 1U) != 0; }

// No merge of the copies decides sector k of the run, as the merge
// weighs it: two clean copies or more, and the one rule of a majority of
// reads (checker/majority.h) finds none among them. The copies are
// grouped by their sorted prints.
bool SectorTied(const WitnessCopies& witnesses, int32_t k) {
  SectorKey keys[kMostCopies];
  int32_t count = 0;
  for (int32_t i = 0; i < witnesses.count; ++i) {
    const FileFacts& copy = *witnesses.files[i];
    if (k < copy.sectorCount && copy.sectors[k].Clean()) {
      keys[count++] = KeyOf(copy.sectors[k]);
    }
  }
  if (count < 2) {
    return false;
  }
  std::sort(keys, keys + count);
  int32_t members[kMostCopies];
  bool filler[kMostCopies];
  int32_t groups = 0;
  for (int32_t i = 0; i < count;) {
    int32_t j = i;
    while (j < count && keys[j] == keys[i]) {
      ++j;
    }
    members[groups] = j - i;
    filler[groups++] = IsFillerKey(keys[i]);
    i = j;
  }
  return !DecideByMajority(members, filler, groups).Decided();
}

void CountTies(const WitnessCopies& witnesses, FileCopies& copies) {
  const int32_t sectors = witnesses.count > 0 ? witnesses.files[0]->sectorCount : 0;
  for (int32_t k = 0; k < sectors; ++k) {
    if (SectorTied(witnesses, k)) {
      copies.firstTied = copies.tiedSectors++ == 0 ? k : copies.firstTied;
    }
  }
}

// The witness copies of one file, taken in the order the runs cut them,
// compared with the first, the first complete one, and the kept one.
class FileComparison {
 public:
  explicit FileComparison(const FileFacts* kept) : kept_(kept) {}

  void Take(const FileFacts& copy, int32_t image) {
    if (witnesses_.count < kMostCopies) {
      witnesses_.files[witnesses_.count++] = &copy;
    }
    if (firstImage_ < 0) {
      firstImage_ = image;
    }
    ++copies_.count;
    copies_.images += image != lastImage_ ? 1 : 0;
    lastImage_ = image;
    copies_.complete += copy.State() == FileState::kComplete ? 1 : 0;
    copies_.doubtful += copy.State() == FileState::kDoubtful ? 1 : 0;
    TakeClean(copy, image);
    if (witnesses_.count > 1) {
      CompareWithFirst(PlacedCopy{witnesses_.files[0], firstImage_}, PlacedCopy{&copy, image},
                       copies_);
    }
    // A repeat of the kept copy's image is no witness, but its earlier
    // read, which holds the same bytes, is.
    if (kept_ != nullptr && Whole(*kept_) && SameDigest(*kept_, copy)) {
      ++copies_.confirming;
    }
  }

  const FileCopies& Finish() {
    if (copies_.MergeHelps()) {
      CountTies(witnesses_, copies_);
    }
    return copies_;
  }

 private:
  // Where complete copies differ, and in how many images they lie.
  void TakeClean(const FileFacts& copy, int32_t image) {
    if (copy.State() != FileState::kComplete) {
      return;
    }
    copies_.cleanImages += image != lastCleanImage_ ? 1 : 0;
    lastCleanImage_ = image;
    if (firstClean_ == nullptr) {
      firstClean_ = &copy;
    } else if (!SameDigest(*firstClean_, copy)) {
      copies_.cleanDiffer = true;
    }
  }

  const FileFacts* kept_;
  const FileFacts* firstClean_ = nullptr;
  int32_t firstImage_ = -1;
  int32_t lastImage_ = -1;
  int32_t lastCleanImage_ = -1;
  WitnessCopies witnesses_;
  FileCopies copies_;
};

FileCopies CompareFile(const CheckFacts& facts, int32_t disk, int32_t row) {
  FileComparison comparison(KeptCopy(facts, disk, row));
  ForEachWitnessCopy(facts, disk, row,
                     [&](const FileFacts& copy, int32_t image) { comparison.Take(copy, image); });
  return comparison.Finish();
}

// Appends " WORD" to the advice; false where it does not fit whole.
bool AddWord(char* text, size_t capacity, size_t& used, const char* word) {
  const size_t length = std::strlen(word);
  if (length + 1 >= capacity - used) {
    return false;
  }
  text[used++] = ' ';
  std::memcpy(text + used, word, length + 1);
  used += length;
  return true;
}

}  // namespace

void DigestCut(const TransferBuffer& buffer, FileFacts& file) {
  digest::Sha256Of(buffer, static_cast<size_t>(file.foundBytes), file.sha256);
}

SectorPrint PrintSector(const uint8_t* sector, int32_t bytes) {
  if (bytes <= 0) {
    return 0;
  }
  SectorPrint print = kPrintBasis;
  for (int32_t i = 0; i < bytes; ++i) {
    print = (print ^ sector[i]) * kPrintPrime;
  }
  return print;
}

bool SectorIsFiller(const uint8_t* sector, int32_t bytes) {
  return bytes > 0 && std::all_of(sector + 1, sector + bytes,
                                  [sector](uint8_t byte) { return byte == sector[0]; });
}

const FileFacts* KeptCopy(const CheckFacts& facts, int32_t disk, int32_t row) {
  const FileFacts* kept = nullptr;
  ForEachCopy(facts, disk, row, [&](const FileFacts& copy, int32_t) {
    if (copy.Kept()) {
      kept = &copy;
    }
  });
  return kept;
}

void CompareCopies(CheckFacts& facts) {
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    for (int32_t row = 0; row < kMaxFilesPerDisk; ++row) {
      const bool compared = facts.diskNo == kAutomatic && row < CatalogueFileCount(disk);
      facts.copies[disk][row] = compared ? CompareFile(facts, disk, row) : FileCopies{};
    }
  }
}

const FileCopies& CopiesOf(const CheckFacts& facts, const FileFacts& file) {
  static const FileCopies kNone;
  if (file.setDisk < 0 || file.setDisk >= kSetDiskCount || file.row < 0 ||
      file.row >= kMaxFilesPerDisk) {
    return kNone;
  }
  return facts.copies[file.setDisk][file.row];
}

FileState JudgedState(const CheckFacts& facts, const FileFacts& file) {
  const FileState state = file.State();
  return state == FileState::kComplete && file.Kept() && CopiesOf(facts, file).Undecided()
             ? FileState::kUndecided
             : state;
}

namespace {

// Some file's copies answer the question.
template <typename Question>
bool AnyFile(const CheckFacts& facts, Question&& question) {
  for (const auto& disk : facts.copies) {
    for (const FileCopies& copies : disk) {
      if (question(copies)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool MergeAdvised(const CheckFacts& facts) {
  return AnyFile(facts, [](const FileCopies& copies) { return copies.MergeHelps(); });
}

bool FurtherReadAdvised(const CheckFacts& facts) {
  return AnyFile(facts, [](const FileCopies& copies) { return copies.Tied(); });
}

namespace {

// Some disk of the set, recognised by its boot sector, lies in two reads
// of their own or more, on their chains or past a broken header; the
// disks inside an archive are the archive's to give.
bool ReadMoreThanOnce(const CheckFacts& facts) {
  if (facts.diskNo != kAutomatic) {
    return false;
  }
  int32_t reads[kSetDiskCount] = {};
  for (int32_t i = 0; i < facts.imageCount; ++i) {
    const ImageFacts& image = facts.images[i];
    if (!image.witness.Counts() || image.foreign.Plain()) {
      continue;
    }
    bool holds[kSetDiskCount] = {};
    const auto take = [&holds](const DiskFacts& disk) {
      if (disk.recognisedAs >= 0 && disk.recognisedAs < kSetDiskCount) {
        holds[disk.recognisedAs] = true;
      }
    };
    std::for_each(image.disks.Begin(), image.disks.Begin() + image.diskCount, take);
    std::for_each(image.found.Begin(), image.found.Begin() + image.foundCount, take);
    for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
      reads[disk] += holds[disk] ? 1 : 0;
    }
  }
  return std::any_of(std::begin(reads), std::end(reads), [](int32_t count) { return count > 1; });
}

// Each reason's key in the JSON and its advice in the report, in the
// order of MergeReason; null where the report advises nothing.
struct ReasonWords {
  const char* key;
  const char* advice;
};
constexpr ReasonWords kReasonWords[] = {
    {nullptr, nullptr},
    {"copies", "to take the best copy of each sector"},
    {"copies-tied", "to take the best copy of each sector, with the new read added"},
    {"broken-header", "to chain the disks past the broken header"},
    {"several-reads", nullptr},
};

const ReasonWords& WordsOf(MergeReason reason) { return kReasonWords[static_cast<int>(reason)]; }

}  // namespace

MergeReason MergeReasonOf(const CheckFacts& facts, bool pastBrokenHeader) {
  if (MergeAdvised(facts)) {
    return FurtherReadAdvised(facts) ? MergeReason::kCopiesTied : MergeReason::kCopies;
  }
  if (pastBrokenHeader) {
    return MergeReason::kBrokenHeader;
  }
  return ReadMoreThanOnce(facts) ? MergeReason::kSeveralReads : MergeReason::kNone;
}

const char* MergeReasonKey(MergeReason reason) { return WordsOf(reason).key; }

const char* FormatMergeAdvice(const CheckFacts& facts, bool pastBrokenHeader, char* text,
                              size_t capacity) {
  text[0] = '\0';
  const char* advice = WordsOf(MergeReasonOf(facts, pastBrokenHeader)).advice;
  if (advice == nullptr) {
    return nullptr;
  }
  TextLine line(text, capacity);
  line.Add("%s -o %s", kMergeTool, kMergedName);
  size_t used = std::strlen(text);
  for (int32_t i = 0; i < facts.imageCount; ++i) {
    char quoted[kQuotedPathSize];
    QuoteForShell(facts.images[i].path, quoted, sizeof quoted);
    // A command cut short would do something else: without all its
    // images, the advice names the tool alone.
    if (!AddWord(text, capacity, used, quoted)) {
      TextLine plain(text, capacity);
      plain.Add("%s", kMergeTool);
      return advice;
    }
  }
  return advice;
}

}  // namespace kalmido
