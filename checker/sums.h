// kalmido-info --sums: the digest of each file that runs of the extraction
// leave in the folder, as sha256sum writes them, so that sha256sum -c in
// that folder checks the files and two lists can be compared line by line.
#pragma once

#include "checker/facts.h"
#include "checker/reportwriter.h"

namespace kalmido {

// "<64 hexadecimal digits>  NAME" for the kept copy of each file, in the
// set's order: DEMO, then MUS100 onwards. A file no run writes is left out.
void WriteSums(ReportWriter& out, const CheckFacts& facts);

}  // namespace kalmido
