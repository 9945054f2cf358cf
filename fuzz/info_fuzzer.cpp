// Arbitrary bytes through kalmido-info: the report with its warnings and
// disk maps, the --json document, which must parse, and the track listing
// of the first and the last disk must all end cleanly. The first byte
// picks automatic recognition or a forced disk 0 to 3.
#include <cstdio>
#include <cstdlib>

#include "checker/facts.h"
#include "checker/jsonreport.h"
#include "checker/textreport.h"
#include "checker/verdict.h"
#include "console/reportwriter.h"
#include "d88/d88image.h"
#include "fuzz/jsoncheck.h"
#include "fuzz/memorystream.h"

namespace {

// The document goes to memory so that it can be checked whole.
void CheckJson(const kalmido::ImageFacts& facts, const kalmido::SetVerdict& verdict) {
  char* json = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&json, &size);
  if (stream == nullptr) {
    std::abort();
  }
  kalmido::ReportWriter out(stream);
  kalmido::WriteJsonReport(out, "fuzz \xFF input", facts, verdict);
  std::fclose(stream);
  if (!d88fuzz::IsJsonDocument(json, size)) {
    std::fwrite(json, 1, size, stderr);
    std::abort();
  }
  std::free(json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static d88::D88Image image;
  static kalmido::TransferBuffer buffer;
  static kalmido::TrackScratch scratch;
  static kalmido::ImageFacts facts;
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) {
    std::abort();
  }
  const int32_t diskNo =
      size > 0 ? data[0] % (kalmido::kSetDiskCount + 1) - 1 : kalmido::kAutomatic;
  std::FILE* stream = d88fuzz::OpenInput(data, size);
  if (!image.OpenStream(stream)) {
    std::abort();
  }
  kalmido::GatherImage(image, buffer, diskNo, facts);
  const kalmido::SetVerdict verdict = kalmido::JudgeSet(facts);
  kalmido::ReportWriter out(sink);
  kalmido::WriteImageReport(out, "fuzz input", facts, verdict, true);
  CheckJson(facts, verdict);
  const int32_t count = image.GetDiskCount();
  if (count > 0) {
    kalmido::WriteTrackListing(out, image, buffer, scratch, 0);
    kalmido::WriteTrackListing(out, image, buffer, scratch, count - 1);
  }
  image.Close();
  std::fclose(stream);
  return 0;
}
