/*
 * Puts a sector's marks into words from one table, which gives each known status byte both its
 * sentence for people and its key for scripts, so that the two cannot drift apart.
 */
#include "checker/sectormarks.h"

#include "report/textline.h"

namespace kalmido {

namespace {

struct StatusText {
  uint8_t status;
  const char* key;
  const char* words;
};

constexpr StatusText kStatusTexts[] = {
    {0x10, "deleted-data", "deleted data"},     {0xA0, "id-crc-error", "ID CRC error"},
    {0xB0, "data-crc-error", "data CRC error"}, {0xE0, "no-address-mark", "no address mark"},
    {0xF0, "no-data-mark", "no data mark"},
};

const StatusText* FindStatus(uint8_t status) {
  for (const StatusText& text : kStatusTexts) {
    if (text.status == status) {
      return &text;
    }
  }
  return nullptr;
}

}  // namespace

void FormatMarks(const d88::SectorMarks& marks, char* text, size_t capacity) {
  TextLine line(text, capacity);
  if (marks.status != 0) {
    const StatusText* known = FindStatus(marks.status);
    if (known != nullptr) {
      line.Add("%s (status 0x%02X)", known->words, marks.status);
    } else {
      line.Add("drive status 0x%02X", marks.status);
    }
  }
  // Independent of the status: status 0xB0 with mark 0x10 gives "data CRC error (status 0xB0),
  // deleted data (mark 0x10)". The comma depends on the status alone, since any status other than
  // 0 has already written something.
  if (marks.deletedData != 0) {
    line.Add("%sdeleted data (mark 0x%02X)", marks.status != 0 ? ", " : "", marks.deletedData);
  }
}

const char* StatusKey(uint8_t status) {
  if (status == 0) {
    return nullptr;
  }
  const StatusText* known = FindStatus(status);
  return known != nullptr ? known->key : "other";
}

}  // namespace kalmido
