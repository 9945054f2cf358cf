// A name as one word of a shell command: the paths of every command the
// tools advise, and the names of the page's commands.
#pragma once

#include <cstddef>

namespace kalmido {

// The path as one shell word: as it is where it holds only characters no
// shell treats specially; in single quotes, each quote spelled '\'', where
// it shows as it stands (no control byte, no byte that is no UTF-8); else
// in $'...', with \xNN for each control byte and each byte from 0x7F on,
// so the real name reaches the command and nothing of it reaches the
// terminal as a control. False where the word does not fit whole.
bool QuoteForShell(const char* path, char* quoted, size_t capacity);

}  // namespace kalmido
