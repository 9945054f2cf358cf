// Zips made in code, for the tests of what the tools say of a zip and of
// the commands they advise for it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "imagebuilder/d88builder.h"

namespace d88test {

// A zip archive whose entries are stored as they are, in the order given.
d88build::Bytes StoredZip(const std::vector<std::pair<std::string, d88build::Bytes>>& entries);

}  // namespace d88test
