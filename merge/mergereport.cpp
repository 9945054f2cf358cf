/*
 * Writes the report of a merge from its MergeFacts, as wrapped text or as a JSON document, and
 * puts a short notice about foreign dumps on stderr. Both forms take their sentences from the
 * Format functions of mergesentences, so the code here settles the order, the indentation and the
 * keys. A writer keeps one stack buffer that the next Format call overwrites, so a sentence must
 * go out before another is formed. An empty sentence means there is nothing to say: the text skips
 * it, and the JSON gives null through SentenceMember. The facts are read and not changed.
 */
#include "merge/mergereport.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "console/messages.h"
#include "merge/mergesentences.h"
#include "report/jsonwriter.h"
#include "report/textline.h"
#include "report/words.h"
#include "set/catalogue.h"
#include "survey/foreign.h"
#include "survey/foreignadvice.h"
#include "survey/warnings.h"

namespace kalmido::merge {

namespace {

// The file's name in a column of its own, the file's state after it.
constexpr int kNameWidth = 9;
// Raised whenever a key changes meaning or goes; new keys keep it.
constexpr int32_t kJsonFormatVersion = 2;

// A disk that was not simply recognised where the extraction meets it
// gets a line of its own; of a dump plainly no D88 image, only a disk
// taken, as its bytes are the foreign file's.
bool Explained(const DumpFacts& dump, const DumpDisk& disk) {
  if (dump.foreign.Plain() && disk.setDisk == kNotRecognised) {
    return false;
  }
  // A disk known by its boot sector and met in its place has byContent false and foundAt -1, and
  // so gives false: the dump's own line already names it.
  return disk.setDisk == kNotRecognised || disk.byContent || disk.foundAt >= 0;
}

void WriteDumpsText(ReportWriter& out, const MergeFacts& facts) {
  char text[kSentenceSize];
  for (int32_t d = 0; d < facts.dumpCount; ++d) {
    FormatDumpLine(facts, d, text, sizeof text);
    out.PrintWrapped("", text);
    WriteForeignAdvice(out, facts.dumps[d].foreign, facts.paths[d], AdvisedTool::kMerge);
    for (int32_t p = 0; p < facts.dumps[d].diskCount; ++p) {
      if (Explained(facts.dumps[d], facts.dumps[d].disks[p])) {
        // Disks with one outcome share a sentence. With positions 2 to 5 alike, last is 5, the
        // sentence covers all four, and p = last lets the loop step on to 6. A disk with no like
        // neighbour gets last == p and goes the same way. Asking Explained of the first disk is
        // enough, since a longer run holds only unrecognised disks of one dump.
        const int32_t last = LastAlike(facts.dumps[d], p);
        FormatMatch(facts, d, p, last, text, sizeof text);
        out.PrintWrapped("  ", text);
        p = last;
      }
    }
  }
}

void WriteDiskText(ReportWriter& out, const MergeFacts& facts, int32_t disk) {
  char text[kSentenceSize];
  FormatDiskLine(facts, disk, text, sizeof text);
  out.PrintWrapped("", text);
  const DiskSummary& summary = facts.disks[disk];
  // A disk in no dump ends with its one line. FormatBootTrouble looks at bootRecognised and not at
  // present, so without this return it could complain of a disk that the merged image does not
  // hold.
  if (!summary.present) {
    return;
  }
  FormatBootTrouble(summary, text, sizeof text);
  if (text[0] != '\0') {
    out.PrintWrapped("  ", text);
  }
  FormatContest(summary, text, sizeof text);
  if (text[0] != '\0') {
    out.PrintWrapped("  ", text);
  }
  FormatTwinsDecided(summary, text, sizeof text);
  if (text[0] != '\0') {
    out.PrintWrapped("  ", text);
  }
  for (int32_t f = 0; f < summary.fileCount; ++f) {
    FormatFile(summary.files[f], text, sizeof text);
    // Room for a full sentence with its terminator, the name's nine columns and one blank. The
    // width only pads, so a longer name would take its extra room from the sentence.
    char line[kSentenceSize + kNameWidth + 1];
    TextLine(line, sizeof line).Add("%-*s %s", kNameWidth, summary.files[f].name, text);
    out.PrintWrapped("  ", line);
  }
}

// What the report says where no disk has a track to read again.
constexpr const char* kNoReread = "no track to read again";

// Asked by the text and the JSON alike, so both say kNoReread in the same case.
bool AnyReread(const MergeFacts& facts) {
  return std::any_of(std::begin(facts.disks), std::end(facts.disks),
                     [](const DiskSummary& summary) { return summary.rereadCount > 0; });
}

// "tracks of disk 1 to read again:", over the disk's tracks; empty where
// it has none.
void FormatRereadHeading(const DiskSummary& summary, int32_t disk, char* text, size_t capacity) {
  TextLine line(text, capacity);
  // The empty string is a signal to the callers: the text passes over the disk, and the JSON
  // writes a null heading.
  if (summary.rereadCount > 0) {
    line.Add("tracks of disk %d to read again:", disk);
  }
}

void WriteConvertedText(ReportWriter& out, const MergeFacts& facts) {
  char text[kSentenceSize];
  ForEachConverted(facts, [&](int32_t d, int32_t p) {
    FormatConverted(facts, d, p, text, sizeof text);
    out.PrintWrapped("", text);
  });
}

// The array is written even when no disk was converted, where the text prints nothing. Dumps are
// numbered from 1 as in the sentences.
void WriteConvertedJson(JsonWriter& json, const MergeFacts& facts) {
  char text[kSentenceSize];
  json.Key("converted");
  json.BeginArray();
  ForEachConverted(facts, [&](int32_t d, int32_t p) {
    const DumpDisk& disk = facts.dumps[d].disks[p];
    json.BeginObject();
    json.NumberMember("dump", d + 1);
    json.StringMember("path", facts.paths[d]);
    // The place in the merged image, not in the dump that the disk came from; AddFate words the
    // same number.
    json.NumberMember("position", disk.writtenAt);
    json.NumberMember("sectors", disk.sectors);
    json.NumberMember("clean", disk.clean);
    FormatConverted(facts, d, p, text, sizeof text);
    json.StringMember("text", text);
    json.EndObject();
  });
  json.EndArray();
}

void WriteRereadsText(ReportWriter& out, const MergeFacts& facts) {
  char text[kSentenceSize];
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    const DiskSummary& summary = facts.disks[disk];
    FormatRereadHeading(summary, disk, text, sizeof text);
    if (text[0] == '\0') {
      continue;
    }
    out.Print("%s\n", text);
    for (int32_t i = 0; i < summary.rereadCount; ++i) {
      FormatReread(summary, summary.rereads[i], text, sizeof text);
      out.PrintWrapped("  ", text);
    }
  }
  // Printed only when the loop above printed no heading, as both go by rereadCount.
  if (!AnyReread(facts)) {
    out.Print("%s\n", kNoReread);
  }
}

// Spells a set of dump bits as an ascending list of numbers from 1: DumpBit(0) and DumpBit(2)
// together give [1, 3], and an empty set gives an empty array.
void DumpListMember(JsonWriter& json, JsonKey key, uint32_t dumps) {
  json.Key(key);
  json.BeginArray();
  for (int32_t d = 0; d < kMaxDumps; ++d) {
    if ((dumps & DumpBit(d)) != 0) {
      json.Number(d + 1);
    }
  }
  json.EndArray();
}

void WriteDumpsJson(JsonWriter& json, const MergeFacts& facts) {
  char text[kSentenceSize];
  json.Key("dumps");
  json.BeginArray();
  for (int32_t d = 0; d < facts.dumpCount; ++d) {
    json.BeginObject();
    json.NumberMember("dump", d + 1);
    json.StringMember("path", facts.paths[d]);
    const Witness& witness = facts.witnesses[d];
    // A dump that counts for itself repeats no other, so sameAs is null. Otherwise witness.of is
    // the index of the dump it repeats, raised by one to match the "dump" member.
    json.NumberOrNullMember("sameAs", !witness.Counts(), witness.of + 1);
    json.StringMember("repeat", witness.repeat == Repeat::kSameFile    ? "sameFile"
                                : witness.repeat == Repeat::kSameBytes ? "sameBytes"
                                                                       : nullptr);
    json.BoolMember("cutShort", facts.dumps[d].cutShort);
    json.NumberMember("markedSectors", facts.dumps[d].marked);
    json.NumberMember("missingSectors", facts.dumps[d].missing);
    FormatDumpLine(facts, d, text, sizeof text);
    json.StringMember("text", text);
    ForeignMember(json, facts.dumps[d].foreign, facts.paths[d], AdvisedTool::kMerge);
    json.Key("disks");
    json.BeginArray();
    // Unlike the text, the JSON does not fold runs of like disks: each disk of the dump has an
    // object of its own.
    for (int32_t p = 0; p < facts.dumps[d].diskCount; ++p) {
      const DumpDisk& disk = facts.dumps[d].disks[p];
      json.BeginObject();
      // A disk has either a position or an offset. One found past a broken header has foundAt at 0
      // or more and gives the two offsets with a null position; the others give the position and
      // null offsets.
      json.NumberOrNullMember("position", disk.foundAt < 0, p);
      json.NumberOrNullMember("foundAt", disk.foundAt >= 0, disk.foundAt);
      json.NumberOrNullMember("brokenHeaderAt", disk.foundAt >= 0, disk.brokenHeaderAt);
      json.NumberOrNullMember("disk", disk.setDisk != kNotRecognised, disk.setDisk);
      json.StringMember("matchedBy", disk.setDisk == kNotRecognised ? nullptr
                                     : disk.byContent               ? "sectors"
                                                                    : "bootSector");
      // Passing p as the last disk too keeps the sentence to this one disk, so the wording for a
      // run cannot appear here.
      FormatMatch(facts, d, p, p, text, sizeof text);
      // The same test as in the text decides whether the sentence is kept, so a disk that the text
      // passes over has null here.
      json.StringMember("text", Explained(facts.dumps[d], disk) ? text : nullptr);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
}

// How a sector of the merged image was decided, as the JSON names it and
// words it for a legend: a clean sector whose clean copies disagreed is
// contested, or undecided where no majority of them agreed.
enum class TierName : uint8_t { kClean, kContested, kUndecided, kVoted, kUnresolved };
struct TierWords {
  const char* key;
  const char* words;
};
// Looked up by the value of TierName, so the rows must stand in the order of the enum: kVoted is 3
// and finds the row "voted". A new tier needs its row at the same place.
constexpr TierWords kTierWords[] = {
    {"clean", "clean: a copy was read without a mark"},
    {"contested", "contested: clean copies disagreed, and the most won"},
    {"undecided", "undecided: clean copies disagreed, and no majority of them agreed"},
    {"voted", "voted: no clean copy, but most of three or more agreed"},
    {"unresolved", "unresolved: neither, the first dump's copy with its mark"},
};

const char* TierKey(TierName name) { return kTierWords[static_cast<int>(name)].key; }

// Sector k of the file's run, by its tier and whether clean copies disagreed.
TierName TierNameOf(const MergedFile& file, int32_t k) {
  // Undecided is asked before contested. Where both marks are set, the other order would report a
  // sector that nothing chose as one that the most copies won. Both come before the tier, which
  // does not tell of a disagreement.
  if (file.sectorUndecided[k]) {
    return TierName::kUndecided;
  }
  if (file.sectorContested[k]) {
    return TierName::kContested;
  }
  switch (file.sectorTiers[k]) {
    case Tier::kClean:
      return TierName::kClean;
    case Tier::kVoted:
      return TierName::kVoted;
    case Tier::kUnresolved:
      break;
  }
  // Serves kUnresolved, and also gives a result for a value outside the three cases.
  return TierName::kUnresolved;
}

// Writes the legend to the "tier" members of the files' sectors. Both read kTierWords, so a key
// used there is explained here.
void TiersMember(JsonWriter& json) {
  json.Key("tiers");
  json.BeginArray();
  for (const TierWords& tier : kTierWords) {
    json.BeginObject();
    json.StringMember("key", tier.key);
    json.StringMember("words", tier.words);
    json.EndObject();
  }
  json.EndArray();
}

// The number of the one dump in dumps, from 1; 0 for none.
int32_t DumpNumber(uint32_t dumps) {
  // Compares the whole set and not one bit of it, so a set of two dumps gives 0 and not the number
  // of the first.
  for (int32_t d = 0; d < kMaxDumps; ++d) {
    if (dumps == DumpBit(d)) {
      return d + 1;
    }
  }
  return 0;
}

// Each sector of the file's run: where it lies, how it was decided and
// the dump that gave it; tier and dump null where no dump held it.
void RunSectorsJson(JsonWriter& json, const MergedFile& file) {
  json.Key("sectors");
  json.BeginArray();
  ForEachRunSector(file.entry, [&](int32_t k, const d88::SectorAddress& at) {
    // Keeps k within the per-sector arrays, which are read below. The return leaves only this
    // callback: in a longer run the sectors from kLongestRunSectors on are left out of the list.
    if (k >= kLongestRunSectors) {
      return;
    }
    // An empty dump set marks a sector that no dump held. Its tier is then not looked up, since it
    // would name a decision that was not made.
    const bool held = file.sectorDumps[k] != 0;
    json.BeginObject();
    json.NumberMember("track", at.track);
    json.NumberMember("c", at.c);
    json.NumberMember("h", at.h);
    json.NumberMember("r", at.r);
    json.StringMember("tier", held ? TierKey(TierNameOf(file, k)) : nullptr);
    json.NumberOrNullMember("dump", held, DumpNumber(file.sectorDumps[k]));
    json.EndObject();
  });
  json.EndArray();
}

void WriteFilesJson(JsonWriter& json, const DiskSummary& summary) {
  char text[kSentenceSize];
  json.Key("files");
  json.BeginArray();
  for (int32_t f = 0; f < summary.fileCount; ++f) {
    const MergedFile& file = summary.files[f];
    json.BeginObject();
    json.StringMember("name", file.name);
    json.StringMember("state", FileStateKey(file.state));
    // Both counts go out as stored. The sentence differs: it gives the length only for a partial
    // file and words a missing one as 0 bytes.
    json.NumberMember("bytes", file.bytes);
    json.NumberMember("length", file.entry.length);
    DumpListMember(json, "dumps", file.dumps);
    FormatFile(file, text, sizeof text);
    json.StringMember("text", text);
    RunSectorsJson(json, file);
    json.EndObject();
  }
  json.EndArray();
}

void WriteRereadsJson(JsonWriter& json, const DiskSummary& summary) {
  char text[kSentenceSize];
  json.Key("reread");
  json.BeginArray();
  for (int32_t i = 0; i < summary.rereadCount; ++i) {
    const Reread& reread = summary.rereads[i];
    json.BeginObject();
    json.NumberMember("track", reread.track);
    json.NumberMember("c", TrackCylinder(reread.track));
    json.NumberMember("h", TrackHead(reread.track));
    json.Key("files");
    json.BeginArray();
    // Bit f of reread.files stands for summary.files[f], so a reread must be read against the
    // summary it belongs to.
    for (int32_t f = 0; f < summary.fileCount; ++f) {
      if ((reread.files & FileBit(f)) != 0) {
        json.String(summary.files[f].name);
      }
    }
    json.EndArray();
    json.BoolMember("twinSides", reread.twinSides);
    FormatReread(summary, reread, text, sizeof text);
    json.StringMember("text", text);
    json.EndObject();
  }
  json.EndArray();
}

// Keeps the key in place when there is nothing to say, with null for an empty sentence, so a
// reader need not ask whether the key exists.
void SentenceMember(JsonWriter& json, JsonKey key, const char* text) {
  json.StringMember(key, text[0] != '\0' ? text : nullptr);
}

// An absent disk gets the same keys as a present one, with present false. The text buffer serves
// one sentence after another, each handed to the writer before the next Format call.
void WriteDiskJson(JsonWriter& json, const MergeFacts& facts, int32_t disk) {
  const DiskSummary& summary = facts.disks[disk];
  char text[kSentenceSize];
  json.BeginObject();
  json.NumberMember("disk", disk);
  json.BoolMember("present", summary.present);
  FormatDiskLine(facts, disk, text, sizeof text);
  json.StringMember("text", text);
  DumpListMember(json, "dumps", summary.sources.Dumps());
  // The last argument is worked out even for an absent disk, where the member is null, so
  // headerSource has to be a usable index there too.
  json.NumberOrNullMember("headerDump", summary.present,
                          summary.sources.sources[summary.headerSource].dump + 1);
  json.Key("sectors");
  json.BeginObject();
  json.NumberMember("total", summary.sectors);
  json.NumberMember("clean", summary.clean);
  DumpListMember(json, "cleanFrom", summary.cleanDumps);
  json.NumberMember("contested", summary.contested);
  json.NumberMember("undecided", summary.undecided);
  json.NumberMember("voted", summary.voted);
  json.NumberMember("unresolved", summary.unresolved);
  json.NumberMember("leftOut", summary.leftOut);
  json.EndObject();
  FormatContest(summary, text, sizeof text);
  SentenceMember(json, "contest", text);
  FormatTwinsDecided(summary, text, sizeof text);
  SentenceMember(json, "twinsDecided", text);
  json.BoolMember("bootRecognised", summary.present && summary.bootRecognised);
  FormatBootTrouble(summary, text, sizeof text);
  // The formatter does not know whether the disk is present. An empty string in place of its
  // sentence gives null for a disk that is in no dump.
  SentenceMember(json, "bootTrouble", summary.present ? text : "");
  WriteFilesJson(json, summary);
  FormatRereadHeading(summary, disk, text, sizeof text);
  SentenceMember(json, "rereadHeading", text);
  WriteRereadsJson(json, summary);
  json.EndObject();
}

}  // namespace

// Each disk of the set gets its line, also one that no dump holds, and the verdict closes the
// report.
void WriteMergeText(ReportWriter& out, const MergeFacts& facts) {
  // What to do comes before how it came out.
  WriteRereadsText(out, facts);
  WriteDumpsText(out, facts);
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    WriteDiskText(out, facts, disk);
  }
  WriteConvertedText(out, facts);
  char text[kSentenceSize];
  FormatVerdict(facts, text, sizeof text);
  out.PrintWrapped("", text);
}

void ReportForeignDumps(const char* programName, const MergeFacts& facts) {
  for (int32_t d = 0; d < facts.dumpCount; ++d) {
    const ForeignFacts& foreign = facts.dumps[d].foreign;
    if (foreign.kind == ForeignKind::kNone) {
      continue;
    }
    char text[kSentenceSize];
    FormatDumpLine(facts, d, text, sizeof text);
    std::FILE* stream = FlushStdoutForStderr();
    std::fprintf(stream, "%s: %s\n", programName, text);
    ForeignAdvice advice;
    FormatForeignAdvice(foreign, facts.paths[d], AdvisedTool::kMerge, advice);
    // Advice may have a command, words alone, or neither. The command goes last on the line, after
    // the words; with both empty, the dump's own line stands alone.
    if (advice.command[0] != '\0') {
      std::fprintf(stream, "%s: %s: %s\n", programName, advice.words, advice.command);
    } else if (advice.words[0] != '\0') {
      std::fprintf(stream, "%s: %s\n", programName, advice.words);
    }
  }
}

void WriteMergeJson(ReportWriter& out, const MergeFacts& facts) {
  JsonWriter json(out);
  char text[kSentenceSize];
  json.BeginObject();
  json.NumberMember("formatVersion", kJsonFormatVersion);
  json.StringMember("output", facts.output);
  WriteDumpsJson(json, facts);
  json.Key("disks");
  json.BeginArray();
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    WriteDiskJson(json, facts, disk);
  }
  json.EndArray();
  WriteConvertedJson(json, facts);
  json.Key("verdict");
  json.BeginObject();
  json.BoolMember("complete", facts.Complete());
  json.StringMember("state", VerdictStateKey(facts.State()));
  json.NumberMember("filesComplete", facts.FilesComplete());
  json.NumberMember("undecidedFiles", facts.FilesIn(FileState::kUndecided));
  // The size of the whole set, not the number of files found, so filesComplete can be read against
  // it even when disks are absent.
  json.NumberMember("files", kSetFileCount);
  json.NumberMember("converted", facts.DisksConverted());
  json.NumberMember("convertedUnclean", facts.ConvertedUnclean());
  FormatVerdict(facts, text, sizeof text);
  json.StringMember("text", text);
  json.EndObject();
  // Null while some disk has a track to read again; otherwise the same words as the text prints.
  json.StringMember("rereadNone", AnyReread(facts) ? nullptr : kNoReread);
  TiersMember(json);
  json.EndObject();
  // Comes after the outermost object is closed, as the last call on the writer.
  json.Finish();
}

}  // namespace kalmido::merge
