// The WebAssembly build of kalmido-extract and kalmido-info, as the worker
// runs it. Images are written into the module's in-memory file system and
// the very same entry points as the command-line tools run on them; this
// module only moves bytes in and out. Standard output and standard error are
// kept byte for byte, so the CP932 messages reach the page unchanged.
import createKalmido from "./kalmido.js";
import { imageNames, operandOf } from "./names.js";

const INPUT_DIR = "/input";
const RUN_DIR = "/run";
const NEWLINE = 0x0a;
const STDOUT = 1;
const STDERR = 2;

// Both streams go into one list of [stream, byte], in the order written:
// the tools flush standard output before each line on standard error.
// `onLine` hears each line of an extraction as it is written, for progress.
export async function loadTools(wasmModule, onLine) {
  const streams = { bytes: [], lineStart: 0, live: false };
  const hear = (stream) => (byte) => {
    if (byte === null) {
      return;
    }
    streams.bytes.push([stream, byte]);
    if (byte === NEWLINE && streams.live) {
      onLine(stream, Uint8Array.from(streams.bytes.slice(streams.lineStart).map(([, b]) => b)));
      streams.lineStart = streams.bytes.length;
    }
  };
  const options = {
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule));
      return {};
    },
    preRun: [() => options.FS.init(null, hear(STDOUT), hear(STDERR))],
  };
  const module = await createKalmido(options);
  return new Tools(module, streams);
}

function streamBytes(taken, stream) {
  return Uint8Array.from(taken.filter(([s]) => s === stream).map(([, b]) => b));
}

// Both streams in order, as lines that remember their stream.
function streamLines(taken) {
  const lines = [];
  let current = null;
  for (const [stream, byte] of taken) {
    if (current === null || current.stream !== stream) {
      current = { stream, bytes: [] };
      lines.push(current);
    }
    current.bytes.push(byte);
    if (byte === NEWLINE) {
      current = null;
    }
  }
  return lines.map((line) => ({ stream: line.stream, bytes: Uint8Array.from(line.bytes) }));
}

class Tools {
  constructor(module, streams) {
    this.module = module;
    this.streams = streams;
  }

  take() {
    const taken = this.streams.bytes;
    this.streams.bytes = [];
    this.streams.lineStart = 0;
    return taken;
  }

  removeTree(path) {
    const FS = this.module.FS;
    if (!FS.analyzePath(path).exists) {
      return;
    }
    for (const name of FS.readdir(path)) {
      if (name === "." || name === "..") {
        continue;
      }
      const child = `${path}/${name}`;
      if (FS.isDir(FS.stat(child).mode)) {
        this.removeTree(child);
      } else {
        FS.unlink(child);
      }
    }
    FS.rmdir(path);
  }

  // A fresh, empty folder for the extraction, and the images put in place.
  // Returns the images' names in their folder.
  prepare(images) {
    const FS = this.module.FS;
    FS.chdir("/");
    this.removeTree(INPUT_DIR);
    this.removeTree(RUN_DIR);
    FS.mkdirTree(RUN_DIR);
    FS.mkdirTree(INPUT_DIR);
    const names = imageNames(images);
    images.forEach((image, i) => FS.writeFile(`${INPUT_DIR}/${names[i]}`, image.bytes));
    return names;
  }

  // kalmido-extract IMAGE [DiskNo] in the one output folder.
  extract(name, diskNo) {
    this.take();
    this.module.FS.chdir(RUN_DIR);
    this.streams.live = true;
    const status = this.module.ccall("kalmido_extract", "number", ["string", "number"], [`${INPUT_DIR}/${name}`, diskNo]);
    this.streams.live = false;
    this.module.FS.chdir("/");
    return { status, lines: streamLines(this.take()) };
  }

  // kalmido-info --json [--as N] over all the images at once, run from
  // their folder, so that the report names them as the user does.
  info(names, diskNo) {
    this.take();
    this.module.FS.chdir(INPUT_DIR);
    const list = names.map((name) => `${operandOf(name)}\n`).join("");
    const status = this.module.ccall("kalmido_info", "number", ["string", "number"], [list, diskNo]);
    this.module.FS.chdir("/");
    const taken = this.take();
    return { status, stdout: streamBytes(taken, STDOUT), stderr: streamBytes(taken, STDERR) };
  }

  // The files the extractions left, by name.
  writtenFiles() {
    const FS = this.module.FS;
    return FS.readdir(RUN_DIR)
      .filter((file) => file !== "." && file !== "..")
      .sort()
      .map((file) => ({ name: file, bytes: FS.readFile(`${RUN_DIR}/${file}`) }));
  }
}
