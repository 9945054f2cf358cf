/*
 * Compares the copies of each catalogued file across all the images given, and words the advice to
 * merge them. DigestCut and PrintSector fill in the digest and the sector prints of a cut while
 * its bytes are at hand. CompareCopies later works from those alone and stores one FileCopies per
 * disk and row in the facts, which CopiesOf and the merge advice read, so it must run before them.
 * It relies on Kept(), so the overwritten copies must be marked earlier still.
 */
#include "checker/copies.h"

#include <algorithm>
#include <cstring>

#include "checker/foreign.h"
#include "checker/textline.h"
#include "set/catalogue.h"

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
  // A missing sector has no bytes to compare, so its print is ignored: two missing sectors are
  // alike.
  return a.state != b.state || (a.state != SectorState::kMissing && a.print != b.print);
}

// Where copy differs from the first copy, into copies.
void CompareWithFirst(const FileFacts& first, const FileFacts& copy, FileCopies& copies) {
  if (SameDigest(first, copy)) {
    return;
  }
  // Set before any position is sought: the digests settle that the copies differ, even if no
  // sector can be named below.
  copies.differ = true;
  const int32_t sectors = std::min(first.sectorCount, copy.sectorCount);
  int32_t k = 0;
  while (k < sectors && !SectorsDiffer(first.sectors[k], copy.sectors[k])) {
    ++k;
  }
  // Runs that part although each sector alone reads alike: where the
  // shorter run stopped.
  if (k == sectors && first.foundBytes != copy.foundBytes) {
    // For example, runs of 3 and 5 times kSetSectorSize bytes give k = 3, the first sector the
    // shorter run lacks.
    k = std::min(first.foundBytes, copy.foundBytes) / kSetSectorSize;
  }
  // The smallest position over all the copies is kept. If k reached the end of the shared sectors,
  // no position is recorded.
  if (k < sectors && (copies.firstDiffering == kNoSector || k < copies.firstDiffering)) {
    copies.firstDiffering = k;
  }
}

FileCopies CompareFile(const CheckFacts& facts, int32_t disk, int32_t row) {
  FileCopies copies;
  const FileFacts* first = nullptr;
  const FileFacts* kept = KeptCopy(facts, disk, row);
  int32_t lastImage = -1;
  ForEachCopy(facts, disk, row, [&](const FileFacts& copy, int32_t image) {
    ++copies.count;
    // Counts changes of image from one copy to the next, so copies of one image must come in
    // succession to count once. Starting from -1 makes the first copy count.
    copies.images += image != lastImage ? 1 : 0;
    lastImage = image;
    copies.complete += copy.State() == FileState::kComplete ? 1 : 0;
    copies.doubtful += copy.State() == FileState::kDoubtful ? 1 : 0;
    if (first == nullptr) {
      first = &copy;
    } else {
      CompareWithFirst(*first, copy, copies);
    }
    // The kept copy matches itself, so a whole one with no twin gives 1; a kept copy that is not
    // whole gives 0.
    if (kept != nullptr && Whole(*kept) && SameDigest(*kept, copy)) {
      ++copies.confirming;
    }
  });
  return copies;
}

// Appends " WORD" to the advice; false where it does not fit whole.
bool AddWord(char* text, size_t capacity, size_t& used, const char* word) {
  const size_t length = std::strlen(word);
  // The blank and the closing NUL need two bytes beyond the word. With capacity 10 and used 4, a
  // word of 4 fits exactly and one of 5 is refused, leaving the text untouched.
  if (length + 1 >= capacity - used) {
    return false;
  }
  text[used++] = ' ';
  std::memcpy(text + used, word, length + 1);
  // The NUL is not counted, so the next word's blank overwrites it.
  used += length;
  return true;
}

}  // namespace

// Hashes only the first foundBytes of the buffer, so foundBytes must be set and the buffer must
// still hold this file's cut.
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

// Null where no copy is kept; if several were, the last one visited would win.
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
      // With a forced disk number, or in rows past the disk's catalogue, the entry is reset to an
      // empty FileCopies, so nothing stale remains.
      const bool compared = facts.diskNo == kAutomatic && row < CatalogueFileCount(disk);
      facts.copies[disk][row] = compared ? CompareFile(facts, disk, row) : FileCopies{};
    }
  }
}

const FileCopies& CopiesOf(const CheckFacts& facts, const FileFacts& file) {
  // Static because a reference to it is returned; it serves files whose disk or row lies outside
  // the table.
  static const FileCopies kNone;
  if (file.setDisk < 0 || file.setDisk >= kSetDiskCount || file.row < 0 ||
      file.row >= kMaxFilesPerDisk) {
    return kNone;
  }
  return facts.copies[file.setDisk][file.row];
}

bool MergeAdvised(const CheckFacts& facts) {
  for (const auto& disk : facts.copies) {
    for (const FileCopies& copies : disk) {
      if (copies.MergeHelps()) {
        return true;
      }
    }
  }
  return false;
}

namespace {

// Differing copies come first: the broken header is named only where no file gains from a merge.
const char* MergeAdvice(const CheckFacts& facts, bool pastBrokenHeader) {
  if (MergeAdvised(facts)) {
    return "to take the best copy of each sector";
  }
  return pastBrokenHeader ? "to chain the disks past the broken header" : nullptr;
}

}  // namespace

// Returns the reason for merging and writes the command into text; with no reason, returns null
// and leaves text empty. Capacity must be at least 1.
const char* FormatMergeAdvice(const CheckFacts& facts, bool pastBrokenHeader, char* text,
                              size_t capacity) {
  text[0] = '\0';
  const char* advice = MergeAdvice(facts, pastBrokenHeader);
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
