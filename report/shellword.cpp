/*
 * Builds the word in the caller's buffer through a TextLine, trying the bare form first, then
 * '...', then $'...'; the result is the line's Whole(), so a piece that did not fit gives false.
 */
#include "report/shellword.h"

#include <cstdint>
#include <cstring>

#include "console/shownpath.h"
#include "report/textline.h"

namespace kalmido {

namespace {

constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kDelete = 0x7F;

bool IsPrintableAscii(uint8_t byte) { return byte >= kFirstPrintable && byte < kDelete; }

}  // namespace

bool QuoteForShell(const char* path, char* quoted, size_t capacity) {
  constexpr const char* kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/-+,:@%";
  TextLine line(quoted, capacity);
  // An empty path would pass the strspn test (0 == 0) yet vanish as a bare word, so it is sent on
  // to be quoted.
  if (path[0] != '\0' && path[0] != '-' && std::strspn(path, kPlain) == std::strlen(path)) {
    line.Add("%s", path);
    return line.Whole();
  }
  const bool printable = std::strcmp(ShownPath(path).Text(), path) == 0;
  line.Add("%s", printable ? "'" : "$'");
  for (const char* p = path; *p != '\0'; ++p) {
    const auto byte = static_cast<uint8_t>(*p);
    const bool quote = *p == '\'';
    if (printable && quote) {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      line.Add("'\\''");
    } else if (!printable && (quote || *p == '\\')) {
      line.Add("\\%c", *p);
    } else if (!printable && !IsPrintableAscii(byte)) {
      line.Add("\\x%02X", byte);
    } else {
      line.Add("%c", *p);
    }
  }
  line.Add("'");
  return line.Whole();
}

}  // namespace kalmido
