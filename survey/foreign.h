// Files that are no D88 image at all: what they look like, where their
// first bytes or their size make it plain, and what to do about it.
#pragma once

#include <cstddef>

#include "d88/d88image.h"
#include "survey/facts.h"

namespace kalmido {

constexpr size_t kForeignTextSize = 160;

// kNone where a disk of the image is recognised; else what the file's
// first bytes show, or, where no disk is plausible, what its size or its
// bytes show.
ForeignFacts ClassifyForeign(d88::D88Image& image, const ImageFacts& facts);

// "not a D88 image: it looks like a zip archive", without a newline.
void FormatForeign(const ForeignFacts& foreign, char* text, size_t capacity);

// The longest path the tools take, and room for it as one quoted word:
// each byte at most four characters, and the quotes around them.
constexpr size_t kLongestPath = 4096;
constexpr size_t kQuotedPathSize = size_t{4} * kLongestPath + 4;
// The same for the names of a zip's entries, each a word of its own.
constexpr size_t kQuotedEntriesSize = size_t{4} * kZipNamesSize + 4;

// The tool that the advice's command hands the image to: kalmido-info, or
// kalmido-merge writing kMergedName.
enum class AdvisedTool { kInfo, kMerge };
constexpr const char kMergeTool[] = "kalmido-merge";
// What a merge is written to, in the advice.
constexpr const char kMergedName[] = "merged.d88";

// What to do, or an empty text when there is nothing to say: the words
// ("take the image out first") and the command that does it, naming the
// image as a shell word ("set -o pipefail; unzip -p IMAGE NAME.d88 |
// kalmido-info -"). A zip of several images is taken out into a folder
// named after it, so that the tool reads each as an image of its own:
// "mkdir -p dumps && unzip -q -o -d dumps dumps.zip a.d88 b.d88 &&
// kalmido-info dumps/a.d88 dumps/b.d88". No command where it does not
// fit whole, or would name another file than unzip writes.
struct ForeignAdvice {
  char words[kForeignTextSize];
  // The command's own words, the image and the folder quoted, and the
  // entries quoted twice, once in the folder.
  char command[kForeignTextSize + 2 * kQuotedPathSize + 2 * kQuotedEntriesSize];
};
void FormatForeignAdvice(const ForeignFacts& foreign, const char* path, AdvisedTool tool,
                         ForeignAdvice& advice);

// The endings of the names that D88 images are kept under (".d88", ...),
// the i-th from 0; null past the last. The page reads a zip's entries by
// them and names them.
const char* ImageExtension(int32_t i);

// The name, length bytes, ends in one of them, in either case, after at
// least one byte of its own.
bool NamedAsImage(const char* name, size_t length);

// The kind as a word for scripts, e.g. "zip"; null for kNone.
const char* ForeignKey(ForeignKind kind);

}  // namespace kalmido
