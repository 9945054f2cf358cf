// Did the images yield the whole set, intact? The files that runs of the
// extraction over the images in turn leave in one folder, counted from the
// copy of each that they keep: the last one written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "set/setgeometry.h"
#include "survey/facts.h"

namespace kalmido {

struct SetVerdict {
  int32_t diskNo = kAutomatic;  // kAutomatic: the whole set; else the forced disk's files
  int32_t files = 0;            // the files the runs should yield
  int32_t complete = 0;
  int32_t doubtful = 0;
  int32_t partial = 0;
  int32_t missing = 0;
  int32_t undecided = 0;
  // The first undecided file, and the image whose copy of it the folder keeps.
  const char* undecidedFile = nullptr;
  const char* undecidedImage = nullptr;
  bool found[kSetDiskCount] = {};  // a disk of the images was taken as this disk of the set
  // Not found, but a disk past a broken header of an image is this disk
  // of the set; the first such header's offset, -1 when none is.
  bool pastBrokenHeader[kSetDiskCount] = {};
  int32_t brokenHeaderAt = -1;
  bool FoundPastBrokenHeader() const { return brokenHeaderAt >= 0; }
  int32_t images = 0;           // the images read and judged
  bool copiesCompared = false;  // some file has copies in more than one image
  int32_t confirmed = 0;        // files whose kept bytes another copy holds whole
  // The first disk that the end of its file cuts short: its image's path
  // and its position; null and -1 when none is.
  const char* cutImage = nullptr;
  int32_t cutDisk = -1;
  bool severalImages = false;  // more than one image was given
  // The images that could not be opened, by path, in the order given.
  int32_t unreadCount = 0;
  const char* unread[kMaxImages] = {};
  bool imagesHaveDisks = false;

  // Files kept from a disk forced as this one whose boot sector makes it
  // another disk of the set; the first such disk's place.
  int32_t fromOtherDisk = 0;
  const char* otherDiskImage = nullptr;
  int32_t otherDiskPosition = -1;
  int32_t otherDiskIs = kNotRecognised;  // what that disk's boot sector makes it

  // Every file whole, no sector of any marked by the imaging drive, and
  // none of them another disk's bytes under a forced disk's names.
  bool Complete() const { return complete == files && fromOtherDisk == 0; }
  VerdictState State() const {
    if (Complete()) {
      return VerdictState::kComplete;
    }
    if (complete == files) {
      return VerdictState::kOtherDisk;
    }
    if (partial > 0 || missing > 0) {
      return VerdictState::kIncomplete;
    }
    return undecided > 0 ? VerdictState::kUndecided : VerdictState::kDoubtful;
  }
};

SetVerdict JudgeSet(const CheckFacts& facts);

// "set: complete, 34 of 34 files", or what is wrong, without a newline.
void FormatVerdict(const SetVerdict& verdict, char* text, size_t capacity);

// Room for the verdict and the shown paths of the images it names.
constexpr size_t kVerdictTextSize = size_t{4} * 4096;

}  // namespace kalmido
