// A disk name as a person can read it: disk names are often Shift-JIS, so
// they are shown in UTF-8 where the C library can convert them, as byte
// escapes where it cannot, and quoted.
#pragma once

#include "tool/reportwriter.h"

namespace kalmido {

void WriteDiskName(ReportWriter& out, const char* name);

}  // namespace kalmido
