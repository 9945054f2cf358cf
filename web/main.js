// The page's flow: files come in (picker or drop, one or several, images,
// gzipped images or zips of them), the worker runs the tools on them, and
// what they said and wrote is laid out in slices of a few milliseconds, so
// that the page goes on drawing and Stop answers at every moment. The page
// makes no request of its own beyond its files: everything runs here, and
// nothing is uploaded.
import { SUMS_NAME } from "./names.js";
import { ToolRunner } from "./runner.js";
import { element, foreignLines, forgetTables, imageReport, isForeign, mapSigns, maybeJapanese, mergedReport, messageParts } from "./report.js";
import { MAX_IMAGE_TEXT, makeZip } from "./zip.js";

const ZIP_NAME = "kalmido-files.zip";
// The files listed in one slice of drawing.
const FILES_A_SLICE = 8;
const MERGED_ZIP_NAME = "kalmido-merged-files.zip";
const cp932 = new TextDecoder("shift_jis");
const utf8 = new TextDecoder("utf-8");

const page = {
  body: document.body,
  dropZone: document.getElementById("drop-zone"),
  fileInput: document.getElementById("file-input"),
  diskNumber: document.getElementById("disk-number"),
  status: document.getElementById("status"),
  progress: document.getElementById("progress"),
  progressLine: document.getElementById("progress-line"),
  elapsed: document.getElementById("elapsed"),
  stop: document.getElementById("stop"),
  result: document.getElementById("result"),
  verdict: document.getElementById("verdict"),
  dumpsVerdictLine: document.getElementById("dumps-verdict-line"),
  dumpsVerdict: document.getElementById("dumps-verdict"),
  files: document.getElementById("files"),
  filesNone: document.getElementById("files-none"),
  downloadAll: document.getElementById("download-all"),
  downloadDumps: document.getElementById("download-dumps"),
  filesMergedNote: document.getElementById("files-merged-note"),
  sums: document.getElementById("sums"),
  merged: document.getElementById("merged"),
  mergedVerdict: document.getElementById("merged-verdict"),
  mergedProblem: document.getElementById("merged-problem"),
  mergedOffer: document.getElementById("merged-offer"),
  mergedImage: document.getElementById("merged-image"),
  mergedSize: document.getElementById("merged-size"),
  mergedFiles: document.getElementById("merged-files"),
  mergedFilesNone: document.getElementById("merged-files-none"),
  mergedDownloadAll: document.getElementById("merged-download-all"),
  mergedSums: document.getElementById("merged-sums"),
  mergedReport: document.getElementById("merged-report"),
  messages: document.getElementById("messages"),
  report: document.getElementById("report"),
  cap: document.getElementById("cap"),
  intro: document.getElementById("intro"),
};
page.cap.textContent = MAX_IMAGE_TEXT;

let chosen = null; // the files of the latest load, kept to re-run them
// The endings of the names kalmido-info takes as images', in words, as the
// worker has them from the module.
let imageExtensions = "";
let downloads = [];

// While the tools work: the time so far, ticking, and the last line they wrote.
const clock = {
  started: 0,
  timer: 0,
  start() {
    this.started = performance.now();
    this.stop();
    this.timer = setInterval(() => this.show(), 200);
    this.show();
  },
  show() {
    page.elapsed.textContent = `${((performance.now() - this.started) / 1000).toFixed(1)} s`;
  },
  stop() {
    clearInterval(this.timer);
  },
};

function setState(state, text) {
  page.body.dataset.state = state;
  page.status.textContent = text;
  const working = state === "working";
  page.progress.hidden = !working;
  if (working) {
    clock.start();
  } else {
    clock.stop();
    page.progressLine.textContent = "";
  }
}

// The status line as lines of its own, each a sentence.
function setStatusLines(state, lines) {
  setState(state, "");
  page.status.replaceChildren(...lines.map((line) => (line instanceof Node ? line : element("span", {}, line))));
}

// ---- Drawing in slices -----------------------------------------------------------

// The work of drawing a load's result, done a slice at a time between
// frames; a later load or Stop drops what is left.
const SLICE_MS = 8;
const drawing = {
  jobs: [],
  scheduled: false,
  later(job) {
    this.jobs.push(job);
    if (!this.scheduled) {
      this.scheduled = true;
      setTimeout(() => this.pump(), 0);
    }
  },
  pump() {
    this.scheduled = false;
    const started = performance.now();
    while (this.jobs.length > 0 && performance.now() - started < SLICE_MS) {
      this.jobs.shift()();
    }
    if (this.jobs.length > 0) {
      this.scheduled = true;
      setTimeout(() => this.pump(), 0);
    }
  },
  drop() {
    this.jobs = [];
  },
};

function plural(count, word) {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

function namesOf(files) {
  return files.length === 1 ? files[0].name : `${files.length} files`;
}

// What Stop says of the files of the load it ended.
function notFinished(files) {
  return files.length === 1
    ? `${files[0].name} was not finished, so nothing of it is shown.`
    : `${files.length} files were not finished, so nothing of them is shown.`;
}

// ---- What the tools wrote ------------------------------------------------------

function clearDownloads() {
  for (const url of downloads) {
    URL.revokeObjectURL(url);
  }
  downloads = [];
}

function blobUrl(bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  downloads.push(url);
  return url;
}

// A file as offered: its link and size, and the report's words on its copy
// where that copy is not complete (a doubtful one names its marked sector).
function fileItem(file, copy) {
  const link = element("a", { href: blobUrl(file.bytes), download: file.name }, file.name);
  const state = copy ? copy.state : "complete";
  if (state === "complete") {
    return element("li", { "data-state": state }, link, ` (${file.bytes.length} bytes)`);
  }
  return element("li", { class: state, "data-state": state }, link, " (", element("strong", {}, copy.text), ")");
}

// Offers what `make` makes, when asked, as a download named `name`.
function downloadOnClick(button, name, make) {
  button.onclick = () => {
    const url = URL.createObjectURL(make());
    const link = element("a", { href: url, download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  };
}

// A list of files with a zip of them all and their digests, in the lines
// sha256sum -c reads in the folder they are unzipped into. The items are
// made a few at a time, as each takes a link of its own.
function showFileList({ list, none, zip, sums }, files, kept, sumsText, zipName) {
  list.replaceChildren();
  for (let first = 0; first < files.length; first += FILES_A_SLICE) {
    const some = files.slice(first, first + FILES_A_SLICE);
    drawing.later(() => list.append(...some.map((file) => fileItem(file, kept[file.name]))));
  }
  none.hidden = files.length > 0;
  zip.hidden = files.length === 0;
  sums.hidden = sumsText === "";
  downloadOnClick(zip, zipName, () => makeZip(files));
  // Not text/plain, for which a browser would add .txt to the name.
  downloadOnClick(sums, SUMS_NAME, () => new Blob([sumsText], { type: "application/octet-stream" }));
}

// The files the images' extractions wrote. Where the images were merged
// into an image, Download all takes the files cut from it, the ones the
// merge proved, and the images' own files go as a zip of their own.
function showFiles(files, kept, sums, merged) {
  const mergedFiles = merged !== null && merged.image !== null ? merged.files : null;
  const zip = mergedFiles === null ? page.downloadAll : page.downloadDumps;
  showFileList({ list: page.files, none: page.filesNone, zip, sums: page.sums }, files, kept, sums, ZIP_NAME);
  page.filesMergedNote.hidden = mergedFiles === null;
  if (mergedFiles === null) {
    page.downloadDumps.hidden = true;
    return;
  }
  page.downloadAll.hidden = mergedFiles.length === 0;
  downloadOnClick(page.downloadAll, MERGED_ZIP_NAME, () => makeZip(mergedFiles));
}

// The merged image beside the files cut from it, the merge's report, and
// the maps of the merged image with each sector's tier.
function showMerged(merged) {
  page.merged.hidden = merged === null;
  if (merged === null) {
    return;
  }
  const { report, image, info } = merged;
  showVerdict(page.mergedVerdict, report ? report.verdict : NO_MERGE_VERDICT);
  page.mergedProblem.hidden = merged.errors === "";
  page.mergedProblem.replaceChildren(maybeJapanese("span", {}, merged.errors.trim()));
  page.mergedOffer.hidden = image === null;
  if (image !== null) {
    page.mergedImage.href = blobUrl(image);
    page.mergedSize.textContent = `(${image.length} bytes)`;
  }
  const places = { list: page.mergedFiles, none: page.mergedFilesNone, zip: page.mergedDownloadAll, sums: page.mergedSums };
  showFileList(places, merged.files, merged.kept, merged.sums, MERGED_ZIP_NAME);
  page.mergedReport.replaceChildren(...(report && info && info.report ? [mergedReport(report, info.report)] : []));
}

function showMessages(images) {
  const several = images.length > 1;
  page.messages.replaceChildren();
  if (images.every((image) => image.extraction.runs.length === 0)) {
    page.messages.textContent = "(none)";
    return;
  }
  for (const image of images) {
    drawing.later(() => {
      if (several) {
        page.messages.append(element("span", { class: "image-name" }, `${image.label}\n`));
      }
      page.messages.append(...messageParts(image.extraction.runs, cp932));
    });
  }
}

// ---- The report -------------------------------------------------------------

// A verdict's words, in the colour of its state: kalmido-info's verdict
// names its state, and so does kalmido-merge's in the checker's words; a
// merge's verdict that names none says only whether it is complete.
function verdictState(verdict) {
  return verdict.state ?? (verdict.complete ? "complete" : "incomplete");
}

function showVerdict(node, verdict) {
  node.textContent = verdict.text;
  node.className = `verdict ${verdictState(verdict)}`;
}

// The headline while kalmido-merge runs, and the merged image's verdict
// where the merge gave no report.
const MERGING = { text: "Merging the dumps…", state: "merging" };
const NO_MERGE_VERDICT = { text: "", complete: false };

// The headline: the checker's verdict on the set; where the images are
// merged, the merged image's verdict (MERGING until it is known), with the
// checker's verdict of the dumps under it, labelled. A merge that gave no
// report leaves the checker's verdict the headline.
function showHeadline(checked, merge) {
  page.dumpsVerdictLine.hidden = merge === null;
  if (merge !== null) {
    showVerdict(page.dumpsVerdict, checked);
  }
  showVerdict(page.verdict, merge ?? checked);
}

// The verdict once, for the whole set; then each image, its disks drawn
// as they come.
function showReport(images, report, merging) {
  showHeadline(report.verdict, merging ? MERGING : null);
  forgetTables();
  const signs = mapSigns(report);
  const views = report.images.map((image, i) => imageReport(image, images[i].label, signs));
  page.report.replaceChildren(...views.map((view) => view.section));
  return views;
}

// For scripts and tests: what the tools said and wrote, as they made it;
// kalmido-info's JSON kept as its bytes, read as text when asked for. The
// files and the extractions' statuses join it when they come.
function keepForScripts({ info, json, figures }) {
  window.kalmidoLast = {
    get json() {
      return utf8.decode(json);
    },
    infoStatus: info.status,
    figures,
  };
}

function keepFilesForScripts({ images, files, figures, merged }) {
  Object.assign(window.kalmidoLast, {
    merged: merged && {
      status: merged.status,
      get json() {
        return utf8.decode(merged.json);
      },
      get infoJson() {
        return merged.info ? utf8.decode(merged.info.json) : null;
      },
      files: merged.files,
    },
    images: images.map(({ label, extraction }) => ({ label, extractStatus: extraction.status })),
    files,
    figures: { ...window.kalmidoLast.figures, ...figures },
  });
}

// What the status line says of each image that yields nothing, in the
// tool's words (`cutsNothing`), and of each zip entry left unread.
function statusLines(images, report, skipped, files) {
  const lines = [];
  report.images.forEach((image, i) => {
    if (image.cutsNothing !== null) {
      lines.push(`${images[i].label}: ${image.cutsNothing}`);
    }
  });
  for (const { file, entry } of skipped) {
    lines.push(`${file}: ${entry} is not read, as it is no ${imageExtensions} image`);
  }
  const label = images.length === 1 ? images[0].label : plural(images.length, "image");
  lines.push(`${label}: ${plural(files.length, "file")} written.`);
  return lines;
}

// Files that are all plainly no D88 image: the tool's lines on each, and
// nothing else.
function showForeign(images, report) {
  const lines = report.images.flatMap((image, i) => foreignLines(images[i].label, image.foreign));
  setStatusLines("foreign", lines);
}

// The load whose result is being drawn: its image views, its disks as
// they come, its files once cut, and what the status line will say once
// all are drawn. A load that ends with no report to show (no report at
// all, or files that are all foreign) says so once the worker is done.
let shown = null;

function showResult(message) {
  keepForScripts(message);
  page.intro.open = false;
  page.body.classList.add("loaded");
  const { images, info, report, skipped } = message;
  drawing.drop();
  clearDownloads();
  if (report === null) {
    shown = { end: () => setState("error", `kalmido-info gave no report (status ${info.status}) ${info.errors}`.trim()) };
    return;
  }
  if (report.images.every(isForeign)) {
    shown = { end: () => showForeign(images, report) };
    return;
  }
  showPendingFiles();
  const views = showReport(images, report, message.merging);
  shown = { views, images, report, skipped, files: null };
  page.result.hidden = false;
  page.status.textContent = "Laying out the report…";
  const top = page.verdict.getBoundingClientRect().top;
  if (top < 0 || top > window.innerHeight * 0.8) {
    page.verdict.scrollIntoView({ block: "start" });
  }
}

// Until the images are cut, their files and messages are not yet known.
function showPendingFiles() {
  page.files.replaceChildren();
  page.messages.replaceChildren();
  page.filesNone.hidden = true;
  page.downloadAll.hidden = true;
  page.downloadDumps.hidden = true;
  page.filesMergedNote.hidden = true;
  page.sums.hidden = true;
  page.merged.hidden = true;
}

function showDisks({ image, disks }) {
  if (shown === null || !shown.views) {
    return;
  }
  const view = shown.views[image];
  for (const disk of disks) {
    drawing.later(() => view.addDisk(disk));
  }
}

function showCut(message) {
  if (shown === null) {
    return;
  }
  keepFilesForScripts(message);
  if (!shown.views) {
    return;
  }
  const { images, files, kept, sums, merged } = message;
  shown.images = images;
  shown.files = files;
  showHeadline(shown.report.verdict, merged?.report?.verdict ?? null);
  showFiles(files, kept, sums, merged);
  showMerged(merged);
  showMessages(images);
}

function finish() {
  if (shown === null) {
    return;
  }
  if (shown.end) {
    shown.end();
    return;
  }
  const { images, report, skipped, files } = shown;
  drawing.later(() => setStatusLines("done", statusLines(images, report, skipped, files)));
}

// ---- The flow -----------------------------------------------------------------

let everReady = false;
const runner = new ToolRunner({
  ready(message) {
    imageExtensions = message.imageExtensions;
    if (!everReady) {
      everReady = true;
      if (page.body.dataset.state === "loading") {
        // Dropping is offered where the drop zone offers it: the pointer-only
        // words, which style.css hides on a touch screen.
        const drop = element("span", { class: "pointer-only" }, " or drop one here");
        setStatusLines("ready", [element("span", {}, "Ready: choose an image", drop, ".")]);
      }
    }
  },
  progress(message) {
    if (message.stage) {
      page.status.textContent = message.stage;
    }
    if (message.line) {
      page.progressLine.replaceChildren(maybeJapanese("span", {}, message.line));
    }
  },
  result(message) {
    showResult(message);
  },
  disks(message) {
    showDisks(message);
  },
  files(message) {
    showCut(message);
  },
  finished() {
    finish();
  },
  refused(message) {
    drawing.drop();
    page.result.hidden = true;
    setState("error", message.text);
  },
  failed(message) {
    drawing.drop();
    page.result.hidden = true;
    const what = chosen ? `The tools failed on ${namesOf(chosen)}` : "The page could not start";
    setState("error", `${what}: ${message.text}`);
  },
});

function open(files) {
  if (files.length === 0) {
    return;
  }
  chosen = [...files];
  rerun();
}

function rerun() {
  if (!chosen) {
    return;
  }
  page.result.hidden = true;
  drawing.drop();
  shown = null;
  setState("working", `Reading ${namesOf(chosen)}…`);
  runner.run(chosen, Number(page.diskNumber.value));
}

page.stop.addEventListener("click", () => {
  runner.stop();
  drawing.drop();
  shown = null;
  page.result.hidden = true;
  setState("stopped", `Stopped: ${notFinished(chosen)}`);
});
page.fileInput.addEventListener("change", () => {
  open(page.fileInput.files);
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
  open(event.dataTransfer.files);
});
page.diskNumber.addEventListener("change", rerun);
