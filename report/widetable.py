#!/usr/bin/env python3
"""Writes checker/widetable.cpp: the characters a terminal shows two columns wide.

Run once from the source tree (python3 report/widetable.py) and commit the
result; the build only compiles the table. A character is wide when Unicode's
East Asian Width, as Python's unicodedata module holds it, is W (wide) or F
(fullwidth); halfwidth (H), narrow (Na), neutral (N) and ambiguous (A)
characters take one column, as a terminal outside East Asia shows them.

unicodedata answers F for every unassigned code point, which is not the
property: there the default of Unicode's EastAsianWidth.txt is taken
instead, W in the blocks of CJK ideographs and planes 2 and 3, N elsewhere.
The table is a short list of ranges, each written with its first and last
character so that a reader can check it by eye.
"""

import pathlib
import unicodedata

LAST_CODE_POINT = 0x10FFFF
# Where an unassigned code point defaults to W.
WIDE_BY_DEFAULT = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF),
                   (0x20000, 0x2FFFD), (0x30000, 0x3FFFD)]


def is_wide(code):
    character = chr(code)
    if unicodedata.category(character) == "Cn":
        return any(first <= code <= last for first, last in WIDE_BY_DEFAULT)
    return unicodedata.east_asian_width(character) in ("W", "F")


def wide_ranges():
    ranges = []
    for code in range(LAST_CODE_POINT + 1):
        if not is_wide(code):
            continue
        if ranges and ranges[-1][1] == code - 1:
            ranges[-1][1] = code
        else:
            ranges.append([code, code])
    return ranges


def shown(code):
    category = unicodedata.category(chr(code))
    return chr(code) if category[0] in "LNPS" and category != "Co" else "-"


def main():
    lines = [f"    {{0x{first:05X}, 0x{last:05X}}},  // {shown(first)} {shown(last)}"
             for first, last in wide_ranges()]
    body = "\n".join(lines)
    source = f"""// Written by report/widetable.py from Unicode {unicodedata.unidata_version}; do not edit.
#include "checker/widetable.h"

#include <algorithm>
#include <iterator>

namespace kalmido {{

// clang-format off
const CodePointRange kWideCharacters[] = {{
{body}
}};
// clang-format on

const size_t kWideCharacterRanges = std::size(kWideCharacters);

size_t CharacterColumns(uint32_t codePoint) {{
  const CodePointRange* end = kWideCharacters + kWideCharacterRanges;
  // The first range that ends at or after the character.
  const CodePointRange* range = std::lower_bound(
      kWideCharacters, end, codePoint,
      [](const CodePointRange& candidate, uint32_t code) {{ return candidate.last < code; }});
  return range != end && range->first <= codePoint ? 2 : 1;
}}

}}  // namespace kalmido
"""
    path = pathlib.Path(__file__).with_name("widetable.cpp")
    path.write_text(source, encoding="utf-8")


if __name__ == "__main__":
    main()
