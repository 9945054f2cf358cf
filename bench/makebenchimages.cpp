// Writes the benchmark's images.
//   makebenchimages chain64 OUT   64 chained data disks
//   makebenchimages records K OUT one data disk 1 whose catalogued tracks
//                                 hold K records each, the catalogued
//                                 sectors last; prints the records that the
//                                 tool's lookups pass over
//   makebenchimages largerecords M OUT
//                                 64 disks whose tracks walk one shared tail
//                                 of large records, M of them per disk
//                                 (16: 64 MiB; 511: 2 GiB, sparse)
//   makebenchimages hostile OUT   64 disks, each one run of 65,535 empty
//                                 records that its 164 tracks enter 16 bytes
//                                 apart, so every track walks ~65,000
//                                 records of its own (67 MB)
//   makebenchimages hostilechain D OUT
//                                 D disks (1 to 64) inside one chain of
//                                 65,535 records 4,097 bytes apart; every
//                                 track of a disk enters the chain at a
//                                 record of its own (8: 268 MB)
//   makebenchimages scp OUT       the sample's disk 2 as SCP flux of five
//                                 revolutions
//   makebenchimages hfe OUT       the same disk as an HFE bitstream
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "d88/d88image.h"
#include "imagebuilder/captureencoder.h"
#include "imagebuilder/kalmidoset.h"
#include "set/catalogue.h"

namespace {

using d88build::Bytes;

void Write(const char* path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Filler records carry R 0, which no lookup asks for, and no data.
std::vector<d88build::Sector> CrowdedTrack(int index, int records) {
  std::vector<d88build::Sector> sectors;
  for (int k = 0; k < records - d88build::kStandardSectorsPerTrack; ++k) {
    d88build::Sector filler;
    filler.c = static_cast<uint8_t>(index / 2);
    filler.h = static_cast<uint8_t>(index % 2);
    filler.r = 0;
    sectors.push_back(filler);
  }
  for (d88build::Sector& sector : d88build::StandardSectors(index, 1)) {
    sectors.push_back(sector);
  }
  return sectors;
}

// Records passed by the lookups of disk 1's cuts: the lookup of R walks
// the fillers and the R - 1 sectors before it, then R itself.
long RecordsPassed(int records) {
  const kalmido::DiskCatalogue* catalogue = kalmido::FindCatalogue(1);
  long passed = 1;  // the boot sector, the only record of track 0
  for (int j = 0; catalogue->rows[j].track != 0; ++j) {
    int r = catalogue->rows[j].firstSector;
    for (int s = 0; s < catalogue->rows[j].length / 256; ++s) {
      passed += records - d88build::kStandardSectorsPerTrack + r;
      r = r == 16 ? 1 : r + 1;
    }
  }
  return passed;
}

// Large records: fillers with C, H, R, N 0xFF, sector count and data size
// 65,535, chained through the whole file. Disk i's header and boot sector
// (of disk 3) lie inside the data of filler M * i - 1; its tracks 1 to 163
// point at the filler after it, so every track walks the rest of the
// chain, and after the last filler lie the catalogued sectors of disk 3.
// The fillers' data are zeros, left as holes in the file.
constexpr int kLargeDisks = 64;
constexpr long kFillerSize = d88::kSectorHeaderSize + 65535;
constexpr long kFirstFiller = d88::kHeaderSize + d88::kSectorHeaderSize + 256;

void Place(std::FILE* out, long offset, const Bytes& bytes) {
  std::fseek(out, offset, SEEK_SET);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}

Bytes RecordHeader(uint8_t c, uint8_t h, uint8_t r, uint8_t n, uint16_t count, uint16_t size) {
  Bytes header(d88::kSectorHeaderSize, 0);
  header[0] = c;
  header[1] = h;
  header[2] = r;
  header[3] = n;
  d88build::PutLE16(header, d88::kRecordSectorCountOffset, count);
  d88build::PutLE16(header, d88::kRecordDataSizeOffset, size);
  return header;
}

// Record k of a chain of records recordSize bytes apart, after disk 0's
// header and boot sector.
long RecordAt(long k, long recordSize) { return kFirstFiller + k * recordSize; }

// Disk `disk` of a chain that gives each disk perDisk records: inside the
// data of the record before its share.
long DiskAt(int disk, long perDisk, long recordSize) {
  return disk == 0 ? 0 : RecordAt(perDisk * disk - 1, recordSize) + d88::kSectorHeaderSize;
}

long FillerAt(long k) { return RecordAt(k, kFillerSize); }

// A disk's header at `at`, of diskSize bytes, its track 0 right after the
// header and its track t from 1 on at the file offset trackAt(t); then its
// boot sector, with the byte sum that names a data disk.
template <typename TrackAt>
void PlaceDisk(std::FILE* out, long at, long diskSize, TrackAt trackAt, uint16_t bootSum) {
  Bytes header(d88::kHeaderSize, 0);
  d88build::PutLE32(header, d88::kDiskSizeOffset, static_cast<uint32_t>(diskSize));
  d88build::PutLE32(header, d88build::TrackEntryOffset(0), d88::kHeaderSize);
  for (int track = 1; track < d88::kTrackCount; ++track) {
    d88build::PutLE32(header, d88build::TrackEntryOffset(track),
                      static_cast<uint32_t>(trackAt(track) - at));
  }
  Bytes boot = RecordHeader(0, 0, 1, 1, 1, 256);
  const Bytes data = d88build::BootSectorWithSum(bootSum);
  boot.insert(boot.end(), data.begin(), data.end());
  Place(out, at, header);
  Place(out, at + d88::kHeaderSize, boot);
}

int WriteLargeRecords(long perDisk, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::perror(path);
    return 1;
  }
  const long fillers = perDisk * kLargeDisks;
  for (long k = 0; k < fillers; ++k) {
    Place(out, FillerAt(k), RecordHeader(0xFF, 0xFF, 0xFF, 0xFF, 65535, 65535));
  }
  for (int disk = 0; disk < kLargeDisks; ++disk) {
    const long at = DiskAt(disk, perDisk, kFillerSize);
    const long size =
        disk + 1 < kLargeDisks ? DiskAt(disk + 1, perDisk, kFillerSize) - at : 0x7FFFFFFF;
    // Every track of the disk walks the one shared chain from its share on.
    PlaceDisk(
        out, at, size, [&](int) { return FillerAt(perDisk * disk); }, d88build::kDisk3Sum);
  }
  long tail = FillerAt(fillers);
  for (int track = 65; track <= 77; ++track) {
    for (int r = 1; r <= 16; ++r) {
      Bytes record = RecordHeader(static_cast<uint8_t>(track / 2), static_cast<uint8_t>(track % 2),
                                  static_cast<uint8_t>(r), 1, 65535, 256);
      const Bytes data = d88build::SectorContent(3, track, r);
      record.insert(record.end(), data.begin(), data.end());
      Place(out, tail, record);
      tail += static_cast<long>(record.size());
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

// The hostile image: every disk is its header and one run of 65,535
// records with no data, each claiming 65,535 sectors; track t starts at
// record t, so no two tracks of a disk start at the same record and each
// walks the run to its end.
constexpr int32_t kHostileRecords = 65535;

Bytes HostileDisk() {
  constexpr int32_t kRunSize = kHostileRecords * d88::kSectorHeaderSize;
  Bytes disk(static_cast<size_t>(d88::kHeaderSize + kRunSize), 0);
  d88build::PutLE32(disk, d88::kDiskSizeOffset, static_cast<uint32_t>(disk.size()));
  for (int track = 0; track < d88::kTrackCount; ++track) {
    d88build::PutLE32(disk, d88build::TrackEntryOffset(track),
                      static_cast<uint32_t>(d88::kHeaderSize + d88::kSectorHeaderSize * track));
  }
  for (int32_t k = 0; k < kHostileRecords; ++k) {
    d88build::PutLE16(disk,
                      static_cast<size_t>(d88::kHeaderSize + d88::kSectorHeaderSize * k +
                                          d88::kRecordSectorCountOffset),
                      static_cast<uint16_t>(kHostileRecords));
  }
  return disk;
}

// The hostile chain: one chain of 65,535 records, 4,097 bytes apart, each
// claiming 65,535 sectors and carrying an identifier no lookup asks for.
// Disk i's header and its boot sector (of data disk 1 + i % 3, so that it
// is recognised and its catalogue looked up) lie inside the data of the
// record before its share of the chain; its tracks 1 to 163 enter the
// chain at records of their own, so every walk runs on to the chain's end
// over the records (and the headers) of the disks that follow. The data
// are zeros, left as holes in the file.
constexpr long kChainRecords = 65535;
constexpr long kChainRecordSize = 4097;
constexpr long kChainDataSize = kChainRecordSize - d88::kSectorHeaderSize;

long ChainRecordAt(long k) { return RecordAt(k, kChainRecordSize); }

int WriteHostileChain(int disks, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::perror(path);
    return 1;
  }
  for (long k = 0; k < kChainRecords; ++k) {
    Place(out, ChainRecordAt(k),
          RecordHeader(0xFF, 0xFF, 0xFF, 0xFF, kChainRecords, kChainDataSize));
  }
  const long perDisk = kChainRecords / disks;
  const long end = ChainRecordAt(kChainRecords);
  for (int disk = 0; disk < disks; ++disk) {
    const long at = DiskAt(disk, perDisk, kChainRecordSize);
    const long next = disk + 1 < disks ? DiskAt(disk + 1, perDisk, kChainRecordSize) : end;
    // Track t of the disk enters the chain at a record of its own.
    PlaceDisk(
        out, at, next - at, [&](int track) { return ChainRecordAt(perDisk * disk + track); },
        d88build::SetDiskSum(1 + disk % 3));
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "chain64") == 0) {
    std::vector<Bytes> disks;
    for (int i = 0; i < 64; ++i) {
      disks.push_back(d88build::SetDisk(1 + i % 3, i).Build());
    }
    Write(argv[2], d88build::Concat(disks));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "records") == 0) {
    const int records = std::atoi(argv[2]);
    d88build::DiskBuilder disk;
    disk.AddTrack(0, {d88build::BootRecord(d88build::BootSectorWithSum(d88build::kDisk1Sum))});
    for (int track = 75; track <= 77; ++track) {
      disk.AddTrack(track, CrowdedTrack(track, records));
    }
    Write(argv[3], disk.Build());
    std::printf("%ld\n", RecordsPassed(records));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "largerecords") == 0) {
    return WriteLargeRecords(std::atol(argv[2]), argv[3]);
  }
  // The sample's disk 2 as a drive reads it: SCP flux of five
  // revolutions, its edges shaken and the drive 2 % slow, as the sample's
  // flux captures are; and as an HFE bitstream.
  if (argc == 3 && (std::strcmp(argv[1], "scp") == 0 || std::strcmp(argv[1], "hfe") == 0)) {
    d88build::CaptureOptions drive;
    drive.revolutions = 5;
    drive.jitter = 0.1;
    drive.slowness = 0.02;
    const Bytes disk = d88build::SetDisk(2, 2).Build();
    Write(argv[2], argv[1][0] == 's' ? d88build::EncodeScp(disk, drive)
                                     : d88build::EncodeHfe(disk, d88build::CaptureOptions()));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "hostile") == 0) {
    Write(argv[2], d88build::Concat(std::vector<Bytes>(kLargeDisks, HostileDisk())));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "hostilechain") == 0) {
    const int disks = std::atoi(argv[2]);
    if (disks >= 1 && disks <= d88::kMaxDisks) {
      return WriteHostileChain(disks, argv[3]);
    }
  }
  std::fprintf(stderr,
               "Usage: %s chain64 OUT | records K OUT | largerecords M OUT | hostile OUT | "
               "hostilechain D OUT | scp OUT | hfe OUT\n",
               argv[0]);
  return 1;
}
