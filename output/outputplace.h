// Where an image goes, by what stands at the name it is given: a
// regular file (or none yet) is replaced through a temporary file beside
// it, and a symbolic link is followed to the file it names, which is
// replaced so while the link stays a link; a character device or a FIFO
// is written into as a stream, nothing renamed, and so is standard output
// ("-", or a name for the file standard output already is). A stream's
// image is made in an unnamed spool first, since the report is of the
// image read back.
#pragma once

#include <cstdio>

namespace kalmido {

enum class OutputKind : unsigned char {
  kFile,            // replaced through a temporary file beside it
  kStream,          // a device or FIFO, opened and written into
  kStandardOutput,  // written into standard output
};

// Room for the path of a link's file.
constexpr size_t kOutputPathSize = 4096 + 1;

struct OutputPlace {
  OutputKind kind = OutputKind::kFile;
  // The file replaced (a link's own file), or the stream opened.
  char path[kOutputPathSize] = {};

  // The report goes where the image does not.
  std::FILE* ReportStream() const { return kind == OutputKind::kStandardOutput ? stderr : stdout; }
};

// Looks at what stands at name; false, with the reason on stderr after
// programName, for what no image may be written to: a block device, a
// socket, a chain of links that does not end.
bool PlaceOutput(const char* programName, const char* name, OutputPlace& output);

// An unnamed file in TMPDIR (or /tmp) for a stream's image, read and
// written; null, with the reason on stderr, when none can be made.
std::FILE* OpenImageSpool(const char* programName);

// Copies the spool, whole, into the stream output names; false, with the
// reason on stderr, when it cannot be opened or a write fails.
bool CopyToStream(const char* programName, const char* shown, const OutputPlace& output,
                  std::FILE* spool);

}  // namespace kalmido
