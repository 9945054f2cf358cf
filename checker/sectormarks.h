// The marks an imaging drive leaves on a sector, in words: the status
// byte by the usual convention of D88 imaging tools, and the deleted-data
// mark.
#pragma once

#include <cstddef>

#include "d88/d88image.h"

namespace kalmido {

// "data CRC error (status 0xB0)" ("drive status 0x55" for a value of no
// known meaning), "deleted data (mark 0x10)", or both joined by ", "; an
// empty text for a sector without marks.
void FormatMarks(const d88::SectorMarks& marks, char* text, size_t capacity);

// The status byte as a word for scripts, e.g. "data-crc-error"; "other"
// for a value of no known meaning, null for 0.
const char* StatusKey(uint8_t status);

constexpr size_t kMarksTextSize = 80;

}  // namespace kalmido
