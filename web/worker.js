// The worker that runs the tools, so a long or hostile image never stops
// the page: the page can end this worker at any time and start another.
// It takes the files of one load (plain images, or zips of them), reads the
// images out of the zips, runs kalmido-extract on each in turn in one
// folder, then kalmido-info --json once over them all, and posts back what
// they said and the files they left. Every message it posts carries the
// load's token.
import { loadTools } from "./tools.js";
import { MAX_IMAGE_BYTES, MAX_IMAGE_TEXT, ZipProblem, isZip, readEntryBytes, zipEntries } from "./zip.js";

// The most images kalmido-info judges at once.
const MAX_IMAGES = 16;
const utf8 = new TextDecoder("utf-8");

let tools = null;
let token = 0;

function post(type, fields = {}, transfer = []) {
  self.postMessage({ type, token, ...fields }, transfer);
}

const cp932 = new TextDecoder("shift_jis");
function onLine(stream, bytes) {
  post("progress", { line: cp932.decode(bytes).trimEnd() });
}

class LoadProblem extends Error {}

function tooMany() {
  return new LoadProblem(
    `These are more than ${MAX_IMAGES} images: the page reads at most ${MAX_IMAGES} at a time, ` +
      `as kalmido-info judges at most ${MAX_IMAGES} together.`
  );
}

function tooLarge(name, size) {
  return new LoadProblem(
    `${name} is too large: ${size} bytes, past the ${MAX_IMAGE_TEXT} of images the page reads at a time. ` +
      "kalmido-extract on a computer reads it."
  );
}

// Folders, and the resource forks macOS adds to the zips it makes.
function isClutter(name) {
  return name.endsWith("/") || name.startsWith("__MACOSX/") || /(^|\/)\._/.test(name);
}

// The images a zip holds: its .d88 entries, or its one file.
async function imagesOfZip(file, bytes, budget, room) {
  try {
    const entries = zipEntries(bytes).filter((entry) => !isClutter(entry.name));
    const named = entries.filter((entry) => /\.d88$/i.test(entry.name));
    const chosen = named.length > 0 ? named : entries.length === 1 ? entries : [];
    if (chosen.length === 0) {
      throw new ZipProblem("holds no .d88 image");
    }
    if (chosen.length > room) {
      throw tooMany();
    }
    const images = [];
    for (const entry of chosen) {
      post("progress", { stage: `Unzipping ${entry.name} from ${file.name}…` });
      const content = await readEntryBytes(bytes, entry, budget);
      budget -= content.length;
      images.push({ name: entry.name.replace(/^.*\//, ""), label: `${file.name}: ${entry.name}`, bytes: content });
    }
    return images;
  } catch (error) {
    if (error instanceof ZipProblem) {
      throw new LoadProblem(`${file.name} ${error.message}.`);
    }
    throw error;
  }
}

async function readImages(files) {
  let budget = MAX_IMAGE_BYTES;
  const images = [];
  for (const file of files) {
    if (file.size > budget) {
      throw tooLarge(file.name, file.size);
    }
    const room = MAX_IMAGES - images.length;
    if (room === 0) {
      throw tooMany();
    }
    post("progress", { stage: `Reading ${file.name}…` });
    const bytes = new Uint8Array(await file.arrayBuffer());
    const found = isZip(bytes) ? await imagesOfZip(file, bytes, budget, room) : [{ name: file.name, label: file.name, bytes }];
    for (const image of found) {
      budget -= image.bytes.length;
      images.push(image);
    }
  }
  return images;
}

function runTools(images, diskNo) {
  const names = tools.prepare(images);
  const runs = images.map((image, i) => {
    post("progress", { stage: `Extracting ${image.label} (${i + 1} of ${images.length})…` });
    return { name: image.name, label: image.label, size: image.bytes.length, extraction: tools.extract(names[i], diskNo) };
  });
  post("progress", { stage: images.length === 1 ? `Checking ${images[0].label}…` : `Checking the ${images.length} images…` });
  const info = tools.info(names, diskNo);
  return { images: runs, info: { status: info.status, json: utf8.decode(info.stdout), errors: utf8.decode(info.stderr) } };
}

async function load({ files, diskNo }) {
  try {
    const images = await readImages(files);
    const { images: runs, info } = runTools(images, diskNo);
    const written = tools.writtenFiles();
    post("result", { images: runs, info, files: written }, written.map((file) => file.bytes.buffer));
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
          post("ready");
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
