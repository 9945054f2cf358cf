// kalmido-merge's report of what it merged: as text of at most 80
// columns, or as one JSON document; both say the same sentences.
#pragma once

#include "checker/reportwriter.h"
#include "merge/mergefacts.h"

namespace kalmido::merge {

void WriteMergeText(ReportWriter& out, const MergeFacts& facts);
void WriteMergeJson(ReportWriter& out, const MergeFacts& facts);

}  // namespace kalmido::merge
