// The WebAssembly build of kalmido-extract, kalmido-info and kalmido-merge,
// as the worker runs it. Images are written into the module's in-memory file system and
// the very same entry points as the command-line tools run on them; this
// module only moves bytes in and out. Standard output and standard error are
// kept byte for byte, so the CP932 messages reach the page unchanged.
import createKalmido from "./kalmido.js";
import { MERGED_NAME, imageNames, operandOf } from "./names.js";

const INPUT_DIR = "/input";
const RUN_DIR = "/run";
// The folder the merged image's extraction fills, apart from the images'
// files, so that the two sets of files never meet.
const MERGED_RUN_DIR = "/merged-run";
const NEWLINE = 0x0a;
const STDOUT = 1;
const STDERR = 2;
// The character devices that stand for the two streams: a major number
// the module's own devices do not use.
const OUTPUT_MAJOR = 80;
const DEVICE_PATHS = { [STDOUT]: "/dev/kalmido-stdout", [STDERR]: "/dev/kalmido-stderr" };
const WRITE_ONLY = 1;

function joined(parts) {
  const output = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    output.set(part, at);
    at += part.length;
  }
  return output;
}

// What the tools write, as the chunks each write hands over, in the order
// written: the tools flush standard output before each line on standard
// error. `onLine` hears the last whole line of each chunk of a live run,
// for progress. The most bytes held at once is kept as a figure.
class Output {
  constructor(onLine) {
    this.onLine = onLine;
    this.chunks = [];
    this.held = 0;
    this.peak = 0;
    this.live = false;
    this.partial = [];
  }

  write(stream, bytes) {
    this.chunks.push({ stream, bytes });
    this.held += bytes.length;
    this.peak = Math.max(this.peak, this.held);
    if (this.live) {
      this.hear(stream, bytes);
    }
  }

  hear(stream, bytes) {
    const end = bytes.lastIndexOf(NEWLINE);
    if (end < 0) {
      this.partial.push(bytes);
      return;
    }
    const start = bytes.lastIndexOf(NEWLINE, end - 1) + 1;
    const line = start > 0 ? bytes.subarray(start, end + 1) : joined([...this.partial, bytes.subarray(0, end + 1)]);
    this.partial = end + 1 < bytes.length ? [bytes.slice(end + 1)] : [];
    this.onLine(stream, line);
  }

  take() {
    const taken = this.chunks;
    this.chunks = [];
    this.partial = [];
    this.held = 0;
    return taken;
  }

  // The two streams as devices, in place of the module's own, so that
  // each write arrives whole rather than byte by byte.
  install(FS) {
    for (const stream of [STDOUT, STDERR]) {
      const device = FS.makedev(OUTPUT_MAJOR, stream);
      FS.registerDevice(device, {
        open() {},
        close() {},
        read() {
          return 0;
        },
        write: (_, buffer, offset, length) => {
          this.write(stream, new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
          return length;
        },
      });
      FS.mkdev(DEVICE_PATHS[stream], device);
      FS.close(FS.getStream(stream));
      const opened = FS.open(DEVICE_PATHS[stream], WRITE_ONLY);
      if (opened.fd !== stream) {
        throw new Error(`standard stream ${stream} could not be set up`);
      }
    }
  }
}

export async function loadTools(wasmModule, onLine) {
  const output = new Output(onLine);
  const options = {
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule));
      return {};
    },
    preRun: [
      () => {
        options.FS.init(null, null, null);
        output.install(options.FS);
      },
    ],
  };
  const module = await createKalmido(options);
  return new Tools(module, output);
}

// The bytes of one stream, joined.
function streamBytes(chunks, stream) {
  return joined(chunks.filter((chunk) => chunk.stream === stream).map((chunk) => chunk.bytes));
}

// Both streams in order, as runs of one stream each.
function streamRuns(chunks) {
  const runs = [];
  for (const { stream, bytes } of chunks) {
    const last = runs[runs.length - 1];
    if (last && last.stream === stream) {
      last.parts.push(bytes);
    } else {
      runs.push({ stream, parts: [bytes] });
    }
  }
  return runs.map(({ stream, parts }) => ({ stream, bytes: joined(parts) }));
}

class Tools {
  constructor(module, output) {
    this.module = module;
    this.output = output;
    this.peakOutput = 0;
  }

  // The most images one run of kalmido-info judges, as the module says.
  maxImages() {
    return this.module._kalmido_max_images();
  }

  // Whether a zip's entry is named as an image, by kalmido-info's rule.
  namedAsImage(name) {
    return this.module.ccall("kalmido_named_as_image", "number", ["string"], [name]) !== 0;
  }

  // A name as one word of a shell command, quoted as the tools quote the
  // paths they advise; null where it is too long to quote whole.
  shellWord(word) {
    return this.module.ccall("kalmido_shell_word", "string", ["string"], [word]);
  }

  // The endings kalmido-info takes as an image's, in words: ".d88, .d77 or .d68".
  imageExtensionsText() {
    const endings = [];
    for (let i = 0; ; ++i) {
      const ending = this.module.ccall("kalmido_image_extension", "string", ["number"], [i]);
      if (!ending) {
        break;
      }
      endings.push(ending);
    }
    return `${endings.slice(0, -1).join(", ")} or ${endings[endings.length - 1]}`;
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
    for (const folder of [INPUT_DIR, RUN_DIR, MERGED_RUN_DIR]) {
      this.removeTree(folder);
      FS.mkdirTree(folder);
    }
    const names = imageNames(images);
    // The folder takes the images' own bytes rather than a copy of each.
    images.forEach((image, i) => FS.writeFile(`${INPUT_DIR}/${names[i]}`, image.bytes, { canOwn: true }));
    this.peakOutput = 0;
    return names;
  }

  // The chunks written since the last call, and the most bytes held.
  taken() {
    this.peakOutput = Math.max(this.peakOutput, this.output.peak);
    this.output.peak = 0;
    return this.output.take();
  }

  // kalmido-extract IMAGE [DiskNo] on an image of the input folder, in the
  // one output folder (or in `folder`).
  extract(name, diskNo, { folder = RUN_DIR } = {}) {
    this.taken();
    this.module.FS.chdir(folder);
    this.output.live = true;
    const path = `${INPUT_DIR}/${name}`;
    const status = this.module.ccall("kalmido_extract", "number", ["string", "number"], [path, diskNo]);
    this.output.live = false;
    this.module.FS.chdir("/");
    return { status, runs: streamRuns(this.taken()) };
  }

  // A tool run from the input folder on the images named, and what it
  // wrote.
  runOn(names, entry, types, last) {
    this.taken();
    this.module.FS.chdir(INPUT_DIR);
    const list = names.map((name) => `${operandOf(name)}\n`).join("");
    const status = this.module.ccall(entry, "number", ["string", ...types], [list, ...last]);
    this.module.FS.chdir("/");
    const chunks = this.taken();
    const stdout = streamBytes(chunks, STDOUT);
    // The chunks and the joined bytes are held together for a moment.
    this.peakOutput = Math.max(this.peakOutput, 2 * stdout.length);
    return { status, stdout, stderr: streamBytes(chunks, STDERR) };
  }

  // kalmido-info --json [--as N] over all the images at once, run from
  // their folder, so that the report names them as the user does.
  info(names, diskNo) {
    return this.runOn(names, "kalmido_info", ["number"], [diskNo]);
  }

  // kalmido-merge --json over the images as dumps of the set, into the
  // merged image beside them; the image, if it was written, in `image`.
  merge(names) {
    const run = this.runOn(names, "kalmido_merge", ["string"], [MERGED_NAME]);
    const path = `${INPUT_DIR}/${MERGED_NAME}`;
    return { ...run, image: this.module.FS.analyzePath(path).exists ? this.module.FS.readFile(path) : null };
  }

  // The merged image cut by kalmido-extract into a folder of its own, and
  // checked by kalmido-info --json; and the files that cut left. The
  // cut's messages are not kept: the check's report says what it found.
  checkMerged() {
    this.extract(MERGED_NAME, -1, { folder: MERGED_RUN_DIR });
    const info = this.info([MERGED_NAME], -1);
    return { info, files: this.writtenFiles(MERGED_RUN_DIR) };
  }

  // The files the extractions left in `folder`, by name.
  writtenFiles(folder = RUN_DIR) {
    const FS = this.module.FS;
    return FS.readdir(folder)
      .filter((file) => file !== "." && file !== "..")
      .sort()
      .map((file) => ({ name: file, bytes: FS.readFile(`${folder}/${file}`) }));
  }
}
