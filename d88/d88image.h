// Read-only access to D88 disk images, laid out as format.h describes.
//
// The reader only reads: it prints nothing, throws nothing and allocates
// nothing. Results are booleans, byte counts in which 0 means "nothing
// read", or outcomes that add whether a read of the file failed on the way;
// the caller decides what to tell the user. Offsets, sizes and counts are
// signed 32-bit, so an image is read within its first 2^31 - 1 bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "d88/filewindow.h"
#include "d88/format.h"
#include "d88/recordstore.h"

namespace d88 {

// The disks of a chain that the reader finds.
constexpr int32_t kMaxDisks = 64;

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

  // The first read of the image that failed in the batch of reads begun
  // last: a failure, never the end of the file. A file that is simply
  // short is no read error. Open begins a batch, as do SelectDisk and
  // SelectDiskAt, so each disk answers for its own reads and the chain for
  // those of Open; StartReads begins one on the disk selected.
  bool HasReadError() const { return held_.number != 0 || file_.HasError(); }
  const ReadError& GetReadError() const { return held_.number != 0 ? held_ : file_.GetError(); }
  // Begins a batch of reads whose first failure HasReadError then tells:
  // the failure kept so far is forgotten, the disk stays selected.
  void StartReads();
  // Forgets the selected disk, as a refused selection does, and begins a
  // batch of reads, for a caller that selects its next disk afresh.
  void Deselect();

  // True when path names the open image file (same device and inode).
  bool IsImageAt(const char* path) const { return file_.IsFileAt(path); }
  // The same for what lstat said of a file that is no symbolic link.
  bool IsImage(const struct stat& status) const { return file_.IsFile(status); }

  int32_t GetDiskCount() const { return diskCount_; }
  // Selects disk index of the chain; false, with no disk selected, for an
  // index outside it or a header the file no longer holds whole. The
  // headers of the last kKeptHeaders disks selected are kept, as the
  // window keeps bytes read: a reader that turns between the disks of
  // one file reads each header once.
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
  // The file offset of the first record of a present track of the
  // selected disk, -1 for a track that is absent. A lookup depends on
  // where its walk starts alone: two tracks, of one disk or two, that
  // start at one offset hold the same records.
  int32_t GetTrackStart(int32_t track) const;
  // Walks the track as a lookup would (and keeps it), and tells the file
  // offset past every byte that the walk and any lookup on the track read:
  // 0 for a track that is absent, kReachesEnd where the walk went on to the
  // end of what the file holds, or a read on the way failed. Two disks
  // whose bytes are the same up to the reach of each of their tracks hold
  // the same copies.
  static constexpr int32_t kReachesEnd = -1;
  int32_t GetTrackReach(int32_t track);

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

  // ReadSectorAt and ReadSectorMarks in one lookup of the record, for a
  // caller that weighs copies of many sectors: found false, with marks
  // zero and nothing read, where the track holds no such record.
  struct SectorCopy {
    bool found = false;
    SectorMarks marks;
    ReadOutcome outcome;
  };
  SectorCopy ReadSectorCopy(const SectorAddress& address, int32_t sizeCode, uint8_t* buffer,
                            int32_t capacity);

  // The whole header of that record, every field as stored (the density
  // and reserved bytes among them), for a caller that writes the record
  // again; false, with header empty, when none is found or its bytes
  // cannot be read.
  bool ReadRecordHeader(const SectorAddress& address, int32_t sizeCode, RecordHeader& header);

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
  // ReadSectorIds, but an identifier the same as the one before it is
  // listed once: a run of records of one identifier costs 4 bytes, for a
  // caller that passes over a repeated identifier as the lookups do.
  int32_t ReadSectorIdsOnce(int32_t track, uint8_t* buffer, int32_t capacity);

  // Walks the track as a lookup would (and keeps it for the lookups that
  // follow) and tells what the walk met; false, with shape empty, for a
  // track that is absent.
  bool InspectTrack(int32_t track, TrackShape& shape);

 private:
  // A walk through the records of one track: the file offset of the current
  // record header and the record's position k from the track's start.
  struct TrackWalk {
    int32_t position = 0;
    int32_t index = 0;
  };

  // The walk of the last track walked: where it starts, its records as the
  // store's chain from slot first on, what it met, and whether its records
  // are indexed by identifier. A walk depends only on where it starts, so
  // it is kept by that file offset.
  static constexpr int32_t kMaxTrackRecords = kMaxWalkRecords;
  struct TrackCache {
    int32_t start = -1;  // file offset of the walk's first record; -1: nothing kept
    RecordRef first = {RecordStore::kNone, 0};
    int32_t count = 0;
    int32_t entries = 0;  // the store's entries that its records lie in
    TrackShape shape;     // what the walk met, for InspectTrack
    // The file offset past every byte the walk and the lookups on it read:
    // its last record's data, or the header that ended it; kReachesEnd
    // where the walk ended at the end of what the file holds, or of what
    // the reader addresses.
    int32_t reach = kReachesEnd;
    bool indexed = false;
    int32_t lookups = 0;  // lookups answered from this walk so far
    // The entries of a short walk listed by identifier (walkIds_), once a
    // lookup first asks; kNotListed before, or where the walk's records
    // lie in more entries than the list holds.
    int32_t listed = kNotListed;
  };
  static constexpr int32_t kNotListed = -1;
  // Lookups on a walk of at most this many entries look through it; on a
  // longer one the first few do too (indexing costs about as much as
  // looking through the entries twice), and the rest index it first.
  static constexpr int32_t kLongestScannedWalk = 64;
  static constexpr int32_t kScansBeforeIndex = 2;
  // What a step of a walk meets when the store has no room for the next record.
  static constexpr int32_t kStoreFull = -2;

  // Where a listing of identifiers goes.
  struct IdBuffer {
    uint8_t* bytes;
    int32_t capacity;
  };
  int32_t ListWalkIds(int32_t track, IdBuffer out, bool once);

  void FindDiskChain();
  void EndAtSpoolCap();
  const TrackCache* WalkTrack(int32_t track);
  // The first record of the address's track whose walk carries its C, H
  // and R and size code n, as record; false when there is none.
  bool FindRecord(const SectorAddress& address, int32_t n, TrackRecord& record);
  static bool PackId(int32_t c, int32_t h, int32_t r, int32_t n, uint32_t& word);
  RecordRef ScanWalk(uint32_t id) const;
  RecordRef FindListedRecord(uint32_t id);
  void ListWalkEntries();
  RecordRef FindIndexedRecord(uint32_t id);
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
  void LoadSelectedDisk(const uint8_t* header);
  bool StartTrackWalk(int32_t track, TrackWalk& walk) const;
  bool ReadHeaderAt(int32_t position, RecordHeader& record);
  bool WalkFromStore(TrackWalk walk);
  RecordRef StoredRecordAt(int32_t position);
  RecordRef ReadNextRecord(RecordRef at, int32_t limit);
  int32_t CountRepeats(int32_t position, const RecordHeader& header, int32_t most);
  const uint8_t* HeaderBytesAt(int32_t position, uint8_t* fetched);
  bool ReadDiskHeader(int32_t offset, uint8_t (&header)[kHeaderSize]);
  static bool EndsWalk(int32_t index, int32_t sectorCount);
  static bool NextIsReadable(int32_t position, int32_t dataSize);
  static void NoteSectorCount(TrackShape& shape, int32_t sectorCount);

  FileWindow file_;  // the image file
  // The first failure of the batch of reads that a finished read handed
  // over; the window holds the later ones.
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
  // The disk headers selected last, by file offset, each slot taken in
  // turn: room for every disk of a chain. The offsets lie apart from the
  // bytes, so that a lookup reads one line of memory and a slot's bytes
  // are touched only once it is taken.
  static constexpr int32_t kKeptHeaders = kMaxDisks;
  int32_t keptOffsets_[kKeptHeaders] = {};
  uint8_t keptHeaders_[kKeptHeaders][kHeaderSize];
  int32_t keptCount_ = 0;  // the slots taken since Open
  int32_t nextKept_ = 0;
  TrackCache cache_;
  // The identifier and first record of each entry of a short walk, in
  // walk order: a lookup compares words in a row instead of stepping
  // through the store's chain. Valid up to cache_.listed.
  uint32_t walkIds_[kLongestScannedWalk];
  RecordRef walkRefs_[kLongestScannedWalk];
  RecordStore store_;
};

}  // namespace d88
