// What the page says beyond the fields of kalmido-info --json: the disk
// maps, read from the --map text, and the sentences the text report words
// from the same facts. Everything that re-words or scrapes the tools lives
// here, so that it can give way to fields of the JSON one piece at a time.

// ---- The disk maps of kalmido-info --map ------------------------------------

// "    track  75 .  .  A  A- B! ..." after the 13 characters of the label:
// one space and two characters a sector.
const MAP_LABEL = 13;
export const SECTORS = 16;

function parseMapRow(line) {
  const track = Number(line.slice(0, MAP_LABEL).trim().split(/\s+/)[1]);
  const cells = [];
  const padded = line.padEnd(MAP_LABEL + 3 * SECTORS, " ");
  for (let r = 0; r < SECTORS; ++r) {
    const at = MAP_LABEL + 3 * r + 1;
    cells.push({ file: padded[at], mark: padded[at + 1] });
  }
  return { track, cells };
}

// Maps by disk index: the legend (letter to file) and the rows.
export function parseMaps(text) {
  const maps = new Map();
  let disk = null;
  let map = null;
  for (const line of text.split("\n")) {
    const header = /^disk (\d+) at offset /.exec(line);
    if (header) {
      disk = Number(header[1]);
      map = null;
    } else if (line.startsWith("  map of disk ")) {
      map = { legend: [], rows: [] };
      maps.set(disk, map);
    } else if (map && line.startsWith("    track ")) {
      map.rows.push(parseMapRow(line));
    } else if (map && line.startsWith("    ") && !line.startsWith("    R ")) {
      for (const [, letter, file] of line.matchAll(/([A-Z0-9]) (\S+)/g)) {
        map.legend.push({ letter, file });
      }
    } else if (!line.startsWith("    ")) {
      map = null;
    }
  }
  return maps;
}

// The words of a sector's mark in the map.
export const MARK_WORDS = { " ": "read", "-": "missing", "!": "short" };
export const MAP_KEY = "A letter per file; after it, - marks a missing sector and ! a short one.";

// ---- Sentences of the text report -------------------------------------------

export function hex(value, digits) {
  return `0x${value.toString(16).toUpperCase().padStart(digits, "0")}`;
}

export function bootText(boot) {
  let what;
  if (boot.state === "signature") {
    what = 'signature "KALMIDO II   Sys"';
  } else if (boot.state === "sum") {
    what = `sum ${hex(boot.sum, 4)}`;
  } else if (boot.state === "short") {
    what = `short, ${boot.bytes} of 256 bytes`;
  } else {
    what = "missing";
  }
  if (boot.recognisedAs === null) {
    return `${what}: not recognised`;
  }
  return boot.rule === "forced"
    ? `${what}: taken as disk ${boot.recognisedAs} of the set, as forced`
    : `${what}: disk ${boot.recognisedAs} of the set`;
}

export function sizeText(disk) {
  return disk.storedSize === disk.size ? `${disk.size}` : `${disk.storedSize} (read as ${disk.size})`;
}

export function presentTracksText(disk) {
  return disk.presentTracks === disk.trackTableEntries
    ? `${disk.presentTracks}`
    : `${disk.presentTracks} of ${disk.trackTableEntries} in the track table`;
}

// A file's bytes as found: a missing file has none, only an expected size.
export function fileBytesText(file) {
  if (file.state === "missing") {
    return `none (${file.expectedBytes} expected)`;
  }
  return file.state === "partial" ? `${file.foundBytes} of ${file.expectedBytes}` : `${file.expectedBytes}`;
}

export function copyText(file) {
  if (file.overwrittenBy !== null) {
    return `overwritten by disk ${file.overwrittenBy}`;
  }
  return file.kept ? "kept" : "";
}

export function unreadableText(file) {
  const at = file.firstUnreadable;
  return at ? `track ${at.track} C ${at.c} H ${at.h} R ${at.r}` : "";
}

// The state of each file the extractions left, by name: the copy kept by
// the last image that wrote it (a cut that finds nothing writes nothing).
export function writtenStates(reports) {
  const states = new Map();
  for (const report of reports) {
    for (const disk of report.disks) {
      for (const file of disk.files) {
        if (file.kept && file.state !== "missing") {
          states.set(file.name, file);
        }
      }
    }
  }
  return states;
}

// ---- Files that are no D88 image --------------------------------------------

const HEADER_DAMAGE = new Set([
  "disk-size-zero",
  "disk-size-below-header",
  "track-inside-header",
  "track-past-disk-size",
  "disk-past-file-end",
]);
const NOT_AN_IMAGE = new Set(["empty-file", "no-disk-header"]);

function startsWith(head, bytes, at = 0) {
  return bytes.every((byte, i) => head[at + i] === byte);
}

// What a file's first bytes plainly are, as words, or null.
function looksLike(head) {
  if (startsWith(head, [0x1f, 0x8b])) {
    return { what: "a gzip archive", archive: true };
  }
  if (startsWith(head, [0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c])) {
    return { what: "a 7z archive", archive: true };
  }
  if (head.length >= 7 && head[2] === 0x2d && head[3] === 0x6c && head[4] === 0x68 && head[6] === 0x2d) {
    return { what: "an LHA archive", archive: true };
  }
  if (startsWith(head, [0x7f, 0x45, 0x4c, 0x46])) {
    return { what: "a program" };
  }
  if (head.length > 0 && head.every((byte) => byte === 0x09 || byte === 0x0a || byte === 0x0d || (byte >= 0x20 && byte < 0x7f))) {
    return { what: "text" };
  }
  return null;
}

// One plain sentence for a file that is no D88 image, or null when it is
// one: nothing in it is a disk of the set, no disk lists a track, and its
// first disk header is itself implausible.
export function foreignSentence(report, head, label) {
  const recognised = report.disks.some((disk) => disk.boot.recognisedAs !== null);
  const tracks = report.disks.some((disk) => disk.presentTracks > 0);
  const kinds = report.warnings.map((w) => w.kind);
  const firstDisk = report.disks[0];
  const damaged =
    kinds.some((kind) => NOT_AN_IMAGE.has(kind)) ||
    (firstDisk !== undefined && firstDisk.warnings.some((w) => HEADER_DAMAGE.has(w.kind)));
  if (recognised || tracks || !damaged) {
    return null;
  }
  if (head.length === 0) {
    return `${label} is empty; nothing was taken from it.`;
  }
  const like = looksLike(head);
  if (like === null) {
    return `${label} is not a D88 disk image; nothing was taken from it.`;
  }
  if (like.archive) {
    return `${label} is not a D88 disk image but ${like.what}: take the image out of it first, then give the page the image.`;
  }
  return `${label} is not a D88 disk image but ${like.what}; nothing was taken from it.`;
}
