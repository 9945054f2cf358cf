// What the extraction must give for the set, written out from the set's
// own description so that the tests check the tool against it: every
// file's place and length, its expected bytes, and the tool's messages.
#pragma once

#include <string>

#include "imagebuilder/d88builder.h"

namespace d88test {

using d88build::Bytes;

// "ファイルをオープンできません.\n" in CP932.
extern const char kOpenErrorText[];

// "Disk n を認識しました.\n" in CP932.
std::string Recognised(int disk);

// Every file of the set: where it starts, its length and where its run ends.
struct ExpectedFile {
  const char* name;
  int disk;
  int track;
  int firstR;
  int length;
  int lastTrack;
  int lastR;
};

extern const ExpectedFile kSetFiles[34];

// The content the file must hold when its disk's sectors carry `seed`.
Bytes ExpectedContent(const ExpectedFile& file, int seed);

// The progress lines of one disk's files, and those after its recognition.
std::string CuttingLines(int disk);
std::string DiskOutput(int disk);

}  // namespace d88test
