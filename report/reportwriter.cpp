#include "report/reportwriter.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "console/messages.h"
#include "console/utf8.h"
#include "report/widetable.h"

namespace kalmido {

void ReportWriter::Print(const char* format, ...) {
  if (failed_) {
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  // Formatted into what is left of the pending bytes; a text too long for
  // that goes to the stream after them.
  const size_t room = kPendingSize - pendingCount_;
  // The analyzer does not follow va_start through a member function.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int length = std::vsnprintf(pending_ + pendingCount_, room, format, arguments);
  if (length >= 0 && static_cast<size_t>(length) < room) {
    pendingCount_ += static_cast<size_t>(length);
  } else if (length >= 0) {
    Flush();
    if (!failed_) {
      // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
      Check(std::vfprintf(stream_, format, again) >= 0);
    }
  } else {
    Check(false);
  }
  va_end(again);
  va_end(arguments);
}

void ReportWriter::Write(const char* bytes, size_t count) {
  if (failed_) {
    return;
  }
  if (count > kPendingSize - pendingCount_) {
    Flush();
    if (count >= kPendingSize) {
      Check(std::fwrite(bytes, 1, count, stream_) == count);
      return;
    }
  }
  std::memcpy(pending_ + pendingCount_, bytes, count);
  pendingCount_ += count;
}

void ReportWriter::Flush() {
  if (!failed_ && pendingCount_ > 0) {
    Check(std::fwrite(pending_, 1, pendingCount_, stream_) == pendingCount_);
  }
  pendingCount_ = 0;
}

namespace {

// The bytes and the columns of the character at text: a wide or fullwidth
// one takes two columns, any other one; a byte that begins no character,
// which the names shown never hold, is taken as one narrow character.
struct Measured {
  size_t count;
  size_t columns;
};

Measured MeasureCharacter(const char* text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  const Utf8Character character = DecodeUtf8(bytes, kLongestUtf8);
  if (character.count == 0) {
    return {1, 1};
  }
  return {character.count, CharacterColumns(character.codePoint)};
}

// How many bytes of text make the next line within width columns: up to
// the last "; ", else the last ", ", that leaves the line at least a
// third full, else up to the last space, else the whole first word.
size_t LineLength(const char* text, size_t width) {
  size_t columns = 0;
  size_t lastSemicolon = 0;
  size_t lastComma = 0;
  size_t lastSpace = 0;
  size_t i = 0;
  for (Measured character{}; text[i] != '\0'; i += character.count) {
    character = MeasureCharacter(text + i);
    columns += character.columns;
    if (columns > width) {
      break;
    }
    if (text[i] == ' ') {
      lastSpace = i;
      const bool fullEnough = columns >= width / 3;
      if (i > 0 && text[i - 1] == ',' && fullEnough) {
        lastComma = i;
      } else if (i > 0 && text[i - 1] == ';' && fullEnough) {
        lastSemicolon = i;
      }
    }
  }
  if (text[i] == '\0') {
    return i;
  }
  if (lastSemicolon > 0) {
    return lastSemicolon;
  }
  if (lastComma > 0) {
    return lastComma;
  }
  if (lastSpace > 0) {
    return lastSpace;
  }
  const char* space = std::strchr(text + i, ' ');
  return space != nullptr ? static_cast<size_t>(space - text) : std::strlen(text);
}

}  // namespace

void ReportWriter::PrintWrapped(const char* indent, const char* text) {
  size_t indentColumns = std::strlen(indent);
  bool first = true;
  while (!failed_) {
    const size_t width = kColumns > indentColumns ? kColumns - indentColumns : 1;
    const size_t count = LineLength(text, width);
    WriteLine(first ? indent : "", text, count);
    text += count;
    while (*text == ' ') {
      ++text;
    }
    if (*text == '\0') {
      return;
    }
    if (first) {
      indentColumns += 2;
      first = false;
    }
    for (size_t k = 0; k < indentColumns; ++k) {
      Write(" ", 1);
    }
  }
}

void ReportWriter::WriteLine(const char* indent, const char* text, size_t count) {
  Write(indent, std::strlen(indent));
  Write(text, count);
  Write("\n", 1);
}

void ReportWriter::Check(bool written) {
  if (!written) {
    failed_ = true;
    error_ = errno;
  }
}

bool ReportWriter::Finish() {
  Flush();
  if (!failed_) {
    return FinishStandardOutput();
  }
  ReportStandardOutputFailure(error_);
  return false;
}

}  // namespace kalmido
