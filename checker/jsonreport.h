// kalmido-info --json: the facts of the text report as one JSON document,
// its keys always in the same order (the README lists them).
#pragma once

#include "checker/facts.h"
#include "checker/verdict.h"
#include "console/reportwriter.h"

namespace kalmido {

void WriteJsonReport(ReportWriter& out, const char* imagePath, const ImageFacts& facts,
                     const SetVerdict& verdict);

}  // namespace kalmido
