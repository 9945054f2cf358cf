// What the three tools share on their command line: what a tool is called
// and says of itself (its usage, its help with the README's place, its
// version), the reading of an argument that names one option by itself,
// and, for the tools that take several images, the one reading of their
// options: help asked for anywhere, the option scan, the refused option
// said, the paths checked. One reading for every tool, so that their
// options cannot drift apart.
#pragma once

#include <getopt.h>

#include <cstdio>

#include "console/exitstatus.h"
#include "console/messages.h"
#include "console/shownpath.h"

namespace kalmido {

// The name that stands for standard input among the images.
constexpr const char* kStandardInputName = "-";

// The options every tool answers alike, which end its table of long
// options: the help and the version.
constexpr int kHelpLetter = 'h';
constexpr int kVersionLetter = 'V';
constexpr option kHelpOption = {"help", no_argument, nullptr, kHelpLetter};
constexpr option kVersionOption = {"version", no_argument, nullptr, kVersionLetter};
constexpr option kEndOfOptions = {nullptr, 0, nullptr, 0};

// What a tool's command line is.
struct ToolCommand {
  // Its own name: the version line's, and the invocation name's when
  // there is none.
  const char* name;
  // What follows "Usage: NAME" on each usage line; ended by a null.
  const char* const* synopses;
  // After the usage lines on --help, before the line that names the README.
  const char* help;
  // The options it knows, in getopt_long's terms; the short ones begin
  // with ':' so that getopt_long tells a missing value (':') from an
  // unknown option ('?'), the long ones end with kEndOfOptions.
  const char* shortOptions;
  const option* longOptions;
  // Whether the lines of trouble it shares with the other tools carry its
  // name.
  SharedLines sharedLines;
};

// One run's command line: the tool, its arguments and its invocation name
// as shown, which is the name the tool speaks by on stderr from the
// moment the line is made.
class CommandLine {
 public:
  CommandLine(const ToolCommand& tool, int argc, const char* const* argv);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  const char* ProgramName() const { return name_.Text(); }

  // The letter of the option that argument names by itself, as
  // getopt_long reads it: "-x" for a letter of the tool, "--word" for the
  // long option it spells or begins unambiguously ("--he" is --help); 0
  // for anything else, "--word=value" and groups of letters included.
  int OptionNamedBy(const char* argument) const;

  // The usage lines, on stream.
  void PrintUsage(std::FILE* stream) const;
  // The usage, the help and the README's place, or the version line, on
  // stdout; the run's status, which a lost write makes kExitOutputFailed.
  int PrintHelp() const;
  int PrintVersion() const;

  // Reads the options of a tool that takes several images: -h, or any
  // argument that names --help, anywhere before "--" wins over
  // everything else, a wrong option included; else each option that
  // getopt_long reads is handed to read (its letter, with optarg), which
  // returns false, its reason said on stderr, to stop the run; then a
  // --help or --version the scan met is answered. getopt_long orders the
  // vector it reads, so it reads copy (room for capacity pointers, the
  // terminating null included) and the caller's stays as it was. True when
  // the tool is to run on Operands(); false with ExitStatus() the status
  // to end with: the help or version printed, or the command line refused.
  template <typename Read>
  bool ReadOptions(char** copy, int capacity, Read&& read) {
    if (!StartScan(copy, capacity)) {
      return false;
    }
    for (int letter = NextOption(copy); letter != kScanEnded; letter = NextOption(copy)) {
      if (letter == kScanRefused || !read(letter)) {
        status_ = kExitCannotStart;
        return false;
      }
    }
    return FinishScan(copy);
  }

  int ExitStatus() const { return status_; }
  const char* const* Operands() const { return operands_; }
  int OperandCount() const { return operandCount_; }

 private:
  // What NextOption answers besides the tool's letters.
  static constexpr int kScanEnded = -1;
  static constexpr int kScanRefused = -2;

  bool AsksForHelp() const;
  bool StartScan(char** copy, int capacity);
  int NextOption(char* const* copy);
  bool FinishScan(char* const* copy);
  void ReportBadOption(bool lacksValue, char* const* copy) const;

  const ToolCommand& tool_;
  const int argc_;
  const char* const* argv_;
  const ShownPath name_;
  bool help_ = false;
  bool version_ = false;
  int status_ = kExitSuccess;
  const char* const* operands_ = nullptr;
  int operandCount_ = 0;
};

// False, with one line on stderr, when there are more than most paths
// ("at most 16 images at once", for noun "images") or more than one of
// them is standard input.
bool TakesPaths(const char* programName, const char* const* paths, int count, int most,
                const char* noun);

}  // namespace kalmido
