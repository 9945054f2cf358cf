// What either tool says of a file that is no D88 image, in its text
// report and in its JSON, from the same facts and the same words.
#pragma once

#include "report/jsonwriter.h"
#include "report/reportwriter.h"
#include "survey/foreign.h"

namespace kalmido {

// What to do with a file that is no D88 image, under its line: "  WORDS:"
// and "    COMMAND", the command whole on its line to be copied as it
// stands, handing the image to tool; or the words alone, wrapped.
void WriteForeignAdvice(ReportWriter& out, const ForeignFacts& foreign, const char* path,
                        AdvisedTool tool);

// "foreign": null for a D88 image; else what the file looks like ("kind",
// "plain"), the sentence ("message"), what to do ("advice") and the
// command that does it, handing the image to tool ("command").
void ForeignMember(JsonWriter& json, const ForeignFacts& foreign, const char* path,
                   AdvisedTool tool);

}  // namespace kalmido
