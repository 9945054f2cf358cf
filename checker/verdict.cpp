#include "checker/verdict.h"

#include <cstdarg>
#include <cstdio>

#include "set/catalogue.h"

namespace kalmido {

namespace {

// The state of the copy of file j of set disk `disk` that the run keeps.
FileState KeptCopy(const ImageFacts& facts, int32_t disk, int32_t j) {
  for (int32_t i = 0; i < facts.diskCount; ++i) {
    const DiskFacts& d = facts.disks[i];
    if (d.recognisedAs == disk && j < d.fileCount && d.files[j].Kept()) {
      return d.files[j].State();
    }
  }
  return FileState::kMissing;
}

void CountDisk(const ImageFacts& facts, int32_t disk, SetVerdict& verdict) {
  int32_t j = 0;
  ForEachCataloguedFile(disk, [&](const char*, const CutEntry&) {
    ++verdict.files;
    switch (KeptCopy(facts, disk, j++)) {
      case FileState::kComplete:
        ++verdict.complete;
        break;
      case FileState::kPartial:
        ++verdict.partial;
        break;
      case FileState::kMissing:
        ++verdict.missing;
        break;
    }
  });
}

// A line of text built piece by piece within a fixed buffer.
class Line {
 public:
  Line(char* text, size_t capacity) : text_(text), capacity_(capacity) {
    if (capacity_ > 0) {
      text_[0] = '\0';
    }
  }

  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (used_ >= capacity_) {
      return;
    }
    va_list arguments;
    va_start(arguments, format);
    // The analyzer does not follow va_start through a member function.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    const int wrote = std::vsnprintf(text_ + used_, capacity_ - used_, format, arguments);
    va_end(arguments);
    used_ += wrote > 0 ? static_cast<size_t>(wrote) : 0;
  }

 private:
  char* text_;
  size_t capacity_;
  size_t used_ = 0;
};

// "; disks 0, 2 not found", of the whole set.
void AddNotFound(const SetVerdict& verdict, Line& line) {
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

SetVerdict JudgeSet(const ImageFacts& facts) {
  SetVerdict verdict;
  verdict.diskNo = facts.diskNo;
  verdict.imageHasDisks = facts.diskCount > 0;
  for (int32_t i = 0; i < facts.diskCount; ++i) {
    const int32_t disk = facts.disks[i].recognisedAs;
    if (disk >= 0 && disk < kSetDiskCount) {
      verdict.found[disk] = true;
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
  Line line(text, capacity);
  if (verdict.diskNo == kAutomatic) {
    line.Add("set: ");
  } else {
    line.Add("as disk %d: ", verdict.diskNo);
  }
  if (verdict.Complete()) {
    line.Add("complete, %d of %d files", verdict.complete, verdict.files);
    return;
  }
  line.Add("incomplete, %d of %d files complete", verdict.complete, verdict.files);
  if (verdict.partial > 0) {
    line.Add(", %d partial", verdict.partial);
  }
  if (verdict.missing > 0) {
    line.Add(", %d missing", verdict.missing);
  }
  if (!verdict.imageHasDisks) {
    line.Add("; the image holds no disk");
  } else if (verdict.diskNo == kAutomatic) {
    AddNotFound(verdict, line);
  }
}

}  // namespace kalmido
