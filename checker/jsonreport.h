// kalmido-info --json: the facts of the text report as one JSON document,
// its keys always in the same order (the README lists them), with the
// report's sentences beside the facts they say.
#pragma once

#include "checker/facts.h"
#include "checker/foreign.h"
#include "checker/jsonwriter.h"
#include "checker/reportwriter.h"
#include "checker/verdict.h"

namespace kalmido {

// Raised whenever a key changes meaning or goes; new keys keep it.
constexpr int kJsonFormatVersion = 2;

void WriteJsonReport(ReportWriter& out, const CheckFacts& facts, const SetVerdict& verdict);

// "foreign": null for a D88 image; else what the file looks like ("kind",
// "plain"), the sentence ("message"), what to do ("advice") and the
// command that does it, handing the image to tool ("command").
void ForeignMember(JsonWriter& json, const ForeignFacts& foreign, const char* path,
                   AdvisedTool tool);

// The key of a file state in the JSON: "complete", "doubtful", "partial",
// "missing" or "undecided".
const char* FileStateKey(FileState state);
// The JSON's key for a verdict's state: "complete", "undecided", ...
const char* VerdictStateKey(VerdictState state);

}  // namespace kalmido
