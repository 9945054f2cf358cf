/*
 * Fetches the sector from which a disk is recognised. It lands at the start of g_buffer, which
 * later cuts reuse, so the caller has to examine it before cutting any file.
 */
#include "tool/bootsector.h"

#include "tool/catalogue.h"
#include "tool/globals.h"
#include "tool/recognition.h"

namespace {

// The boot sector: C 0, H 0, R 1, N 1 on track index 0.
constexpr int32_t kBootTrack = 0;
constexpr int32_t kBootCylinder = 0;
constexpr int32_t kBootHead = 0;
constexpr int32_t kBootRecord = 1;
constexpr int32_t kBootSizeCode = 1;

}  // namespace

int32_t LoadDisk(int32_t index) {
  g_image.SelectDisk(index);
  g_image.SetSectorRange(kFirstSector, kLastSector);
  return g_image.ReadSector(kBootTrack, kBootCylinder, kBootHead, kBootRecord, kBootSizeCode,
                            g_buffer, kBootSectorSize);
}
