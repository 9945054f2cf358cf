// Did the images yield the whole set, intact? The files that runs of the
// extraction over the images in turn leave in one folder, counted from the
// copy of each that they keep: the last one written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checker/facts.h"
#include "set/setgeometry.h"

namespace kalmido {

// The verdict's class: every file whole and unmarked; every byte there but
// some marked by the imaging drive; some bytes lost.
enum class VerdictState { kComplete, kDoubtful, kIncomplete };

struct SetVerdict {
  int32_t diskNo = kAutomatic;  // kAutomatic: the whole set; else the forced disk's files
  int32_t files = 0;            // the files the runs should yield
  int32_t complete = 0;
  int32_t doubtful = 0;
  int32_t partial = 0;
  int32_t missing = 0;
  bool found[kSetDiskCount] = {};  // a disk of the images was taken as this disk of the set
  int32_t images = 0;              // the images judged
  bool copiesCompared = false;     // some file has copies in more than one image
  int32_t confirmed = 0;           // files whose kept bytes another copy holds whole
  bool imagesHaveDisks = false;

  // Every file whole, and no sector of any marked by the imaging drive.
  bool Complete() const { return complete == files; }
  VerdictState State() const {
    if (Complete()) {
      return VerdictState::kComplete;
    }
    return partial == 0 && missing == 0 ? VerdictState::kDoubtful : VerdictState::kIncomplete;
  }
};

SetVerdict JudgeSet(const CheckFacts& facts);

// "set: complete, 34 of 34 files", or what is wrong, without a newline.
void FormatVerdict(const SetVerdict& verdict, char* text, size_t capacity);

constexpr size_t kVerdictTextSize = 224;

}  // namespace kalmido
