// Files that are no D88 image at all: what they look like, where their
// first bytes or their size make it plain, and what to do about it.
#pragma once

#include <cstddef>

#include "checker/facts.h"
#include "d88/d88image.h"

namespace kalmido {

constexpr size_t kForeignTextSize = 160;

// kNone where a disk of the image is recognised; else what the file's
// first bytes show, or, where no disk is plausible, what its size or its
// bytes show.
ForeignFacts ClassifyForeign(d88::D88Image& image, const ImageFacts& facts);

// "not a D88 image: it looks like a zip archive", without a newline.
void FormatForeign(const ForeignFacts& foreign, char* text, size_t capacity);

// Room for any path the tools take (4096 bytes) as one quoted word: each
// byte at most four characters, and the quotes around them.
constexpr size_t kQuotedPathSize = size_t{4} * 4096 + 4;
// The same for the names of a zip's entries, each a word of its own.
constexpr size_t kQuotedEntriesSize = size_t{4} * kZipNamesSize + 4;

// What to do, or an empty text when there is nothing to say: the words
// ("take the image out first") and the command that does it, naming the
// image as a shell word ("set -o pipefail; unzip -p IMAGE NAME.d88 | ...").
struct ForeignAdvice {
  char words[kForeignTextSize];
  // The command's own words, and the image and the entries quoted.
  char command[kForeignTextSize + kQuotedPathSize + kQuotedEntriesSize];
};
void FormatForeignAdvice(const ForeignFacts& foreign, const char* path, ForeignAdvice& advice);

// The path as one shell word: as it is where it holds only characters no
// shell treats specially; in single quotes, each quote spelled '\'', where
// it shows as it stands (no control byte, no byte that is no UTF-8); else
// in $'...', with \xNN for each control byte and each byte from 0x7F on,
// so the real name reaches the command and nothing of it reaches the
// terminal as a control.
void QuoteForShell(const char* path, char* quoted, size_t capacity);

// The kind as a word for scripts, e.g. "zip"; null for kNone.
const char* ForeignKey(ForeignKind kind);

}  // namespace kalmido
