// kalmido-info's text report: a disk's gathered facts, and the listing of
// a disk's tracks, as lines a person reads.
#pragma once

#include <cstdint>

#include "checker/facts.h"
#include "checker/verdict.h"
#include "console/reportwriter.h"
#include "d88/d88image.h"
#include "set/setgeometry.h"

namespace kalmido {

// "2DD" for media type 0x10; null for a type of no known name.
const char* MediaTypeName(int32_t type);

// A disk's header line, boot verdict, files, warnings and read error.
void WriteDiskReport(ReportWriter& out, const DiskFacts& facts);

// The whole report: the image line, each disk's report (and its map when
// asked for), the warnings of the image's end and the verdict line.
void WriteImageReport(ReportWriter& out, const char* imagePath, const ImageFacts& facts,
                      const SetVerdict& verdict, bool withMaps);

// "INDENTwarning: ...".
void WriteWarning(ReportWriter& out, const char* indent, const Warning& warning);

// Room to mark the repeated records of the longest track listing that the
// transfer buffer holds.
struct TrackScratch {
  static constexpr int32_t kMaxListed = kBufferSize / d88::kSectorIdSize;
  bool repeated[kMaxListed];
  uint64_t keyed[kMaxListed];
};

// Every present track of disk `index` with the identifiers of its records
// in stored order, listed through buffer.
void WriteTrackListing(ReportWriter& out, d88::D88Image& image, TransferBuffer& buffer,
                       TrackScratch& scratch, int32_t index);

}  // namespace kalmido
