#include "checker/verdict.h"

#include "checker/sentences.h"
#include "console/shownpath.h"
#include "console/textline.h"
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
}

// "; disks 0, 2 not found", of the whole set; false when every disk was.
bool AddNotFound(const SetVerdict& verdict, TextLine& line) {
  int32_t notFound = 0;
  for (bool found : verdict.found) {
    notFound += found ? 0 : 1;
  }
  if (notFound == 0) {
    return false;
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
  return true;
}

// ": the image ends inside the disk at position 0", after the disks not
// found that it explains, or on its own.
void AddCutShort(const SetVerdict& verdict, bool explains, TextLine& line) {
  if (verdict.cutImage == nullptr) {
    return;
  }
  line.Add("%sthe image ends inside the disk at position %d", explains ? ": " : "; ",
           verdict.cutDisk);
  if (verdict.severalImages) {
    line.Add(" of %s", ShownPath(ImageName(verdict.cutImage)).Text());
  }
}

// The first disk of the images that the end of its file cuts short.
void FindCutShort(const CheckFacts& facts, SetVerdict& verdict) {
  for (int32_t i = 0; i < facts.imageCount && verdict.cutImage == nullptr; ++i) {
    const ImageFacts& image = facts.images[i];
    for (int32_t d = 0; d < image.diskCount; ++d) {
      if (image.disks[d].CutShort()) {
        verdict.cutImage = image.path;
        verdict.cutDisk = d;
        break;
      }
    }
  }
}

// "; not read: a.d88, b.d88", the images that could not be opened.
void AddUnread(const SetVerdict& verdict, TextLine& line) {
  const char* separator = "; not read: ";
  for (int32_t i = 0; i < verdict.unreadCount; ++i) {
    line.Add("%s%s", separator, ShownPath(ImageName(verdict.unread[i])).Text());
    separator = ", ";
  }
}

}  // namespace

SetVerdict JudgeSet(const CheckFacts& facts) {
  SetVerdict verdict;
  verdict.diskNo = facts.diskNo;
  verdict.severalImages = facts.imageCount > 1;
  FindCutShort(facts, verdict);
  for (int32_t i = 0; i < facts.imageCount; ++i) {
    const ImageFacts& image = facts.images[i];
    if (!image.opened) {
      verdict.unread[verdict.unreadCount++] = image.path;
      continue;
    }
    ++verdict.images;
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
    AddCutShort(verdict, false, line);
    AddUnread(verdict, line);
    return;
  }
  // Every byte there, but the imaging drive doubted some of them.
  const bool onlyDoubtful = verdict.partial == 0 && verdict.missing == 0;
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
  if (!verdict.imagesHaveDisks && verdict.images > 0) {
    line.Add(verdict.images == 1 ? "; the image holds no disk" : "; no image holds a disk");
  } else {
    const bool notFound = verdict.diskNo == kAutomatic && AddNotFound(verdict, line);
    AddCutShort(verdict, notFound, line);
  }
  AddUnread(verdict, line);
}

}  // namespace kalmido
