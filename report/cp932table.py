#!/usr/bin/env python3
"""Writes report/cp932table.cpp: the character of every two-byte CP932 code.

Run once from the source tree (python3 report/cp932table.py) and commit the
result; the build only compiles the table. The characters are those of
Python's cp932 codec, which for two-byte codes agrees with the Shift_JIS
decoder of the WHATWG Encoding Standard (the one browsers use): JIS X 0208,
the NEC special characters of row 13, the NEC-selected IBM extensions of
rows 89-92 and the IBM extensions of rows 115-119. The user-defined rows
95-114 (lead bytes 0xF0-0xF9) are not tabled: the decoder maps them onto
the Private Use Area by arithmetic, as the browsers do. Checked once against
Chromium's TextDecoder("shift_jis"): all 11,280 two-byte codes alike.

The table is one UTF-16 string, a line per row of 94 codes, the characters
themselves so that a reader can check a row by eye (the ideographic space
as its escape); \\0 marks a code that is no character.
"""

import pathlib
import unicodedata

TRAILS = [t for t in range(0x40, 0xFD) if t != 0x7F]
ROW_LENGTH = 94
# The tabled leads, in order: 0x81-0x9F, 0xE0-0xEF, then 0xFA-0xFC.
LEAD_RUNS = [(0x81, 0x9F), (0xE0, 0xEF), (0xFA, 0xFC)]
TABLED_LEADS = 50
PRIVATE_USE = range(0xE000, 0xF900)


def character(lead, trail):
    try:
        text = bytes([lead, trail]).decode("cp932")
    except UnicodeDecodeError:
        return "\\0"
    value = ord(text)
    assert len(text) == 1 and 0x7F < value <= 0xFFFF, (hex(lead), hex(trail))
    assert value not in PRIVATE_USE and unicodedata.category(text)[0] != "C", (hex(lead), hex(trail))
    # A space would not be seen: it is written as its escape.
    return f"\\u{value:04X}" if unicodedata.category(text)[0] == "Z" else text


def row_number(lead, half):
    first_lead = lead - 0x81 if lead < 0xA0 else lead - 0xC1
    return 2 * first_lead + half + 1


def main():
    assert len(TRAILS) == 2 * ROW_LENGTH
    leads = [lead for first, last in LEAD_RUNS for lead in range(first, last + 1)]
    assert len(leads) == TABLED_LEADS
    lines = []
    for lead in leads:
        for half in range(2):
            trails = TRAILS[half * ROW_LENGTH:(half + 1) * ROW_LENGTH]
            text = "".join(character(lead, trail) for trail in trails)
            lines.append(f'    u"{text}"  // row {row_number(lead, half)}, 0x{lead:02X} 0x{trails[0]:02X}')
    body = "\n".join(lines)
    source = f"""// Written by report/cp932table.py; do not edit.
#include "checker/cp932table.h"

namespace kalmido {{

// clang-format off
const char16_t kCp932Characters[kCp932TabledCodes + 1] =
{body}
    ;
// clang-format on

}}  // namespace kalmido
"""
    path = pathlib.Path(__file__).with_name("cp932table.cpp")
    path.write_text(source, encoding="utf-8")


if __name__ == "__main__":
    main()
