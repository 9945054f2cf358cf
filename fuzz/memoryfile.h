// Gives a fuzz input a path, as the reader and the tool open images by path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d88fuzz {

// Stores the bytes in an anonymous in-memory file (a real file descriptor,
// so seeks behave as on disk) and returns a path that opens it. The file is
// reused by the next call.
const char* StoreInput(const uint8_t* data, size_t size);

}  // namespace d88fuzz
