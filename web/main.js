// The page's flow: files come in (picker or drop, one or several, images
// or zips of them), the worker runs the tools on them, and what they said
// and wrote is laid out. The page makes no request of its own beyond its
// files: everything runs here, and nothing is uploaded.
import { ToolRunner } from "./runner.js";
import { element, foreignLines, forgetTables, imageReport, isForeign, maybeJapanese, messageLines } from "./report.js";
import { MAX_IMAGE_TEXT, makeZip } from "./zip.js";

const ZIP_NAME = "kalmido-files.zip";
const cp932 = new TextDecoder("shift_jis");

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
  files: document.getElementById("files"),
  filesNone: document.getElementById("files-none"),
  downloadAll: document.getElementById("download-all"),
  messages: document.getElementById("messages"),
  report: document.getElementById("report"),
  cap: document.getElementById("cap"),
};
page.cap.textContent = MAX_IMAGE_TEXT;

let chosen = null; // the files of the latest load, kept to re-run them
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

function plural(count, word) {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

function namesOf(files) {
  return files.length === 1 ? files[0].name : `${files.length} files`;
}

// ---- What the tools wrote ------------------------------------------------------

function clearDownloads() {
  for (const url of downloads) {
    URL.revokeObjectURL(url);
  }
  downloads = [];
}

// The copy of each file the extractions left, by name: the one kept.
function keptCopies(report) {
  const kept = new Map();
  for (const image of report.images) {
    for (const disk of image.disks) {
      for (const file of disk.files.filter((f) => f.kept)) {
        kept.set(file.name, file);
      }
    }
  }
  return kept;
}

// A file as offered: its link and size, and the report's words on its copy
// where that copy is not complete (a doubtful one names its marked sector).
function fileItem(file, copy) {
  const url = URL.createObjectURL(new Blob([file.bytes], { type: "application/octet-stream" }));
  downloads.push(url);
  const link = element("a", { href: url, download: file.name }, file.name);
  const state = copy ? copy.state : "complete";
  if (state === "complete") {
    return element("li", { "data-state": state }, link, ` (${file.bytes.length} bytes)`);
  }
  return element("li", { class: state, "data-state": state }, link, " (", element("strong", {}, copy.text), ")");
}

function showFiles(files, report) {
  clearDownloads();
  const kept = keptCopies(report);
  page.files.replaceChildren(...files.map((file) => fileItem(file, kept.get(file.name))));
  page.filesNone.hidden = files.length > 0;
  page.downloadAll.hidden = files.length === 0;
  page.downloadAll.onclick = () => {
    const url = URL.createObjectURL(makeZip(files));
    const link = element("a", { href: url, download: ZIP_NAME });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  };
}

function showMessages(images) {
  const several = images.length > 1;
  const parts = images.flatMap((image) => [
    ...(several ? [element("span", { class: "image-name" }, `${image.label}\n`)] : []),
    ...messageLines(image.extraction.lines, cp932),
  ]);
  page.messages.replaceChildren(...parts);
  if (images.every((image) => image.extraction.lines.length === 0)) {
    page.messages.textContent = "(none)";
  }
}

// ---- The report -------------------------------------------------------------

function verdictClass({ verdict }) {
  if (verdict.complete) {
    return "verdict complete";
  }
  const onlyDoubtful = verdict.doubtfulFiles > 0 && verdict.partialFiles === 0 && verdict.missingFiles === 0;
  return `verdict ${onlyDoubtful ? "doubtful" : "incomplete"}`;
}

// The verdict once, for the whole set; then each image with its disks.
function showReport(images, report) {
  page.verdict.textContent = report.verdict.text;
  page.verdict.className = verdictClass(report);
  forgetTables();
  page.report.replaceChildren(...report.images.map((image, i) => imageReport(image, images[i].label)));
}

// For scripts and tests: what the tools said and wrote, as they made it.
function keepForScripts(images, info, files) {
  window.kalmidoLast = {
    json: info.json,
    infoStatus: info.status,
    images: images.map(({ label, extraction }) => ({ label, extractStatus: extraction.status })),
    files,
  };
}

// kalmido-info's JSON; a run that gave none is an error of the tools.
function reportOf(info) {
  try {
    return JSON.parse(info.json);
  } catch {
    throw new Error(`kalmido-info gave no report (status ${info.status}) ${info.errors}`.trim());
  }
}

// Files that are all plainly no D88 image: the tool's lines on each, and
// nothing else.
function showForeign(images, report) {
  clearDownloads();
  page.result.hidden = true;
  setState("foreign", "");
  const lines = report.images.flatMap((image, i) => foreignLines(images[i].label, image.foreign));
  page.status.replaceChildren(...lines);
}

function showResult({ images, info, files }) {
  keepForScripts(images, info, files);
  let report;
  try {
    report = reportOf(info);
  } catch (error) {
    page.result.hidden = true;
    setState("error", error.message);
    return;
  }
  if (report.images.every(isForeign)) {
    showForeign(images, report);
    return;
  }
  showMessages(images);
  showFiles(files, report);
  showReport(images, report);
  page.result.hidden = false;
  const label = images.length === 1 ? images[0].label : plural(images.length, "image");
  setState("done", `${label}: read; ${plural(files.length, "file")} written.`);
  const top = page.verdict.getBoundingClientRect().top;
  if (top < 0 || top > window.innerHeight * 0.8) {
    page.verdict.scrollIntoView({ block: "start" });
  }
}

// ---- The flow -----------------------------------------------------------------

let everReady = false;
const runner = new ToolRunner({
  ready() {
    if (!everReady) {
      everReady = true;
      if (page.body.dataset.state === "loading") {
        setState("ready", "Ready: choose an image or drop one here.");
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
  refused(message) {
    page.result.hidden = true;
    setState("error", message.text);
  },
  failed(message) {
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
  setState("working", `Reading ${namesOf(chosen)}…`);
  runner.run(chosen, Number(page.diskNumber.value));
}

page.stop.addEventListener("click", () => {
  runner.stop();
  page.result.hidden = true;
  setState("stopped", `Stopped: ${namesOf(chosen)} was not finished, so nothing of it is shown.`);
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
