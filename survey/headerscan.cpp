#include "survey/headerscan.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

namespace kalmido {

namespace {

// The bytes of the disk size field: a size of a floppy's disk has its
// most significant byte 0, and one of its two middle bytes not 0 (it is
// at least a header's 688 bytes).
constexpr int32_t kSizeSecondByte = d88::kDiskSizeOffset + 1;
constexpr int32_t kSizeThirdByte = d88::kDiskSizeOffset + 2;
constexpr int32_t kSizeLastByte = d88::kDiskSizeOffset + 3;

bool SizeMakesSense(const uint8_t* header) {
  return DiskSizeMakesSense(d88::ReadLE32(header + d88::kDiskSizeOffset));
}

// The first byte at or after from, before end, that is not 0; end when
// none is. Runs of zeros, the padding of many images, go eight at a time.
int32_t NextNonZero(const uint8_t* bytes, int32_t from, int32_t end) {
  int32_t at = from;
  for (uint64_t word = 0; at + int32_t{sizeof word} <= end; at += int32_t{sizeof word}) {
    std::memcpy(&word, bytes + at, sizeof word);
    if (word != 0) {
      break;
    }
  }
  while (at < end && bytes[at] == 0) {
    ++at;
  }
  return at;
}

// Eight bytes as one word, the first the lowest, whatever the host's order.
constexpr int32_t kWordBytes = 8;
uint64_t ReadLE64(const uint8_t* bytes) {
  // Two halves as byteorder.h reads them, which compilers make one load.
  return uint64_t{d88::ReadLE32(bytes)} | uint64_t{d88::ReadLE32(bytes + kWordBytes / 2)}
                                              << (kWordBytes / 2 * CHAR_BIT);
}

// The bytes of word that are 0, each as its top bit.
uint64_t ZeroBytes(uint64_t word) {
  constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((word & kLowBits) + kLowBits) | word | kLowBits);
}

// The next position at or after p, of the `count` that the piece holds
// whole headers at, whose disk size could be a floppy's; count when none.
// Eight positions are looked at a time: where the size's last byte is 0
// at none of them (random data), memchr finds the next that is at once;
// where zeros are many (records of no data, tables, padding), a
// candidate needs one of the size's two middle bytes not 0.
int32_t NextSizeCandidate(const uint8_t* piece, int32_t p, int32_t count) {
  while (count - p >= kWordBytes) {
    const uint64_t lastZero = ZeroBytes(ReadLE64(piece + p + kSizeLastByte));
    if (lastZero == 0) {
      const void* zero = std::memchr(piece + p + kSizeLastByte + kWordBytes, 0,
                                     static_cast<size_t>(count - p - kWordBytes));
      if (zero == nullptr) {
        return count;
      }
      p = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - piece) - kSizeLastByte;
      continue;
    }
    const uint64_t middle =
        ReadLE64(piece + p + kSizeSecondByte) | ReadLE64(piece + p + kSizeThirdByte);
    const uint64_t found = lastZero & ~ZeroBytes(middle);
    if (found != 0) {
      return p + __builtin_ctzll(found) / CHAR_BIT;
    }
    // In a run of zeros, a candidate needs a byte not 0 where the middle
    // bytes lie: the positions before the next such byte are passed.
    p = middle != 0
            ? p + kWordBytes
            : NextNonZero(piece, p + kSizeSecondByte, count + kSizeLastByte) - kSizeThirdByte;
  }
  for (; p < count; ++p) {
    if (piece[p + kSizeLastByte] == 0 &&
        (piece[p + kSizeSecondByte] != 0 || piece[p + kSizeThirdByte] != 0)) {
      return p;
    }
  }
  return count;
}

// The track table of a disk laid out as imaging tools write one: each
// present track after the header and the one before it, none past the
// disk's end. The first present track, or -1 when none is.
int32_t FirstTrackOfSoundTable(const uint8_t* header) {
  const uint32_t size = d88::ReadLE32(header + d88::kDiskSizeOffset);
  uint32_t previous = 0;
  int32_t first = -1;
  for (int32_t track = 0; track < d88::kTrackCount; ++track) {
    const uint32_t offset = d88::ReadLE32(header + d88::kTrackTableOffset +
                                          static_cast<ptrdiff_t>(d88::kTrackEntrySize) * track);
    if (offset == 0) {
      continue;
    }
    if (offset < static_cast<uint32_t>(d88::kHeaderSize) || offset > size || offset <= previous) {
      return -1;
    }
    previous = offset;
    first = first < 0 ? track : first;
  }
  return first;
}

// The first present track of the disk whose header is at offset lists a
// record; the walk's steps are taken from the budget.
bool TrackLists(d88::D88Image& image, int32_t offset, int32_t track, ScanBudget& budget) {
  d88::TrackShape shape;
  const bool lists = image.SelectDiskAt(offset) && image.InspectTrack(track, shape);
  budget.steps -= shape.records;
  return lists && shape.records > 0;
}

}  // namespace

int32_t FindDiskHeader(d88::D88Image& image, TransferBuffer& buffer, int32_t from,
                       ScanBudget& budget) {
  constexpr int32_t kPiece = kBufferSize;
  // Pieces overlap by a header less one byte: every header lies whole in one.
  constexpr int32_t kStep = kPiece - d88::kHeaderSize + 1;
  for (int32_t start = from; start >= 0; start += kStep) {
    const int32_t got = image.ReadBytes(start, buffer, kPiece);
    if (image.HasReadError()) {
      return -1;  // a failed read is no end of the file: the image keeps it
    }
    // The positions whose header lies whole in the piece.
    const int32_t count = got < d88::kHeaderSize ? 0 : got - d88::kHeaderSize + 1;
    for (int32_t p = NextSizeCandidate(buffer, 0, count); p < count;
         p = NextSizeCandidate(buffer, p + 1, count)) {
      const uint8_t* header = buffer + p;
      if (!SizeMakesSense(header)) {
        continue;
      }
      if (--budget.steps <= 0) {
        budget.stoppedAt = start + p;
        return -1;
      }
      const int32_t track = FirstTrackOfSoundTable(header);
      if (track >= 0 && TrackLists(image, start + p, track, budget)) {
        return start + p;
      }
    }
    if (got < kPiece || start > d88::kMaxOffset - kStep) {
      return -1;  // the end of the file, a failed read, or the last offset the reader addresses
    }
  }
  return -1;
}

}  // namespace kalmido
