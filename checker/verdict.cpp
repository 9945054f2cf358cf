#include "checker/verdict.h"

#include "checker/copies.h"
#include "checker/sentences.h"
#include "checker/textline.h"
#include "set/catalogue.h"

namespace kalmido {

namespace {

void Count(FileState state, SetVerdict& verdict) {
  switch (state) {
    case FileState::kComplete:
      ++verdict.complete;
      break;
    case FileState::kDoubtful:
      ++verdict.doubtful;
      break;
    case FileState::kPartial:
      ++verdict.partial;
      break;
    case FileState::kMissing:
      ++verdict.missing;
      break;
  }
}

// The files of set disk `disk` that more than one dump holds, and those
// whose kept bytes another dump confirms.
void CountConfirmed(const CheckFacts& facts, int32_t disk, SetVerdict& verdict) {
  for (const FileCopies& copies : facts.copies[disk]) {
    verdict.copiesCompared = verdict.copiesCompared || copies.Compared();
    verdict.confirmed += copies.Confirmed() ? 1 : 0;
  }
}

// "; 34 files confirmed by more than one dump", where there are copies.
void AddConfirmed(const SetVerdict& verdict, TextLine& line) {
  if (verdict.copiesCompared) {
    line.Add("; %d file%s confirmed by more than one dump", verdict.confirmed,
             PluralEnding(verdict.confirmed));
  }
}

// The kept copies of set disk `disk`'s files, wherever they lie; a file
// of which no copy is kept is missing.
void CountDisk(const CheckFacts& facts, int32_t disk, SetVerdict& verdict) {
  const int32_t files = CatalogueFileCount(disk);
  int32_t kept = 0;
  for (int32_t i = 0; i < facts.imageCount; ++i) {
    const ImageFacts& image = facts.images[i];
    for (int32_t d = 0; d < image.diskCount; ++d) {
      const DiskFacts& copy = image.disks[d];
      if (copy.recognisedAs != disk) {
        continue;
      }
      for (int32_t j = 0; j < copy.fileCount; ++j) {
        if (copy.files[j].Kept()) {
          Count(copy.files[j].State(), verdict);
          ++kept;
        }
      }
    }
  }
  verdict.files += files;
  verdict.missing += files - kept;
  CountConfirmed(facts, disk, verdict);
}

// "; disks 0, 2 not found", of the whole set.
void AddNotFound(const SetVerdict& verdict, TextLine& line) {
  int32_t notFound = 0;
  for (bool found : verdict.found) {
    notFound += found ? 0 : 1;
  }
  if (notFound == 0) {
    return;
  }
  line.Add(notFound == 1 ? "; disk" : "; disks");
  const char* separator = " ";
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    if (!verdict.found[disk]) {
      line.Add("%s%d", separator, disk);
      separator = ", ";
    }
  }
  line.Add(" not found");
}

}  // namespace

SetVerdict JudgeSet(const CheckFacts& facts) {
  SetVerdict verdict;
  verdict.diskNo = facts.diskNo;
  verdict.images = facts.imageCount;
  for (int32_t i = 0; i < facts.imageCount; ++i) {
    const ImageFacts& image = facts.images[i];
    verdict.imagesHaveDisks = verdict.imagesHaveDisks || image.diskCount > 0;
    for (int32_t d = 0; d < image.diskCount; ++d) {
      const int32_t disk = image.disks[d].recognisedAs;
      if (disk >= 0 && disk < kSetDiskCount) {
        verdict.found[disk] = true;
      }
    }
  }
  if (facts.diskNo == kAutomatic) {
    for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
      CountDisk(facts, disk, verdict);
    }
  } else {
    CountDisk(facts, facts.diskNo, verdict);
  }
  return verdict;
}

void FormatVerdict(const SetVerdict& verdict, char* text, size_t capacity) {
  TextLine line(text, capacity);
  if (verdict.diskNo == kAutomatic) {
    line.Add("set: ");
  } else {
    line.Add("as disk %d: ", verdict.diskNo);
  }
  if (verdict.Complete()) {
    line.Add("complete, %d of %d files", verdict.complete, verdict.files);
    AddConfirmed(verdict, line);
    return;
  }
  // Every byte there, but the imaging drive doubted some of them.
  const bool onlyDoubtful = verdict.State() == VerdictState::kDoubtful;
  line.Add("%s, %d of %d files complete", onlyDoubtful ? "doubtful" : "incomplete",
           verdict.complete, verdict.files);
  if (verdict.doubtful > 0) {
    line.Add(", %d doubtful", verdict.doubtful);
  }
  if (verdict.partial > 0) {
    line.Add(", %d partial", verdict.partial);
  }
  if (verdict.missing > 0) {
    line.Add(", %d missing", verdict.missing);
  }
  if (!verdict.imagesHaveDisks) {
    line.Add(verdict.images == 1 ? "; the image holds no disk" : "; no image holds a disk");
  } else if (verdict.diskNo == kAutomatic) {
    AddNotFound(verdict, line);
  }
  AddConfirmed(verdict, line);
}

}  // namespace kalmido
