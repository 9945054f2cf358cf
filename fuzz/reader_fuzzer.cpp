// Arbitrary bytes as a D88 image: every read operation of the reader must
// end, stay within its buffer and keep its results within their limits.
#include <cstdlib>

#include "d88/d88image.h"
#include "fuzz/memoryfile.h"
#include "tests/support/survey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static d88::D88Image image;
  if (!image.Open(d88fuzz::StoreInput(data, size))) {
    std::abort();  // an in-memory file always opens
  }
  const d88test::Survey survey = d88test::SurveyImage(image);
  if (!survey.withinBounds || survey.disks < 0 || survey.disks > d88::kMaxDisks) {
    std::abort();
  }
  image.Close();
  return 0;
}
