// A disk name as a person can read it: disk names are often CP932
// (Shift-JIS with its NEC and IBM extensions), so they are shown in UTF-8,
// decoded as browsers decode Shift_JIS, with byte escapes (or U+FFFD in
// JSON) for the pieces that are no character. The native tools and the web
// page share this decoder, so a name reads the same in both.
#pragma once

#include <cstddef>

namespace kalmido {

// The name quoted, with \xNN for control bytes, the quote, the backslash
// and bytes that are no CP932 character: 16 bytes escaped, the quotes and
// the terminator.
constexpr size_t kShownNameSize = 16 * 4 + 3;
void FormatDiskName(const char* name, char (&shown)[kShownNameSize]);

// The name as UTF-8 text, U+FFFD standing for each piece that is no CP932
// character; control bytes are kept for the caller to escape. Every byte
// of a name gives at most three bytes of UTF-8.
constexpr size_t kDecodedNameSize = 16 * 3 + 1;
void DecodeDiskName(const char* name, char (&utf8)[kDecodedNameSize]);

}  // namespace kalmido
