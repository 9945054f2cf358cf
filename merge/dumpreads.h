// Every read that the merge makes of a dump: the identifiers a track
// lists and the copy of one sector, each as the reader finds it (the
// first record of an identifier on a track is its copy).
#pragma once

#include <cstdint>

#include "console/globals.h"
#include "d88write/d88writer.h"
#include "merge/mergefacts.h"

namespace kalmido::merge {

// One copy of a sector as a dump holds it.
struct Copy {
  bool present = false;
  d88::SectorMarks marks;
  int32_t size = 0;  // data bytes read
  // The record's header as stored; read only where the copy is written.
  d88::RecordHeader stored;

  // All the bytes its size code gives.
  bool Full(const SectorId& id) const;
  // Read cleanly: full, with no deleted mark and status 0.
  bool Clean(const SectorId& id) const { return Full(id) && !marks.Any(); }
};

// Room for the data of any record.
constexpr int32_t kMaxCopyBytes = d88::kMaxRecordData;

// Reads the copy of sector id on track `track` of the source's disk into
// bytes (capacity bytes of room, kMaxCopyBytes unless said); absent when
// the track lists none.
Copy ReadCopy(Dumps& dumps, const Source& source, int32_t track, const SectorId& id, uint8_t* bytes,
              int32_t capacity = kMaxCopyBytes);

// The bytes a sector of the identifier's size code holds, as far as a
// copy can hold them.
int32_t CopyBytesFor(const SectorId& id);

// ReadCopy with the record's header as stored, for the copy written.
Copy ReadCopyToWrite(Dumps& dumps, const Source& source, int32_t track, const SectorId& id,
                     uint8_t* bytes);

// The distinct identifiers of a track of the source's disk in stored
// order, a repeat counting only where first met, at most kMaxTrackSectors;
// leftOut counts the distinct identifiers that did not fit.
int32_t ListTrack(Dumps& dumps, const Source& source, int32_t track,
                  SectorId (&ids)[kMaxTrackSectors], int32_t& leftOut);

// Two copies hold the same bytes.
bool SameBytes(const uint8_t* a, int32_t aSize, const uint8_t* b, int32_t bSize);

// Keeps the first failure that dump d's reader holds for its disk, before
// a selection starts the next disk's afresh.
void KeepFailure(Dumps& dumps, int32_t d);

// Finds the disks of dump d that lie past a broken header of its chain,
// and what the dump looks like where it is no D88 image, by kalmido-info's
// own reading of the dump into scan, and counts the disks found on after
// the chain's in dump. A read that fails there is the dump's.
void FindDisksPastBrokenHeader(Dumps& dumps, int32_t d, TransferBuffer& buffer, ImageFacts& scan,
                               DumpFacts& dump);

// Where the bytes of the source's disk lie, header and all, as far as its
// file holds them.
FileSpan SourceDiskSpan(Dumps& dumps, const Source& source);

// The print of those bytes.
FilePrint PrintSourceDisk(Dumps& dumps, const Source& source, TransferBuffer& buffer);

// Copies up to count bytes of the file of the source's dump from offset,
// with its disk selected, so that a failed read is the disk's; returns the
// bytes the file holds there.
int32_t ReadSourceBytes(Dumps& dumps, const Source& source, int32_t offset, uint8_t* bytes,
                        int32_t count);

// What the header of the source's disk says besides its layout.
d88write::DiskIdentity ReadIdentity(Dumps& dumps, const Source& source);

// The first read of each dump that failed, on stderr with the disk it
// happened on; returns the status it gives the run, which stops there.
int ReportDumpReadFailures(Dumps& dumps);

}  // namespace kalmido::merge
