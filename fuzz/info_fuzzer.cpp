// Arbitrary bytes through kalmido-info: the report with its warnings and
// disk maps, the --json document, which must parse, and the track listing
// of the first and the last disk must all end cleanly. The first byte
// picks automatic recognition or a forced disk 0 to 3; the input is judged
// as one image and as the same image given twice.
#include <cstdio>
#include <cstdlib>

#include "checker/jsonreport.h"
#include "checker/listing.h"
#include "checker/sums.h"
#include "checker/textreport.h"
#include "checker/verdict.h"
#include "d88/d88image.h"
#include "fuzz/jsoncheck.h"
#include "fuzz/memorystream.h"
#include "report/reportwriter.h"
#include "survey/facts.h"
#include "survey/filecopies.h"

namespace {

// The document goes to memory so that it can be checked whole.
void CheckJson(const kalmido::CheckFacts& facts, const kalmido::SetVerdict& verdict) {
  char* json = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&json, &size);
  if (stream == nullptr) {
    std::abort();
  }
  kalmido::ReportWriter out(stream);
  kalmido::WriteJsonReport(out, facts, verdict);
  out.Flush();
  std::fclose(stream);
  if (!d88fuzz::IsJsonDocument(json, size)) {
    std::fwrite(json, 1, size, stderr);
    std::abort();
  }
  std::free(json);
}

void ListDisk(kalmido::ReportWriter& out, d88::D88Image& image, kalmido::TransferBuffer& buffer,
              kalmido::TrackScratch& scratch, int32_t index) {
  kalmido::WriteListingHeading(out, kalmido::GatherListing(image, buffer, index));
  kalmido::TrackFacts track;
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    if (kalmido::GatherTrack(image, buffer, scratch, t, track)) {
      kalmido::WriteTrack(out, track);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static d88::D88Image image;
  static kalmido::TransferBuffer buffer;
  static kalmido::TrackScratch scratch;
  static kalmido::CheckFacts facts;
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) {
    std::abort();
  }
  facts.diskNo = size > 0 ? data[0] % (kalmido::kSetDiskCount + 1) - 1 : kalmido::kAutomatic;
  facts.imageCount = 0;
  constexpr int kCopies = 2;
  for (int copy = 0; copy < kCopies; ++copy) {
    std::FILE* stream = d88fuzz::OpenInput(data, size);
    if (!image.OpenStream(stream)) {
      std::abort();
    }
    kalmido::GatherImage(image, buffer, "fuzz \xFF input", facts);
    image.Close();
    std::fclose(stream);
  }
  kalmido::MarkOverwrittenCopies(facts);
  kalmido::CompareCopies(facts);
  const kalmido::SetVerdict verdict = kalmido::JudgeSet(facts);
  kalmido::ReportWriter out(sink);
  kalmido::WriteCheckReport(out, facts, verdict, true);
  kalmido::WriteSums(out, facts);
  CheckJson(facts, verdict);
  std::FILE* stream = d88fuzz::OpenInput(data, size);
  if (!image.OpenStream(stream)) {
    std::abort();
  }
  const int32_t count = image.GetDiskCount();
  if (count > 0) {
    ListDisk(out, image, buffer, scratch, 0);
    ListDisk(out, image, buffer, scratch, count - 1);
  }
  image.Close();
  std::fclose(stream);
  return 0;
}
