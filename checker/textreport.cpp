/*
 * Writes the text report and the track listing through a ReportWriter. WriteCheckReport takes the
 * images in order: a repeat gets one line, any other image its own line, its disks and its
 * warnings; merge advice and the verdict close the report. A listing is a heading and then
 * WriteTrack for one track at a time. Sentences are formatted into local buffers and wrapped,
 * while the merge command and the records go through Print, which leaves line breaks to the code
 * here. The loops over images, disks and records stop once out.Failed().
 */
#include "checker/textreport.h"

#include <cstddef>
#include <cstdio>

#include "checker/diskmap.h"
#include "checker/sentences.h"
#include "console/messages.h"
#include "console/shownpath.h"
#include "report/textline.h"
#include "report/words.h"
#include "survey/filecopies.h"
#include "survey/foreign.h"
#include "survey/foreignadvice.h"

namespace kalmido {

namespace {

// The continuation lines of a track's records, under the heading's words.
constexpr size_t kListingIndent = 3;

// "IMAGE: N disks", or the plain word that it is no D88 image and what to do.
void WriteImageLine(ReportWriter& out, const ImageFacts& image) {
  const ShownPath shown(ImageName(image.path));
  char text[kSentenceSize];
  TextLine line(text, sizeof text);
  if (!image.opened) {
    char failure[kSentenceSize];
    FormatOpenFailure(image, failure, sizeof failure);
    line.Add("%s: %s", shown.Text(), failure);
    out.PrintWrapped("", text);
    return;
  }
  if (image.foreign.kind == ForeignKind::kNone) {
    line.Add("%s: %d disk%s", shown.Text(), image.diskCount, PluralEnding(image.diskCount));
    out.PrintWrapped("", text);
    // The buffer is used again, which is fine because its line is already printed. FormatCapture
    // must leave it empty for an image without a capture, or the line above would appear twice.
    FormatCapture(image.capture, text, sizeof text);
    if (text[0] != '\0') {
      out.PrintWrapped("  ", text);
    }
    return;
  }
  char foreign[kForeignTextSize];
  FormatForeign(image.foreign, foreign, sizeof foreign);
  line.Add("%s: %s", shown.Text(), foreign);
  out.PrintWrapped("", text);
  // Reached also for a foreign kind that is not Plain(); WriteImage then still goes on to the
  // disks.
  WriteForeignAdvice(out, image.foreign, image.path, AdvisedTool::kInfo);
}

void WriteBootVerdict(ReportWriter& out, const DiskFacts& disk) {
  char verdict[kSentenceSize];
  FormatBootVerdict(disk, verdict, sizeof verdict);
  char text[kSentenceSize];
  TextLine line(text, sizeof text);
  line.Add("boot sector: %s", verdict);
  out.PrintWrapped("  ", text);
}

void WriteFileLine(ReportWriter& out, const CheckFacts& facts, int32_t image,
                   const FileFacts& file) {
  char state[kSentenceSize];
  FormatFileState(facts, image, file, state, sizeof state);
  char text[kSentenceSize];
  TextLine line(text, sizeof text);
  // Names are padded to six characters so that the states line up: "DEMO" gets two more blanks
  // than "MUS100".
  line.Add("%-6s  %s", file.name, state);
  out.PrintWrapped("  ", text);
}

// A disk's report, and its map where maps are asked for.
void WriteDisk(ReportWriter& out, const CheckFacts& facts, int32_t image, const DiskFacts& disk,
               bool withMaps) {
  WriteDiskReport(out, facts, image, disk);
  if (withMaps) {
    WriteDiskMap(out, disk);
  }
}

// "IMAGE: images 1 and 3 are the same file: counted once", in place of
// the report of an image that repeats an earlier one.
void WriteRepeatLine(ReportWriter& out, const ImageFacts& image, int32_t i) {
  char repeat[kSentenceSize];
  FormatRepeat(image, i, repeat, sizeof repeat);
  char text[kSentenceSize];
  TextLine line(text, sizeof text);
  line.Add("%s: %s", ShownPath(ImageName(image.path)).Text(), repeat);
  out.PrintWrapped("", text);
}

void WriteImage(ReportWriter& out, const CheckFacts& facts, int32_t i, bool withMaps) {
  const ImageFacts& image = facts.images[i];
  // Tested first, so that a repeat's disks are not reported a second time.
  if (!image.witness.Counts()) {
    WriteRepeatLine(out, image, i);
    return;
  }
  WriteImageLine(out, image);
  if (image.foreign.Plain()) {
    return;
  }
  for (int32_t index = 0; index < image.diskCount && !out.Failed(); ++index) {
    const int32_t last = ImplausibleRunEnd(image, index);
    if (last > index) {
      char text[kSentenceSize];
      FormatImplausibleRun(image, index, last, text, sizeof text);
      out.PrintWrapped("", text);
      // Continues from the end of the run, and the loop's own step moves past it: after a run from
      // 4 to 63 the next index is 64. A lone implausible disk has last equal to index and gets its
      // full report.
      index = last;
      continue;
    }
    WriteDisk(out, facts, i, image.disks[index], withMaps);
  }
  for (int32_t k = 0; k < image.foundCount && !out.Failed(); ++k) {
    WriteDisk(out, facts, i, image.found[k], withMaps);
  }
  for (int32_t w = 0; w < image.warningCount; ++w) {
    WriteWarning(out, "", image.warnings[w]);
  }
}

// One line, however long: the command in it is to be copied as it stands.
void WriteMergeAdvice(ReportWriter& out, const CheckFacts& facts, const SetVerdict& verdict) {
  // One static buffer serves every call, so its text lasts only until the next one and two threads
  // must not run this at once.
  static char command[kMergeCommandSize];
  const char* advice =
      FormatMergeAdvice(facts, verdict.FoundPastBrokenHeader(), command, sizeof command);
  if (advice == nullptr) {
    return;
  }
  char again[kSentenceSize];
  // Comes after the test for advice, so a further read is suggested only together with a merge
  // command.
  if (FormatFurtherRead(facts, again, sizeof again)) {
    out.PrintWrapped("", again);
  }
  out.Print("%s: %s\n", advice, command);
}

}  // namespace

void WriteWarning(ReportWriter& out, const char* indent, const Warning& warning) {
  char warningText[kWarningTextSize];
  FormatWarning(warning, warningText, sizeof warningText);
  char text[kSentenceSize];
  TextLine line(text, sizeof text);
  line.Add("warning: %s", warningText);
  out.PrintWrapped(indent, text);
}

// Keeps the order header, boot sector, files, warnings, read error; all but the header are
// indented by two blanks to show that they belong to the disk.
void WriteDiskReport(ReportWriter& out, const CheckFacts& facts, int32_t image,
                     const DiskFacts& disk) {
  char header[kSentenceSize];
  FormatDiskHeader(disk, header, sizeof header);
  out.PrintWrapped("", header);
  WriteBootVerdict(out, disk);
  for (int32_t j = 0; j < disk.fileCount; ++j) {
    WriteFileLine(out, facts, image, disk.files[j]);
  }
  for (int32_t w = 0; w < disk.warningCount; ++w) {
    WriteWarning(out, "  ", disk.warnings[w]);
  }
  if (disk.readFailed) {
    char text[kSentenceSize];
    FormatReadError(disk.readError, text, sizeof text);
    out.PrintWrapped("  ", text);
  }
}

void WriteCheckReport(ReportWriter& out, const CheckFacts& facts, const SetVerdict& verdict,
                      bool withMaps) {
  for (int32_t i = 0; i < facts.imageCount && !out.Failed(); ++i) {
    WriteImage(out, facts, i, withMaps);
  }
  // The verdict stays the last line: the advice comes before it.
  WriteMergeAdvice(out, facts, verdict);
  char text[kVerdictTextSize];
  FormatVerdict(verdict, text, sizeof text);
  out.PrintWrapped("", text);
}

void WriteListingHeading(ReportWriter& out, const ListingFacts& facts) {
  out.Print("disk at position %d: %d present track%s; identifiers C/H/R/N in stored\n", facts.index,
            facts.presentTracks, PluralEnding(facts.presentTracks));
  out.Print(
      "order; * marks a C or H other than the track's, + a repeat of an earlier\n"
      "record\n");
  if (facts.capture != nullptr) {
    char text[kSentenceSize];
    FormatCapture(*facts.capture, text, sizeof text);
    out.PrintWrapped("", text);
  }
}

// Must run before the next GatherTrack, which reuses the buffer and scratch that track.ids and
// track.repeated point into.
void WriteTrack(ReportWriter& out, const TrackFacts& track) {
  // Tracks alternate between the two sides, so track 75 is C 37 H 1.
  const int32_t c = track.track / 2;
  const int32_t h = track.track % 2;
  char piece[kSentenceSize];
  int wrote = std::snprintf(piece, sizeof piece, "track %3d  C %2d H %d  %d record%s:", track.track,
                            c, h, track.records, PluralEnding(track.records));
  out.Print("%s", piece);
  // snprintf returns the length written, which is where the first record begins on the line.
  auto column = static_cast<size_t>(wrote);
  for (int32_t k = 0; k < track.records && !out.Failed(); ++k) {
    const uint8_t* id = track.ids + static_cast<ptrdiff_t>(k) * d88::kSectorIdSize;
    // On track 75, a record 38/1/14/1 that repeats an earlier one becomes " 38/1/14/1*+". Its
    // leading blank parts it from the text before and counts towards length.
    wrote = std::snprintf(piece, sizeof piece, " %d/%d/%d/%d%s%s", id[0], id[1], id[2], id[3],
                          id[0] != c || id[1] != h ? "*" : "", track.repeated[k] ? "+" : "");
    const auto length = static_cast<size_t>(wrote);
    // The records of a long track go on, indented, on the lines below.
    if (column + length > ReportWriter::kColumns) {
      // The three blanks printed here must match kListingIndent, or column no longer tells the
      // true width. A line may fill kColumns exactly; only a record that would pass it moves down.
      out.Print("\n   ");
      column = kListingIndent;
    }
    out.Print("%s", piece);
    column += length;
  }
  out.Print("\n");
  if (track.capture != nullptr) {
    char text[kSentenceSize];
    FormatTrackReads(*track.capture, track.track, text, sizeof text);
    out.PrintWrapped("    ", text);
  }
}

}  // namespace kalmido
