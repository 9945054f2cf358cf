// The words every report shares, whichever tool gives it: a file's and the
// set's states with their JSON keys and their words, the signs of the disk
// map, an image's name, the reason an open failed, and the room a sentence
// takes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalmido {

// A file as a cut of one disk would leave it: every byte read and no sector
// marked by the imaging drive; every byte read but some sector marked;
// some bytes; none. Undecided: every byte read, but reads of the disk
// disagree on some and nothing says which is right; no cut's state, but
// the checker's for a complete copy kept where another read holds other
// bytes of the file, complete too.
enum class FileState { kComplete, kDoubtful, kPartial, kMissing, kUndecided };

// The set's class: every file whole and unmarked; every byte there but
// some marked by the imaging drive; some bytes lost; every file whole, but
// some of them, under --as, another disk's bytes; every byte there, but
// reads of some file disagree and none of it is lost.
enum class VerdictState { kComplete, kDoubtful, kIncomplete, kOtherDisk, kUndecided };

// The key of a file state in the JSON, and its word in the text:
// "complete", "doubtful", "partial", "missing" or "undecided".
const char* FileStateKey(FileState state);

// The JSON's key for a verdict's state: "complete", "another-disk", ...
const char* VerdictStateKey(VerdictState state);

// The verdict's first words for a state: "complete", "another disk's
// files", ...
const char* StateWords(VerdictState state);

// "s" after a count other than one.
const char* PluralEnding(int64_t count);

// A sign of the disk map after the file's letter, with its words: the one
// table the map, its legend, the file lines that name a sector missing or
// short, and the JSON (for the page) all read.
struct MapSign {
  const char* key;    // the JSON's name of it
  char sign;          // as the map draws it
  const char* words;  // as the legend and the file lines say it
};

// The signs in the order the legend lists them, the cell of no file last.
// kSavedLater is of a capture's disk only, a sector read whole and unmarked
// that only a later revolution read with a good CRC: its legend says it
// on a line of its own.
enum class MapCell : uint8_t { kMissing, kShort, kMarked, kSavedLater, kNoFile };
constexpr MapSign kMapSigns[] = {
    {"missing", '-', "sector missing"},
    {"short", '!', "sector short"},
    {"marked", '?', "sector marked"},
    {"later", '~', "sector read with a good CRC only by a later revolution of the capture"},
    {"none", '.', "no file"},
};

constexpr const MapSign& SignOf(MapCell cell) { return kMapSigns[static_cast<int>(cell)]; }

// Room for a sentence that names an image's path, shown escaped.
constexpr size_t kSentenceSize = 4608;

// The name a report gives an image: "standard input" for "-".
const char* ImageName(const char* path);

// Why an image could not be opened: the system's words for openError, or
// "not a file that can be read" where it gave none.
const char* OpenFailureReason(int openError);

}  // namespace kalmido
