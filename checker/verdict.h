// Did the image yield the whole set? The files a run of the extraction
// leaves in the directory, counted from the copy of each that the run
// keeps: the last disk's that writes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checker/facts.h"
#include "set/setgeometry.h"

namespace kalmido {

struct SetVerdict {
  int32_t diskNo = kAutomatic;  // kAutomatic: the whole set; else the forced disk's files
  int32_t files = 0;            // the files the run should yield
  int32_t complete = 0;
  int32_t partial = 0;
  int32_t missing = 0;
  bool found[kSetDiskCount] = {};  // a disk of the image was taken as this disk of the set
  bool imageHasDisks = false;

  bool Complete() const { return complete == files; }
};

SetVerdict JudgeSet(const ImageFacts& facts);

// "set: complete, 34 of 34 files", or what is missing, without a newline.
void FormatVerdict(const SetVerdict& verdict, char* text, size_t capacity);

constexpr size_t kVerdictTextSize = 160;

}  // namespace kalmido
