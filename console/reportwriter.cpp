/*
 * Passes report text to a stream and remembers the first failed write. After it, Print and Write
 * do nothing, and Finish reports the saved error instead of flushing.
 */
#include "console/reportwriter.h"

#include <cerrno>
#include <cstdarg>

#include "console/messages.h"

namespace kalmido {

void ReportWriter::Print(const char* format, ...) {
  if (failed_) {
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  // The analyzer does not follow va_start through a member function.
  const int written =
      std::vfprintf(stream_, format, arguments);  // NOLINT(clang-analyzer-valist.Uninitialized)
  va_end(arguments);
  Check(written >= 0);
}

void ReportWriter::Write(const char* bytes, size_t count) {
  if (!failed_) {
    Check(std::fwrite(bytes, 1, count, stream_) == count);
  }
}

void ReportWriter::Check(bool written) {
  if (!written) {
    failed_ = true;
    // errno is kept here because later calls may change it before Finish names the reason.
    error_ = errno;
  }
}

bool ReportWriter::Finish() const {
  if (!failed_) {
    return FinishStandardOutput();
  }
  ReportStandardOutputFailure(error_);
  return false;
}

}  // namespace kalmido
