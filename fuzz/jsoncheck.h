// A strict check that a text is one JSON document (RFC 8259): for the
// fuzz target that writes kalmido-info's --json report on every input.
#pragma once

#include <cstddef>

namespace d88fuzz {

// True when text[0..size) is exactly one JSON value, surrounded by
// whitespace at most, with every string well-formed UTF-8.
bool IsJsonDocument(const char* text, size_t size);

}  // namespace d88fuzz
