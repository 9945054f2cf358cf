// The two containers a capture comes in, read from a file that seeks:
// an HFE bitstream (HxC's "HXCPICFE", v1: cells as written, one revolution
// a track; or "HXCHFEV3", v3: the same with opcodes among the cells) and
// an SCP flux capture ("SCP": flux intervals, several revolutions a
// track). Either gives a drive track's revolution as cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "capture/cells.h"

namespace capture {

constexpr size_t kReasonSize = 160;
struct Reason {
  char text[kReasonSize] = {};
};
// The reason as printf makes it.
void SetReason(Reason& reason, const char* format, ...) __attribute__((format(printf, 2, 3)));

enum class Kind { kNone, kHfe, kScp };

// Enough of a file's start for its header.
constexpr int32_t kSniffSize = 32;

// What the file's start says it is: a signature and a header that makes
// sense, never its name.
Kind Sniff(const uint8_t* head, int32_t count);

// Drive tracks a capture may hold (cylinder x 2 + head): HFE counts up to
// 255 cylinders; SCP's table has 168 entries.
constexpr int32_t kMaxDriveTracks = 512;
// The revolutions of a track read; those past them are not.
constexpr int32_t kMaxRevolutions = 16;

struct Revolution {
  bool present = false;  // false: nothing recorded, or not from the index
  int32_t rateKbps = 0;  // the data rate its cells were recovered at
  // From its index to the next: SCP's index time, or an HFE track's cells
  // at its rate; 0 where the capture does not say.
  double nanoseconds = 0;
};

class Capture {
 public:
  // Reads the header; false with the reason when it cannot be read.
  bool Open(std::FILE* file, Reason& reason);
  int32_t DriveTracks() const { return driveTracks_; }
  int32_t Revolutions() const { return revolutions_; }
  Kind GetKind() const { return kind_; }
  // Reads revolution rev of drive track into cells; false with the reason
  // when the capture's structure does not hold there.
  // Flux is made cells with the clock loop given; a bitstream holds its
  // cells already.
  bool Read(int32_t track, int32_t rev, const ClockLoop& loop, CellBuffer& cells,
            Revolution& revolution, Reason& reason);

 private:
  bool ReadAt(int64_t offset, uint8_t* bytes, int64_t count);
  bool OpenHfe(const uint8_t* head, Reason& reason);
  bool OpenScp(const uint8_t* head, Reason& reason);
  bool ReadHfe(int32_t track, CellBuffer& cells, Revolution& revolution, Reason& reason);
  struct HfeSide {
    int64_t start;  // the track's first block
    int32_t bytes;  // of this side
    int32_t side;
    int32_t cylinder;
  };
  class HfeCells;
  bool WalkHfe(const HfeSide& side, HfeCells& walk, CellBuffer& cells, Reason& reason);
  bool ReadScp(int32_t track, int32_t rev, const ClockLoop& loop, CellBuffer& cells,
               Revolution& revolution, Reason& reason);
  struct FluxSpan {
    int64_t start;
    int64_t count;
  };
  int32_t EstimateRate(const FluxSpan& span);

  std::FILE* file_ = nullptr;
  int64_t size_ = 0;
  // Where the stream stands after the last read; -1 where that is not
  // known. A read that goes on from there needs no seek, which would
  // drop the stream's buffer and cost a call to the system.
  int64_t position_ = -1;
  Kind kind_ = Kind::kNone;
  int32_t driveTracks_ = 0;
  int32_t revolutions_ = 0;
  // HFE
  int32_t hfeCylinders_ = 0;
  int32_t hfeSides_ = 0;
  int32_t hfeRate_ = 0;
  int64_t hfeList_ = 0;
  bool hfeOpcodes_ = false;    // v3
  uint32_t hfeWeakState_ = 1;  // the cells of its weak bytes
  // SCP
  bool scpIndexCued_ = false;
  int32_t scpFirstTrack_ = 0;
  double scpTickNs_ = 0;
};

}  // namespace capture
