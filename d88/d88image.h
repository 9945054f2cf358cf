// Read-only access to D88 disk images.
//
// A D88 file is a chain of floppy-disk images laid end to end. Each disk is:
//
//   disk header (688 bytes, kHeaderSize)
//     0x000  17  disk name, NUL-terminated (only the first 16 bytes are used)
//     0x011   9  reserved
//     0x01A   1  write-protect flag
//     0x01B   1  media type
//     0x01C   4  disk size: bytes from this header to the next disk's header
//     0x020 656  track offset table: 164 (kTrackCount) x 4-byte offsets from
//                the start of this disk's header; 0 marks an absent track
//   sector records of the tracks, each:
//     0x00    1  C, cylinder
//     0x01    1  H, head
//     0x02    1  R, record (the sector number)
//     0x03    1  N, size code: the sector holds 128 << N bytes
//     0x04    2  sector count of the track, repeated in every record
//     0x06    1  density
//     0x07    1  deleted-data mark
//     0x08    1  status
//     0x09    5  reserved
//     0x0E    2  data size: bytes of data that follow this 16-byte header
//
// A track index is cylinder x 2 + head; a sector is found by the identifiers
// C, H, R, N stored in its record, never by deriving them from the index.
//
// The reader only reads: it prints nothing, throws nothing and allocates
// nothing. Results are booleans, byte counts in which 0 means "nothing
// read", or outcomes that add whether a read of the file failed on the way;
// the caller decides what to tell the user. Offsets, sizes and counts are
// signed 32-bit, so an image is read within its first 2^31 - 1 bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "d88/byteorder.h"
#include "d88/filewindow.h"

namespace d88 {

constexpr int32_t kMaxDisks = 64;
constexpr int32_t kTrackCount = 164;
constexpr int32_t kHeaderSize = 688;
constexpr int32_t kSectorHeaderSize = 16;

// Disk header fields.
constexpr int32_t kDiskNameOffset = 0x00;
constexpr int32_t kDiskNameLength = 16;
constexpr int32_t kMediaTypeOffset = 0x1B;
constexpr int32_t kDiskSizeOffset = 0x1C;
constexpr int32_t kTrackTableOffset = 0x20;
constexpr int32_t kTrackEntrySize = 4;

// Sector record header fields.
constexpr int32_t kRecordCylinderOffset = 0x00;
constexpr int32_t kRecordHeadOffset = 0x01;
constexpr int32_t kRecordSectorOffset = 0x02;
constexpr int32_t kRecordSizeCodeOffset = 0x03;
constexpr int32_t kRecordSectorCountOffset = 0x04;
constexpr int32_t kRecordDeletedMarkOffset = 0x07;
constexpr int32_t kRecordStatusOffset = 0x08;
constexpr int32_t kRecordDataSizeOffset = 0x0E;

// A track's walk passes at most 65,535 records: no sector count is larger.
constexpr int32_t kMaxWalkRecords = 65535;

// A sector identifier as stored in a record and listed by ReadSectorIds.
constexpr int32_t kSectorIdSize = 4;

// Size codes whose sector size 128 << N is a positive int32.
constexpr int32_t kMaxSizeCode = 23;
constexpr int32_t kSizeCodeBase = 128;

// The sector range of a new reader: R 1 to 16 on every track.
constexpr int32_t kDefaultFirstSector = 1;
constexpr int32_t kDefaultLastSector = 16;

// The furthest file offset the reader addresses.
constexpr int32_t kMaxOffset = INT32_MAX;

// Where a sector of a run is looked for: the track index that holds it and
// the C, H and R it must carry.
struct SectorAddress {
  int32_t track;
  int32_t c;
  int32_t h;
  int32_t r;
};

// The sector numbers a run steps through on every track: R first to last.
struct SectorRange {
  int32_t first;
  int32_t last;
};

// A run of consecutive sectors: the address of its first sector, the size
// code that every sector of it is asked for with, and the sector range it
// steps through.
struct SectorRun {
  SectorAddress start;
  int32_t sizeCode;
  SectorRange range;
};

// What a read gave: the bytes it delivered, and whether a read of the image
// failed on the way, with the first such failure. A file that is simply
// short is no failure.
struct ReadOutcome {
  int32_t bytes = 0;
  bool failed = false;
  ReadError error;
};

// What a search for the end of the file met: whether its size is known now,
// and whether a read failed on the way, with the first such failure.
struct EndSearch {
  bool sizeKnown = false;
  bool failed = false;
  ReadError error;
};

// The address after address in a run over the sector range: R counts up to
// the range's last, then the run goes on at its first R on the next track
// index, head 0 to head 1 of the same cylinder, any other head to head 0
// of the next cylinder.
SectorAddress NextSectorAddress(SectorAddress address, SectorRange range);

// What a walk through one track's records meets, for a caller that checks
// a disk rather than reads it.
struct TrackShape {
  int32_t records = 0;           // records the walk passes
  int32_t sectorCount = 0;       // the sector count of the first record
  int32_t otherSectorCount = 0;  // the first count that differs from it; 0 when none
};

// What the imaging drive noted of a sector when the floppy was read: the
// deleted-data mark and the controller's status byte, 0 and 0 for a sector
// read cleanly. Their values are conventions of the imaging tools; the
// reader hands them over as stored.
struct SectorMarks {
  uint8_t deletedData = 0;
  uint8_t status = 0;

  bool Any() const { return deletedData != 0 || status != 0; }
};

class D88Image {
 public:
  D88Image() = default;
  ~D88Image();
  D88Image(const D88Image&) = delete;
  D88Image& operator=(const D88Image&) = delete;

  // Opens the image at path and finds its disk chain; false only when the
  // file cannot be opened or is a directory. A null path closes the image
  // instead. A pipe or other file that cannot seek is taken into a spool
  // as far as reads reach.
  bool Open(const char* path);
  // Reads an image from a stream the caller opened (fmemopen, say) and
  // closes after Close; false only for a null stream.
  bool OpenStream(std::FILE* stream);
  // Reads an image from a stream handed over to it (a file of its own,
  // decoded from another): Close closes the stream. False only for a null
  // stream, which is then closed by nobody.
  bool AdoptStream(std::FILE* stream);
  void Close();

  // The first read of the image that failed since Open, or since the last
  // SelectDisk once one was made: a failure, never the end of the file. A
  // file that is simply short is no read error. Each disk thus answers for
  // its own reads, and the chain for those of Open.
  bool HasReadError() const { return held_.number != 0 || file_.HasError(); }
  const ReadError& GetReadError() const { return held_.number != 0 ? held_ : file_.GetError(); }

  // True when path names the open image file (same device and inode).
  bool IsImageAt(const char* path) const { return file_.IsFileAt(path); }
  // The same for what lstat said of a file that is no symbolic link.
  bool IsImage(const struct stat& status) const { return file_.IsFile(status); }

  int32_t GetDiskCount() const { return diskCount_; }
  bool SelectDisk(int32_t index);
  // Selects the disk whose header lies at a file offset that the chain
  // need not reach, for a caller that looks past a broken header; its
  // index is then kOffChainDisk. False, with no disk selected, where the
  // file holds no whole header there.
  bool SelectDiskAt(int32_t offset);
  static constexpr int32_t kOffChainDisk = kMaxDisks;
  int32_t GetDiskIndex() const { return diskIndex_; }
  const char* GetDiskName() const { return diskName_; }
  int32_t GetMediaType() const { return mediaType_; }
  // The selected disk's file offset and disk size field; -1 and 0 when none.
  int32_t GetDiskOffset() const { return diskIndex_ < 0 ? -1 : diskOffset_; }
  int32_t GetDiskSize() const { return diskSize_; }
  // The size of the image file when it was opened (a pipe's: the bytes
  // taken in, its size once FindFileEnd says so).
  int64_t GetFileSize() const { return file_.Size(); }
  // Takes a pipe in until it ends or limit bytes are in; sizeKnown when the
  // file's size is then known (always for a file that seeks).
  EndSearch FindFileEnd(int64_t limit);
  // Whether a pipe went on past what its spool keeps (FileWindow::kSpoolCap)
  // and was read no further: the disk chain ends there, and any other read
  // past it fails.
  bool ReachedSpoolCap() const { return file_.ReachedSpoolCap(); }
  // The selected disk's disk size and track offsets as stored, and a track
  // offset as the reader uses it: stored values of 2^31 or more are held
  // at kMaxOffset, where every read refuses them.
  uint32_t GetStoredDiskSize() const { return storedDiskSize_; }
  uint32_t GetStoredTrackOffset(int32_t track) const;
  int32_t GetTrackOffset(int32_t track) const;

  // The first and last sector numbers of every track, for sector runs.
  void SetSectorRange(int32_t first, int32_t last);

  // Copies the data of sector (c, h, r, n) of the given track of the selected
  // disk into buffer, at most capacity bytes; returns the bytes copied.
  int32_t ReadSector(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n, uint8_t* buffer,
                     int32_t capacity);

  // ReadSector for the sector of size code sizeCode at address, with what
  // the read met.
  ReadOutcome ReadSectorAt(const SectorAddress& address, int32_t sizeCode, uint8_t* buffer,
                           int32_t capacity);

  // ReadSectorAt for a sector that tells what a disk is rather than what a
  // file holds, such as the boot sector: where a pipe's spool keeps no
  // more, the read ends as at the end of the file, no failure, since a disk
  // whose sector lies past the cap is junk of a pipe that goes on.
  ReadOutcome ReadSectorWithinSpool(const SectorAddress& address, int32_t sizeCode, uint8_t* buffer,
                                    int32_t capacity);

  // The marks of the record that ReadSectorAt finds for the sector; false,
  // with marks zero, when it finds none.
  bool ReadSectorMarks(const SectorAddress& address, int32_t sizeCode, SectorMarks& marks);

  // The whole header of that record, every byte as stored (the density
  // and reserved bytes among them), for a caller that writes the record
  // again; false, with header zero, when none is found or its bytes cannot
  // be read.
  bool ReadRecordHeader(const SectorAddress& address, int32_t sizeCode,
                        uint8_t (&header)[kSectorHeaderSize]);

  // Copies up to count bytes of the image file from offset, whatever they
  // hold; returns the bytes the file holds there.
  // Past what a pipe's spool keeps lies the end of what it holds.
  int32_t ReadBytes(int32_t offset, uint8_t* buffer, int32_t count);

  // Reads consecutive sectors from (track, c, h, r) on, in chunks of
  // 128 << n bytes, into buffer; returns the bytes delivered in whole chunks.
  // The run steps through the sector range that SetSectorRange stored,
  // read at each step.
  int32_t ReadSectors(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n, uint8_t* buffer,
                      int32_t length);
  // ReadSectors from start, with what the read met.
  ReadOutcome ReadStoredRangeRun(const SectorAddress& start, int32_t sizeCode, uint8_t* buffer,
                                 int32_t length);

  // Reads the run into buffer, at most length bytes, in chunks of
  // 128 << sizeCode bytes, stepping through the run's own sector range;
  // the bytes delivered are those of the whole chunks before the first
  // chunk that could not be read whole.
  ReadOutcome ReadRun(const SectorRun& run, uint8_t* buffer, int32_t length);

  // Lists the C, H, R, N of the track's records in stored order, 4 bytes
  // each; returns the bytes written.
  int32_t ReadSectorIds(int32_t track, uint8_t* buffer, int32_t capacity);

  // Walks the track as a lookup would (and keeps it for the lookups that
  // follow) and tells what the walk met; false, with shape empty, for a
  // track that is absent.
  bool InspectTrack(int32_t track, TrackShape& shape);

 private:
  // The fields of one sector record header that the reader uses.
  struct RecordHeader {
    uint8_t id[kSectorIdSize] = {};  // C, H, R, N as stored
    SectorMarks marks;
    int32_t sectorCount = 0;
    int32_t dataSize = 0;
  };

  // A walk through the records of one track: the file offset of the current
  // record header and the record's position k from the track's start.
  struct TrackWalk {
    int32_t position = 0;
    int32_t index = 0;
  };

  // A record that a walk has read: where it lies and what of its header
  // the lookups use.
  struct TrackRecord {
    uint8_t id[kSectorIdSize];
    uint8_t deletedData;
    uint8_t status;
    int32_t position;
    int32_t dataSize;

    SectorMarks Marks() const { return SectorMarks{deletedData, status}; }

    // C, H, R and N read as one word, as PackId makes it.
    uint32_t Id() const { return ReadLE32(id); }
  };

  // Every record that walks have read, by its file offset, each with its
  // successor in the chain once a walk has stepped to it. Where the record
  // after a record lies depends on that record alone, so a walk that comes
  // to a record an earlier walk read goes on from memory: a chain of
  // records that many tracks, or many disks, enter is read from the file
  // once. Fixed storage; when it is full it is emptied and the walk that
  // found it full starts again. The tables are hashed by file offset and,
  // for the lookups on one long walk, by identifier; each grows with what
  // it holds, so a small image touches little of them. An entry of an
  // older generation counts as empty, so emptying the store costs nothing.
  class RecordStore {
   public:
    static constexpr int32_t kNone = -1;  // no record; for a successor: not read yet
    // Room for the longest walk twice over, so that a chain shared by the
    // tracks of several disks stays whole.
    static constexpr int32_t kSlotBits = 17;
    static constexpr int32_t kCapacity = int32_t{1} << kSlotBits;
    static_assert(kCapacity > 2 * kMaxWalkRecords, "a walk and the one before it fit");

    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    void Clear();
    // The slot of the record at position; kNone when no walk has read it.
    // Defined here, as are the steps below, because a walk that reads a
    // chain the first time takes each of them once a record.
    int32_t Find(int32_t position) {
      // A walk going on beyond every record read so far finds nothing.
      return position > furthest_ ? kNone : FindPublished(position);
    }
    // Keeps a record read at position; kNone when the store is full.
    int32_t Add(int32_t position, const RecordHeader& header) {
      if (used_ >= kCapacity) {
        return kNone;
      }
      const int32_t slot = used_++;
      TrackRecord& record = records_[slot];
      std::copy(header.id, header.id + kSectorIdSize, record.id);
      record.deletedData = header.marks.deletedData;
      record.status = header.marks.status;
      record.position = position;
      record.dataSize = header.dataSize;
      counts_[slot] = static_cast<uint16_t>(header.sectorCount);
      next_[slot] = kNone;
      furthest_ = std::max(furthest_, position);
      runStart_[slot] = slot;
      runLast_[slot] = slot;
      return slot;
    }
    const TrackRecord& At(int32_t slot) const { return records_[slot]; }
    int32_t SectorCount(int32_t slot) const { return counts_[slot]; }
    int32_t Next(int32_t slot) const { return next_[slot]; }
    void Link(int32_t slot, int32_t next) {
      next_[slot] = next;
      // Only a record just read on, in the next slot and alone in its run,
      // lengthens the run of the one before it.
      const int32_t start = runStart_[slot];
      const bool joins = next == slot + 1 && counts_[next] == counts_[slot] &&
                         runLast_[start] == slot && runStart_[next] == next &&
                         runLast_[next] == next;
      if (joins) {
        runStart_[next] = start;
        runLast_[start] = next;
      }
    }
    // A record further along the chain from slot, at most limit steps on,
    // such that every record on the way there, and it, carries the same
    // sector count as slot; kNone when none is known. Sets steps to the
    // steps it lies on. A chain read in one go lies in consecutive slots,
    // so the records of one count in a row form a run that each record
    // knows the start of, and its start knows the end of: walks that enter
    // a long chain at many records pass it in a jump or two each.
    int32_t Jump(int32_t slot, int32_t limit, int32_t& steps) {
      steps = std::min(runLast_[runStart_[slot]] - slot, limit);
      return steps > 0 ? slot + steps : kNone;
    }

    // Indexes the count records of a walk from slot first on by identifier,
    // the first of each kept; FindIndexed then answers a lookup at once.
    void IndexWalk(int32_t first, int32_t count);
    int32_t FindIndexed(uint32_t id) const;

   private:
    static constexpr int32_t kGenerationBits = 32 - kSlotBits;
    static constexpr uint32_t kSlotMask = (uint32_t{1} << kSlotBits) - 1;
    // Each table is at most half full: it is made larger (and filled again)
    // before it would be more.
    static constexpr int32_t kSmallestTableBits = 10;
    static constexpr int32_t kPositionTableBits = kSlotBits + 1;
    static constexpr int32_t kPositionTableSize = int32_t{1} << kPositionTableBits;
    static_assert(kPositionTableSize >= 2 * kCapacity, "a full store fills the table at most half");
    static constexpr int32_t kIdTableBits = kSlotBits;
    static constexpr int32_t kIdTableSize = int32_t{1} << kIdTableBits;
    static_assert(kIdTableSize >= 2 * kMaxWalkRecords, "one walk fills the index at most half");
    static int32_t TableBitsFor(int32_t entries);

    struct IdEntry {
      uint32_t id;
      int32_t slot;  // kNone: the cell is empty
    };

    static uint32_t NextGeneration(uint32_t generation);
    int32_t FindPublished(int32_t position);
    uint32_t PositionTag(int32_t slot) const {
      return generation_ << kSlotBits | static_cast<uint32_t>(slot);
    }
    // Makes the records kept since the last time known to the table by
    // file offset. Only a look-up that might find one of them needs it: a
    // walk that goes on beyond every record read so far finds nothing, so
    // the records of a chain that only one walk enters are never hashed.
    void Publish();
    void Insert(int32_t slot);
    void RemakePositionTable(int32_t bits);

    int32_t used_ = 0;
    int32_t published_ = 0;  // records_[0, published_) are in byPosition_
    int32_t furthest_ = -1;  // the furthest offset of a record kept
    uint32_t generation_ = 1;
    int32_t positionBits_ = 0;  // the cells of byPosition_ in use: 2^positionBits_; 0 before any
    int32_t idBits_ = 0;        // the same for byId_, made afresh for every walk indexed
    // Touched only as far as records are kept; left uninitialised like the
    // file window. The hash tables are emptied (every tag of generation 0)
    // when they are first needed: most images never need them.
    TrackRecord records_[kCapacity];
    uint16_t counts_[kCapacity];  // apart from records_: all that most steps read
    int32_t next_[kCapacity];
    int32_t runStart_[kCapacity];  // the first slot of the run that slot is in
    int32_t runLast_[kCapacity];   // for the first slot of a run: its last
    uint32_t byPosition_[kPositionTableSize];
    IdEntry byId_[kIdTableSize];
  };

  // The walk of the last track walked: where it starts, its records as the
  // store's chain from slot first on, what it met, and whether its records
  // are indexed by identifier. A walk depends only on where it starts, so
  // it is kept by that file offset.
  static constexpr int32_t kMaxTrackRecords = kMaxWalkRecords;
  struct TrackCache {
    int32_t start = -1;  // file offset of the walk's first record; -1: nothing kept
    int32_t first = RecordStore::kNone;
    int32_t count = 0;
    TrackShape shape;  // what the walk met, for InspectTrack
    bool indexed = false;
    int32_t lookups = 0;  // lookups answered from this walk so far
  };
  // Lookups on a walk of at most this many records look through it; on a
  // longer one the first few do too (indexing costs about as much as
  // looking through the records twice), and the rest index it first.
  static constexpr int32_t kLongestScannedWalk = 64;
  static constexpr int32_t kScansBeforeIndex = 2;
  // What a step of a walk meets when the store has no room for the next record.
  static constexpr int32_t kStoreFull = -2;

  void FindDiskChain();
  void EndAtSpoolCap();
  const TrackCache* WalkTrack(int32_t track);
  // The first record of the address's track whose walk carries its C, H
  // and R and size code n; null when there is none.
  const TrackRecord* FindRecord(const SectorAddress& address, int32_t n);
  static bool PackId(int32_t c, int32_t h, int32_t r, int32_t n, uint32_t& packed);
  const TrackRecord* ScanWalk(uint32_t id) const;
  const TrackRecord* FindIndexedRecord(uint32_t id);
  // Copies the sector's data, as ReadSectorAt does, without settling what
  // failed: the bytes copied.
  int32_t CopySector(const SectorAddress& address, int32_t sizeCode, uint8_t* buffer,
                     int32_t capacity);
  // Moves a failure that the file window holds to held_, so that the
  // window's next failure is the next read's own.
  void SettleFailure();
  ReadOutcome OutcomeOf(int32_t bytes);
  // A run from start through range, which is read again at every step, so
  // that a run in the stored range steps by the stored values as they are.
  ReadOutcome ReadThrough(const SectorAddress& start, int32_t sizeCode, const SectorRange& range,
                          uint8_t* buffer, int32_t length);
  void ForgetFailures();
  void LoadSelectedDisk(const uint8_t* header);
  bool StartTrackWalk(int32_t track, TrackWalk& walk) const;
  bool ReadWalkRecord(const TrackWalk& walk, RecordHeader& record);
  bool ReadRecordHeader(int32_t position, RecordHeader& record);
  bool WalkFromStore(TrackWalk walk);
  int32_t StoredRecordAt(int32_t position);
  int32_t ReadNextRecord(int32_t slot);
  static bool StepWalk(TrackWalk& walk, const RecordHeader& record);
  static bool EndsWalk(int32_t index, int32_t sectorCount);
  static bool NextIsReadable(int32_t position, int32_t dataSize);
  static void NoteSectorCount(TrackShape& shape, int32_t sectorCount);

  FileWindow file_;  // the image file
  // The first failure of the disk (or of the chain, before any SelectDisk)
  // that a finished read handed over; the window holds the later ones.
  ReadError held_;
  int32_t diskIndex_ = -1;
  int32_t diskCount_ = 0;
  // The first and last sector numbers that SetSectorRange stored.
  SectorRange sectorRange_ = {kDefaultFirstSector, kDefaultLastSector};
  int32_t diskOffsets_[kMaxDisks] = {};
  int32_t diskSize_ = 0;
  uint32_t storedDiskSize_ = 0;
  int32_t diskOffset_ = 0;
  int32_t trackOffsets_[kTrackCount] = {};
  uint32_t storedTrackOffsets_[kTrackCount] = {};
  int32_t mediaType_ = -1;
  char diskName_[kDiskNameLength + 1] = {};
  TrackCache cache_;
  RecordStore store_;
};

}  // namespace d88
