// The page around the WebAssembly build of kalmido-extract and
// kalmido-info. The image is written into the module's in-memory file
// system and the very same entry points as the command-line tools run on
// it; this script only moves bytes in and out and lays out what the tools
// say. It makes no request of its own: everything runs in the page.
"use strict";

(() => {
  const INPUT_DIR = "/input";
  const RUN_DIR = "/run";
  const ZIP_NAME = "kalmido-files.zip";

  const page = {
    body: document.body,
    dropZone: document.getElementById("drop-zone"),
    fileInput: document.getElementById("file-input"),
    diskNumber: document.getElementById("disk-number"),
    status: document.getElementById("status"),
    result: document.getElementById("result"),
    verdict: document.getElementById("verdict"),
    files: document.getElementById("files"),
    downloadAll: document.getElementById("download-all"),
    messages: document.getElementById("messages"),
    report: document.getElementById("report"),
  };

  // ---- The module and its standard streams --------------------------------

  // Both streams go into one list of [stream, byte], in the order written:
  // the tools flush standard output before each line on standard error.
  const streams = { bytes: [] };
  let kalmido = null;

  async function loadModule() {
    const options = {
      preRun: [
        () => {
          options.FS.init(
            null,
            (byte) => byte !== null && streams.bytes.push([1, byte]),
            (byte) => byte !== null && streams.bytes.push([2, byte])
          );
        },
      ],
    };
    return createKalmido(options);
  }

  function takeStreams() {
    const taken = streams.bytes;
    streams.bytes = [];
    return taken;
  }

  // The bytes written to one stream, or to both in order as lines that
  // remember their stream.
  function streamBytes(taken, stream) {
    return Uint8Array.from(taken.filter(([s]) => s === stream).map(([, b]) => b));
  }

  function streamLines(taken) {
    const lines = [];
    let current = null;
    for (const [stream, byte] of taken) {
      if (current === null || current.stream !== stream) {
        current = { stream, bytes: [] };
        lines.push(current);
      }
      current.bytes.push(byte);
      if (byte === 0x0a) {
        current = null;
      }
    }
    return lines.map((line) => ({ stream: line.stream, bytes: Uint8Array.from(line.bytes) }));
  }

  const cp932 = new TextDecoder("shift_jis");
  const utf8 = new TextDecoder("utf-8");

  // ---- Running the tools ------------------------------------------------------

  function removeTree(FS, path) {
    if (!FS.analyzePath(path).exists) {
      return;
    }
    for (const name of FS.readdir(path)) {
      if (name === "." || name === "..") {
        continue;
      }
      const child = `${path}/${name}`;
      if (FS.isDir(FS.stat(child).mode)) {
        removeTree(FS, child);
      } else {
        FS.unlink(child);
      }
    }
    FS.rmdir(path);
  }

  // A name for the image inside the module: the user's, without folders.
  function imagePathFor(name) {
    const base = name.replace(/^.*[\\/]/, "").replace(/[^\x20-\x7e]/g, "_") || "image.d88";
    return `${INPUT_DIR}/${base === "." || base === ".." ? "image.d88" : base}`;
  }

  function runTools(name, bytes, diskNo) {
    const FS = kalmido.FS;
    FS.chdir("/");
    removeTree(FS, INPUT_DIR);
    removeTree(FS, RUN_DIR);
    FS.mkdirTree(INPUT_DIR);
    FS.mkdirTree(RUN_DIR);
    const imagePath = imagePathFor(name);
    FS.writeFile(imagePath, bytes);

    takeStreams();
    FS.chdir(RUN_DIR);
    const extractStatus = kalmido.ccall("kalmido_extract", "number", ["string", "number"], [imagePath, diskNo]);
    const extraction = takeStreams();
    const files = FS.readdir(RUN_DIR)
      .filter((file) => file !== "." && file !== "..")
      .sort()
      .map((file) => ({ name: file, bytes: FS.readFile(`${RUN_DIR}/${file}`) }));
    FS.chdir("/");

    const infoStatus = kalmido.ccall("kalmido_info", "number", ["string", "number", "number"], [imagePath, diskNo, 1]);
    const jsonRun = takeStreams();
    kalmido.ccall("kalmido_info", "number", ["string", "number", "number"], [imagePath, diskNo, 0]);
    const mapText = utf8.decode(streamBytes(takeStreams(), 1));

    return {
      imagePath,
      extractStatus,
      extraction,
      files,
      infoStatus,
      json: utf8.decode(streamBytes(jsonRun, 1)),
      infoErrors: utf8.decode(streamBytes(jsonRun, 2)),
      maps: parseMaps(mapText),
    };
  }

  // ---- The disk maps of kalmido-info --map -------------------------------------

  // "    track  75 .  .  A  A- B! ..." after the 13 characters of the label:
  // one space and two characters a sector.
  const MAP_LABEL = 13;
  const SECTORS = 16;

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
  function parseMaps(text) {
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

  // ---- Zip files --------------------------------------------------------------

  const ZIP_LOCAL = 0x04034b50;
  const ZIP_CENTRAL = 0x02014b50;
  const ZIP_END = 0x06054b50;
  const ZIP_STORED = 0;
  const ZIP_DEFLATED = 8;

  function isZip(bytes) {
    return bytes.length >= 4 && new DataView(bytes.buffer, bytes.byteOffset).getUint32(0, true) === ZIP_LOCAL;
  }

  // The entries of a zip file from its central directory.
  function zipEntries(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = -1;
    for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 0xffff); --at) {
      if (view.getUint32(at, true) === ZIP_END) {
        end = at;
        break;
      }
    }
    if (end < 0) {
      throw new Error("this .zip file has no directory at its end");
    }
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const entries = [];
    for (let i = 0; i < count; ++i) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== ZIP_CENTRAL) {
        throw new Error("this .zip file's directory is damaged");
      }
      const nameLength = view.getUint16(at + 28, true);
      entries.push({
        flags: view.getUint16(at + 8, true),
        method: view.getUint16(at + 10, true),
        compressedSize: view.getUint32(at + 20, true),
        size: view.getUint32(at + 24, true),
        localOffset: view.getUint32(at + 42, true),
        name: utf8.decode(bytes.subarray(at + 46, at + 46 + nameLength)),
      });
      at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    }
    return entries;
  }

  async function inflateRaw(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The image a zip holds: its first .d88 entry, or its only file.
  async function imageFromZip(bytes) {
    const files = zipEntries(bytes).filter((entry) => !entry.name.endsWith("/"));
    const images = files.filter((entry) => /\.d88$/i.test(entry.name));
    const entry = images[0] || (files.length === 1 ? files[0] : null);
    if (!entry) {
      throw new Error("this .zip file holds no .d88 image");
    }
    if (entry.flags & 1) {
      throw new Error(`${entry.name} is encrypted in the .zip file`);
    }
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const local = entry.localOffset;
    if (local + 30 > bytes.length || view.getUint32(local, true) !== ZIP_LOCAL) {
      throw new Error("this .zip file is damaged");
    }
    const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    const data = bytes.subarray(start, start + entry.compressedSize);
    if (entry.method === ZIP_STORED) {
      return { name: entry.name, bytes: data.slice(), others: images.length - 1 };
    }
    if (entry.method === ZIP_DEFLATED) {
      return { name: entry.name, bytes: await inflateRaw(data), others: images.length - 1 };
    }
    throw new Error(`${entry.name} is compressed in a way this page cannot read (method ${entry.method})`);
  }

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

  function crc32(bytes) {
    let crc = 0xffffffff;
    for (const byte of bytes) {
      crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
    }
    return (crc ^ 0xffffffff) >>> 0;
  }

  // A zip of the files as they stand (stored, not compressed: they are a
  // few kilobytes each), dated 1980-01-01 so the same files give the same zip.
  function makeZip(files) {
    const encoder = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    const DOS_DATE = (0 << 9) | (1 << 5) | 1;
    for (const file of files) {
      const name = encoder.encode(file.name);
      const crc = crc32(file.bytes);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, ZIP_LOCAL, true);
      local.setUint16(4, 10, true);
      local.setUint16(10, 0, true);
      local.setUint16(12, DOS_DATE, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, file.bytes.length, true);
      local.setUint32(22, file.bytes.length, true);
      local.setUint16(26, name.length, true);
      parts.push(new Uint8Array(local.buffer), name, file.bytes);
      const entry = new DataView(new ArrayBuffer(46));
      entry.setUint32(0, ZIP_CENTRAL, true);
      entry.setUint16(4, 10, true);
      entry.setUint16(6, 10, true);
      entry.setUint16(14, DOS_DATE, true);
      entry.setUint32(16, crc, true);
      entry.setUint32(20, file.bytes.length, true);
      entry.setUint32(24, file.bytes.length, true);
      entry.setUint16(28, name.length, true);
      entry.setUint32(42, offset, true);
      central.push(new Uint8Array(entry.buffer), name);
      offset += 30 + name.length + file.bytes.length;
    }
    const centralSize = central.reduce((sum, part) => sum + part.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, ZIP_END, true);
    end.setUint16(8, files.length, true);
    end.setUint16(10, files.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, new Uint8Array(end.buffer)], { type: "application/zip" });
  }

  // ---- Laying out what the tools said -----------------------------------------

  function element(tag, attributes = {}, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes)) {
      if (key === "class") {
        node.className = value;
      } else {
        node.setAttribute(key, value);
      }
    }
    for (const child of children) {
      node.append(child instanceof Node ? child : String(child));
    }
    return node;
  }

  function table(caption, head, rows, attributes = {}) {
    const headRow = element("tr", {}, ...head.map((cell) => element("th", { scope: "col" }, cell)));
    const body = rows.map((row) => element("tr", {}, ...row));
    return element(
      "div",
      { class: "scroll" },
      element("table", attributes, element("caption", {}, caption), element("thead", {}, headRow), element("tbody", {}, ...body))
    );
  }

  function hex(value, digits) {
    return `0x${value.toString(16).toUpperCase().padStart(digits, "0")}`;
  }

  function bootText(boot) {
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

  function sizeText(disk) {
    return disk.storedSize === disk.size ? `${disk.size}` : `${disk.storedSize} (read as ${disk.size})`;
  }

  function fileRows(disk) {
    return disk.files.map((file) => {
      const at = file.firstUnreadable;
      const bytes = file.state === "partial" ? `${file.foundBytes} of ${file.expectedBytes}` : `${file.expectedBytes}`;
      let note = file.kept ? "kept" : "";
      if (file.overwrittenBy !== null) {
        note = `overwritten by disk ${file.overwrittenBy}`;
      }
      return [
        element("th", { scope: "row" }, file.name),
        element("td", { class: `state-${file.state}` }, file.state),
        element("td", {}, bytes),
        element("td", {}, at ? `track ${at.track} C ${at.c} H ${at.h} R ${at.r}` : ""),
        element("td", {}, note),
      ];
    });
  }

  const MARK_NAMES = { " ": "read", "-": "missing", "!": "short" };

  function mapSection(disk, map) {
    const files = new Map(map.legend.map(({ letter, file }) => [letter, file]));
    const legend = element(
      "ul",
      { class: "legend" },
      ...map.legend.map(({ letter, file }) => element("li", {}, element("code", {}, letter), ` ${file}`))
    );
    const head = ["track", ...Array.from({ length: SECTORS }, (_, r) => `R ${r + 1}`)];
    const rows = map.rows.map((row) => [
      element("th", { scope: "row" }, row.track),
      ...row.cells.map((cell) => {
        const state = MARK_NAMES[cell.mark] || "read";
        const title = cell.file === "." ? "no file" : `${files.get(cell.file) || cell.file}, ${state}`;
        return element(
          "td",
          { class: cell.file === "." ? "empty" : state, title },
          `${cell.file}${cell.mark === " " ? "" : cell.mark}`
        );
      }),
    ]);
    return element(
      "div",
      {},
      element("h5", {}, `Map of disk ${disk.boot.recognisedAs} of the set`),
      element("p", {}, "A letter per file; after it, - marks a missing sector and ! a short one."),
      legend,
      table(`Catalogued sectors of disk ${disk.index}, by track index and R`, head, rows, { class: "map" })
    );
  }

  function diskSection(disk, map) {
    const facts = [
      ["size", sizeText(disk)],
      ["media", disk.mediaName ? `${hex(disk.mediaType, 2)} (${disk.mediaName})` : hex(disk.mediaType, 2)],
      ["name", `"${disk.name}"`],
      [
        "present tracks",
        disk.presentTracks === disk.trackTableEntries
          ? `${disk.presentTracks}`
          : `${disk.presentTracks} of ${disk.trackTableEntries} in the track table`,
      ],
      ["boot sector", bootText(disk.boot)],
    ];
    const section = element(
      "section",
      { class: "disk" },
      element("h4", {}, `Disk ${disk.index} at offset ${disk.offset}`),
      table(
        `Disk ${disk.index}`,
        ["field", "value"],
        facts.map(([key, value]) => [element("th", { scope: "row" }, key), element("td", { class: "literal" }, value)])
      )
    );
    if (disk.warnings.length > 0 || disk.readError) {
      const items = disk.warnings.map((w) => element("li", {}, `warning: ${w.message}`));
      if (disk.readError) {
        items.push(element("li", {}, `read error at offset ${disk.readError.offset}: ${disk.readError.reason}`));
      }
      section.append(element("ul", { class: "warnings" }, ...items));
    }
    if (disk.files.length > 0) {
      section.append(table(`Files of disk ${disk.index}`, ["file", "state", "bytes", "first unreadable sector", "copy"], fileRows(disk)));
    }
    if (map) {
      section.append(mapSection(disk, map));
    }
    return section;
  }

  function showMessages(extraction) {
    page.messages.replaceChildren(
      ...streamLines(extraction).map((line) =>
        element("span", { class: line.stream === 2 ? "error" : "progress" }, cp932.decode(line.bytes))
      )
    );
    if (extraction.length === 0) {
      page.messages.textContent = "(none)";
    }
  }

  let downloads = [];

  function showFiles(files) {
    for (const url of downloads) {
      URL.revokeObjectURL(url);
    }
    downloads = [];
    page.files.replaceChildren(
      ...files.map((file) => {
        const url = URL.createObjectURL(new Blob([file.bytes], { type: "application/octet-stream" }));
        downloads.push(url);
        return element("li", {}, element("a", { href: url, download: file.name }, file.name), ` (${file.bytes.length} bytes)`);
      })
    );
    page.downloadAll.disabled = files.length === 0;
    page.downloadAll.onclick = () => {
      const url = URL.createObjectURL(makeZip(files));
      const link = element("a", { href: url, download: ZIP_NAME });
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    };
  }

  function showReport(run) {
    const report = JSON.parse(run.json);
    page.verdict.textContent = report.verdict.text;
    page.verdict.className = `verdict ${report.verdict.complete ? "complete" : "incomplete"}`;
    const parts = [];
    if (report.chainReadError) {
      parts.push(element("p", { class: "warnings" }, `read error at offset ${report.chainReadError.offset}: ${report.chainReadError.reason}`));
    }
    parts.push(element("p", {}, `${report.diskCount} disk${report.diskCount === 1 ? "" : "s"} in ${report.fileSize} bytes`));
    for (const disk of report.disks) {
      parts.push(diskSection(disk, run.maps.get(disk.index)));
    }
    if (report.warnings.length > 0) {
      parts.push(element("ul", { class: "warnings" }, ...report.warnings.map((w) => element("li", {}, `warning: ${w.message}`))));
    }
    page.report.replaceChildren(...parts);
    return report;
  }

  // ---- The page's flow ---------------------------------------------------------

  let current = null; // the image shown: { name, bytes }

  function setState(state, text) {
    page.body.dataset.state = state;
    page.status.textContent = text;
  }

  function show() {
    if (!current) {
      return;
    }
    const diskNo = Number(page.diskNumber.value);
    const run = runTools(current.name, current.bytes, diskNo);
    showMessages(run.extraction);
    showFiles(run.files);
    const report = showReport(run);
    page.result.hidden = false;
    // For scripts and tests: the --json document and the files, as the tools made them.
    window.kalmidoLast = { json: run.json, files: run.files, extractStatus: run.extractStatus, infoStatus: run.infoStatus };
    const files = `${run.files.length} file${run.files.length === 1 ? "" : "s"} written`;
    setState("done", `${current.label}: ${report.verdict.text}; ${files}.`);
  }

  async function open(file) {
    setState("working", `Reading ${file.name}…`);
    try {
      await ready;
      let bytes = new Uint8Array(await file.arrayBuffer());
      let name = file.name;
      let label = file.name;
      if (isZip(bytes)) {
        const image = await imageFromZip(bytes);
        name = image.name;
        label = `${file.name} (${image.name}${image.others > 0 ? `, the first of ${image.others + 1} images` : ""})`;
        bytes = image.bytes;
      }
      current = { name, label, bytes };
      show();
    } catch (error) {
      current = null;
      page.result.hidden = true;
      setState("error", `${file.name}: ${error.message}`);
    }
  }

  page.fileInput.addEventListener("change", () => {
    if (page.fileInput.files.length > 0) {
      open(page.fileInput.files[0]);
    }
    page.fileInput.value = "";
  });
  page.dropZone.addEventListener("dragover", (event) => {
    event.preventDefault();
    page.dropZone.classList.add("over");
  });
  page.dropZone.addEventListener("dragleave", () => page.dropZone.classList.remove("over"));
  page.dropZone.addEventListener("drop", (event) => {
    event.preventDefault();
    page.dropZone.classList.remove("over");
    if (event.dataTransfer.files.length > 0) {
      open(event.dataTransfer.files[0]);
    }
  });
  page.diskNumber.addEventListener("change", () => {
    if (current) {
      show();
    }
  });

  // An image given before the module is ready waits for it.
  const ready = loadModule().then(
    (module) => {
      kalmido = module;
      setState("ready", "Ready: drop an image or choose one.");
    },
    (error) => {
      setState("error", `The page could not start: ${error.message}`);
      throw error;
    }
  );
})();
