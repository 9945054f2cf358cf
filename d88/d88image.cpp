#include "d88/d88image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace d88 {

namespace {

// Header values at or beyond 2^31 lie past everything the reader addresses;
// they are held at the furthest offset, where every read refuses them.
int32_t ToOffset(uint32_t value) {
  return value > static_cast<uint32_t>(kMaxOffset) ? kMaxOffset : static_cast<int32_t>(value);
}

const uint8_t* TrackEntry(const uint8_t* header, int32_t track) {
  return header + kTrackTableOffset + static_cast<ptrdiff_t>(kTrackEntrySize) * track;
}

// The first entry of the count records from first on, each entry met
// once at its first record in the walk, for which stop(ref) is true;
// slot kNone where there is none.
template <typename Stop>
RecordRef FindEntry(const RecordStore& store, RecordRef first, int32_t count, Stop&& stop) {
  RecordRef ref = first;
  for (int32_t k = 0; k < count; ref = store.After(ref.slot)) {
    if (stop(ref)) {
      return ref;
    }
    k += store.RepeatCount(ref.slot) - ref.repeat;
  }
  return RecordRef{RecordStore::kNone, 0};
}

}  // namespace

D88Image::~D88Image() { Close(); }

bool D88Image::Open(const char* path) {
  Close();
  if (path == nullptr) {
    return true;
  }
  if (!file_.Open(path)) {
    return false;
  }
  FindDiskChain();
  return true;
}

bool D88Image::OpenStream(std::FILE* stream) {
  Close();
  if (!file_.OpenStream(stream)) {
    return false;
  }
  FindDiskChain();
  return true;
}

bool D88Image::AdoptStream(std::FILE* stream) {
  Close();
  if (!file_.AdoptStream(stream)) {
    return false;
  }
  FindDiskChain();
  return true;
}

// A header that cannot be read whole ends the chain; when a read failed
// there, the failure stays with the file for the caller to report.
void D88Image::FindDiskChain() {
  uint8_t header[kHeaderSize];
  int32_t offset = 0;
  while (diskCount_ < kMaxDisks && file_.Read(offset, header, kHeaderSize) == kHeaderSize) {
    diskOffsets_[diskCount_++] = offset;
    const int32_t diskSize = ToOffset(ReadLE32(header + kDiskSizeOffset));
    if (diskSize > kMaxOffset - offset) {
      break;  // the next disk would start beyond the readable range
    }
    offset += diskSize;
  }
  EndAtSpoolCap();
}

int32_t D88Image::ReadBytes(int32_t offset, uint8_t* buffer, int32_t count) {
  const int32_t got = file_.Read(offset, buffer, count);
  EndAtSpoolCap();
  return got;
}

// A search of the file (for the disk chain, for bytes whatever they hold,
// a survey of a track) that wanted bytes past what a pipe's spool keeps
// ends there as at the end of the file: what was read so far stands, and
// the cap is said once, as a warning. A lookup of a sector there stays a
// failed read.
void D88Image::EndAtSpoolCap() {
  if (file_.HasError() && file_.GetError().number == ReadError::kPastSpoolCap) {
    file_.ClearError();
  }
}

void D88Image::Close() {
  file_.Close();
  held_ = ReadError{};
  cache_ = TrackCache{};
  store_.Clear();
  keptCount_ = 0;
  nextKept_ = 0;
  diskCount_ = 0;
  diskIndex_ = -1;
  mediaType_ = -1;
}

bool D88Image::SelectDisk(int32_t index) {
  if (!file_.IsOpen()) {
    return false;
  }
  Deselect();
  if (index < 0 || index >= diskCount_) {
    return false;
  }
  uint8_t header[kHeaderSize];
  if (!ReadDiskHeader(diskOffsets_[index], header)) {
    return false;  // the file shrank since Open found this header
  }
  diskOffset_ = diskOffsets_[index];
  LoadSelectedDisk(header);
  diskIndex_ = index;
  return true;
}

bool D88Image::SelectDiskAt(int32_t offset) {
  if (!file_.IsOpen()) {
    return false;
  }
  Deselect();
  uint8_t header[kHeaderSize];
  if (offset < 0 || !ReadDiskHeader(offset, header)) {
    return false;
  }
  diskOffset_ = offset;
  LoadSelectedDisk(header);
  diskIndex_ = kOffChainDisk;
  return true;
}

// The disk header at offset, as kept from an earlier selection or read
// now and kept; false where the file does not hold it whole.
bool D88Image::ReadDiskHeader(int32_t offset, uint8_t (&header)[kHeaderSize]) {
  const int32_t* kept = std::find(keptOffsets_, keptOffsets_ + keptCount_, offset);
  if (kept != keptOffsets_ + keptCount_) {
    const uint8_t* bytes = keptHeaders_[kept - keptOffsets_];
    std::copy(bytes, bytes + kHeaderSize, header);
    return true;
  }
  if (file_.Read(offset, header, kHeaderSize) != kHeaderSize) {
    return false;
  }
  keptOffsets_[nextKept_] = offset;
  std::copy(std::begin(header), std::end(header), keptHeaders_[nextKept_]);
  nextKept_ = (nextKept_ + 1) % kKeptHeaders;
  keptCount_ = std::min(keptCount_ + 1, kKeptHeaders);
  return true;
}

void D88Image::Deselect() {
  StartReads();
  diskOffset_ = -1;
  diskIndex_ = -1;
  mediaType_ = -1;
  diskSize_ = 0;
  storedDiskSize_ = 0;
  std::memset(diskName_, 0, sizeof diskName_);
}

void D88Image::LoadSelectedDisk(const uint8_t* header) {
  for (int32_t track = 0; track < kTrackCount; ++track) {
    storedTrackOffsets_[track] = ReadLE32(TrackEntry(header, track));
    trackOffsets_[track] = ToOffset(storedTrackOffsets_[track]);
  }
  mediaType_ = header[kMediaTypeOffset];
  storedDiskSize_ = ReadLE32(header + kDiskSizeOffset);
  diskSize_ = ToOffset(storedDiskSize_);
  const uint8_t* name = header + kDiskNameOffset;
  const auto* end = std::find(name, name + kDiskNameLength, 0);
  std::copy(name, end, diskName_);
}

uint32_t D88Image::GetStoredTrackOffset(int32_t track) const {
  return track < 0 || track >= kTrackCount ? 0 : storedTrackOffsets_[track];
}

int32_t D88Image::GetTrackOffset(int32_t track) const {
  return track < 0 || track >= kTrackCount ? 0 : trackOffsets_[track];
}

int32_t D88Image::GetTrackReach(int32_t track) {
  const TrackCache* walked = WalkTrack(track);
  return walked == nullptr ? 0 : walked->reach;
}

int32_t D88Image::GetTrackStart(int32_t track) const {
  TrackWalk walk;
  return StartTrackWalk(track, walk) ? walk.position : -1;
}

void D88Image::SetSectorRange(int32_t first, int32_t last) {
  sectorRange_ = SectorRange{first, last};
}

int32_t D88Image::ReadSector(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                             uint8_t* buffer, int32_t capacity) {
  return ReadSectorAt(SectorAddress{track, c, h, r}, n, buffer, capacity).bytes;
}

ReadOutcome D88Image::ReadSectorAt(const SectorAddress& address, int32_t sizeCode, uint8_t* buffer,
                                   int32_t capacity) {
  SettleFailure();
  return OutcomeOf(CopySector(address, sizeCode, buffer, capacity));
}

ReadOutcome D88Image::ReadSectorWithinSpool(const SectorAddress& address, int32_t sizeCode,
                                            uint8_t* buffer, int32_t capacity) {
  SettleFailure();
  const int32_t bytes = CopySector(address, sizeCode, buffer, capacity);
  EndAtSpoolCap();
  return OutcomeOf(bytes);
}

int32_t D88Image::CopySector(const SectorAddress& address, int32_t sizeCode, uint8_t* buffer,
                             int32_t capacity) {
  TrackRecord record{};
  if (!FindRecord(address, sizeCode, record)) {
    return 0;
  }
  // Data cut short by the end of the file yield what the file holds.
  return file_.Read(record.position + kSectorHeaderSize, buffer,
                    std::min(int32_t{record.dataSize}, capacity));
}

D88Image::SectorCopy D88Image::ReadSectorCopy(const SectorAddress& address, int32_t sizeCode,
                                              uint8_t* buffer, int32_t capacity) {
  SettleFailure();
  SectorCopy copy;
  TrackRecord record{};
  if (!FindRecord(address, sizeCode, record)) {
    copy.outcome = OutcomeOf(0);
    return copy;
  }
  copy.found = true;
  copy.marks = record.Marks();
  // Data cut short by the end of the file yield what the file holds.
  copy.outcome = OutcomeOf(file_.Read(record.position + kSectorHeaderSize, buffer,
                                      std::min(int32_t{record.dataSize}, capacity)));
  return copy;
}

bool D88Image::ReadSectorMarks(const SectorAddress& address, int32_t sizeCode, SectorMarks& marks) {
  TrackRecord record{};
  const bool found = FindRecord(address, sizeCode, record);
  marks = found ? record.Marks() : SectorMarks{};
  return found;
}

bool D88Image::ReadRecordHeader(const SectorAddress& address, int32_t sizeCode,
                                RecordHeader& header) {
  TrackRecord record{};
  uint8_t bytes[kSectorHeaderSize];
  if (!FindRecord(address, sizeCode, record) ||
      file_.Read(record.position, bytes, kSectorHeaderSize) != kSectorHeaderSize) {
    header = RecordHeader{};
    return false;
  }
  DecodeRecordHeader(bytes, header);
  return true;
}

EndSearch D88Image::FindFileEnd(int64_t limit) {
  SettleFailure();
  EndSearch search;
  search.sizeKnown = file_.FindEnd(limit);
  search.failed = file_.HasError();
  search.error = file_.GetError();
  SettleFailure();
  return search;
}

void D88Image::SettleFailure() {
  if (file_.HasError() && held_.number == 0) {
    held_ = file_.GetError();
  }
  file_.ClearError();
}

ReadOutcome D88Image::OutcomeOf(int32_t bytes) {
  ReadOutcome outcome;
  outcome.bytes = bytes;
  outcome.failed = file_.HasError();
  outcome.error = file_.GetError();
  SettleFailure();
  return outcome;
}

void D88Image::StartReads() {
  held_ = ReadError{};
  file_.ClearError();
}

// The first record from the track's start that carries the identifier.
bool D88Image::FindRecord(const SectorAddress& address, int32_t n, TrackRecord& record) {
  const auto& [track, c, h, r] = address;
  if (WalkTrack(track) == nullptr) {
    return false;
  }
  uint32_t id = 0;
  if (!PackId(c, h, r, n, id)) {
    return false;  // no stored byte carries it
  }
  const bool longWalk = cache_.entries > kLongestScannedWalk;
  const RecordRef found = !longWalk                              ? FindListedRecord(id)
                          : ++cache_.lookups > kScansBeforeIndex ? FindIndexedRecord(id)
                                                                 : ScanWalk(id);
  if (found.slot == RecordStore::kNone) {
    return false;
  }
  record = store_.At(found);
  return true;
}

// The identifier as the store compares it, one word; false when a part of
// it lies beyond what a byte holds.
bool D88Image::PackId(int32_t c, int32_t h, int32_t r, int32_t n, uint32_t& word) {
  for (const int32_t part : {c, h, r, n}) {
    if (part < 0 || part > UINT8_MAX) {
      return false;
    }
  }
  word = SectorId{static_cast<uint8_t>(c), static_cast<uint8_t>(h), static_cast<uint8_t>(r),
                  static_cast<uint8_t>(n)}
             .Word();
  return true;
}

// Looks through the walk's records in order: a word compared an entry,
// whose repeats carry the same identifier.
RecordRef D88Image::ScanWalk(uint32_t id) const {
  return FindEntry(store_, cache_.first, cache_.count,
                   [&](RecordRef ref) { return store_.Entry(ref.slot).IdWord() == id; });
}

// The same on a short walk, through the list of its entries, made when
// a lookup first asks.
RecordRef D88Image::FindListedRecord(uint32_t id) {
  if (cache_.listed == kNotListed) {
    ListWalkEntries();
  }
  if (cache_.listed == kNotListed) {
    return ScanWalk(id);
  }
  for (int32_t e = 0; e < cache_.listed; ++e) {
    if (walkIds_[e] == id) {
      return walkRefs_[e];
    }
  }
  return RecordRef{RecordStore::kNone, 0};
}

// Lists the walk's entries as ScanWalk meets them; the list stays
// kNotListed where they are more than it holds.
void D88Image::ListWalkEntries() {
  int32_t listed = 0;
  const RecordRef beyond = FindEntry(store_, cache_.first, cache_.count, [&](RecordRef ref) {
    if (listed == kLongestScannedWalk) {
      return true;
    }
    walkIds_[listed] = store_.Entry(ref.slot).IdWord();
    walkRefs_[listed++] = ref;
    return false;
  });
  cache_.listed = beyond.slot == RecordStore::kNone ? listed : kNotListed;
}

// The same on a long walk, through the index of its identifiers, built
// when a lookup first asks.
RecordRef D88Image::FindIndexedRecord(uint32_t id) {
  if (!cache_.indexed) {
    store_.IndexWalk(RecordStore::WalkRecords{cache_.first, cache_.count, cache_.entries});
    cache_.indexed = true;
  }
  return store_.FindIndexed(id);
}

// The records that a lookup on this track may return, in stored order:
// the walk ends after the last record by the sector count, before a record
// of sector count 0, where a header is not whole in the file, or where the
// next record would lie beyond the readable range. Null for a track that
// is absent.
const D88Image::TrackCache* D88Image::WalkTrack(int32_t track) {
  TrackWalk walk;
  if (!StartTrackWalk(track, walk)) {
    return nullptr;
  }
  if (cache_.start == walk.position) {
    return &cache_;
  }
  const uint32_t failuresBefore = file_.FailureCount();
  if (!WalkFromStore(walk)) {
    // Emptied, the store holds any one walk.
    store_.Clear();
    WalkFromStore(walk);
  }
  // A walk that a failed read cut short answers this lookup only; the next
  // one reads the track again.
  if (file_.FailureCount() != failuresBefore) {
    cache_.start = -1;
    cache_.reach = kReachesEnd;
  }
  return &cache_;
}

// Walks from the walk's first record into cache_, through the store,
// reading from the file only the records that no walk has read; false
// when the store filled up before the walk ended. Most steps follow a
// link that an earlier walk made, and read only the record's sector count
// and its successor.
bool D88Image::WalkFromStore(TrackWalk walk) {
  cache_ = TrackCache{};
  cache_.start = walk.position;
  RecordRef at = StoredRecordAt(walk.position);
  cache_.first = at;
  TrackShape shape;
  int32_t counted = RecordStore::kNone;  // the entry of the record counted last
  bool lastCounted = false;              // the walk ended with at, its data and all
  while (at.slot >= 0 && shape.records < kMaxTrackRecords) {
    const int32_t sectorCount = store_.SectorCount(at.slot);
    if (sectorCount == 0) {
      break;
    }
    NoteSectorCount(shape, sectorCount);
    cache_.entries += at.slot != counted ? 1 : 0;
    counted = at.slot;
    if (EndsWalk(walk.index, sectorCount)) {
      lastCounted = true;
      break;
    }
    // Records of the same count that the walk passes before the one that
    // ends it change nothing in its shape but the number of records; the
    // entries between lie in the slots between.
    int32_t steps = 0;
    const RecordRef ahead = store_.Jump(at, sectorCount - 1 - walk.index, steps);
    if (ahead.slot != RecordStore::kNone) {
      cache_.entries += std::max(0, ahead.slot - at.slot - 1);
      shape.records += steps - 1;
      walk.index += steps;
      at = ahead;
      continue;
    }
    const RecordRef next = store_.Next(at);
    at = next.slot != RecordStore::kNone ? next : ReadNextRecord(at, sectorCount - 1 - walk.index);
    ++walk.index;
  }
  cache_.count = shape.records;
  cache_.shape = shape;
  // The walk ends at a record whose header it read: with its data where it
  // is the walk's last, without where it ends the walk before it. A walk
  // that found no next header met the file's end.
  if (at.slot >= 0) {
    const TrackRecord last = store_.At(at);
    const int32_t read = lastCounted ? last.Stride() : kSectorHeaderSize;
    cache_.reach = read <= kMaxOffset - last.position ? last.position + read : kReachesEnd;
  }
  return at.slot != kStoreFull;
}

// The store's record at position, read from the file if no walk has read
// it; slot kNone where the file does not hold its header whole,
// kStoreFull when it cannot be kept.
RecordRef D88Image::StoredRecordAt(int32_t position) {
  const RecordRef found = store_.Find(position);
  if (found.slot != RecordStore::kNone) {
    return found;
  }
  RecordHeader header;
  if (!ReadHeaderAt(position, header)) {
    return found;
  }
  const int32_t added = store_.Add(position, header);
  return RecordRef{added == RecordStore::kNone ? kStoreFull : added, 0};
}

// The record after at, the last repeat of its entry, read from the file
// and linked to it for the walks that follow, or kept as one more repeat
// of it, with the repeats that follow it, up to limit records in all; slot kNone when
// it would start beyond the readable range, or as StoredRecordAt.
RecordRef D88Image::ReadNextRecord(RecordRef at, int32_t limit) {
  const int32_t slot = at.slot;
  const TrackRecord last = store_.At(at);
  if (!NextIsReadable(last.position, last.dataSize)) {
    return RecordRef{RecordStore::kNone, 0};
  }
  const int32_t position = last.position + last.Stride();
  const RecordRef found = store_.Find(position);
  if (found.slot != RecordStore::kNone) {
    store_.Link(slot, found);
    return found;
  }
  RecordHeader header;
  if (!ReadHeaderAt(position, header)) {
    return found;
  }
  if (store_.Repeats(slot, header)) {
    const int32_t repeat = store_.RepeatCount(slot);
    const int32_t more = 1 + CountRepeats(position, header, limit - 1);
    return RecordRef{store_.AddRepeats(slot, more) ? slot : kStoreFull, repeat};
  }
  const int32_t added = store_.Add(position, header);
  if (added == RecordStore::kNone) {
    return RecordRef{kStoreFull, 0};
  }
  store_.Link(slot, RecordRef{added, 0});
  return RecordRef{added, 0};
}

// The records after the one at position that repeat header, each one
// stride after the one before, up to most of them, that no walk has read:
// a run of empty records is read a header compared each, and kept as one.
int32_t D88Image::CountRepeats(int32_t position, const RecordHeader& header, int32_t most) {
  const RepeatPattern pattern(header);
  int32_t count = 0;
  for (int32_t at = position; count < most && NextIsReadable(at, header.dataSize); ++count) {
    at += kSectorHeaderSize + header.dataSize;
    if (!store_.Unread(at)) {
      break;  // linked to by the step that reads it
    }
    uint8_t fetched[kSectorHeaderSize];
    const uint8_t* bytes = HeaderBytesAt(at, fetched);
    if (bytes == nullptr || !pattern.Matches(bytes)) {
      break;
    }
  }
  return count;
}

// Counts a record of the walk and notes its sector count when it is the
// first, or the first that differs from it.
void D88Image::NoteSectorCount(TrackShape& shape, int32_t sectorCount) {
  if (shape.records++ == 0) {
    shape.sectorCount = sectorCount;
  } else if (shape.otherSectorCount == 0 && sectorCount != shape.sectorCount) {
    shape.otherSectorCount = sectorCount;
  }
}

bool D88Image::InspectTrack(int32_t track, TrackShape& shape) {
  const TrackCache* walked = WalkTrack(track);
  shape = walked != nullptr ? walked->shape : TrackShape{};
  // A survey of the track meets the cap of a pipe's spool as its end; a
  // lookup there walks it again and fails (the walk is not kept).
  EndAtSpoolCap();
  return walked != nullptr;
}

// Places a walk at the first record of a present track of the selected disk.
bool D88Image::StartTrackWalk(int32_t track, TrackWalk& walk) const {
  if (!file_.IsOpen() || diskIndex_ < 0 || track < 0 || track >= kTrackCount) {
    return false;
  }
  const int32_t trackOffset = trackOffsets_[track];
  if (trackOffset == 0 || trackOffset > diskSize_ || trackOffset > kMaxOffset - diskOffset_) {
    return false;
  }
  walk.position = diskOffset_ + trackOffset;
  walk.index = 0;
  return true;
}

// The header at position, whether or not it ends a walk; false when the
// file does not hold it whole. Most headers of a walk lie in the window
// and are taken from there.
bool D88Image::ReadHeaderAt(int32_t position, RecordHeader& record) {
  uint8_t fetched[kSectorHeaderSize];
  const uint8_t* header = HeaderBytesAt(position, fetched);
  if (header == nullptr) {
    return false;
  }
  DecodeRecordHeader(header, record);
  return true;
}

// The header's bytes at position: in place in the window, else fetched
// into fetched; null when the file does not hold them whole.
const uint8_t* D88Image::HeaderBytesAt(int32_t position, uint8_t* fetched) {
  const uint8_t* header = file_.Peek(position, kSectorHeaderSize);
  if (header != nullptr) {
    return header;
  }
  return file_.Read(position, fetched, kSectorHeaderSize) == kSectorHeaderSize ? fetched : nullptr;
}

// The record at position k of a walk is its last when k is its own sector
// count less one, or more: records that disagree on the count end the walk
// as soon as it has passed.
bool D88Image::EndsWalk(int32_t index, int32_t sectorCount) { return index >= sectorCount - 1; }

// Whether the record after the one at position, with dataSize bytes of
// data, starts within the readable range.
bool D88Image::NextIsReadable(int32_t position, int32_t dataSize) {
  return kSectorHeaderSize + dataSize <= kMaxOffset - position;
}

}  // namespace d88
