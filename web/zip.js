// Zip and gzip files, read with suspicion, and zips written plainly. A zip
// is read from its central directory (ZIP64 included), so entries written
// with a data descriptor are found at their true sizes; only its directory
// and the entries taken are read from the file, so the cap counts the
// images it holds, not the zip. An entry is inflated by the browser's own
// DecompressionStream, never past the size its directory declares nor past
// what is left of MAX_IMAGE_BYTES, and its CRC-32 is checked. A gzip file
// declares no size to trust: it is inflated up to what is left of the cap.
// Every refusal is a ZipProblem whose message says in plain words what is
// wrong; one that is only too large is a TooLarge.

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
const GZIP_MAGIC = [0x1f, 0x8b];

const END_SIZE = 22;
const MAX_COMMENT = 0xffff;
const ZIP64_LOCATOR_SIZE = 20;
const ZIP64_END_SIZE = 56;
const CENTRAL_SIZE = 46;
const LOCAL_SIZE = 30;
const SIZE_IN_ZIP64 = 0xffffffff;
const COUNT_IN_ZIP64 = 0xffff;
// A directory of the most entries a plain zip lists, each with the
// longest name and extra field, is about 8 MiB; past this it is no zip of
// images but a trap.
const MAX_DIRECTORY = 16 * 1024 * 1024;
// The bytes a file's kind is told by.
export const HEAD_SIZE = 4;

const FLAG_ENCRYPTED = 0x0001;
const METHOD_STORED = 0;
const METHOD_DEFLATED = 8;

export class ZipProblem extends Error {}

// Too many bytes for the page's cap; `entry` names the zip's entry, if
// any, and `gzipped` says the bytes were gzip's.
export class TooLarge extends ZipProblem {
  constructor(message, { entry = null, gzipped = false } = {}) {
    super(message);
    this.entry = entry;
    this.gzipped = gzipped;
  }
}

// `count` bytes of a file from offset `at`, read only now.
export async function bytesAt(file, at, count) {
  return new Uint8Array(await file.slice(at, at + count).arrayBuffer());
}

export function isZip(head) {
  return head.length >= 4 && new DataView(head.buffer, head.byteOffset, 4).getUint32(0, true) === LOCAL_SIGNATURE;
}

export function isGzip(head) {
  return head.length >= GZIP_MAGIC.length && GZIP_MAGIC.every((byte, i) => head[i] === byte);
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

// Little-endian fields of the bytes read from offset `base` of the file,
// each read only where the bytes are there; offsets are the file's.
class Fields {
  constructor(bytes, base = 0) {
    this.bytes = bytes;
    this.base = base;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }

  has(at, count) {
    const from = at - this.base;
    return from >= 0 && count >= 0 && from <= this.bytes.length && count <= this.bytes.length - from;
  }

  u16(at) {
    return this.view.getUint16(at - this.base, true);
  }

  u32(at) {
    return this.view.getUint32(at - this.base, true);
  }

  // A 64-bit size or offset; above 2^53 it cannot lie inside any file here.
  u64(at) {
    const high = this.u32(at + 4);
    return high >= 0x200000 ? Infinity : high * 0x100000000 + this.u32(at);
  }
}

const CUT_SHORT = "is cut short: the directory a zip keeps at its end is missing";

// The end record: the last one, within a comment's length of the end.
function findEnd(tail, size) {
  const last = size - END_SIZE;
  for (let at = last; at >= tail.base && at >= last - MAX_COMMENT; --at) {
    if (tail.u32(at) === END_SIGNATURE) {
      return at;
    }
  }
  throw new ZipProblem(CUT_SHORT);
}

// Where the central directory lies and how many entries it lists.
async function directory(file) {
  const tailStart = Math.max(0, file.size - (END_SIZE + MAX_COMMENT + ZIP64_LOCATOR_SIZE));
  if (file.size < END_SIZE) {
    throw new ZipProblem(CUT_SHORT);
  }
  const tail = new Fields(await bytesAt(file, tailStart, file.size - tailStart), tailStart);
  const end = findEnd(tail, file.size);
  let count = tail.u16(end + 10);
  let size = tail.u32(end + 12);
  let offset = tail.u32(end + 16);
  const locator = end - ZIP64_LOCATOR_SIZE;
  if (tail.has(locator, ZIP64_LOCATOR_SIZE) && tail.u32(locator) === ZIP64_LOCATOR_SIGNATURE) {
    const at = tail.u64(locator + 8);
    const record = at + ZIP64_END_SIZE <= file.size ? new Fields(await bytesAt(file, at, ZIP64_END_SIZE), at) : null;
    if (record === null || !record.has(at, ZIP64_END_SIZE) || record.u32(at) !== ZIP64_END_SIGNATURE) {
      throw new ZipProblem("is damaged: its ZIP64 directory record is not where the zip says");
    }
    count = record.u64(at + 32);
    size = record.u64(at + 40);
    offset = record.u64(at + 48);
  } else if (count === COUNT_IN_ZIP64 || offset === SIZE_IN_ZIP64) {
    throw new ZipProblem("is damaged: it says it is a ZIP64 zip but has no ZIP64 record");
  }
  if (!(offset >= 0 && size >= 0 && offset <= file.size && size <= file.size - offset)) {
    throw new ZipProblem(CUT_SHORT);
  }
  if (size > MAX_DIRECTORY) {
    throw new ZipProblem(`is no zip of images: its directory is ${size} bytes long`);
  }
  return { count, fields: new Fields(await bytesAt(file, offset, size), offset), end: offset + size };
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
  const nameStart = at - fields.base + CENTRAL_SIZE;
  const entry = {
    flags: fields.u16(at + 8),
    method: fields.u16(at + 10),
    crc: fields.u32(at + 16),
    compressedSize: fields.u32(at + 20),
    size: fields.u32(at + 24),
    localOffset: fields.u32(at + 42),
    // Names not marked UTF-8 are mostly ASCII; UTF-8 shows those alike.
    name: utf8.decode(fields.bytes.subarray(nameStart, nameStart + nameLength)),
  };
  applyZip64(fields, entry, at + CENTRAL_SIZE + nameLength, extraLength);
  return { entry, next };
}

// The entries of a zip file, from its central directory.
export async function zipEntries(file) {
  const where = await directory(file);
  const entries = [];
  let at = where.fields.base;
  for (let i = 0; i < where.count; ++i) {
    const { entry, next } = readEntry(where.fields, at, where.end);
    entries.push(entry);
    at = next;
  }
  return entries;
}

// Where the entry's compressed bytes lie, found through its local header.
async function entryData(file, entry) {
  const at = entry.localOffset;
  const notAllThere = `is cut short: ${entry.name} is not all there`;
  if (!(at >= 0 && at + LOCAL_SIZE <= file.size)) {
    throw new ZipProblem(notAllThere);
  }
  const local = new Fields(await bytesAt(file, at, LOCAL_SIZE), at);
  if (local.u32(at) !== LOCAL_SIGNATURE) {
    throw new ZipProblem(`is damaged: ${entry.name} is not where its directory says`);
  }
  const start = at + LOCAL_SIZE + local.u16(at + 26) + local.u16(at + 28);
  if (!(entry.compressedSize >= 0 && start <= file.size && entry.compressedSize <= file.size - start)) {
    throw new ZipProblem(notAllThere);
  }
  return file.slice(start, start + entry.compressedSize);
}

// The bytes of a stream joined, at most `limit` of them: `tooMuch()` gives
// the error for more, thrown at the first byte too many.
async function drain(stream, limit, tooMuch, damaged) {
  const reader = stream.getReader();
  const parts = [];
  let filled = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        break;
      }
      if (value.length > limit - filled) {
        throw tooMuch();
      }
      parts.push(value);
      filled += value.length;
    }
  } catch (error) {
    reader.cancel().catch(() => {});
    throw error instanceof ZipProblem ? error : damaged(error);
  }
  const output = new Uint8Array(filled);
  let at = 0;
  for (const part of parts) {
    output.set(part, at);
    at += part.length;
  }
  return output;
}

// Inflates into exactly `size` bytes; more output than that, or less, is
// damage, and inflation stops at the first byte too many.
async function inflate(data, size, name) {
  const output = await drain(
    data.stream().pipeThrough(new DecompressionStream("deflate-raw")),
    size,
    () => new ZipProblem(`is damaged: ${name} holds more than the ${size} bytes its directory declares`),
    (error) => new ZipProblem(`is damaged: ${name}'s compressed data cannot be read (${error.message})`)
  );
  if (output.length !== size) {
    throw new ZipProblem(`is damaged: ${name} holds ${output.length} of the ${size} bytes its directory declares`);
  }
  return output;
}

// The bytes of one entry, checked against its declared size and CRC-32;
// `budget` is what is left of MAX_IMAGE_BYTES for this load.
export async function readEntryBytes(file, entry, budget) {
  if (entry.flags & FLAG_ENCRYPTED) {
    throw new ZipProblem(`is encrypted (${entry.name} needs a password): take the image out with an archiver first`);
  }
  if (entry.size > budget) {
    throw new TooLarge(
      `is too large: ${entry.name} would be ${entry.size} bytes, ` +
        `past the ${MAX_IMAGE_TEXT} of images the page reads at a time`,
      { entry: entry.name }
    );
  }
  if (entry.method !== METHOD_STORED && entry.method !== METHOD_DEFLATED) {
    throw new ZipProblem(
      `compresses ${entry.name} with method ${entry.method}; the page reads stored and deflated entries only`
    );
  }
  const data = await entryData(file, entry);
  let content;
  if (entry.method === METHOD_STORED) {
    if (data.size !== entry.size) {
      throw new ZipProblem(`is damaged: ${entry.name} is stored at a size other than its own`);
    }
    content = new Uint8Array(await data.arrayBuffer());
  } else {
    content = await inflate(data, entry.size, entry.name);
  }
  if (crc32(content) !== entry.crc) {
    throw new ZipProblem(`is damaged: ${entry.name} fails its CRC-32 check, so its bytes are not those zipped`);
  }
  return content;
}

// The bytes a gzip file holds, inflated no further than `budget`.
export function gunzip(file, budget) {
  return drain(
    file.stream().pipeThrough(new DecompressionStream("gzip")),
    budget,
    () =>
      new TooLarge(`is too large: inflated, it holds more than the ${MAX_IMAGE_TEXT} of images the page reads at a time`, {
        gzipped: true,
      }),
    (error) => new ZipProblem(`is damaged: its gzip data cannot be read (${error.message})`)
  );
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
