// The characters of the two-byte CP932 codes, as browsers decode them:
// JIS X 0208 with the NEC and IBM extension rows. Written once by
// report/cp932table.py.
#pragma once

#include <cstddef>

namespace kalmido {

// Codes a lead byte begins: trail bytes 0x40-0x7E and 0x80-0xFC.
constexpr size_t kCp932TrailCount = 188;
// Lead bytes 0x81-0x9F, 0xE0-0xEF and 0xFA-0xFC, in that order; the
// user-defined leads 0xF0-0xF9 between them are no part of the table.
constexpr size_t kCp932TabledLeads = 50;
constexpr size_t kCp932TabledCodes = kCp932TabledLeads * kCp932TrailCount;

// U+0000 for a code that is no character.
extern const char16_t kCp932Characters[kCp932TabledCodes + 1];

}  // namespace kalmido
