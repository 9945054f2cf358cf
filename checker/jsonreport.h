// kalmido-info --json: the facts of the text report as one JSON document,
// its keys always in the same order (the README lists them), with the
// report's sentences beside the facts they say.
#pragma once

#include "checker/verdict.h"
#include "report/jsonwriter.h"
#include "report/reportwriter.h"
#include "survey/facts.h"
#include "survey/foreign.h"

namespace kalmido {

// Raised whenever a key changes meaning or goes; new keys keep it.
constexpr int kJsonFormatVersion = 2;

void WriteJsonReport(ReportWriter& out, const CheckFacts& facts, const SetVerdict& verdict);

}  // namespace kalmido
