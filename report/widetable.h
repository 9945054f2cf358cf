// How many columns a character takes on a terminal, by Unicode's East
// Asian Width: two for the wide (W) and fullwidth (F) characters, one for
// every other, the halfwidth katakana of CP932 and the ambiguous
// characters among them. Written once by report/widetable.py.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalmido {

// The wide and fullwidth characters, as ranges in ascending order.
struct CodePointRange {
  uint32_t first;
  uint32_t last;
};
extern const CodePointRange kWideCharacters[];
extern const size_t kWideCharacterRanges;

// 2 for a wide or fullwidth character, 1 for any other.
size_t CharacterColumns(uint32_t codePoint);

}  // namespace kalmido
