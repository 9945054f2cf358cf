// Writing an output file so that its name only ever holds a whole file.
//
// The bytes go to a temporary file beside the output, named ".NAME.kalmido-"
// and 16 hexadecimal digits drawn at random (no output name begins with a
// dot; a NAME too long to carry in one folder entry so is left out of
// it), created exclusively with the mode a new file gets; a name that is
// taken is drawn again. Only once it is written and closed is it renamed
// over NAME, and a regular file it replaces passes on its permission bits.
// A failure, or a signal that ends the run, removes it and leaves whatever
// NAME held before. A symbolic link at NAME is replaced, never followed;
// a device node, FIFO or socket there is refused and left as it is, since
// it is the system's or another program's. A rename keeps neither the
// hard links nor the owner of the file it replaces.
//
// Where the folder cannot take a temporary file (it is not writable) but
// NAME is a regular file that is, NAME is written in place, as it would
// be without one, and stderr says so: a failure part-way then leaves it
// torn. The file opened is checked to be no link and not the image before
// it is emptied, so a name swapped meanwhile for the image is refused.
//
// What lasts through a crash of the system: a file that replaces another
// one (or a link or FIFO) is synced to the disk before it is renamed over
// it, so the name holds the old file or the whole new one; a file written
// in place is synced once written. A new name holds nothing of the user's
// and is not synced by itself. SyncOutputFolder, after the run's last
// rename, syncs the folder the renames went into, which makes them last.
// A folder that cannot be opened to be synced (it may be written, not
// read) gets one warning at its first rename and no sync: the files are
// in place, only a crash of the system may still lose them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "d88/d88image.h"

namespace kalmido {

// The state of a run's output files: the output written piece by piece,
// the random digits of temporary names, the folder of the renames held
// for its sync, the file an image was decoded from and the stream buffer.
// The caller of a tool's run owns one, in static storage (the stream
// buffer alone is 64 KiB), and the run hands it to every writer. Only what
// the signal handler reaches, the temporary file's path and state, the
// signal that came while it was created and the crash signals' previous
// actions, stays outside it, in outputfile.cpp.
class OutputFiles {
 public:
  // Room for a path beside an output: its folder and name, the marks
  // around it and the random digits.
  static constexpr size_t kPathSize = 4096 + 64;
  // An output written piece by piece reaches the kernel in pieces this
  // large, and stdio allocates no buffer of its own.
  static constexpr size_t kStreamBufferSize = size_t{64} * 1024;

  OutputFiles() = default;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  // A folder still held is let go unsynced: only SyncOutputFolder makes
  // its renames last.
  ~OutputFiles();

  // Replaces the file `name` by count bytes; false, with the reason on
  // stderr, when it cannot. A name that is the image itself is refused.
  bool ReplaceOutput(const d88::D88Image& image, const char* name, const uint8_t* bytes,
                     int32_t count);

  // The image being read was decoded from the file at path (a capture),
  // which no output may replace either, as it may not the image itself.
  void ProtectDecodedFrom(const char* path);

  // Syncs the folder of the run's renames, once, after the last of them;
  // false, with the reason on stderr, when it or an earlier folder's sync
  // failed. Nothing is synced where nothing was renamed, nor where the
  // folder could not be opened, which was warned of and fails nothing.
  bool SyncOutputFolder();

  // The same safe replacement for an output written piece by piece, too
  // large to hold: BeginReplacement makes the temporary file beside name
  // and opens it as File() (a regular file at name passes on its
  // permission bits); FinishReplacement closes it and renames it over
  // name, unless writeError (the errno of a write that failed, or 0) or
  // the close says it is not whole, synced first where it replaces
  // something (the caller then calls SyncOutputFolder);
  // AbandonReplacement removes it. Each returns false, with the reason on
  // stderr, when it fails. Such an output is never written in place: a
  // failure would leave it torn.
  bool BeginReplacement(const char* name);
  bool FinishReplacement(const char* name, int writeError);
  void AbandonReplacement();

  // The output being written piece by piece; null between outputs.
  std::FILE* File() const { return file_; }

  // The parts of the state, each handed to the steps that need it.
  //
  // The random digits of temporary names: a 64-bit state seeded from the
  // system's entropy at the first name, stepped and mixed for each.
  struct TempNames {
    uint64_t state = 0;
    bool seeded = false;
  };
  // The folder the run's renames went into, held open until it is
  // synced, or noted as one that cannot be opened, warned of once.
  // Every field starts at zero, so the object lies in zeroed storage and
  // no executable carries its 64 KiB buffer.
  struct RenamedFolder {
    bool held = false;  // fd is the folder, open
    int fd = 0;
    bool noted = false;         // path names the folder of the renames since the last sync
    char path[kPathSize] = {};  // as name gave it; empty: the current directory
    bool syncFailed = false;
  };
  // The file an image was decoded from, a capture, which the reader does
  // not hold open. Unset: no such file.
  struct DecodedFrom {
    bool set = false;
    dev_t device = 0;
    ino_t inode = 0;
  };

 private:
  std::FILE* file_ = nullptr;
  TempNames names_;
  RenamedFolder folder_;
  DecodedFrom decodedFrom_;
  // The output written piece by piece replaces something at its name, and
  // is synced before it is renamed over it.
  bool streamReplaces_ = false;
  char streamBuffer_[kStreamBufferSize] = {};
};

// Makes every signal whose default ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGXCPU, the profiling and user
// signals and the like) remove the temporary file of a cut in progress
// before it ends the process as it otherwise would; signals that the
// caller's shell ignores stay ignored. The signals of a crash (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP) remove it too, then
// end the process by the action they had before, a sanitizer's report
// included. SIGXFSZ is ignored, so that a file that outgrows the size
// limit fails to be written ("File too large") instead of ending the run.
void CatchInterruptions();

}  // namespace kalmido
