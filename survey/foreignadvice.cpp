#include "survey/foreignadvice.h"

namespace kalmido {

void WriteForeignAdvice(ReportWriter& out, const ForeignFacts& foreign, const char* path,
                        AdvisedTool tool) {
  ForeignAdvice advice;
  // The command names the real file: its quoting keeps control bytes off the terminal.
  FormatForeignAdvice(foreign, path, tool, advice);
  if (advice.command[0] != '\0') {
    // The command stays whole on its line, to be copied as it stands.
    out.Print("  %s:\n    %s\n", advice.words, advice.command);
  } else if (advice.words[0] != '\0') {
    out.PrintWrapped("  ", advice.words);
  }
}

void ForeignMember(JsonWriter& json, const ForeignFacts& foreign, const char* path,
                   AdvisedTool tool) {
  json.Key("foreign");
  if (foreign.kind == ForeignKind::kNone) {
    json.Null();
    return;
  }
  char text[kForeignTextSize];
  json.BeginObject();
  json.StringMember("kind", ForeignKey(foreign.kind));
  json.BoolMember("plain", foreign.Plain());
  FormatForeign(foreign, text, sizeof text);
  json.StringMember("message", text);
  ForeignAdvice advice;
  FormatForeignAdvice(foreign, path, tool, advice);
  json.StringMember("advice", advice.words[0] != '\0' ? advice.words : nullptr);
  json.StringMember("command", advice.command[0] != '\0' ? advice.command : nullptr);
  json.EndObject();
}

}  // namespace kalmido
