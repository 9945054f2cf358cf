/*
 * Prints a digest line for each file with a kept copy, going through the set's disks and their
 * catalogue rows in order.
 */
#include "checker/sums.h"

#include "checker/copies.h"
#include "set/catalogue.h"

namespace kalmido {

void WriteSums(ReportWriter& out, const CheckFacts& facts) {
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    // Once a write has failed, no further rows are looked up.
    for (int32_t row = 0; row < CatalogueFileCount(disk) && !out.Failed(); ++row) {
      const FileFacts* kept = KeptCopy(facts, disk, row);
      if (kept != nullptr) {
        char hex[digest::kSha256HexSize];
        digest::FormatSha256(kept->sha256, hex);
        out.Print("%s  %s\n", hex, kept->name);
      }
    }
  }
}

}  // namespace kalmido
