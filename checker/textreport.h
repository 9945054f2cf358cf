// kalmido-info's text report: the gathered facts of the images, and the
// listing of a disk's tracks, as lines a person reads within 80 columns.
#pragma once

#include "checker/facts.h"
#include "checker/foreign.h"
#include "checker/listing.h"
#include "checker/reportwriter.h"
#include "checker/verdict.h"

namespace kalmido {

// A disk's header lines, boot verdict, files, warnings and read error.
void WriteDiskReport(ReportWriter& out, const CheckFacts& facts, int32_t image,
                     const DiskFacts& disk);

// The whole report: for each image its line and each disk's report (and
// its map when asked for), the warnings of its end; then the verdict line.
void WriteCheckReport(ReportWriter& out, const CheckFacts& facts, const SetVerdict& verdict,
                      bool withMaps);

// What to do with a file that is no D88 image, under its line: "  WORDS:"
// and "    COMMAND", the command whole on its line to be copied as it
// stands, handing the image to tool; or the words alone, wrapped.
void WriteForeignAdvice(ReportWriter& out, const ForeignFacts& foreign, const char* path,
                        AdvisedTool tool);

// "INDENTwarning: ...".
void WriteWarning(ReportWriter& out, const char* indent, const Warning& warning);

// The listing's two lines of heading, and what capture the image was
// decoded from, if any; then one line a track, and for a capture's track
// a line of how the capture read it.
void WriteListingHeading(ReportWriter& out, const ListingFacts& facts);
void WriteTrack(ReportWriter& out, const TrackFacts& track);

}  // namespace kalmido
