// The worker that runs the tools, so a long or hostile image never stops
// the page: the page can end this worker at any time and start another.
// It takes the files of one load (plain images, gzipped ones, or zips of
// them), reads the images out, runs kalmido-info --json once over them
// all, then kalmido-extract on each in turn in one folder; where the images
// are several dumps of the same disks, it merges them with kalmido-merge
// and cuts and checks the merged image too. It posts back what they said
// and the files they left: first the verdict, then each image's disks in
// small batches, so that no message costs the page more than a slice of
// its time, and last the files. Every message it posts carries the load's
// token. What is decided of the images (the verdict, whether to merge, the
// sentences, the map's signs) is the tools' JSON; the worker reads the
// archives and moves the messages.
//
// The messages, each {type, token, ...}:
//
// | from     | type     | carries                                                        |
// |----------|----------|----------------------------------------------------------------|
// | page     | start    | wasm: the compiled module, once for each worker                |
// | page     | load     | token; files: the File objects of a load; diskNo: -1, or 0-3   |
// | worker   | ready    | imageExtensions: the image endings in words, from the module   |
// | worker   | progress | stage: what is being done, or line: the tools' last line       |
// | worker   | result   | images: {name, label, size} each; info: {status, errors};      |
// |          |          | json: kalmido-info's bytes; report: its JSON without disks;    |
// |          |          | skipped: {file, entry} of each zip entry left; merging: the    |
// |          |          | JSON's mergeReason is not null; figures: {outputBytes, phases} |
// | worker   | disks    | image: its index; disks: a few of its disks of the JSON        |
// | worker   | files    | images: {name, label, size, extraction: {status, runs}} each;  |
// |          |          | files: {name, bytes} each written; kept: the JSON's state and  |
// |          |          | text of each kept copy, by name; sums: SHA256SUMS as text;     |
// |          |          | merged: null, or the merge's status, errors, json, report,     |
// |          |          | image, files, kept, sums and info {json, report} of the        |
// |          |          | merged image; figures: {peakOutputBytes, phases}               |
// | worker   | finished | nothing: the load is done                                      |
// | worker   | refused  | text: why the page does not take the load (cap, archive)       |
// | worker   | failed   | text: what went wrong running the tools                        |
import { MERGED_NAME } from "./names.js";
import { loadTools } from "./tools.js";
import {
  HEAD_SIZE,
  MAX_IMAGE_BYTES,
  MAX_IMAGE_TEXT,
  TooLarge,
  ZipProblem,
  bytesAt,
  gunzip,
  isGzip,
  isZip,
  readEntryBytes,
  zipEntries,
} from "./zip.js";

// Disks a message carries: a few, so that taking one in is quick.
const DISK_BATCH = 8;
// Progress lines posted at most this often, in milliseconds.
const PROGRESS_EVERY = 100;
// The names of a zip's entries listed in one message, at most.
const NAMES_LISTED = 20;
const GZIP_NAME = /\.gz$/i;
const utf8 = new TextDecoder("utf-8");
const cp932 = new TextDecoder("shift_jis");

let tools = null;
let token = 0;
let lastProgress = 0;

function post(type, fields = {}, transfer = []) {
  self.postMessage({ type, token, ...fields }, transfer);
}

function onLine(stream, bytes) {
  const now = performance.now();
  if (now - lastProgress >= PROGRESS_EVERY) {
    lastProgress = now;
    post("progress", { line: cp932.decode(bytes).trimEnd() });
  }
}

class LoadProblem extends Error {}

function tooMany() {
  const most = tools.maxImages();
  return new LoadProblem(
    `These are more than ${most} images: the page reads at most ${most} at a time, ` +
      `as kalmido-info judges at most ${most} together.`
  );
}

// What to do with an image past the cap: the command-line tool reads it,
// through a command whose names the module quotes; a name too long to
// quote gets the advice without the command.
function tooLargeAdvice(file, { entry, gzipped }) {
  const archive = tools.shellWord(file.name);
  if (entry !== null) {
    const image = tools.shellWord(entry);
    const command = archive && image ? `: unzip -p ${archive} ${image} | kalmido-extract /dev/stdin` : "";
    return ` On a computer, kalmido-extract reads it${command}; or give the page the images themselves, a few at a time.`;
  }
  if (gzipped && archive) {
    return ` On a computer, kalmido-extract reads it: gzip -dc ${archive} | kalmido-extract /dev/stdin.`;
  }
  return " kalmido-extract on a computer reads it.";
}

// A problem of an archive, said of the file it lies in.
function asLoadProblem(file, error) {
  if (error instanceof TooLarge) {
    return new LoadProblem(`${file.name} ${error.message}.${tooLargeAdvice(file, error)}`);
  }
  if (error instanceof ZipProblem) {
    return new LoadProblem(`${file.name} ${error.message}.`);
  }
  return error;
}

function tooLarge(file) {
  return asLoadProblem(
    file,
    new TooLarge(`is too large: ${file.size} bytes, past the ${MAX_IMAGE_TEXT} of images the page reads at a time`)
  );
}

// Folders, and the resource forks macOS adds to the zips it makes.
function isClutter(name) {
  return name.endsWith("/") || name.startsWith("__MACOSX/") || /(^|\/)\._/.test(name);
}

function listed(names) {
  const shown = names.slice(0, NAMES_LISTED).join(", ");
  return names.length > NAMES_LISTED ? `${shown} and ${names.length - NAMES_LISTED} more` : shown;
}

// The images a zip holds: its entries named as images by kalmido-info's
// rule, or its one file; the other entries are named as not read.
async function imagesOfZip(file, budget, room) {
  const entries = (await zipEntries(file)).filter((entry) => !isClutter(entry.name));
  const named = entries.filter((entry) => tools.namedAsImage(entry.name));
  const chosen = named.length > 0 ? named : entries.length === 1 ? entries : [];
  if (chosen.length === 0) {
    throw new ZipProblem(
      entries.length === 0
        ? "holds no file"
        : `holds no ${tools.imageExtensionsText()} image: ${listed(entries.map((e) => e.name))}`
    );
  }
  if (chosen.length > room) {
    throw tooMany();
  }
  const images = [];
  for (const entry of chosen) {
    post("progress", { stage: `Unzipping ${entry.name} from ${file.name}…` });
    const content = await readEntryBytes(file, entry, budget);
    budget -= content.length;
    images.push({ name: entry.name.replace(/^.*\//, ""), label: `${file.name}: ${entry.name}`, bytes: content });
  }
  const skipped = entries.filter((entry) => !chosen.includes(entry)).map((entry) => entry.name);
  return { images, skipped };
}

// A gzipped image, inflated by the browser, under its name without .gz.
async function imageOfGzip(file, budget) {
  post("progress", { stage: `Inflating ${file.name}…` });
  const bytes = await gunzip(file, budget);
  return { name: file.name.replace(GZIP_NAME, "") || file.name, label: file.name, bytes };
}

async function imagesOfFile(file, budget, room) {
  const head = await bytesAt(file, 0, HEAD_SIZE);
  try {
    if (isZip(head)) {
      return await imagesOfZip(file, budget, room);
    }
    if (isGzip(head)) {
      return { images: [await imageOfGzip(file, budget)], skipped: [] };
    }
  } catch (error) {
    throw asLoadProblem(file, error);
  }
  if (file.size > budget) {
    throw tooLarge(file);
  }
  return { images: [{ name: file.name, label: file.name, bytes: new Uint8Array(await file.arrayBuffer()) }], skipped: [] };
}

// The images of a load, within the cap, and the zip entries left unread.
async function readImages(files) {
  let budget = MAX_IMAGE_BYTES;
  const images = [];
  const skipped = [];
  for (const file of files) {
    const room = tools.maxImages() - images.length;
    if (room === 0) {
      throw tooMany();
    }
    post("progress", { stage: `Reading ${file.name}…` });
    const found = await imagesOfFile(file, budget, room);
    for (const image of found.images) {
      budget -= image.bytes.length;
      images.push(image);
    }
    skipped.push(...found.skipped.map((entry) => ({ file: file.name, entry })));
  }
  return { images, skipped };
}

// A browser test may set a promise here to hold a load at a known point,
// just before the tools run, so that a slow load is slow by construction.
// No page sets it.
async function testHold() {
  if (self.kalmidoHold) {
    await self.kalmidoHold;
  }
}

// The verdict comes first: kalmido-info over all the images, posted at
// once; then each image cut by kalmido-extract in the one folder, and the
// merge where the report says one is worth running; then the files they left.
async function runTools(images, diskNo, skipped) {
  const names = tools.prepare(images);
  post("progress", { stage: images.length === 1 ? `Checking ${images[0].label}…` : `Checking the ${images.length} images…` });
  await testHold();
  let at = performance.now();
  const info = tools.info(names, diskNo);
  at = phase("info", at);
  const report = parsed(info.stdout);
  // The checker says whether a merge is worth running, and why.
  const merging = report !== null && report.mergeReason !== null;
  postVerdict(images, info, report, skipped, merging);
  at = phase("verdict", at);
  const runs = images.map((image, i) => {
    post("progress", { stage: `Extracting ${image.label} (${i + 1} of ${images.length})…` });
    return { name: image.name, label: image.label, size: image.bytes.length, extraction: tools.extract(names[i], diskNo) };
  });
  at = phase("extract", at);
  const merge = merging ? mergeDumps(names) : null;
  if (merge !== null) {
    phase("merge", at);
  }
  postFiles(runs, report, merge);
}

// kalmido-merge over the images, then the merged image cut in a folder of
// its own and checked, so that its files and maps are the tools' own.
function mergeDumps(names) {
  post("progress", { stage: `Merging the ${names.length} dumps…` });
  const run = tools.merge(names);
  const merge = { status: run.status, errors: utf8.decode(run.stderr), json: run.stdout, report: parsed(run.stdout), image: run.image };
  if (run.image === null) {
    return { ...merge, files: [], kept: {}, sums: "", info: null };
  }
  post("progress", { stage: `Extracting ${MERGED_NAME}…` });
  const { info, files } = tools.checkMerged();
  const report = parsed(info.stdout);
  return {
    ...merge,
    files,
    info: { json: info.stdout, report },
    kept: report ? keptCopies(report) : {},
    sums: report ? sumsOf(report) : "",
  };
}

// The copy of each file the extractions left, by name, with the report's
// words on it: the one kept.
function keptCopies(report) {
  const kept = {};
  for (const image of report.images) {
    for (const disk of image.disks) {
      for (const file of disk.files.filter((f) => f.kept)) {
        kept[file.name] = { state: file.state, text: file.text };
      }
    }
  }
  return kept;
}

// The file kalmido-info --sums writes, from the lines its JSON carries.
function sumsOf(report) {
  return report.sums.map((line) => `${line}\n`).join("");
}

// kalmido-info's report, if it gave one.
function parsed(stdout) {
  try {
    return JSON.parse(utf8.decode(stdout));
  } catch {
    return null;
  }
}

// What the page is given of the merge, and the buffers it takes over.
function mergeMessage(merge) {
  if (merge === null) {
    return { merged: null, transfer: [] };
  }
  const buffers = [merge.json, merge.image, merge.info?.json, ...merge.files.map((file) => file.bytes)];
  return { merged: merge, transfer: buffers.filter((bytes) => bytes).map((bytes) => bytes.buffer) };
}

// The verdict and the report, without the disks, and whether the images
// are to be merged; then each image's disks in small batches.
function postVerdict(images, info, report, skipped, merging) {
  const outputBytes = info.stdout.length + info.stderr.length;
  post(
    "result",
    {
      images: images.map(({ name, label, bytes }) => ({ name, label, size: bytes.length })),
      info: { status: info.status, errors: utf8.decode(info.stderr) },
      json: info.stdout,
      report: report && { ...report, images: report.images.map(({ disks, ...image }) => image) },
      skipped,
      merging,
      figures: { outputBytes, phases },
    },
    [info.stdout.buffer]
  );
  if (report) {
    report.images.forEach((image, i) => {
      for (let first = 0; first < image.disks.length; first += DISK_BATCH) {
        post("disks", { image: i, disks: image.disks.slice(first, first + DISK_BATCH) });
      }
    });
  }
}

// What the extractions and the merge said and left.
function postFiles(runs, report, merge) {
  const written = tools.writtenFiles();
  const { merged, transfer } = mergeMessage(merge);
  post(
    "files",
    {
      images: runs,
      files: written,
      kept: report ? keptCopies(report) : {},
      sums: report ? sumsOf(report) : "",
      merged,
      figures: { peakOutputBytes: tools.peakOutput, phases },
    },
    [...written.map((file) => file.bytes.buffer), ...transfer]
  );
}

// How long each step of the latest load took, in milliseconds.
let phases = {};
function phase(name, started) {
  phases[name] = Math.round(performance.now() - started);
  return performance.now();
}

async function load({ files, diskNo }) {
  phases = {};
  const started = performance.now();
  try {
    const { images, skipped } = await readImages(files);
    phase("read", started);
    await runTools(images, diskNo, skipped);
    post("finished");
  } catch (error) {
    if (error instanceof LoadProblem) {
      post("refused", { text: error.message });
    } else {
      post("failed", { text: String(error && error.message ? error.message : error) });
    }
  }
}

// One load at a time, in the order asked; the first waits for the tools.
let start = null;
let queue = new Promise((resolve) => {
  start = resolve;
});
self.onmessage = ({ data }) => {
  if (data.type === "start") {
    start(
      loadTools(data.wasm, onLine).then(
        (loaded) => {
          tools = loaded;
          post("ready", { imageExtensions: tools.imageExtensionsText() });
        },
        (error) => post("failed", { text: `the tools could not start: ${error.message}` })
      )
    );
  } else if (data.type === "load") {
    queue = queue.then(async () => {
      token = data.token;
      await load(data);
      token = 0;
    });
  }
};
