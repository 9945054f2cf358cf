// Zip files, read with suspicion and written plainly. A zip is read from its
// central directory (ZIP64 included), so entries written with a data
// descriptor are found at their true sizes. An entry is inflated by the
// browser's own DecompressionStream, never past the size its directory
// declares nor past MAX_IMAGE_BYTES, and its CRC-32 is checked. Every
// refusal is a ZipProblem whose message says in plain words what is wrong.

// The most image bytes one load takes, all its files and zip entries
// together. No image the tools read needs more: 64 disks (the most an image
// yields) of the largest floppy, a 2HD disk of about 1.3 MB, are about
// 83 MB. The cap bounds what a hostile zip can make the page hold in memory.
export const MAX_IMAGE_BYTES = 128 * 1024 * 1024;
export const MAX_IMAGE_TEXT = "128 MiB";

const LOCAL_SIGNATURE = 0x04034b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const END_SIGNATURE = 0x06054b50;
const ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
const ZIP64_END_SIGNATURE = 0x06064b50;
const ZIP64_EXTRA_ID = 0x0001;

const END_SIZE = 22;
const MAX_COMMENT = 0xffff;
const ZIP64_LOCATOR_SIZE = 20;
const ZIP64_END_SIZE = 56;
const CENTRAL_SIZE = 46;
const LOCAL_SIZE = 30;
const SIZE_IN_ZIP64 = 0xffffffff;
const COUNT_IN_ZIP64 = 0xffff;

const FLAG_ENCRYPTED = 0x0001;
const METHOD_STORED = 0;
const METHOD_DEFLATED = 8;

export class ZipProblem extends Error {}

export function isZip(bytes) {
  return bytes.length >= 4 && new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0, true) === LOCAL_SIGNATURE;
}

// ---- CRC-32 -----------------------------------------------------------------

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) {
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes, crc = 0) {
  let c = ~crc >>> 0;
  for (let i = 0; i < bytes.length; ++i) {
    c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  }
  return ~c >>> 0;
}

// ---- Reading ------------------------------------------------------------------

// Little-endian fields, each read only where the bytes are there.
class Fields {
  constructor(bytes) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }

  has(at, count) {
    return at >= 0 && count >= 0 && at <= this.bytes.length && count <= this.bytes.length - at;
  }

  u16(at) {
    return this.view.getUint16(at, true);
  }

  u32(at) {
    return this.view.getUint32(at, true);
  }

  // A 64-bit size or offset; above 2^53 it cannot lie inside any file here.
  u64(at) {
    const high = this.u32(at + 4);
    return high >= 0x200000 ? Infinity : high * 0x100000000 + this.u32(at);
  }
}

const CUT_SHORT = "is cut short: the directory a zip keeps at its end is missing";

function findEnd(fields) {
  const last = fields.bytes.length - END_SIZE;
  for (let at = last; at >= 0 && at >= last - MAX_COMMENT; --at) {
    if (fields.u32(at) === END_SIGNATURE) {
      return at;
    }
  }
  throw new ZipProblem(CUT_SHORT);
}

// Where the central directory lies and how many entries it lists.
function directory(fields) {
  const end = findEnd(fields);
  let count = fields.u16(end + 10);
  let size = fields.u32(end + 12);
  let offset = fields.u32(end + 16);
  const locator = end - ZIP64_LOCATOR_SIZE;
  if (locator >= 0 && fields.u32(locator) === ZIP64_LOCATOR_SIGNATURE) {
    const at = fields.u64(locator + 8);
    if (!fields.has(at, ZIP64_END_SIZE) || fields.u32(at) !== ZIP64_END_SIGNATURE) {
      throw new ZipProblem("is damaged: its ZIP64 directory record is not where the zip says");
    }
    count = fields.u64(at + 32);
    size = fields.u64(at + 40);
    offset = fields.u64(at + 48);
  } else if (count === COUNT_IN_ZIP64 || offset === SIZE_IN_ZIP64) {
    throw new ZipProblem("is damaged: it says it is a ZIP64 zip but has no ZIP64 record");
  }
  if (!fields.has(offset, size)) {
    throw new ZipProblem(CUT_SHORT);
  }
  return { count, offset, end: offset + size };
}

// The sizes and offset a ZIP64 extra field holds for the fields marked so.
function applyZip64(fields, entry, extraStart, extraLength) {
  const wanted = ["size", "compressedSize", "localOffset"].filter((key) => entry[key] === SIZE_IN_ZIP64);
  if (wanted.length === 0) {
    return;
  }
  for (let at = extraStart; at + 4 <= extraStart + extraLength; ) {
    const id = fields.u16(at);
    const length = fields.u16(at + 2);
    if (id === ZIP64_EXTRA_ID && length >= 8 * wanted.length) {
      wanted.forEach((key, i) => {
        entry[key] = fields.u64(at + 4 + 8 * i);
      });
      return;
    }
    at += 4 + length;
  }
  throw new ZipProblem(`is damaged: ${entry.name} lacks the ZIP64 sizes its directory entry points to`);
}

const utf8 = new TextDecoder("utf-8");

function readEntry(fields, at, limit) {
  if (!fields.has(at, CENTRAL_SIZE) || at + CENTRAL_SIZE > limit || fields.u32(at) !== CENTRAL_SIGNATURE) {
    throw new ZipProblem("is damaged: its directory does not list its entries where it says");
  }
  const nameLength = fields.u16(at + 28);
  const extraLength = fields.u16(at + 30);
  const commentLength = fields.u16(at + 32);
  const next = at + CENTRAL_SIZE + nameLength + extraLength + commentLength;
  if (next > limit) {
    throw new ZipProblem("is damaged: an entry of its directory runs past the directory's end");
  }
  const entry = {
    flags: fields.u16(at + 8),
    method: fields.u16(at + 10),
    crc: fields.u32(at + 16),
    compressedSize: fields.u32(at + 20),
    size: fields.u32(at + 24),
    localOffset: fields.u32(at + 42),
    // Names not marked UTF-8 are mostly ASCII; UTF-8 shows those alike.
    name: utf8.decode(fields.bytes.subarray(at + CENTRAL_SIZE, at + CENTRAL_SIZE + nameLength)),
  };
  applyZip64(fields, entry, at + CENTRAL_SIZE + nameLength, extraLength);
  return { entry, next };
}

// The entries of a zip, from its central directory.
export function zipEntries(bytes) {
  const fields = new Fields(bytes);
  const where = directory(fields);
  const entries = [];
  let at = where.offset;
  for (let i = 0; i < where.count; ++i) {
    const { entry, next } = readEntry(fields, at, where.end);
    entries.push(entry);
    at = next;
  }
  return entries;
}

// The entry's compressed bytes, found through its local header.
function entryData(fields, entry) {
  const at = entry.localOffset;
  if (!fields.has(at, LOCAL_SIZE)) {
    throw new ZipProblem(`is cut short: ${entry.name} is not all there`);
  }
  if (fields.u32(at) !== LOCAL_SIGNATURE) {
    throw new ZipProblem(`is damaged: ${entry.name} is not where its directory says`);
  }
  const start = at + LOCAL_SIZE + fields.u16(at + 26) + fields.u16(at + 28);
  if (!fields.has(start, entry.compressedSize)) {
    throw new ZipProblem(`is cut short: ${entry.name} is not all there`);
  }
  return fields.bytes.subarray(start, start + entry.compressedSize);
}

// Inflates into exactly `size` bytes; more output than that, or less, is
// damage, and inflation stops at the first byte too many.
async function inflate(data, size, name) {
  const output = new Uint8Array(size);
  const reader = new Blob([data]).stream().pipeThrough(new DecompressionStream("deflate-raw")).getReader();
  let filled = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        break;
      }
      if (value.length > size - filled) {
        throw new ZipProblem(`is damaged: ${name} holds more than the ${size} bytes its directory declares`);
      }
      output.set(value, filled);
      filled += value.length;
    }
  } catch (error) {
    reader.cancel().catch(() => {});
    if (error instanceof ZipProblem) {
      throw error;
    }
    throw new ZipProblem(`is damaged: ${name}'s compressed data cannot be read (${error.message})`);
  }
  if (filled !== size) {
    throw new ZipProblem(`is damaged: ${name} holds ${filled} of the ${size} bytes its directory declares`);
  }
  return output;
}

// The bytes of one entry, checked against its declared size and CRC-32;
// `budget` is what is left of MAX_IMAGE_BYTES for this load.
export async function readEntryBytes(bytes, entry, budget) {
  if (entry.flags & FLAG_ENCRYPTED) {
    throw new ZipProblem(`is encrypted (${entry.name} needs a password): take the image out with an archiver first`);
  }
  if (entry.size > budget) {
    throw new ZipProblem(
      `is too large: ${entry.name} would be ${entry.size} bytes, ` +
        `past the ${MAX_IMAGE_TEXT} of images the page reads at a time`
    );
  }
  if (entry.method !== METHOD_STORED && entry.method !== METHOD_DEFLATED) {
    throw new ZipProblem(
      `compresses ${entry.name} with method ${entry.method}; the page reads stored and deflated entries only`
    );
  }
  const data = entryData(new Fields(bytes), entry);
  let content;
  if (entry.method === METHOD_STORED) {
    if (data.length !== entry.size) {
      throw new ZipProblem(`is damaged: ${entry.name} is stored at a size other than its own`);
    }
    content = data.slice();
  } else {
    content = await inflate(data, entry.size, entry.name);
  }
  if (crc32(content) !== entry.crc) {
    throw new ZipProblem(`is damaged: ${entry.name} fails its CRC-32 check, so its bytes are not those zipped`);
  }
  return content;
}

// ---- Writing ------------------------------------------------------------------

// A zip of the files as they stand (stored, not compressed: they are a
// few kilobytes each), dated 1980-01-01 so the same files give the same zip.
export function makeZip(files) {
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  const DOS_DATE = (0 << 9) | (1 << 5) | 1;
  const VERSION = 10;
  for (const file of files) {
    const name = encoder.encode(file.name);
    const crc = crc32(file.bytes);
    const local = new DataView(new ArrayBuffer(LOCAL_SIZE));
    local.setUint32(0, LOCAL_SIGNATURE, true);
    local.setUint16(4, VERSION, true);
    local.setUint16(12, DOS_DATE, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, file.bytes.length, true);
    local.setUint32(22, file.bytes.length, true);
    local.setUint16(26, name.length, true);
    parts.push(new Uint8Array(local.buffer), name, file.bytes);
    const entry = new DataView(new ArrayBuffer(CENTRAL_SIZE));
    entry.setUint32(0, CENTRAL_SIGNATURE, true);
    entry.setUint16(4, VERSION, true);
    entry.setUint16(6, VERSION, true);
    entry.setUint16(14, DOS_DATE, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, file.bytes.length, true);
    entry.setUint32(24, file.bytes.length, true);
    entry.setUint16(28, name.length, true);
    entry.setUint32(42, offset, true);
    central.push(new Uint8Array(entry.buffer), name);
    offset += LOCAL_SIZE + name.length + file.bytes.length;
  }
  const centralSize = central.reduce((sum, part) => sum + part.length, 0);
  const end = new DataView(new ArrayBuffer(END_SIZE));
  end.setUint32(0, END_SIGNATURE, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, new Uint8Array(end.buffer)], { type: "application/zip" });
}
