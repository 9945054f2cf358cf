// The web page in a real browser, on a phone's width (390 px, touch) and a
// desktop's (1280 px): headless Chromium serves the page from 127.0.0.1,
// gives it the bundled sample, a damaged copy, several images at once,
// zips good and bad, a hostile image, disk names of random CP932 bytes and
// a file that is no image, and checks that what the page shows and gives
// are what the native tools say and write on the same images, that it
// stays responsive and can be stopped, and that it fits the window. Saves
// screenshots beside the build for a person to look at.
// Usage: node browser-test.mjs --site DIR --native BUILD_DIR --out DIR
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  existsSync,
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
import { deflateRawSync, gzipSync } from "node:zlib";
import { chromium } from "playwright-core";
import { imageNames, operandOf } from "../names.js";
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
  return { site: resolve(value("--site")), native: resolve(value("--native")), out: resolve(value("--out")) };
}

// ---- The native tools -----------------------------------------------------------

// An image as the page is given it: its path here, and the name the page
// knows it by (a zip entry's, or the file's own).
function asGiven(image) {
  return typeof image === "string" ? { path: image, name: basename(image) } : image;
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
  images.forEach((image, i) => symlinkSync(image.path, join(named, names[i])));
  const forced = diskNo >= 0 ? ["--as", String(diskNo)] : [];
  const info = spawnSync(join(native, "bin", "kalmido-info"), ["--json", ...forced, "--", ...names.map(operandOf)], { cwd: named });
  rmSync(dir, { recursive: true });
  return { files, statuses, json: info.stdout.toString(), report: JSON.parse(info.stdout), infoStatus: info.status };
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

// The sample with MUS105's first sector, on disk 1 at track 77 R 4 (the
// fourth record of the track), marked as a data CRC error when imaged.
function withDataCrcError(sample) {
  const image = Buffer.from(sample);
  const track = DISK_SIZE + image.readUInt32LE(DISK_SIZE + 0x20 + 4 * 77);
  image[track + 3 * RECORD_SIZE + STATUS_AT] = DATA_CRC_ERROR;
  return image;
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

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) {
      crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
    }
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// A zip of deflated entries, as an archiver makes one; `declared` sets the
// size the directory declares, `crc` the CRC-32 it gives.
function zipOf(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, data, compressed = deflateRawSync(data), declared = data.length, crc = crc32(data) } of entries) {
    const nameBytes = Buffer.from(name);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(8, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(compressed.length, 18);
    local.writeUInt32LE(declared, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(8, 10);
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

// Drops files on the drop zone as a person would; with `wait` false it
// returns as soon as the drop is made.
async function drop(page, files) {
  await page.evaluate(
    (files) => {
      const transfer = new DataTransfer();
      for (const { name, base64 } of files) {
        transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
      }
      const zone = document.getElementById("drop-zone");
      zone.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      zone.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    },
    files.map(({ name, bytes }) => ({ name, base64: Buffer.from(bytes).toString("base64") }))
  );
}

async function settled(page) {
  await page.waitForFunction(() => !["loading", "working"].includes(document.body.dataset.state), null, { timeout: 60000 });
  return page.evaluate(() => ({ state: document.body.dataset.state, status: document.getElementById("status").textContent }));
}

async function waitDone(page) {
  const { state, status } = await settled(page);
  assert.equal(state, "done", status);
}

async function noOverflow(page, what) {
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `${what}: the page is ${overflow} pixels wider than the window`);
}

// ---- What the page shows, against the native JSON ---------------------------------

const MAP_SIGNS = { missing: "-", short: "!" };

// A map cell as kalmido-info --map draws a sector: the file's letter, then
// - missing, ! short, ? read but marked by the imaging drive.
function cellOf(sector, letter) {
  const marked = sector.deletedMark !== 0 || sector.status !== 0;
  return `${letter}${MAP_SIGNS[sector.state] ?? (marked ? "?" : "")}`;
}

// The catalogued tracks of a disk, each as its 16 cells, from the JSON.
function mapOf(disk) {
  const rows = new Map();
  disk.files.forEach((file, j) => {
    for (const sector of file.sectors) {
      if (!rows.has(sector.track)) {
        rows.set(sector.track, Array(16).fill("."));
      }
      rows.get(sector.track)[sector.r - 1] = cellOf(sector, String.fromCharCode(65 + j));
    }
  });
  return [...rows.entries()].sort(([a], [b]) => a - b).map(([track, cells]) => ({ track, cells }));
}

// What the page should show of a report: every sentence as the JSON has it.
function expectedShown(report, labels) {
  return {
    verdict: report.verdict.text,
    images: report.images.map((image, i) => ({
      label: labels[i],
      foreign: image.foreign ? [`${labels[i]}: ${image.foreign.message}`, foreignAdvice(image.foreign)].filter((line) => line !== "") : [],
      disks:
        image.foreign && image.foreign.kind !== "unknown"
          ? []
          : image.disks.map((disk) => ({
              text: disk.text,
              boot: `boot sector: ${disk.boot.text}`,
              files: disk.files.map((file) => ({ name: file.name, state: file.state, text: file.text })),
              warnings: disk.warnings.map((w) => `warning: ${w.message}`),
              map: disk.files.length > 0 ? mapOf(disk) : [],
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

// What the page shows of its report, read from its elements.
async function shownReport(page) {
  return page.evaluate(() => {
    const texts = (root, selector) => [...root.querySelectorAll(selector)].map((node) => node.textContent);
    return {
      verdict: document.getElementById("verdict").textContent,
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
  });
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

// The page's report, file list and downloaded zip against the native run:
// the same JSON from the same images, every sentence shown as it holds
// it, the files byte for byte.
async function checkAgainstNative(page, expected, what) {
  const last = await page.evaluate(() => window.kalmidoLast);
  assert.equal(last.json, expected.json, `${what}: kalmido-info's JSON`);
  assert.equal(last.infoStatus, expected.infoStatus, `${what}: kalmido-info's status`);
  assert.deepEqual(
    last.images.map((image) => image.extractStatus),
    expected.statuses,
    `${what}: the extractions' statuses`
  );
  const labels = last.images.map((image) => image.label);
  assert.deepEqual(await shownReport(page), expectedShown(expected.report, labels), `${what}: the report shown`);
  assert.deepEqual(await shownFiles(page), expectedFiles(expected.report, expected.files), `${what}: the files listed`);
  assert.equal(await page.locator("#status", { hasText: "set:" }).count(), 0, `${what}: the verdict is shown once`);
  if (expected.files.size === 0) {
    assert.ok(await page.locator("#download-all").isHidden(), `${what}: no download offered for no files`);
    return;
  }
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-all")]);
  assert.equal(download.suggestedFilename(), "kalmido-files.zip");
  const zipped = unzipStored(readFileSync(await download.path()));
  assert.deepEqual([...zipped.keys()].sort(), [...expected.files.keys()].sort(), `${what}: the zip's files`);
  for (const [name, bytes] of expected.files) {
    assert.ok(Buffer.compare(zipped.get(name), bytes) === 0, `${what}: ${name} as the native tool writes it`);
  }
}

// Animation frames counted, and the longest gap between two, over `ms`.
async function framesOver(page, ms) {
  return page.evaluate(
    (ms) =>
      new Promise((done) => {
        const start = performance.now();
        let last = start;
        let frames = 0;
        let longest = 0;
        const tick = (now) => {
          frames += 1;
          longest = Math.max(longest, now - last);
          last = now;
          if (now - start < ms) {
            requestAnimationFrame(tick);
          } else {
            done({ frames, longest });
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
  // Two images at once, extracted in turn into one folder.
  await page.setInputFiles("#file-input", [fixtures.damagedImage, fixtures.sampleImage]);
  await waitDone(page);
  await checkAgainstNative(page, fixtures.native([fixtures.damagedImage, fixtures.sampleImage]), "two images");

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
  const legend = await page.locator(".disk[data-index='1'] .legend.signs").textContent();
  for (const sign of ["-", "!", "?", "."]) {
    assert.ok(legend.includes(sign), `the legend lists ${sign}: ${legend}`);
  }

  // A zip holding the sample, forced as disk 1.
  await page.selectOption("#disk-number", "1");
  const zipped = zipOf([{ name: "kalmido-sample.d88", data: fixtures.sample }]);
  await page.setInputFiles("#file-input", { name: "sample.zip", mimeType: "application/zip", buffer: zipped });
  await waitDone(page);
  await checkAgainstNative(page, fixtures.native([fixtures.sampleImage], 1), "zip forced as disk 1");
  await page.selectOption("#disk-number", "-1");
  await waitDone(page);
}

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
    },
    {
      what: "a zip bomb that declares its size",
      bytes: zipOf([{ name: "a.d88", data: Buffer.alloc(0), compressed: fixtures.bomb, declared: 1 << 30, crc: 0 }]),
      message: /is too large: a\.d88 would be 1073741824 bytes, past the 128 MiB/,
    },
    {
      what: "a zip bomb that declares less",
      bytes: zipOf([{ name: "a.d88", data: Buffer.alloc(0), compressed: fixtures.bomb, declared: 526080, crc: 0 }]),
      message: /is damaged: a\.d88 holds more than the 526080 bytes its directory declares/,
    },
    {
      what: "a CRC error",
      bytes: zipOf([{ name: "a.d88", data: sample, crc: (crc32(sample) ^ 1) >>> 0 }]),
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
  for (const { what, bytes, message, images = [fixtures.sampleImage] } of cases) {
    const started = Date.now();
    await drop(page, [{ name: "given.zip", bytes }]);
    const { state, status } = await settled(page);
    if (message) {
      assert.equal(state, "error", `${what}: ${status}`);
      assert.match(status, message, what);
      assert.ok(status.startsWith("given.zip "), `${what}: ${status}`);
      assert.ok(await page.locator("#result").isHidden(), `${what}: no result shown`);
    } else {
      assert.equal(state, "done", `${what}: ${status}`);
      await checkAgainstNative(page, fixtures.native(images), what);
    }
    assert.ok(Date.now() - started < 20000, `${what}: took ${Date.now() - started} ms`);
  }
}

async function checkHostileAndLastDrop(page, fixtures) {
  // The hostile zip: the page keeps drawing while the tools work, shows
  // how long they have worked, and stops them when asked.
  await drop(page, [{ name: "hostile.zip", bytes: fixtures.hostileZip }]);
  await page.waitForFunction(() => /^(Extracting|Checking)/.test(document.getElementById("status").textContent));
  const elapsed = await page.textContent("#elapsed");
  const { frames, longest } = await framesOver(page, 1000);
  assert.equal(await page.evaluate(() => document.body.dataset.state), "working", "the hostile image is still being read");
  assert.ok(frames >= 20 && longest < 300, `the page kept drawing: ${frames} frames, longest gap ${longest.toFixed(0)} ms`);
  assert.notEqual(await page.textContent("#elapsed"), elapsed, "the time worked goes on");
  await page.click("#stop");
  const stopped = await settled(page);
  assert.equal(stopped.state, "stopped", stopped.status);
  assert.ok(await page.locator("#result").isHidden());

  // Two quick drops: the hostile image, then the sample 10 ms later. The
  // sample's result is shown, and stays.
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
    { path: fixtures.gzippedImage, name: basename(fixtures.gzippedImage) },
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
  assert.match((await page.textContent("#status code")) ?? "", /gzip -dc kalmido-sample\.d88\.gz \| kalmido-info -$/);
  await noOverflow(page, "the lines on files that are no image");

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
  if (!phone) {
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "file-input");
  }
  await noOverflow(page, "the empty page");

  await checkSampleAndDamage(page, fixtures, out, viewport);
  if (phone) {
    assert.ok((await page.locator(".wide.overflowing .scroll-hint").count()) > 0, "a wide map says it scrolls");
    assert.ok(await page.locator(".wide.overflowing .scroll-hint .touch-only").first().isVisible());
    const verdictTop = await page.evaluate(() => document.getElementById("verdict").getBoundingClientRect().top);
    assert.ok(verdictTop >= 0 && verdictTop < 844, `the verdict is on the first screen: ${verdictTop}`);
  }
  await checkSeveral(page, fixtures);
  await checkZips(page, fixtures);
  await checkHostileAndLastDrop(page, fixtures);
  await checkNamesAndForeign(page, fixtures);

  assert.deepEqual(problems, [], "no errors in the page");
  for (const r of requests) {
    assert.ok(r.url().startsWith(`${origin}/`) && r.method() === "GET", `only the page's own files: ${r.method()} ${r.url()}`);
  }
  await context.close();
}

async function checkServer(origin) {
  assert.equal(await get(origin, "/%E0%A4%A"), 400, "a bad URL is a bad request");
  assert.equal(await get(origin, "/../../etc/passwd"), 404);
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
  const gzippedImage = join(work, "kalmido-sample.d88.gz");
  writeFileSync(gzippedImage, gzipSync(sample));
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
    gzippedImage,
    namesImage,
    hugeImage,
    work,
    hostileZip,
    bomb: zerosDeflated(64),
    native: (images, diskNo) => nativeRun(native, images, diskNo),
  };
}

async function main() {
  const { site, native, out } = options();
  const needed = ["kalmido-sample.d88", "bin/kalmido-extract", "bin/kalmido-info"];
  const lacking = needed.filter((path) => !existsSync(join(native, path)));
  if (lacking.length > 0) {
    throw new Error(
      `${native} lacks ${lacking.join(", ")} to compare with: run cmake --workflow --preset sample ` +
        "and cmake --build build/dev --target kalmido-info first"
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
    await checkServer(origin);
    for (const viewport of ["phone", "desktop"]) {
      const started = Date.now();
      await checkViewport(browser, origin, fixtures, out, viewport);
      console.log(`${viewport}: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    }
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
