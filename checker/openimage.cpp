/*
 * Opens an image from standard input or a path, and reports a failure on stderr.
 */
#include "checker/openimage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "checker/sentences.h"
#include "console/commandline.h"
#include "console/shownpath.h"

namespace kalmido {

bool OpenImageOperand(d88::D88Image& image, const char* programName, const char* path,
                      int& openError) {
  // A failure that sets no errno must leave 0 here, or OpenFailureReason would give the words of
  // an older error.
  errno = 0;
  const bool opened =
      std::strcmp(path, kStandardInputName) == 0 ? image.OpenStream(stdin) : image.Open(path);
  // Saved before fprintf, which may change errno.
  openError = opened ? 0 : errno;
  if (!opened) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", programName, ShownPath(ImageName(path)).Text(),
                 OpenFailureReason(openError));
  }
  return opened;
}

}  // namespace kalmido
