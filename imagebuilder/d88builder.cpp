/*
 * Builds D88 disk images in memory, with sector contents that can be told apart and headers that
 * may be made to disagree with the data. A DiskBuilder collects a name, a media type and tracks
 * through chained calls; Build then writes the header, the records and the offsets, and can be
 * called repeatedly because it changes nothing in the builder. StandardSectors and NumberedSectors
 * supply ready tracks filled by SectorContent. The little-endian helpers at the end patch fields
 * in bytes that already exist, here and in finished images.
 */
#include "imagebuilder/d88builder.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace d88build {

namespace {

// The name's length and one byte more. A name that fills the field leaves no closing zero; a
// shorter one is followed by the header's zeros.
constexpr size_t kNameFieldSize = d88::kDiskNameLength + 1;

void AppendRecord(Bytes& out, const Sector& sector, int recordsInTrack) {
  const size_t start = out.size();
  out.resize(start + kBuilderRecordHeaderSize, 0);
  out[start + d88::kRecordCylinderOffset] = sector.c;
  out[start + d88::kRecordHeadOffset] = sector.h;
  out[start + d88::kRecordSectorOffset] = sector.r;
  out[start + d88::kRecordSizeCodeOffset] = sector.n;
  // A negative count or size stands for the true one. Other values are written as given, even 0 or
  // 65535, while the sector's data is appended in full either way, so a header can contradict what
  // follows it.
  const int count = sector.sectorCount >= 0 ? sector.sectorCount : recordsInTrack;
  const int size = sector.dataSize >= 0 ? sector.dataSize : static_cast<int>(sector.data.size());
  PutLE16(out, start + d88::kRecordSectorCountOffset, static_cast<uint16_t>(count));
  PutLE16(out, start + d88::kRecordDataSizeOffset, static_cast<uint16_t>(size));
  out[start + d88::kRecordDeletedMarkOffset] = sector.deletedMark;
  out[start + d88::kRecordStatusOffset] = sector.status;
  out.insert(out.end(), sector.data.begin(), sector.data.end());
}

}  // namespace

DiskBuilder& DiskBuilder::Name(const std::string& name) {
  name_ = name.substr(0, kNameFieldSize);
  return *this;
}

DiskBuilder& DiskBuilder::MediaType(uint8_t type) {
  mediaType_ = type;
  return *this;
}

DiskBuilder& DiskBuilder::AddTrack(int index, std::vector<Sector> sectors) {
  // Tracks are laid in the order of these calls, not by index. If an index is added twice, both
  // sets of records are in the image and the table points to the later one.
  tracks_.push_back(Track{index, std::move(sectors)});
  return *this;
}

DiskBuilder& DiskBuilder::StandardTrack(int index, int seed) {
  return AddTrack(index, StandardSectors(index, seed));
}

Bytes DiskBuilder::Build() const {
  Bytes out(kBuilderHeaderSize, 0);
  std::copy(name_.begin(), name_.end(), out.begin());
  out[d88::kMediaTypeOffset] = mediaType_;
  for (const Track& track : tracks_) {
    // The offset is taken before the track's records are appended. A track without sectors still
    // gets an entry, pointing to wherever the next bytes go.
    PutLE32(out, TrackEntryOffset(track.index), static_cast<uint32_t>(out.size()));
    for (const Sector& sector : track.sectors) {
      AppendRecord(out, sector, static_cast<int>(track.sectors.size()));
    }
  }
  // The size is known only once the last track is in place.
  PutLE32(out, d88::kDiskSizeOffset, static_cast<uint32_t>(out.size()));
  return out;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the sector's place, then its size
Bytes SectorContent(int seed, int track, int r, int size) {
  Bytes data(static_cast<size_t>(size));
  char label[32];
  const int labelLength =
      std::snprintf(label, sizeof label, "seed %d track %03d R %02d\n", seed, track, r);
  // Mixes seed, track and R into one start value: seed 3, track 76, R 5 gives 216069 before the
  // multiplication. Equal arguments thus give equal contents.
  uint32_t state = (static_cast<uint32_t>(seed) * 65536U + static_cast<uint32_t>(track) * 256U +
                    static_cast<uint32_t>(r)) *
                       2654435761U +
                   1U;
  // The label covers the first bytes, 22 for "seed 3 track 076 R 05" with its newline, and is cut
  // if the sector is shorter. The generator also steps beneath it, so the bytes after it do not
  // depend on the label's length.
  for (size_t i = 0; i < data.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    data[i] = i < static_cast<size_t>(labelLength) ? static_cast<uint8_t>(label[i])
                                                   : static_cast<uint8_t>(state);
  }
  return data;
}

namespace {

// Sector R of track index, of size code n, C and H as the index gives them.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the track, then R, then its size code
Sector SectorOf(int index, int r, uint8_t n, Bytes data) {
  Sector sector;
  sector.c = static_cast<uint8_t>(index / 2);
  sector.h = static_cast<uint8_t>(index % 2);
  sector.r = static_cast<uint8_t>(r);
  sector.n = n;
  sector.data = std::move(data);
  return sector;
}

}  // namespace

std::vector<Sector> StandardSectors(int index, int seed) {
  std::vector<Sector> sectors;
  for (int r = 1; r <= kStandardSectorsPerTrack; ++r) {
    sectors.push_back(SectorOf(index, r, 1, SectorContent(seed, index, r)));
  }
  return sectors;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the track, then its sectors
std::vector<Sector> NumberedSectors(int index, int count, uint8_t n) {
  // The track index also serves as the seed. The length follows the size code: 128 << 2 is 512
  // bytes, 128 << 3 is 1024.
  std::vector<Sector> sectors;
  for (int r = 1; r <= count; ++r) {
    sectors.push_back(SectorOf(index, r, n, SectorContent(index, index, r, 128 << n)));
  }
  return sectors;
}

Bytes FormattedDisk(int count, uint8_t n, bool fm, uint8_t media) {
  constexpr uint8_t kSingleDensity = 0x40;
  DiskBuilder builder;
  builder.MediaType(media);
  // Track 76 makes the disk span 39 cylinders, though those between track 3 and track 76 stay
  // absent.
  for (int index : {0, 1, 2, 3, 76}) {
    builder.AddTrack(index, NumberedSectors(index, count, n));
  }
  Bytes image = builder.Build();
  if (fm) {
    // Only track 0 is turned to single density, patched after the build by stepping over its
    // records. The step holds because NumberedSectors gives each sector exactly 128 << n bytes.
    size_t at = GetLE32(image, TrackEntryOffset(0));
    for (int i = 0; i < count; ++i) {
      image[at + 6] = kSingleDensity;
      at += kBuilderRecordHeaderSize + (128U << n);
    }
  }
  return image;
}

// Offsets inside each disk stay relative to that disk's own start, so the parts need no
// adjustment.
Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

void PutLE16(Bytes& bytes, size_t offset, uint16_t value) {
  // Writes in place and does not grow the vector: at() throws past its end, so callers make room
  // first.
  bytes.at(offset) = static_cast<uint8_t>(value);
  bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void PutLE32(Bytes& bytes, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) {
    bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t GetLE32(const Bytes& bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    // The cast comes before the shift, as a byte promoted to int could overflow when shifted by
    // 24.
    value |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
  }
  return value;
}

size_t TrackEntryOffset(int index) {
  return d88::kTrackTableOffset + d88::kTrackEntrySize * static_cast<size_t>(index);
}

}  // namespace d88build
