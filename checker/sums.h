// kalmido-info --sums: the digest of each file that runs of the extraction
// leave in the folder, as sha256sum writes them, so that sha256sum -c in
// that folder checks the files and two lists can be compared line by line.
// The JSON carries the same lines.
#pragma once

#include <cstddef>

#include "report/reportwriter.h"
#include "report/textline.h"
#include "set/catalogue.h"
#include "survey/facts.h"
#include "survey/filecopies.h"

namespace kalmido {

// A line of the list without its line end: the digest, two blanks, the name.
constexpr size_t kSumLineSize = digest::kSha256HexSize - 1 + 2 + kOutputNameSize;

// Calls visit(line) with "<64 hexadecimal digits>  NAME" for the kept copy
// of each file, in the set's order: DEMO, then MUS100 onwards. A file no
// run writes is left out.
template <typename Visit>
void ForEachSum(const CheckFacts& facts, Visit visit) {
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    for (int32_t row = 0; row < CatalogueFileCount(disk); ++row) {
      const FileFacts* kept = KeptCopy(facts, disk, row);
      if (kept != nullptr) {
        char hex[digest::kSha256HexSize];
        digest::FormatSha256(kept->sha256, hex);
        char text[kSumLineSize];
        TextLine(text, sizeof text).Add("%s  %s", hex, kept->name);
        visit(static_cast<const char*>(text));
      }
    }
  }
}

// The list, one line each.
void WriteSums(ReportWriter& out, const CheckFacts& facts);

}  // namespace kalmido
