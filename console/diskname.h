// A disk name as a person can read it: disk names are often Shift-JIS, so
// they are shown in UTF-8 where the C library can convert them, as byte
// escapes (or U+FFFD in JSON) where it cannot.
#pragma once

#include <cstddef>

namespace kalmido {

// The name quoted, with \xNN for control bytes and bytes that are no
// CP932 character: 16 bytes escaped, the quotes and the terminator.
constexpr size_t kShownNameSize = 16 * 4 + 3;
void FormatDiskName(const char* name, char (&shown)[kShownNameSize]);

// The name as UTF-8 text, U+FFFD standing for each piece that is no CP932
// character; control bytes are kept for the caller to escape.
constexpr size_t kDecodedNameSize = 16 * 3 + 1;
void DecodeDiskName(const char* name, char (&utf8)[kDecodedNameSize]);

}  // namespace kalmido
