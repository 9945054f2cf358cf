// Gives a fuzz input to the reader as a stream over the bytes themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace d88fuzz {

// A read-only stream over the input, for D88Image::OpenStream; the caller
// closes it. An empty input reads as one zero byte, which holds no disk
// either. Aborts when the C library cannot make one.
std::FILE* OpenInput(const uint8_t* data, size_t size);

}  // namespace d88fuzz
