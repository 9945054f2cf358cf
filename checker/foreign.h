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

// What to do, or an empty text when there is nothing to say: the words
// ("take the image out first") and the command that does it, naming the
// image as a shell word ("set -o pipefail; unzip -p IMAGE NAME.d88 | ...").
struct ForeignAdvice {
  char words[kForeignTextSize];
  char command[6 * 4096];
};
void FormatForeignAdvice(const ForeignFacts& foreign, const char* path, ForeignAdvice& advice);

// The path as a shell word: as it is where it holds only characters no
// shell treats specially; else in single quotes, each quote spelled '\'';
// and where it holds a control byte or a byte that is no UTF-8, in $'...'
// with \xNN for each such byte, so the real name reaches the command and
// nothing of it reaches the terminal as a control.
// Room for any path the tools take (4096 bytes) as one quoted word: each
// byte at most four characters, and the quotes around them.
constexpr size_t kQuotedPathSize = size_t{4} * 4096 + 4;
void QuoteForShell(const char* path, char* quoted, size_t capacity);

// The kind as a word for scripts, e.g. "zip"; null for kNone.
const char* ForeignKey(ForeignKind kind);

}  // namespace kalmido
