#include "checker/jsonreport.h"

#include <cstdio>

#include "checker/jsonwriter.h"
#include "checker/textreport.h"
#include "console/diskname.h"
#include "console/messages.h"

namespace kalmido {

namespace {

// In the order of the enumerations.
constexpr const char* kBootStateKeys[] = {"missing", "short", "signature", "sum"};
constexpr const char* kFileStateKeys[] = {"complete", "partial", "missing"};

const char* BootStateKey(BootState state) { return kBootStateKeys[static_cast<int>(state)]; }
const char* FileStateKey(FileState state) { return kFileStateKeys[static_cast<int>(state)]; }

void ReadErrorMember(JsonWriter& json, const char* key, bool failed, const d88::ReadError& error) {
  json.Key(key);
  if (!failed) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.NumberMember("offset", error.offset);
  json.StringMember("reason", ReadErrorReason(error));
  json.EndObject();
}

void WarningsMember(JsonWriter& json, const Warning* warnings, int32_t count) {
  json.Key("warnings");
  json.BeginArray();
  for (int32_t w = 0; w < count; ++w) {
    char text[kWarningTextSize];
    FormatWarning(warnings[w], text, sizeof text);
    json.BeginObject();
    json.StringMember("kind", WarningKey(warnings[w].kind));
    json.StringMember("message", text);
    json.EndObject();
  }
  json.EndArray();
}

void NameMembers(JsonWriter& json, const char* name) {
  constexpr size_t kHexDigits = 2;
  char hex[kHexDigits * d88::kDiskNameLength + 1] = {};
  for (size_t i = 0; i < d88::kDiskNameLength && name[i] != '\0'; ++i) {
    std::snprintf(hex + kHexDigits * i, sizeof hex - kHexDigits * i, "%02x",
                  static_cast<unsigned char>(name[i]));
  }
  char utf8[kDecodedNameSize];
  DecodeDiskName(name, utf8);
  json.StringMember("nameHex", hex);
  json.StringMember("name", utf8);
}

// Which rule made the disk a disk of the set; null when none did.
const char* RuleKey(const DiskFacts& facts) {
  if (facts.recognisedAs == kNotRecognised) {
    return nullptr;
  }
  if (facts.forced) {
    return "forced";
  }
  return facts.boot == BootState::kSignature ? "signature" : "sum";
}

void BootMember(JsonWriter& json, const DiskFacts& facts) {
  json.Key("boot");
  json.BeginObject();
  json.NumberMember("bytes", facts.bootBytes);
  json.StringMember("state", BootStateKey(facts.boot));
  json.NumberOrNullMember("sum", facts.bootBytes == kBootSectorSize, facts.bootSum);
  json.BoolMember("signature", facts.boot == BootState::kSignature);
  json.StringMember("rule", RuleKey(facts));
  json.NumberOrNullMember("recognisedAs", facts.recognisedAs != kNotRecognised, facts.recognisedAs);
  json.EndObject();
}

void AddressMember(JsonWriter& json, const FileFacts& file) {
  json.Key("firstUnreadable");
  if (file.State() == FileState::kComplete) {
    json.Null();
    return;
  }
  const d88::SectorAddress& at = file.firstUnreadable;
  json.BeginObject();
  json.NumberMember("track", at.track);
  json.NumberMember("c", at.c);
  json.NumberMember("h", at.h);
  json.NumberMember("r", at.r);
  json.EndObject();
}

void FileObject(JsonWriter& json, const FileFacts& file) {
  json.BeginObject();
  json.StringMember("name", file.name);
  json.NumberMember("expectedBytes", file.expectedBytes);
  json.NumberMember("foundBytes", file.foundBytes);
  json.StringMember("state", FileStateKey(file.State()));
  AddressMember(json, file);
  json.BoolMember("kept", file.Kept());
  json.NumberOrNullMember("overwrittenBy", file.overwrittenBy != kNoDisk, file.overwrittenBy);
  json.EndObject();
}

void DiskObject(JsonWriter& json, const DiskFacts& facts) {
  json.BeginObject();
  json.NumberMember("index", facts.index);
  json.NumberMember("offset", facts.offset);
  json.NumberMember("storedSize", facts.storedSize);
  json.NumberMember("size", facts.size);
  json.NumberMember("mediaType", facts.mediaType);
  json.StringMember("mediaName", MediaTypeName(facts.mediaType));
  NameMembers(json, facts.name);
  json.NumberMember("presentTracks", facts.tracks.presentTracks);
  json.NumberMember("trackTableEntries", facts.tracks.tableEntries);
  BootMember(json, facts);
  json.Key("files");
  json.BeginArray();
  for (int32_t j = 0; j < facts.fileCount; ++j) {
    FileObject(json, facts.files[j]);
  }
  json.EndArray();
  WarningsMember(json, facts.warnings, facts.warningCount);
  ReadErrorMember(json, "readError", facts.readFailed, facts.readError);
  json.EndObject();
}

void VerdictMember(JsonWriter& json, const SetVerdict& verdict) {
  char text[kVerdictTextSize];
  FormatVerdict(verdict, text, sizeof text);
  json.Key("verdict");
  json.BeginObject();
  json.BoolMember("complete", verdict.Complete());
  json.NumberMember("files", verdict.files);
  json.NumberMember("completeFiles", verdict.complete);
  json.NumberMember("partialFiles", verdict.partial);
  json.NumberMember("missingFiles", verdict.missing);
  json.Key("disksFound");
  json.BeginArray();
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    if (verdict.found[disk]) {
      json.Number(disk);
    }
  }
  json.EndArray();
  json.StringMember("text", text);
  json.EndObject();
}

}  // namespace

void WriteJsonReport(ReportWriter& out, const char* imagePath, const ImageFacts& facts,
                     const SetVerdict& verdict) {
  JsonWriter json(out);
  json.BeginObject();
  json.StringMember("image", imagePath);
  json.NumberMember("fileSize", facts.fileSize);
  json.NumberMember("diskCount", facts.diskCount);
  json.NumberOrNullMember("forcedDisk", facts.diskNo != kAutomatic, facts.diskNo);
  ReadErrorMember(json, "chainReadError", facts.chainReadFailed, facts.chainReadError);
  json.Key("disks");
  json.BeginArray();
  for (int32_t index = 0; index < facts.diskCount && !out.Failed(); ++index) {
    DiskObject(json, facts.disks[index]);
  }
  json.EndArray();
  WarningsMember(json, facts.warnings, facts.warningCount);
  VerdictMember(json, verdict);
  json.EndObject();
  json.Finish();
}

}  // namespace kalmido
