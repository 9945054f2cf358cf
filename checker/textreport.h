// kalmido-info's text report: the gathered facts of the images, and the
// listing of a disk's tracks, as lines a person reads within 80 columns.
#pragma once

#include "checker/listing.h"
#include "checker/verdict.h"
#include "report/reportwriter.h"
#include "survey/facts.h"
#include "survey/foreign.h"

namespace kalmido {

// A disk's header lines, boot verdict, files, warnings and read error.
void WriteDiskReport(ReportWriter& out, const CheckFacts& facts, int32_t image,
                     const DiskFacts& disk);

// The whole report: for each image its line and each disk's report (and
// its map when asked for), the warnings of its end; then the verdict line.
void WriteCheckReport(ReportWriter& out, const CheckFacts& facts, const SetVerdict& verdict,
                      bool withMaps);

// "INDENTwarning: ...".
void WriteWarning(ReportWriter& out, const char* indent, const Warning& warning);

// The listing's two lines of heading, and what capture the image was
// decoded from, if any; then one line a track, and for a capture's track
// a line of how the capture read it.
void WriteListingHeading(ReportWriter& out, const ListingFacts& facts);
void WriteTrack(ReportWriter& out, const TrackFacts& track);

}  // namespace kalmido
