// kalmido-merge's report of what it merged: as text of at most 80
// columns, or as one JSON document; both say the same sentences.
#pragma once

#include "merge/mergefacts.h"
#include "report/reportwriter.h"

namespace kalmido::merge {

void WriteMergeText(ReportWriter& out, const MergeFacts& facts);
void WriteMergeJson(ReportWriter& out, const MergeFacts& facts);

// Where no dump holds a disk of the set and no report is written: on
// stderr, each dump that is no D88 image in its line of the report, and
// what to do, as "PROGRAM: take the image out first: COMMAND".
void ReportForeignDumps(const char* programName, const MergeFacts& facts);

}  // namespace kalmido::merge
