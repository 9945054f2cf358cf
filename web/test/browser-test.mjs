// The web page in a real browser, on a phone's width (390 px, touch) and a
// desktop's (1280 px): headless Chromium serves the page from 127.0.0.1,
// gives it the bundled sample, a damaged copy, several images at once,
// zips good and bad, a hostile image, disk names of random CP932 bytes and
// a file that is no image, and checks that what the page shows and gives
// are what the native tools say and write on the same images, that it
// stays responsive and can be stopped, and that it fits the window. Saves
// screenshots beside the build for a person to look at. With --bench it
// checks nothing and prints the figures of the largest loads instead.
// Usage: node browser-test.mjs [--bench] --site DIR --native BUILD_DIR --out DIR
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  copyFileSync,
  existsSync,
  linkSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  symlinkSync,
  truncateSync,
  writeFileSync,
} from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { crc32 as zlibCrc32, deflateRawSync, gzipSync } from "node:zlib";
import { chromium } from "playwright-core";
import { MERGED_NAME, imageNames, operandOf } from "../names.js";
import { startServer } from "../serve.mjs";

const CHROMIUM = process.env.KALMIDO_CHROMIUM || "/usr/bin/chromium";
const HEADER_SIZE = 688;
const RECORD_HEADER_SIZE = 16;
const TRACK_COUNT = 164;
// Each disk of the sample, the record before its data, and where a
// record's status lies in its header.
const DISK_SIZE = 131520;
const RECORD_SIZE = RECORD_HEADER_SIZE + 256;
const STATUS_AT = 8;
const DATA_CRC_ERROR = 0xb0;

function options() {
  const args = process.argv.slice(2);
  const value = (name) => {
    const at = args.indexOf(name);
    assert.ok(at >= 0 && at + 1 < args.length, `${name} is needed`);
    return args[at + 1];
  };
  return {
    site: resolve(value("--site")),
    native: resolve(value("--native")),
    out: resolve(value("--out")),
    bench: args.includes("--bench"),
  };
}

// ---- The native tools -----------------------------------------------------------

// An image as the page is given it: its path here, and the name the page
// knows it by (a zip entry's, or the file's own).
function asGiven(image) {
  return typeof image === "string" ? { path: image, name: basename(image) } : image;
}

// The images in folder under the page's names, each a file of its own as
// the page holds it: a link would be the same file to the native tools,
// which count it once as the same file, where the page has one of the
// same bytes.
function placeUnderNames(images, names, folder) {
  images.forEach((image, i) => copyFileSync(image.path, join(folder, names[i])));
}

// What the native tools make of images: kalmido-extract on each in turn in
// one folder, and kalmido-info --json once over them all, run from a folder
// that holds them under the names the page gives them.
function nativeRun(native, given, diskNo = -1) {
  const images = given.map(asGiven);
  const dir = mkdtempSync(join(tmpdir(), "kalmido-native-"));
  const out = join(dir, "out");
  const named = join(dir, "images");
  mkdirSync(out);
  mkdirSync(named);
  const number = diskNo >= 0 ? [String(diskNo)] : [];
  const statuses = images.map((image) => spawnSync(join(native, "bin", "kalmido-extract"), [image.path, ...number], { cwd: out }).status);
  const files = new Map(readdirSync(out).map((name) => [name, readFileSync(join(out, name))]));
  const names = imageNames(images);
  placeUnderNames(images, names, named);
  const forced = diskNo >= 0 ? ["--as", String(diskNo)] : [];
  const info = spawnSync(join(native, "bin", "kalmido-info"), ["--json", ...forced, "--", ...names.map(operandOf)], { cwd: named, maxBuffer: 1 << 30 });
  const maps = names.map((name) => textMaps(spawnSync(join(native, "bin", "kalmido-info"), ["--map", ...forced, "--", operandOf(name)], { cwd: named, maxBuffer: 1 << 30 }).stdout.toString()));
  rmSync(dir, { recursive: true });
  return { files, statuses, json: info.stdout.toString(), report: JSON.parse(info.stdout), infoStatus: info.status, maps };
}

// Where a disk lies, as the maps are keyed: its position, or for a disk
// found past a broken header, its offset.
function placeKey(disk) {
  return disk.index !== null ? `position ${disk.index}` : `offset ${disk.offset}`;
}

// What the native tools make of images as dumps of the set: kalmido-merge
// --json run from the folder of the images under the page's names, into
// merged.d88 beside them as the page does; the merged image cut by
// kalmido-extract and checked by kalmido-info (--json, --map, --sums); and
// kalmido-info --sums over the dumps themselves.
function nativeMerge(native, given) {
  const images = given.map(asGiven);
  const dir = mkdtempSync(join(tmpdir(), "kalmido-merge-"));
  const [named, out] = ["images", "out"].map((name) => join(dir, name));
  [named, out].forEach((folder) => mkdirSync(folder));
  const names = imageNames(images);
  placeUnderNames(images, names, named);
  const tool = (name, args, cwd) => spawnSync(join(native, "bin", name), args, { cwd, maxBuffer: 1 << 30 });
  const merge = tool("kalmido-merge", ["-o", MERGED_NAME, "--json", "--", ...names.map(operandOf)], named);
  const image = readFileSync(join(named, MERGED_NAME));
  tool("kalmido-extract", [join(named, MERGED_NAME)], out);
  const info = tool("kalmido-info", ["--json", MERGED_NAME], named);
  const run = {
    status: merge.status,
    json: merge.stdout.toString(),
    report: JSON.parse(merge.stdout),
    image,
    files: new Map(readdirSync(out).map((name) => [name, readFileSync(join(out, name))])),
    infoJson: info.stdout.toString(),
    infoReport: JSON.parse(info.stdout),
    maps: textMaps(tool("kalmido-info", ["--map", MERGED_NAME], named).stdout.toString()),
    sums: tool("kalmido-info", ["--sums", MERGED_NAME], named).stdout.toString(),
    dumpSums: tool("kalmido-info", ["--sums", "--", ...names.map(operandOf)], named).stdout.toString(),
  };
  rmSync(dir, { recursive: true });
  return run;
}

// The maps of kalmido-info --map, by the disk's place: each row's track
// index and its 16 cells as the text draws them ("A", "A-", ".").
function textMaps(text) {
  const maps = new Map();
  let disk = null;
  let inMap = false;
  for (const line of text.split("\n")) {
    const start = /^disk at (position \d+|offset \d+)/.exec(line);
    if (start) {
      disk = start[1];
      maps.set(disk, []);
      inMap = false;
      continue;
    }
    inMap ||= line.startsWith("  map of disk ");
    const row = /^    track +(\d+)((?: [A-Z.][-!? ])*(?: [A-Z.][-!?]?)?)$/.exec(line);
    if (row && inMap && disk !== null) {
      const cells = Array.from({ length: 16 }, (_, k) => row[2].substr(3 * k + 1, 2).trim() || ".");
      maps.get(disk).push({ track: Number(row[1]), cells });
    }
  }
  return maps;
}

// ---- Images and zips built here -----------------------------------------------

// A disk of no tracks, only a header with this name.
function namedDisk(name) {
  const disk = Buffer.alloc(HEADER_SIZE);
  name.copy(disk, 0);
  disk.writeUInt32LE(HEADER_SIZE, 0x1c);
  return disk;
}

// Random CP932 names, mostly two-byte codes from every tabled row (the NEC
// and IBM extension rows more often), with single bytes, user-defined codes
// and bad sequences among them; never a NUL, which ends a name.
function randomNames(count, seed) {
  let state = seed;
  const next = (n) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return Math.floor((state / 2147483648) * n);
  };
  const trail = () => [0x40 + next(63), 0x80 + next(125)][next(2)];
  const pieces = [
    () => [0x81 + next(31), trail()],
    () => [0xe0 + next(16), trail()],
    () => [0x87, trail()],
    () => [0xed + next(2), trail()],
    () => [0xfa + next(3), trail()],
    () => [0xf0 + next(10), trail()],
    () => [0x20 + next(95)],
    () => [0xa0 + next(64)],
    () => [[0x80, 0xa0, 0xfd, 0xfe, 0xff][next(5)]],
    () => [0x81 + next(31), 0x20 + next(32)], // a bad trail that is ASCII
    () => [0x85 + next(4), 0x40 + next(60)], // an unassigned row
  ];
  return Array.from({ length: count }, () => {
    const bytes = [];
    while (bytes.length < 16) {
      bytes.push(...pieces[next(pieces.length)]());
    }
    return Buffer.from(bytes.slice(0, 16));
  });
}

// The boot sector of a disk of the sample: the first record of its track 0.
function bootSectorOf(image, disk) {
  let base = 0;
  for (let d = 0; d < disk; ++d) {
    base += image.readUInt32LE(base + 0x1c);
  }
  const record = base + image.readUInt32LE(base + 0x20);
  return image.subarray(record + RECORD_HEADER_SIZE, record + RECORD_HEADER_SIZE + 256);
}

// Where the record of sector R of a track of the sample lies: the disks of
// the sample are all one size, their records all 256 bytes.
function recordAt(image, disk, track, r) {
  const base = disk * DISK_SIZE;
  const first = base + image.readUInt32LE(base + 0x20 + 4 * track);
  const count = image.readUInt16LE(first + 4);
  const k = Array.from({ length: count }, (_, i) => i).find((i) => image[first + i * RECORD_SIZE + 2] === r);
  assert.ok(k !== undefined, `disk ${disk} track ${track} holds R ${r}`);
  return first + k * RECORD_SIZE;
}

// The sample with sectors changed as an imaging drive may: `marked`, the
// sectors it marked as data CRC errors; `zeroed`, those it read as zeros
// and did not mark. Each sector as { disk, track, r }.
function dumpOf(sample, { marked = [], zeroed = [] }) {
  const image = Buffer.from(sample);
  for (const { disk, track, r } of marked) {
    image[recordAt(image, disk, track, r) + STATUS_AT] = DATA_CRC_ERROR;
  }
  for (const { disk, track, r } of zeroed) {
    const at = recordAt(image, disk, track, r) + RECORD_HEADER_SIZE;
    image.fill(0, at, at + 256);
  }
  return image;
}

// The sample with MUS105's first sector, on disk 1 at track 77 R 4,
// marked as a data CRC error when imaged.
function withDataCrcError(sample) {
  return dumpOf(sample, { marked: [{ disk: 1, track: 77, r: 4 }] });
}

// Disks whose every track starts a record further into one long run of
// empty records, with a boot sector that makes them disk 1 of the set at
// its very end: every track is a long walk of its own.
function hostileImage(bootSector, disks, records) {
  const runBytes = records * RECORD_HEADER_SIZE;
  const size = HEADER_SIZE + runBytes + RECORD_HEADER_SIZE + bootSector.length;
  const image = Buffer.alloc(disks * size);
  for (let d = 0; d < disks; ++d) {
    const base = d * size;
    image.writeUInt32LE(size, base + 0x1c);
    for (let t = 0; t < TRACK_COUNT; ++t) {
      image.writeUInt32LE(HEADER_SIZE + RECORD_HEADER_SIZE * t, base + 0x20 + 4 * t);
    }
    for (let r = 0; r <= records; ++r) {
      const at = base + HEADER_SIZE + RECORD_HEADER_SIZE * r;
      image.fill(r < records ? 0xff : 0, at, at + 2);
      image[at + 2] = r < records ? 0xff : 1;
      image[at + 3] = 1;
      image.writeUInt16LE(records + 1, at + 4);
    }
    const boot = base + HEADER_SIZE + runBytes;
    image.writeUInt16LE(bootSector.length, boot + 0x0e);
    bootSector.copy(image, boot + RECORD_HEADER_SIZE);
  }
  return image;
}

// A disk that is only its header and a track 0 of one record, the boot
// sector: 960 bytes.
function bootDisk(bootSector) {
  const record = Buffer.alloc(RECORD_HEADER_SIZE);
  record[2] = 1; // R 1
  record[3] = 1; // N 1: 256 bytes
  record.writeUInt16LE(1, 4);
  record.writeUInt16LE(bootSector.length, 0x0e);
  const header = Buffer.alloc(HEADER_SIZE);
  header.writeUInt32LE(HEADER_SIZE + RECORD_HEADER_SIZE + bootSector.length, 0x1c);
  header.writeUInt32LE(HEADER_SIZE, 0x20);
  return Buffer.concat([header, record, bootSector]);
}

// 64 disks, the most an image holds: the sample's four, sixteen times,
// each grown to `diskSize` bytes by unused room after its tracks.
function sixtyFourDisks(sample, diskSize) {
  const disks = [];
  for (let n = 0; n < 64; ++n) {
    const disk = Buffer.alloc(diskSize);
    sample.copy(disk, 0, (n % 4) * DISK_SIZE, (n % 4 + 1) * DISK_SIZE);
    disk.writeUInt32LE(diskSize, 0x1c);
    disks.push(disk);
  }
  return Buffer.concat(disks);
}

// A zip of deflated entries, as an archiver makes one; `declared` sets the
// size the directory declares, `crc` the CRC-32 it gives.
function zipOf(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, data, stored = false, compressed = stored ? data : deflateRawSync(data), declared = data.length, crc = zlibCrc32(data) } of entries) {
    const nameBytes = Buffer.from(name);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(stored ? 0 : 8, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(compressed.length, 18);
    local.writeUInt32LE(declared, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(stored ? 0 : 8, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(compressed.length, 20);
    central.writeUInt32LE(declared, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, compressed);
    centrals.push(central, nameBytes);
    offset += 30 + nameBytes.length + compressed.length;
  }
  const centralSize = centrals.reduce((sum, part) => sum + part.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(centralSize, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, ...centrals, end]);
}

// A deflate stream of `count` times 16 MiB of zeros, built from one
// flushed block repeated, so a bomb of a gigabyte costs little to make.
function zerosDeflated(count) {
  const block = deflateRawSync(Buffer.alloc(16 << 20), { finishFlush: 2 /* Z_SYNC_FLUSH */ });
  const finalEmptyBlock = Buffer.from([0x03, 0x00]);
  return Buffer.concat([...Array(count).fill(block), finalEmptyBlock]);
}

// A zip made by the zip command from a file in `dir`.
function zipCommand(dir, args, input) {
  const out = join(dir, `made-${Math.random().toString(36).slice(2)}.zip`);
  const made = spawnSync("zip", ["-q", ...args.map((arg) => (arg === "OUT" ? out : arg))], { cwd: dir, input });
  assert.equal(made.status, 0, `zip ${args.join(" ")}: ${made.stderr}`);
  return readFileSync(out);
}

// The entries of a stored zip, as the page writes them.
function unzipStored(bytes) {
  const files = new Map();
  let at = 0;
  while (bytes.readUInt32LE(at) === 0x04034b50) {
    assert.equal(bytes.readUInt16LE(at + 8), 0, "stored");
    const size = bytes.readUInt32LE(at + 18);
    const nameLength = bytes.readUInt16LE(at + 26);
    const start = at + 30 + nameLength + bytes.readUInt16LE(at + 28);
    files.set(bytes.subarray(at + 30, at + 30 + nameLength).toString(), bytes.subarray(start, start + size));
    at = start + size;
  }
  return files;
}

// ---- Driving the page ------------------------------------------------------------

// Drops files on the drop zone as a person would; returns as soon as the
// drop is made.
async function drop(page, files) {
  await holdDrop(page, files);
  await letDrop(page);
}

// The files made in the page, ready to drop, as a user's would be before
// the drop; `letDrop` drops them.
async function holdDrop(page, files) {
  await page.evaluate(
    (files) => {
      const transfer = new DataTransfer();
      for (const { name, base64 } of files) {
        transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
      }
      window.heldDrop = transfer;
    },
    files.map(({ name, bytes }) => ({ name, base64: Buffer.from(bytes).toString("base64") }))
  );
}

async function letDrop(page) {
  await page.evaluate(() => {
    const zone = document.getElementById("drop-zone");
    for (const type of ["dragover", "drop"]) {
      zone.dispatchEvent(new DragEvent(type, { dataTransfer: window.heldDrop, bubbles: true, cancelable: true }));
    }
  });
}

async function settled(page) {
  await page.waitForFunction(() => !["loading", "working"].includes(document.body.dataset.state), null, { timeout: 60000 });
  return page.evaluate(() => ({ state: document.body.dataset.state, status: document.getElementById("status").textContent }));
}

async function waitDone(page) {
  const { state, status } = await settled(page);
  assert.equal(state, "done", status);
}

// No line of the files listed runs into the bullets of the column to its
// right.
async function noTextIntoNextColumn(page, what) {
  const clashes = await page.$$eval("#files li", (items) => {
    const boxes = items.map((li) => {
      const range = document.createRange();
      range.selectNodeContents(li);
      const box = li.getBoundingClientRect();
      return {
        name: li.querySelector("a").textContent,
        left: box.left,
        bullet: box.left - parseFloat(getComputedStyle(li).marginLeft),
        right: Math.max(...[...range.getClientRects()].map((rect) => rect.right)),
      };
    });
    return boxes.flatMap((a) => boxes.filter((b) => b.left > a.left + 1 && a.right > b.bullet).map((b) => `${a.name} runs into ${b.name}'s bullet`));
  });
  assert.deepEqual(clashes, [], what);
}

// The whole of each map in the window's width: every sector's column, and
// no box of its own to swipe sideways in.
async function fullMaps(page, width) {
  const maps = await page.$$eval(".disk-map .scroll", (boxes) =>
    boxes.map((box) => ({
      inner: box.scrollWidth - box.clientWidth,
      right: box.getBoundingClientRect().right,
      cells: box.querySelectorAll("tbody tr:first-child td").length,
    }))
  );
  for (const map of maps) {
    assert.ok(map.inner <= 0 && map.right <= width && map.cells === 16, `the full map in ${width} px: ${JSON.stringify(map)}`);
  }
}

// The status line's sentences, each checked to stand on a line of its own.
async function statusLines(page) {
  const lines = await page.$$eval("#status > span", (spans) =>
    spans.map((span) => ({ text: span.textContent, top: span.getBoundingClientRect().top, bottom: span.getBoundingClientRect().bottom }))
  );
  lines.slice(1).forEach((line, k) => assert.ok(line.top >= lines[k].bottom, `"${line.text}" starts a line of its own`));
  return lines.map((line) => line.text);
}

async function noOverflow(page, what) {
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `${what}: the page is ${overflow} pixels wider than the window`);
}

// ---- What the page shows, against the native JSON ---------------------------------

// What the page should show of a report: every sentence as the JSON has it.
// The maps are the text report's: kalmido-info --map on each image.
function expectedShown(report, labels, maps) {
  return {
    verdict: report.verdict.text,
    images: report.images.map((image, i) => ({
      label: labels[i],
      foreign: image.foreign ? [`${labels[i]}: ${image.foreign.message}`, foreignAdvice(image.foreign)].filter((line) => line !== "") : [],
      disks:
        image.foreign && image.foreign.plain
          ? []
          : [...image.disks, ...image.foundDisks].map((disk) => ({
              text: disk.text,
              boot: `boot sector: ${disk.boot.text}`,
              files: disk.files.map((file) => ({ name: file.name, state: file.state, text: file.text })),
              warnings: disk.warnings.map((w) => `warning: ${w.message}`),
              map: maps ? (maps[i].get(placeKey(disk)) ?? []) : [],
            })),
      warnings: image.warnings.map((w) => `warning: ${w.message}`),
    })),
  };
}

function foreignAdvice(foreign) {
  if (foreign.command !== null) {
    return `${foreign.advice}: ${foreign.command}`;
  }
  return foreign.advice ?? "";
}

// Opens every folded part of the report, as a reader would, runs of
// implausible headers first, and waits until each is drawn.
async function openAll(page) {
  for (const selector of ["details.implausible", "details.disk-files"]) {
    await page.$$eval(`${selector}:not([open]) > summary`, (summaries) => summaries.forEach((summary) => summary.click()));
    await page.waitForFunction((selector) => [...document.querySelectorAll(selector)].every((d) => d.open && d.children.length > 1), selector);
  }
}

// What the page shows of its report, read from its elements; the
// checker's verdict from `verdictAt`.
async function shownReport(page, verdictAt) {
  await openAll(page);
  return page.evaluate((verdictAt) => {
    const texts = (root, selector) => [...root.querySelectorAll(selector)].map((node) => node.textContent);
    return {
      verdict: document.querySelector(verdictAt).textContent,
      images: [...document.querySelectorAll("#report > .image")].map((image) => ({
        label: image.querySelector("h4").textContent,
        foreign: texts(image, ".foreign > span"),
        disks: [...image.querySelectorAll(".disk")].map((disk) => ({
          text: disk.querySelector(".disk-text").textContent,
          boot: disk.querySelector(".boot-text").textContent,
          files: [...disk.querySelectorAll(".file-lines tbody tr")].map((row) => ({
            name: row.querySelector("th").textContent,
            state: row.dataset.state,
            text: row.querySelector("td").textContent,
          })),
          warnings: texts(disk, ".warnings li"),
          map: [...disk.querySelectorAll(".map tbody tr")].map((row) => ({
            track: Number(row.dataset.track),
            cells: texts(row, "td"),
          })),
        })),
        warnings: texts(image, ":scope > .warnings li"),
      })),
    };
  }, verdictAt);
}

// The files offered: each name, its copy's state, and the report's words
// on a copy that is not complete.
async function shownFiles(page) {
  return page.$$eval("#files li", (items) =>
    items.map((li) => ({
      name: li.querySelector("a").textContent,
      state: li.dataset.state,
      text: li.querySelector("strong")?.textContent ?? null,
    }))
  );
}

function expectedFiles(report, files) {
  const kept = new Map();
  for (const image of report.images) {
    for (const disk of image.disks) {
      for (const file of disk.files.filter((f) => f.kept)) {
        kept.set(file.name, file);
      }
    }
  }
  return [...files.keys()].sort().map((name) => {
    const copy = kept.get(name);
    const state = copy ? copy.state : "complete";
    return { name, state, text: state === "complete" ? null : copy.text };
  });
}

// The zip that clicking `selector` downloads: its name, and its files
// byte for byte against `files`.
async function checkZipDownload(page, selector, name, files, what) {
  const zip = await downloaded(page, selector);
  assert.equal(zip.name, name, `${what}: the zip's name`);
  const zipped = unzipStored(zip.bytes);
  assert.deepEqual([...zipped.keys()].sort(), [...files.keys()].sort(), `${what}: the zip's files`);
  for (const [file, bytes] of files) {
    assert.ok(Buffer.compare(zipped.get(file), bytes) === 0, `${what}: ${file} as the native tool writes it`);
  }
}

// The page's report, file list and downloaded zip against the native run:
// the same JSON from the same images, every sentence shown as it holds
// it, the files byte for byte. Where the page merged the images
// (`merge`, the native merge of them), the checker's verdict stands under
// the merge's, and Download all takes the merged image's files.
async function checkAgainstNative(page, expected, what, merge = null) {
  const last = await page.evaluate(async () => {
    const { json, infoStatus, images } = window.kalmidoLast;
    return { json, infoStatus, images };
  });
  assert.equal(last.json, expected.json, `${what}: kalmido-info's JSON`);
  assert.equal(last.infoStatus, expected.infoStatus, `${what}: kalmido-info's status`);
  assert.deepEqual(
    last.images.map((image) => image.extractStatus),
    expected.statuses,
    `${what}: the extractions' statuses`
  );
  const labels = last.images.map((image) => image.label);
  const verdictAt = merge ? "#dumps-verdict" : "#verdict";
  assert.deepEqual(await shownReport(page, verdictAt), expectedShown(expected.report, labels, expected.maps), `${what}: the report shown`);
  assert.deepEqual(await shownFiles(page), expectedFiles(expected.report, expected.files), `${what}: the files listed`);
  assert.equal(await page.locator("#status", { hasText: "set:" }).count(), 0, `${what}: the verdict is shown once`);
  assert.equal(await page.getAttribute(verdictAt, "class"), `verdict ${expected.report.verdict.state}`, `${what}: the verdict's state`);
  assert.equal(await page.locator("#dumps-verdict-line").isVisible(), merge !== null, `${what}: the dumps' verdict apart only of a merge`);
  if (expected.files.size === 0) {
    assert.ok(await page.locator("#download-all").isHidden(), `${what}: no download offered for no files`);
    return;
  }
  if (merge === null) {
    assert.ok(await page.locator("#download-dumps").isHidden(), `${what}: Download all is the only zip of the files`);
    await checkZipDownload(page, "#download-all", "kalmido-files.zip", expected.files, what);
    return;
  }
  await checkZipDownload(page, "#download-all", "kalmido-merged-files.zip", merge.files, `${what}, Download all`);
  await checkZipDownload(page, "#download-dumps", "kalmido-files.zip", expected.files, `${what}, the dumps' files`);
}

// Animation frames counted over `ms`.
async function framesOver(page, ms) {
  return page.evaluate(
    (ms) =>
      new Promise((done) => {
        const start = performance.now();
        let frames = 0;
        const tick = (now) => {
          frames += 1;
          if (now - start < ms) {
            requestAnimationFrame(tick);
          } else {
            done(frames);
          }
        };
        requestAnimationFrame(tick);
      }),
    ms
  );
}

function get(origin, path) {
  return new Promise((done, fail) => {
    request(`${origin}${path}`, (response) => {
      response.resume();
      done(response.statusCode);
    })
      .on("error", fail)
      .end();
  });
}

// ---- The checks -------------------------------------------------------------------

async function checkSampleAndDamage(page, fixtures, out, viewport) {
  await drop(page, [{ name: "kalmido-sample.d88", bytes: fixtures.sample }]);
  await waitDone(page);
  const sampleRun = fixtures.native([fixtures.sampleImage]);
  assert.equal(sampleRun.files.size, 34);
  await checkAgainstNative(page, sampleRun, "sample");
  const messages = await page.textContent("#messages");
  assert.ok(messages.includes("Disk 0 を認識しました."), messages);
  assert.ok(messages.includes("cutting ... MUS311"), messages);
  assert.ok((await page.locator("#messages [lang=ja]").count()) >= 4, "Japanese lines are marked as Japanese");
  assert.equal(await page.locator(".map").count(), 4, "a map for each disk");
  if (viewport === "phone") {
    await fullMaps(page, 390);
  }
  await noOverflow(page, "the sample's report");

  await page.setInputFiles("#file-input", fixtures.damagedImage);
  await waitDone(page);
  await checkAgainstNative(page, fixtures.native([fixtures.damagedImage]), "damaged copy");
  assert.match(await page.textContent("#verdict"), /^set: incomplete, 2 of 34 files complete, 1 partial, 31 missing/);
  assert.ok((await page.textContent("#messages")).includes("short run: MUS101 holds 2048 of 2816 bytes"));
  assert.match(await page.textContent("#files li.partial"), /^MUS101 \(partial +2048 of 2816 bytes, track 76 C 38 H 0 R 3: sector short\)$/);
  assert.match(await page.textContent(".disk[data-index='1'] .map tr[data-track='76']"), /B!/, "a short sector in the map");
  await noOverflow(page, "the damaged copy's report");
  await page.screenshot({ path: join(out, `report-damaged-${viewport}.png`), fullPage: true });
  await page.screenshot({ path: join(out, `report-damaged-${viewport}-screen.png`) });
}

async function checkSeveral(page, fixtures) {
  // Two images at once, extracted in turn into one folder; as both hold
  // disk 1 of the set, they are merged too.
  const two = [fixtures.damagedImage, fixtures.sampleImage];
  await page.setInputFiles("#file-input", two);
  await waitDone(page);
  await checkAgainstNative(page, fixtures.native(two), "two images", fixtures.nativeMerge(two));

  // The set kept as four images, one a disk, dropped together and zipped
  // together: one verdict over the four.
  const disks = fixtures.diskImages.map((path) => ({ name: basename(path), bytes: readFileSync(path) }));
  await drop(page, disks);
  await waitDone(page);
  const fourRun = fixtures.native(fixtures.diskImages);
  assert.equal(fourRun.report.verdict.text, "set: complete, 34 of 34 files");
  await checkAgainstNative(page, fourRun, "four images");
  assert.equal(await page.locator("#verdict").count(), 1, "one verdict for the four");
  await drop(page, [{ name: "set.zip", bytes: zipOf(disks.map(({ name, bytes }) => ({ name: `set/${name}`, data: bytes }))) }]);
  await waitDone(page);
  await checkAgainstNative(page, fourRun, "a zip of four images");

  // A sector the imaging drive marked: its file is doubtful, in the list
  // of files and in the map, with the mark in words.
  await page.setInputFiles("#file-input", fixtures.markedImage);
  await waitDone(page);
  await checkAgainstNative(page, fixtures.native([fixtures.markedImage]), "a marked sector");
  assert.equal(await page.textContent("#verdict"), "set: doubtful, 33 of 34 files complete, 1 doubtful");
  assert.match(await page.textContent("#files li.doubtful"), /^MUS105 \(doubtful +512 bytes, .*: data CRC error \(status 0xB0\)\)$/);
  const marked = page.locator(".map td.marked");
  assert.equal(await marked.count(), 1, "one marked sector in the maps");
  assert.equal(await marked.textContent(), "F?");
  assert.match(await marked.getAttribute("title"), /MUS105, data CRC error \(status 0xB0\)/);
  await noOverflow(page, "a marked sector's report");
  await noTextIntoNextColumn(page, "a marked sector's files");
  assert.deepEqual(await page.$$eval(".file-lines thead th", (cells) => [...new Set(cells.map((cell) => cell.textContent))]), ["file", "state"]);

  // A disk header whose size runs past the image: the disks after it are
  // found by the checker's scan and shown after the chain, by offset.
  await page.setInputFiles("#file-input", fixtures.brokenHeaderImage);
  await waitDone(page);
  const brokenRun = fixtures.native([fixtures.brokenHeaderImage]);
  assert.equal(brokenRun.report.images[0].foundDisks.length, 2);
  // The checker advises merging the image with itself, which joins them.
  assert.notEqual(brokenRun.report.merge, null, "the checker advises the merge");
  await checkAgainstNative(page, brokenRun, "disks past a broken header", fixtures.nativeMerge([fixtures.brokenHeaderImage]));
  assert.equal(await page.locator(".disks.found .disk[data-offset]").count(), 2, "the found disks, by offset");
  const legend = await page.locator(".disk[data-index='1'] .legend.signs").textContent();
  for (const sign of ["-", "!", "?", "."]) {
    assert.ok(legend.includes(sign), `the legend lists ${sign}: ${legend}`);
  }

  // A zip holding the sample, forced as disk 1.
  await page.selectOption("#disk-number", "1");
  const zipped = zipOf([{ name: "kalmido-sample.d88", data: fixtures.sample }]);
  await page.setInputFiles("#file-input", { name: "sample.zip", mimeType: "application/zip", buffer: zipped });
  await waitDone(page);
  const forcedRun = fixtures.native([fixtures.sampleImage], 1);
  await checkAgainstNative(page, forcedRun, "zip forced as disk 1");
  // Another disk's files under the forced number are no complete set.
  assert.equal(forcedRun.report.verdict.state, "another-disk");
  assert.equal(await page.$eval("#verdict", (v) => getComputedStyle(v).color), "rgb(163, 32, 32)", "another disk's files, in the colour of an incomplete set");
  await page.selectOption("#disk-number", "-1");
  await waitDone(page);
}

// The bytes of what clicking `selector` downloads, and its name.
async function downloaded(page, selector) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

// The merged image's maps as shown: each disk of the set's rows, their
// cells' text and the tier each cell shows.
async function shownMergedMaps(page) {
  return page.$$eval("#merged .merged-disk", (disks) =>
    disks.map((disk) => ({
      disk: Number(disk.dataset.disk),
      rows: [...disk.querySelectorAll(".map tbody tr")].map((row) => ({
        track: Number(row.dataset.track),
        cells: [...row.querySelectorAll("td")].map((cell) => cell.textContent),
        tiers: [...row.querySelectorAll("td")].map((cell) => cell.dataset.tier ?? null),
      })),
    }))
  );
}

// What the maps of the merged image should show: kalmido-info --map's
// cells of it, and each catalogued sector's tier from kalmido-merge's JSON.
function expectedMergedMaps(run) {
  const checked = run.infoReport.images[0].disks;
  let position = 0;
  return run.report.disks.map((disk) => {
    const placed = disk.present ? checked[position++] : null;
    const tiers = new Map(disk.files.flatMap((file) => file.sectors).map((sector) => [`${sector.track}:${sector.r}`, sector.tier]));
    const rows = placed && placed.map && disk.files.length > 0 ? run.maps.get(`position ${placed.index}`) : [];
    return {
      disk: disk.disk,
      rows: rows.map(({ track, cells }) => ({
        track,
        cells,
        tiers: cells.map((cell, k) => (cell === "." ? null : tiers.get(`${track}:${k + 1}`) ?? null)),
      })),
    };
  });
}

// Three dumps of the set that each lack a different sector, the third with
// an unmarked wrong copy too: the page merges them as kalmido-merge does,
// offers the merged image and the files cut from it, shows each sector's
// tier on the maps, and gives the digests kalmido-info --sums gives.
async function checkMerge(page, fixtures, out, viewport) {
  // The first named as the merged image is: it keeps its name, and the
  // merged image its own.
  const [first, ...rest] = fixtures.dumpImages;
  const dumps = [{ path: first, name: MERGED_NAME }, ...rest.map(asGiven)];
  await page.setInputFiles("#file-input", dumps.map(({ path, name }) => ({ name, mimeType: "application/octet-stream", buffer: readFileSync(path) })));
  await waitDone(page);
  const dumpsRun = fixtures.native(dumps);
  assert.notEqual(dumpsRun.report.merge, null, "the checker advises the merge");
  const expected = fixtures.nativeMerge(dumps);
  assert.equal(expected.status, 0);
  assert.equal(expected.infoReport.verdict.text, "set: complete, 34 of 34 files");
  await checkAgainstNative(page, dumpsRun, "three dumps", expected);
  // The headline is the merged image's verdict, in the colour of a
  // complete set; the dumps' own, not complete, stands under it, labelled.
  assert.equal(await page.textContent("#verdict"), expected.report.verdict.text, "the headline: the merge's verdict");
  assert.equal(await page.getAttribute("#verdict", "class"), "verdict complete");
  assert.notEqual(dumpsRun.report.verdict.state, "complete", "the dumps alone are not the set complete");
  assert.equal(
    (await page.innerText("#dumps-verdict-line")).replace(/\s+/g, " "),
    `The dumps as they are, before the merge: ${dumpsRun.report.verdict.text}`
  );
  const merged = await page.evaluate(() => {
    const { status, json, infoJson, files } = window.kalmidoLast.merged;
    return { status, json, infoJson, names: files.map((file) => file.name) };
  });
  assert.equal(merged.json, expected.json, "kalmido-merge's JSON");
  assert.equal(merged.status, expected.status, "kalmido-merge's status");
  assert.equal(merged.infoJson, expected.infoJson, "kalmido-info's JSON of the merged image");
  assert.equal(await page.textContent("#merged-verdict"), expected.report.verdict.text);
  assert.equal(await page.textContent("#report > .image h4"), MERGED_NAME, "the dump under the name it was given");

  const image = await downloaded(page, "#merged-image");
  assert.equal(image.name, "merged.d88");
  assert.ok(Buffer.compare(image.bytes, expected.image) === 0, "merged.d88 as kalmido-merge writes it");
  await checkZipDownload(page, "#merged-download-all", "kalmido-merged-files.zip", expected.files, "the merged image's files");
  assert.equal(await page.locator("#merged-files li[data-state='complete']").count(), 34, "every file cut from it complete");
  const sums = await downloaded(page, "#merged-sums");
  assert.equal(sums.name, "SHA256SUMS");
  assert.equal(sums.bytes.toString(), expected.sums, "the merged files' digests as kalmido-info --sums gives them");
  assert.equal((await downloaded(page, "#sums")).bytes.toString(), expected.dumpSums, "the dumps' digests as kalmido-info --sums gives them");

  await openAll(page);
  assert.equal(await page.textContent("#merged .merged-disk[data-disk='0'] summary"), "Its file and the map of its sectors", "disk 0's one file");
  const maps = await shownMergedMaps(page);
  assert.deepEqual(maps, expectedMergedMaps(expected), "the merged maps, with each sector's tier");
  const contested = page.locator("#merged .map td[data-tier='contested']");
  assert.equal(await contested.count(), 1, "the wrong copy lost: its sector contested");
  assert.match(await contested.getAttribute("title"), /^MUS100, sector read; contested: .*; from dump 1$/);
  assert.ok((await page.locator("#merged .map td[data-tier='clean']").count()) > 100, "the rest clean");
  assert.equal(await page.textContent("#merged .rereads"), "no track to read again");
  await noOverflow(page, "the merge's report");
  if (viewport === "phone") {
    await fullMaps(page, 390);
  }
  await page.locator("#merged").screenshot({ path: join(out, `merged-${viewport}.png`) });
  await page.locator("#merged .merged-disk[data-disk='1'] .disk-map").scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(out, `merged-${viewport}-screen.png`) });

  // One dump of each disk is nothing to merge.
  await page.setInputFiles("#file-input", fixtures.diskImages);
  await waitDone(page);
  assert.ok(await page.locator("#merged").isHidden(), "no merge of four different disks");
}

// Floppy captures as they come, beside the sample as another read of the
// set: disk 1's gzipped, the other three and a disk of no set in a zip.
// The page inflates them, the module decodes them, and each disk of the
// set, read twice, is merged; the other disk is converted, after the
// set's.
async function checkCaptures(page, fixtures, out, viewport) {
  const { captures, otherCapture } = fixtures;
  const zipped = [captures[0], captures[2], captures[3], otherCapture];
  await drop(page, [
    { name: "kalmido-sample.d88", bytes: fixtures.sample },
    { name: `${basename(captures[1])}.gz`, bytes: gzipSync(readFileSync(captures[1])) },
    { name: "captures.zip", bytes: zipOf(zipped.map((path) => ({ name: `captures/${basename(path)}`, data: readFileSync(path) }))) },
  ]);
  await waitDone(page);
  const images = [fixtures.sampleImage, captures[1], ...zipped].map(asGiven);
  const dumpsRun = fixtures.native(images);
  const expected = fixtures.nativeMerge(images);
  assert.equal(expected.status, 0, "the captures merge and convert cleanly");
  assert.deepEqual(
    expected.report.converted.map(({ path, position }) => [path, position]),
    [[basename(otherCapture), 4]],
    "the other disk after the set's"
  );
  await checkAgainstNative(page, dumpsRun, "captures gzipped and zipped", expected);
  const merged = await page.evaluate(() => {
    const { status, json, infoJson } = window.kalmidoLast.merged;
    return { status, json, infoJson };
  });
  assert.equal(merged.json, expected.json, "captures: kalmido-merge's JSON");
  assert.equal(merged.status, expected.status, "captures: kalmido-merge's status");
  assert.equal(merged.infoJson, expected.infoJson, "captures: kalmido-info's JSON of the merged image");
  assert.equal(await page.textContent("#verdict"), expected.report.verdict.text, "captures: the merge's verdict");
  assert.ok(Buffer.compare((await downloaded(page, "#merged-image")).bytes, expected.image) === 0, "captures: merged.d88 as kalmido-merge writes it");
  assert.deepEqual(
    await page.$$eval("#merged .converted", (lines) => lines.map((line) => line.textContent)),
    expected.report.converted.map((disk) => disk.text),
    "captures: the disk converted, in the merge's words"
  );
  assert.deepEqual(await statusLines(page), [`captures.zip: captures/${basename(otherCapture)}: no disk of the set found`, "6 images: 34 files written."]);
  await noOverflow(page, "the captures' merge");
  await page.locator("#merged").screenshot({ path: join(out, `captures-merged-${viewport}.png`) });
  assert.deepEqual(
    await page.$$eval("#report > .image h4", (heads) => heads.map((head) => head.textContent)),
    ["kalmido-sample.d88", `${basename(captures[1])}.gz`, ...zipped.map((path) => `captures.zip: captures/${basename(path)}`)],
    "each capture under the file it came in"
  );
}

// The endings of the names kalmido-info takes as images', as the page says them.
const IMAGE_ENDINGS = ".d88, .d77, .d68, .d98, .88d, .98d, .d8u, .scp or .hfe";

async function checkZips(page, fixtures) {
  const { sample, damaged, work } = fixtures;
  const deflated = deflateRawSync(sample);
  const cases = [
    { what: "a ZIP64 zip", bytes: zipCommand(work, ["-fz", "OUT", "kalmido-sample.d88"]) },
    {
      what: "a streamed zip, with a data descriptor",
      bytes: zipCommand(work, ["OUT", "-"], sample),
      images: [{ path: fixtures.sampleImage, name: "-" }],
    },
    {
      what: "a zip of two images, with a macOS resource fork",
      bytes: zipOf([
        { name: "set/damaged.d88", data: damaged },
        { name: "__MACOSX/set/._damaged.d88", data: Buffer.from("fork") },
        { name: "set/kalmido-sample.d88", data: sample },
      ]),
      images: [fixtures.damagedImage, fixtures.sampleImage],
      merged: true,
    },
    {
      what: "a zip of an image beside a text file",
      bytes: zipOf([
        { name: "notes.txt", data: Buffer.from("Disk 2 of the set, dumped twice.\n") },
        { name: "disk2.d88", data: readFileSync(fixtures.diskImages[2]) },
      ]),
      images: [fixtures.diskImages[2]],
      lines: [`given.zip: notes.txt is not read, as it is no ${IMAGE_ENDINGS} image`, "given.zip: disk2.d88: 14 files written."],
    },
    {
      what: "a zip of a .d68 image beside a text file, read by kalmido-info's rule",
      bytes: zipOf([
        { name: "notes.txt", data: Buffer.from("notes") },
        { name: "game.D68", data: sample },
      ]),
      images: [{ path: fixtures.sampleImage, name: "game.D68" }],
      lines: [`given.zip: notes.txt is not read, as it is no ${IMAGE_ENDINGS} image`, "given.zip: game.D68: 34 files written."],
    },
    {
      what: "a zip of no image",
      bytes: zipOf([
        { name: "notes.txt", data: Buffer.from("notes") },
        { name: "readme.txt", data: Buffer.from("readme") },
      ]),
      message: new RegExp(`^given\\.zip holds no ${IMAGE_ENDINGS.replace(/\./g, "\\.")} image: notes\\.txt, readme\\.txt\\.$`),
    },
    {
      what: "a zip bomb that declares its size",
      bytes: zipOf([{ name: "a.d88", data: Buffer.alloc(0), compressed: fixtures.bomb, declared: 1 << 30, crc: 0 }]),
      message: /is too large: a\.d88 would be 1073741824 bytes, past the 128 MiB of images the page reads at a time\. On a computer, kalmido-extract reads it: unzip -p given\.zip a\.d88 \| kalmido-extract \/dev\/stdin; or give the page the images themselves/,
    },
    {
      what: "a zip bomb that declares less",
      bytes: zipOf([{ name: "a.d88", data: Buffer.alloc(0), compressed: fixtures.bomb, declared: 526080, crc: 0 }]),
      message: /is damaged: a\.d88 holds more than the 526080 bytes its directory declares/,
    },
    {
      what: "a CRC error",
      bytes: zipOf([{ name: "a.d88", data: sample, crc: (zlibCrc32(sample) ^ 1) >>> 0 }]),
      message: /is damaged: a\.d88 fails its CRC-32 check/,
    },
    {
      what: "a cut-off zip",
      bytes: zipOf([{ name: "a.d88", data: sample }]).subarray(0, 4000),
      message: /is cut short: the directory a zip keeps at its end is missing/,
    },
    {
      what: "a cut-off deflate stream",
      bytes: zipOf([{ name: "a.d88", data: sample, compressed: deflated.subarray(0, deflated.length >> 1) }]),
      message: /is damaged: a\.d88's compressed data cannot be read/,
    },
    {
      what: "an encrypted zip",
      bytes: zipCommand(work, ["-P", "secret", "OUT", "kalmido-sample.d88"]),
      message: /is encrypted \(kalmido-sample\.d88 needs a password\)/,
    },
  ];
  for (const { what, bytes, message, images = [fixtures.sampleImage], lines, merged = false } of cases) {
    await drop(page, [{ name: "given.zip", bytes }]);
    const { state, status } = await settled(page);
    if (message) {
      assert.equal(state, "error", `${what}: ${status}`);
      assert.match(status, message, what);
      assert.ok(status.startsWith("given.zip "), `${what}: ${status}`);
      assert.ok(await page.locator("#result").isHidden(), `${what}: no result shown`);
    } else {
      assert.equal(state, "done", `${what}: ${status}`);
      await checkAgainstNative(page, fixtures.native(images), what, merged ? fixtures.nativeMerge(images) : null);
      if (lines) {
        assert.deepEqual(await statusLines(page), lines, what);
      }
    }
  }

  // The cap counts the images a zip holds, not the zip: a small image
  // beside an entry larger than the cap is read, the other entry named.
  await page.setInputFiles("#file-input", fixtures.largeZip);
  await waitDone(page);
  await checkAgainstNative(page, fixtures.native([fixtures.sampleImage]), "a small image beside a large entry");
  assert.deepEqual(await statusLines(page), [
    `large.zip: backup.bin is not read, as it is no ${IMAGE_ENDINGS} image`,
    "large.zip: kalmido-sample.d88: 34 files written.",
  ]);
}

// Holds the next load of the page's current worker just before the tools
// run, through the worker's test hook: the load is slow by construction.
async function holdNextLoad(page) {
  await page.waitForFunction(() => document.body.dataset.state !== "working");
  for (let tries = 0; page.workers().length !== 1; ++tries) {
    assert.ok(tries < 100, `the page has one worker, not ${page.workers().length}`);
    await page.waitForTimeout(50);
  }
  await page.workers()[0].evaluate(() => {
    self.kalmidoHold = new Promise(() => {});
  });
}

async function checkHostileAndLastDrop(page, fixtures) {
  // The hostile zip, held before the tools run: the page goes on drawing
  // while the worker is busy, shows how long it has worked, and stops it
  // when asked.
  await holdNextLoad(page);
  await drop(page, [{ name: "hostile.zip", bytes: fixtures.hostileZip }]);
  await page.waitForFunction(() => /^Checking/.test(document.getElementById("status").textContent));
  const elapsed = await page.textContent("#elapsed");
  const frames = await framesOver(page, 1000);
  assert.equal(await page.evaluate(() => document.body.dataset.state), "working", "the hostile image is still being read");
  assert.ok(frames > 1, `the page went on drawing: ${frames} frames`);
  assert.notEqual(await page.textContent("#elapsed"), elapsed, "the time worked goes on");
  await page.click("#stop");
  const stopped = await settled(page);
  assert.equal(stopped.state, "stopped", stopped.status);
  assert.equal(stopped.status, "Stopped: hostile.zip was not finished, so nothing of it is shown.");
  assert.ok(await page.locator("#result").isHidden());

  // Stop says what it ended, several files as several.
  await holdNextLoad(page);
  await drop(page, ["a.d88", "b.d88"].map((name) => ({ name, bytes: fixtures.sample })));
  await page.waitForFunction(() => /^Checking/.test(document.getElementById("status").textContent));
  await page.click("#stop");
  assert.equal((await settled(page)).status, "Stopped: 2 files were not finished, so nothing of them is shown.");

  // Two quick drops: the hostile image, held, then the sample 10 ms
  // later. The sample's result is shown, and stays.
  await holdNextLoad(page);
  await drop(page, [{ name: "hostile.zip", bytes: fixtures.hostileZip }]);
  await page.waitForTimeout(10);
  await drop(page, [{ name: "kalmido-sample.d88", bytes: fixtures.sample }]);
  await waitDone(page);
  await page.waitForTimeout(1500);
  assert.equal(await page.evaluate(() => document.body.dataset.state), "done");
  await checkAgainstNative(page, fixtures.native([fixtures.sampleImage]), "the last of two drops");
}

async function checkNamesAndForeign(page, fixtures) {
  // Disk names of random CP932 bytes read as the native tool reads them,
  // and as the browser's own Shift_JIS decoder reads them.
  await page.setInputFiles("#file-input", fixtures.namesImage);
  await waitDone(page);
  await checkAgainstNative(page, fixtures.native([fixtures.namesImage]), "random CP932 names");
  const [image] = JSON.parse(await page.evaluate(() => window.kalmidoLast.json)).images;
  const browserNames = await page.evaluate(
    (hexes) => hexes.map((hex) => new TextDecoder("shift_jis").decode(Uint8Array.from(hex.match(/../g), (h) => parseInt(h, 16)))),
    image.disks.map((disk) => disk.nameHex)
  );
  assert.deepEqual(image.disks.map((disk) => disk.name), browserNames, "names as the WHATWG Shift_JIS decoder reads them");
  assert.ok(await page.locator("#files-none").isVisible(), "no file written is said");

  // Files that are no image: kalmido-info's line on each, and what to do,
  // nothing else.
  const foreigners = [
    { path: "/bin/ls", name: "ls" },
    { path: fixtures.sevenZipFile, name: basename(fixtures.sevenZipFile) },
  ];
  for (const given of [foreigners.slice(0, 1), foreigners]) {
    await page.setInputFiles("#file-input", given.map(({ path, name }) => ({ name, mimeType: "application/octet-stream", buffer: readFileSync(path) })));
    const foreign = await page.evaluate(async () => {
      while (["loading", "working"].includes(document.body.dataset.state)) {
        await new Promise((done) => setTimeout(done, 50));
      }
      return { state: document.body.dataset.state, lines: [...document.querySelectorAll("#status > span")].map((span) => span.textContent) };
    });
    assert.equal(foreign.state, "foreign", foreign.lines.join(" "));
    const { report } = fixtures.native(given);
    assert.deepEqual(foreign.lines, expectedShown(report, given.map(({ name }) => name)).images.flatMap((image) => image.foreign));
    assert.ok(await page.locator("#result").isHidden());
  }
  await noOverflow(page, "the lines on files that are no image");

  // Beside an image, the status line says what the tool says of each file
  // that yields nothing: a file plainly foreign its sentence, a D88 image
  // with no disk of the set that; never that it was read.
  const mixed = [fixtures.sampleImage, { path: "/bin/ls", name: "ls" }, fixtures.namesImage];
  await page.setInputFiles("#file-input", mixed.map(asGiven).map(({ path, name }) => ({ name, mimeType: "application/octet-stream", buffer: readFileSync(path) })));
  await waitDone(page);
  const mixedRun = fixtures.native(mixed);
  await checkAgainstNative(page, mixedRun, "an image beside a program and a D88 of no set disk");
  const lsLine = `ls: ${mixedRun.report.images[1].foreign.message}`;
  assert.deepEqual(await statusLines(page), [lsLine, "names.d88: no disk of the set found", "3 images: 34 files written."]);
  assert.match(lsLine, /^ls: not a D88 image: /);

  // A gzipped image is inflated by the browser and read as the image.
  await page.setInputFiles("#file-input", fixtures.gzippedImage);
  await waitDone(page);
  await checkAgainstNative(page, fixtures.native([{ path: fixtures.sampleImage, name: "kalmido-sample.d88" }]), "a gzipped image");
  assert.equal(await page.textContent("#report h4"), "kalmido-sample.d88.gz");
  // Inflating stops at the cap: gzip declares no size to trust.
  await page.setInputFiles("#file-input", { name: "bomb.d88.gz", mimeType: "application/gzip", buffer: fixtures.gzipBomb });
  const bomb = await settled(page);
  assert.equal(bomb.state, "error", bomb.status);
  assert.match(bomb.status, /^bomb\.d88\.gz is too large: inflated, it holds more than the 128 MiB .* gzip -dc bomb\.d88\.gz \| kalmido-extract \/dev\/stdin\.$/);

  // More images than kalmido-info judges at once are refused, unread.
  await drop(page, Array.from({ length: 17 }, (_, i) => ({ name: `disk${i}.d88`, bytes: Buffer.alloc(0) })));
  const many = await settled(page);
  assert.equal(many.state, "error", many.status);
  assert.match(many.status, /^These are more than 16 images: the page reads at most 16 at a time/);

  // A file past the page's cap is refused before it is read.
  await page.setInputFiles("#file-input", fixtures.hugeImage);
  const huge = await settled(page);
  assert.equal(huge.state, "error", huge.status);
  assert.match(huge.status, /^huge\.d88 is too large: 419430400 bytes, past the 128 MiB of images the page reads at a time/);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Milliseconds from choosing the files to the verdict on the page.
async function timeToVerdict(page, files) {
  await page.evaluate(() => {
    document.getElementById("file-input").addEventListener("change", () => (window.chosenAt = performance.now()), { capture: true, once: true });
  });
  await page.setInputFiles("#file-input", files);
  const shownAt = await page.waitForFunction(
    () => !document.getElementById("result").hidden && document.getElementById("verdict").textContent !== "" && performance.now(),
    null,
    { polling: "raf", timeout: 60000 }
  );
  const ms = (await shownAt.jsonValue()) - (await page.evaluate(() => window.chosenAt));
  await waitDone(page);
  return ms;
}

// The longest gap between animation frames while the files are taken,
// from the drop to the last of the report drawn; the files are made
// before, as making them is the test's work, not the page's.
async function longestFrameGap(page, files) {
  await holdDrop(page, files);
  await page.evaluate(() => {
    const watch = { longest: 0, last: performance.now(), on: true };
    const tick = (now) => {
      watch.longest = Math.max(watch.longest, now - watch.last);
      watch.last = now;
      if (watch.on) {
        requestAnimationFrame(tick);
      }
    };
    requestAnimationFrame(tick);
    window.frameWatch = watch;
  });
  await letDrop(page);
  await waitDone(page);
  return page.evaluate(() => {
    window.frameWatch.on = false;
    return window.frameWatch.longest;
  });
}

// The resident peak of the browser's page processes started after `before`.
function rendererPeaks(before) {
  const parents = new Map();
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      parents.set(Number(pid), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone already
    }
  }
  const ours = (pid) => {
    for (let at = pid; at > 1; at = parents.get(at) ?? 0) {
      if (at === process.pid) {
        return true;
      }
    }
    return false;
  };
  const peaks = new Map();
  for (const pid of parents.keys()) {
    try {
      if (!before.has(pid) && ours(pid) && readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer")) {
        peaks.set(pid, Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024);
      }
    } catch {
      // gone already
    }
  }
  return peaks;
}

// A page of its own for the largest loads, and the page processes that
// were there before it, to tell its own from them.
async function largeLoadPage(browser, origin) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const before = new Set(rendererPeaks(new Set()).keys());
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => document.body.dataset.state === "ready");
  return { context, page, before };
}

// The largest loads: sixteen images of 64 disks each, the most images
// kalmido-info takes at once; and six 64-disk images of 21 MiB, the most
// the cap takes, as six names for the one image (the picker names a file
// by its own).
function largeLoads(fixtures) {
  const copies = fixtures.tinyDisksReads.map((path, i) => ({ path, name: `copy${i + 1}.d88` }));
  const six = Array.from({ length: 6 }, (_, i) => {
    const path = join(fixtures.work, `large${i + 1}.d88`);
    linkSync(fixtures.largeImage, path);
    return path;
  });
  return { copies, six };
}

// The largest loads give what the native tools give, and the page holds
// the tools' output in at most 4 times its size.
async function checkLargeLoads(browser, origin, fixtures) {
  const { context, page } = await largeLoadPage(browser, origin);
  const { copies, six } = largeLoads(fixtures);
  await drop(page, copies.map(({ name, path }) => ({ name, bytes: readFileSync(path) })));
  await waitDone(page);
  const copiesRun = fixtures.native(copies);
  assert.equal(await page.evaluate(() => window.kalmidoLast.json), copiesRun.json, "16 images of 64 disks: kalmido-info's JSON");
  // Reads of one disk of the set are merged, though their files agree:
  // the merge's verdict heads the checker's.
  assert.equal(copiesRun.report.mergeReason, "several-reads");
  assert.equal(await page.textContent("#dumps-verdict"), copiesRun.report.verdict.text);
  const mergeVerdict = await page.evaluate(() => JSON.parse(window.kalmidoLast.merged.json).verdict.text);
  assert.equal(await page.textContent("#verdict"), mergeVerdict);

  await page.setInputFiles("#file-input", fixtures.largeImage);
  await waitDone(page);
  await checkAgainstNative(page, fixtures.native([fixtures.largeImage]), "a 64-disk image of 21 MiB");

  await page.setInputFiles("#file-input", six);
  await waitDone(page);
  const sixRun = fixtures.native(six);
  assert.equal(await page.evaluate(() => window.kalmidoLast.json), sixRun.json, "six 64-disk images: kalmido-info's JSON");
  // Six names of one file are one read: nothing to merge.
  assert.equal(sixRun.report.mergeReason, null);
  assert.ok(await page.locator("#merged").isHidden(), "no merge of one read named six times");
  const { outputBytes, peakOutputBytes } = await page.evaluate(() => window.kalmidoLast.figures);
  assert.ok(peakOutputBytes <= 4 * outputBytes, `the output held at most 4 times its size: ${peakOutputBytes} of ${outputBytes} bytes`);
  await context.close();
}

// The figures of the largest loads: the longest gap between frames while
// the sixteen images are taken; the time to the verdict of the sample and
// of the 64-disk image, 5 loads each in turn; and for the six images the
// time, the tools' output held and the page process's resident peak.
async function benchLargeLoads(browser, origin, fixtures) {
  const { context, page, before } = await largeLoadPage(browser, origin);
  const { copies, six } = largeLoads(fixtures);
  const gap = await longestFrameGap(page, copies.map(({ name, path }) => ({ name, bytes: readFileSync(path) })));
  console.log(`16 images of 64 disks (${copies.length * 64} disks): longest gap between frames ${gap.toFixed(0)} ms`);

  const times = { sample: [], large: [] };
  for (let i = 0; i < 5; ++i) {
    times.sample.push(await timeToVerdict(page, fixtures.sampleImage));
    times.large.push(await timeToVerdict(page, fixtures.largeImage));
  }
  const sample = median(times.sample);
  const large = median(times.large);
  console.log(
    `time to the verdict, median of 5: sample ${sample.toFixed(0)} ms, 64-disk image of 21 MiB ${large.toFixed(0)} ms ` +
      `(${(large / sample).toFixed(2)} x); each: sample ${times.sample.map((t) => t.toFixed(0)).join(", ")}; ` +
      `64 disks ${times.large.map((t) => t.toFixed(0)).join(", ")}; ` +
      `the worker's last load of it, in ms: ${JSON.stringify(await page.evaluate(() => window.kalmidoLast.figures.phases))}`
  );

  const started = Date.now();
  await page.setInputFiles("#file-input", six);
  await waitDone(page);
  const took = Date.now() - started;
  const { outputBytes, peakOutputBytes } = await page.evaluate(() => window.kalmidoLast.figures);
  const peak = Math.max(0, ...rendererPeaks(before).values());
  console.log(
    `six 64-disk images (${(6 * readFileSync(fixtures.largeImage).length / 1048576).toFixed(0)} MiB): done in ${took} ms; ` +
      `the tools' output ${outputBytes} bytes, held at most ${peakOutputBytes} bytes (${(peakOutputBytes / outputBytes).toFixed(2)} x); ` +
      `peak resident memory of the page's process ${(peak / 1048576).toFixed(0)} MiB`
  );
  await context.close();
}

async function checkViewport(browser, origin, fixtures, out, viewport) {
  const phone = viewport === "phone";
  const context = await browser.newContext({
    acceptDownloads: true,
    viewport: phone ? { width: 390, height: 844 } : { width: 1280, height: 900 },
    isMobile: phone,
    hasTouch: phone,
  });
  const page = await context.newPage();
  const requests = [];
  const problems = [];
  page.on("request", (r) => requests.push(r));
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("console", (message) => message.type() === "error" && problems.push(message.text()));
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => document.body.dataset.state === "ready");

  // Touch screens are not asked to drop; the keyboard reaches the picker.
  assert.equal(await page.locator("#drop-zone .pointer-only").isVisible(), !phone, "the drop wording");
  assert.equal(await page.locator("#drop-zone .touch-only").isVisible(), phone, "the touch wording");
  assert.equal(await page.innerText("#status"), phone ? "Ready: choose an image." : "Ready: choose an image or drop one here.");
  if (!phone) {
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.parentElement.id), "intro", "the introduction's fold first");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "file-input");
  }
  await noOverflow(page, "the empty page");

  await checkSampleAndDamage(page, fixtures, out, viewport);
  assert.equal(await page.$eval("#intro", (intro) => intro.open), false, "the introduction folds away once something is loaded");
  if (phone) {
    const verdictTop = await page.evaluate(() => document.getElementById("verdict").getBoundingClientRect().top);
    assert.ok(verdictTop >= 0 && verdictTop < 844, `the verdict is on the first screen: ${verdictTop}`);
  }
  await checkSeveral(page, fixtures);
  await checkMerge(page, fixtures, out, viewport);
  await checkZips(page, fixtures);
  await checkCaptures(page, fixtures, out, viewport);
  await checkHostileAndLastDrop(page, fixtures);
  await checkNamesAndForeign(page, fixtures);

  assert.deepEqual(problems, [], "no errors in the page");
  for (const r of requests) {
    assert.ok(r.url().startsWith(`${origin}/`) && r.method() === "GET", `only the page's own files: ${r.method()} ${r.url()}`);
  }
  await context.close();
}

async function checkServer(origin, site, work) {
  assert.equal(await get(origin, "/%E0%A4%A"), 400, "a bad URL is a bad request");
  assert.equal(await get(origin, "/../../etc/passwd"), 404);
  // A link in the site to a file outside it is refused; one to a file of
  // the site is followed.
  const outside = join(work, "outside.html");
  writeFileSync(outside, "<p>not the page's</p>");
  const links = { [join(site, "outside-link.html")]: outside, [join(site, "inside-link.html")]: join(site, "index.html") };
  try {
    for (const [link, target] of Object.entries(links)) {
      symlinkSync(target, link);
    }
    assert.equal(await get(origin, "/outside-link.html"), 404, "a link out of the site is refused");
    assert.equal(await get(origin, "/inside-link.html"), 200, "a link inside the site is followed");
  } finally {
    for (const link of Object.keys(links)) {
      rmSync(link, { force: true });
    }
  }
  assert.equal(await get(origin, "/"), 200, "the server is still up");
}

function makeFixtures(native, work) {
  const sampleImage = join(native, "kalmido-sample.d88");
  const sample = readFileSync(sampleImage);
  writeFileSync(join(work, "kalmido-sample.d88"), sample);
  const damagedImage = join(work, "damaged.d88");
  const damaged = sample.subarray(0, 254996);
  writeFileSync(damagedImage, damaged);
  // 400 MB that take no room: a sparse file.
  const hugeImage = join(work, "huge.d88");
  writeFileSync(hugeImage, "");
  truncateSync(hugeImage, 400 << 20);
  // The set kept as four images, one a disk.
  const diskImages = [0, 1, 2, 3].map((n) => {
    const path = join(work, `disk${n}.d88`);
    writeFileSync(path, sample.subarray(n * DISK_SIZE, (n + 1) * DISK_SIZE));
    return path;
  });
  const markedImage = join(work, "marked.d88");
  writeFileSync(markedImage, withDataCrcError(sample));
  // Three reads of the set, each with a different sector marked, the
  // third with a sector of MUS100 read as zeros unmarked as well: each
  // sector is sound in at least two of them.
  const dumpImages = [
    { marked: [{ disk: 0, track: 76, r: 1 }] },
    { marked: [{ disk: 2, track: 48, r: 16 }] },
    { marked: [{ disk: 3, track: 65, r: 8 }], zeroed: [{ disk: 1, track: 75, r: 7 }] },
  ].map((changes, i) => {
    const path = join(work, `read${i + 1}.d88`);
    writeFileSync(path, dumpOf(sample, changes));
    return path;
  });
  const brokenHeaderImage = join(work, "broken-header.d88");
  const broken = Buffer.from(sample);
  broken.writeUInt32LE(0x7fffffff, DISK_SIZE + 0x1c);
  writeFileSync(brokenHeaderImage, broken);
  const gzippedImage = join(work, "kalmido-sample.d88.gz");
  writeFileSync(gzippedImage, gzipSync(sample));
  // Sixteen reads of 64 tiny disks, each read told from the others by its
  // first disk's name, as no copy of a file would be: reads of their own.
  const tinyDisks = Buffer.concat(Array(64).fill(bootDisk(bootSectorOf(sample, 1))));
  const tinyDisksReads = Array.from({ length: 16 }, (_, i) => {
    const path = join(work, `tiny-disks-${i + 1}.d88`);
    const read = Buffer.from(tinyDisks);
    read.write(`read ${i + 1}`, 0, "latin1");
    writeFileSync(path, read);
    return path;
  });
  // 64 disks of 336 KiB: six of them are as much as the page's cap takes.
  const largeImage = join(work, "sixty-four.d88");
  writeFileSync(largeImage, sixtyFourDisks(sample, 336 * 1024));
  const largeZip = join(work, "large.zip");
  writeFileSync(largeZip, zipOf([
    { name: "kalmido-sample.d88", data: sample },
    { name: "backup.bin", data: Buffer.alloc(130 << 20, 0xe5), stored: true },
  ]));
  // The sample's captures: its four disks, and a disk of no set.
  const captures = ["disk0.scp", "disk1.scp", "disk2.hfe", "disk3.hfe"].map((name) => join(native, `kalmido-sample-${name}`));
  const otherCapture = join(native, "kalmido-sample-other.hfe");
  const sevenZipFile = join(work, "images.7z");
  writeFileSync(sevenZipFile, Buffer.concat([Buffer.from([0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c, 0, 4]), Buffer.alloc(3000, 0x5a)]));
  const namesImage = join(work, "names.d88");
  writeFileSync(namesImage, Buffer.concat(randomNames(24, Date.now() % 100000).map(namedDisk)));
  // 64 disks of 164 tracks, 50,000 empty records long: 51 MB, zipped to
  // about 100 KB, that keep kalmido-info busy for a minute.
  const hostileZip = zipOf([{ name: "hostile.d88", data: hostileImage(bootSectorOf(sample, 1), 64, 50000) }]);
  return {
    sample,
    sampleImage,
    damaged,
    damagedImage,
    diskImages,
    markedImage,
    dumpImages,
    brokenHeaderImage,
    gzippedImage,
    captures,
    otherCapture,
    sevenZipFile,
    largeZip,
    tinyDisksReads,
    largeImage,
    gzipBomb: gzipSync(Buffer.alloc(129 << 20)),
    namesImage,
    hugeImage,
    work,
    hostileZip,
    bomb: zerosDeflated(64),
    native: (images, diskNo) => nativeRun(native, images, diskNo),
    nativeMerge: (images) => nativeMerge(native, images),
  };
}

async function main() {
  const { site, native, out, bench } = options();
  const needed = ["kalmido-sample.d88", "kalmido-sample-other.hfe", "bin/kalmido-extract", "bin/kalmido-info", "bin/kalmido-merge"];
  const lacking = needed.filter((path) => !existsSync(join(native, path)));
  if (lacking.length > 0) {
    throw new Error(
      `${native} lacks ${lacking.join(", ")} to compare with: run cmake --workflow --preset sample first`
    );
  }
  const work = mkdtempSync(join(tmpdir(), "kalmido-web-"));
  const fixtures = makeFixtures(native, work);
  const server = await startServer(site);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const args = ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--no-first-run"];
  if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox"); // Chromium's sandbox refuses to run as root
  }
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
  try {
    if (bench) {
      await benchLargeLoads(browser, origin, fixtures);
      return;
    }
    await checkServer(origin, site, work);
    for (const viewport of ["phone", "desktop"]) {
      await checkViewport(browser, origin, fixtures, out, viewport);
      console.log(`${viewport}: passed`);
    }
    await checkLargeLoads(browser, origin, fixtures);
    console.log("large loads: passed");
  } finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true });
  }
  console.log(`browser test passed; screenshots in ${out}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
