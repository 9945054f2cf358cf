#include "checker/verdict.h"

#include "checker/sentences.h"
#include "console/shownpath.h"
#include "report/textline.h"
#include "report/words.h"
#include "set/catalogue.h"
#include "survey/filecopies.h"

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
    case FileState::kUndecided:
      ++verdict.undecided;
      break;
  }
}

// The kept copy of a file whose complete copies differ; the first is named.
void NoteUndecided(const FileFacts& file, FileState state, const char* imagePath,
                   SetVerdict& verdict) {
  if (state == FileState::kUndecided && verdict.undecidedFile == nullptr) {
    verdict.undecidedFile = file.name;
    verdict.undecidedImage = imagePath;
  }
}

// A kept file that a disk forced as another wrote.
void NoteOtherDisk(const DiskFacts& copy, const char* imagePath, SetVerdict& verdict) {
  if (!copy.ForcedOverOtherDisk()) {
    return;
  }
  if (verdict.fromOtherDisk++ == 0) {
    verdict.otherDiskImage = imagePath;
    verdict.otherDiskPosition = copy.index;
    verdict.otherDiskIs = copy.bootRecognisesAs;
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
          const FileState state = JudgedState(facts, copy.files[j]);
          Count(state, verdict);
          NoteUndecided(copy.files[j], state, image.path, verdict);
          ++kept;
          NoteOtherDisk(copy, image.path, verdict);
        }
      }
    }
  }
  verdict.files += files;
  verdict.missing += files - kept;
  CountConfirmed(facts, disk, verdict);
}

// "; disks 0, 2 not found; disk 3 lies past a broken header at offset X,
// which the extraction does not reach", of the whole set; false when no
// disk is missing from what the extraction finds.
bool AddNotFound(const SetVerdict& verdict, TextLine& line) {
  bool notFound[kSetDiskCount] = {};
  bool missing = false;
  bool any = false;
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    notFound[disk] = !verdict.found[disk] && !verdict.pastBrokenHeader[disk];
    missing = missing || notFound[disk];
    any = any || !verdict.found[disk];
  }
  if (missing) {
    line.Add("; ");
    AddSetDisks(notFound, line);
    line.Add(" not found");
  }
  if (verdict.FoundPastBrokenHeader()) {
    line.Add("; ");
    const int32_t count = AddSetDisks(verdict.pastBrokenHeader, line);
    line.Add(" %s past a broken header at offset %d, which the extraction does not reach",
             count == 1 ? "lies" : "lie", verdict.brokenHeaderAt);
  }
  return any;
}

// The disks of the set that lie past a broken header and are not found
// on any chain.
void FindPastBrokenHeader(const CheckFacts& facts, SetVerdict& verdict) {
  for (int32_t i = 0; i < facts.imageCount; ++i) {
    const ImageFacts& image = facts.images[i];
    // Disks stored inside an archive are the archive's to give.
    if (image.foreign.Plain()) {
      continue;
    }
    for (int32_t k = 0; k < image.foundCount; ++k) {
      const int32_t disk = image.found[k].recognisedAs;
      if (disk >= 0 && disk < kSetDiskCount && !verdict.found[disk]) {
        verdict.pastBrokenHeader[disk] = true;
        if (!verdict.FoundPastBrokenHeader()) {
          verdict.brokenHeaderAt = image.found[k].brokenHeaderAt;
        }
      }
    }
  }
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

// "; 7 of them from the disk at position 3, which its boot sector makes
// disk 3", of files kept from a disk forced over another.
void AddOtherDisk(const SetVerdict& verdict, TextLine& line) {
  if (verdict.fromOtherDisk == 0) {
    return;
  }
  line.Add("; %d of them from the disk at position %d", verdict.fromOtherDisk,
           verdict.otherDiskPosition);
  if (verdict.severalImages) {
    line.Add(" of %s", ShownPath(ImageName(verdict.otherDiskImage)).Text());
  }
  line.Add(", which its boot sector makes disk %d", verdict.otherDiskIs);
}

// ", 1 undecided (MUS101, kept from b.d88)", or "(first MUS101, ...)" of
// several.
void AddUndecided(const SetVerdict& verdict, TextLine& line) {
  if (verdict.undecided == 0) {
    return;
  }
  line.Add(", %d undecided (%s%s, kept from %s)", verdict.undecided,
           verdict.undecided > 1 ? "first " : "", verdict.undecidedFile,
           ShownPath(ImageName(verdict.undecidedImage)).Text());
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
    FindPastBrokenHeader(facts, verdict);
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
    AddConfirmed(verdict, line);
    AddUnread(verdict, line);
    return;
  }
  line.Add("%s, %d of %d files complete", StateWords(verdict.State()), verdict.complete,
           verdict.files);
  if (verdict.doubtful > 0) {
    line.Add(", %d doubtful", verdict.doubtful);
  }
  AddUndecided(verdict, line);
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
  AddOtherDisk(verdict, line);
  AddConfirmed(verdict, line);
  AddUnread(verdict, line);
}

}  // namespace kalmido
