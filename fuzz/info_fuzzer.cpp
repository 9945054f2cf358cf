// Arbitrary bytes through kalmido-info: the report on every disk and the
// track listing of the first and the last disk must end cleanly.
#include <cstdio>
#include <cstdlib>

#include "d88/d88image.h"
#include "fuzz/memorystream.h"
#include "tool/infofacts.h"
#include "tool/inforeport.h"
#include "tool/reportwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static d88::D88Image image;
  static kalmido::TransferBuffer buffer;
  static kalmido::TrackScratch scratch;
  static kalmido::DiskFacts facts;
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) {
    std::abort();
  }
  std::FILE* stream = d88fuzz::OpenInput(data, size);
  if (!image.OpenStream(stream)) {
    std::abort();
  }
  kalmido::ReportWriter out(sink);
  const int32_t count = image.GetDiskCount();
  for (int32_t index = 0; index < count; ++index) {
    kalmido::GatherDisk(image, buffer, index, facts);
    kalmido::WriteDiskReport(out, facts);
  }
  if (count > 0) {
    kalmido::WriteTrackListing(out, image, buffer, scratch, 0);
    kalmido::WriteTrackListing(out, image, buffer, scratch, count - 1);
  }
  image.Close();
  std::fclose(stream);
  return 0;
}
