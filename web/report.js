// The report laid out: kalmido-info's JSON, its disk maps and the
// extraction's messages as elements of the page. Words the tools do not
// give as fields come from reportwords.js.
import {
  MAP_KEY,
  MARK_WORDS,
  SECTORS,
  bootText,
  copyText,
  fileBytesText,
  hex,
  presentTracksText,
  sizeText,
  unreadableText,
} from "./reportwords.js";

const NON_ASCII = /[^\x00-\x7f]/;

export function element(tag, attributes = {}, ...children) {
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

// Text that may be Japanese, marked so for fonts and speech.
export function maybeJapanese(tag, attributes, text) {
  return element(tag, NON_ASCII.test(text) ? { ...attributes, lang: "ja" } : attributes, text);
}

let boxes = 0;
// A wide table in a box of its own that scrolls sideways, with a hint that
// shows while the box is narrower than the table; the title above it names
// the table, so nothing of it is cut off at the window's edge.
const overflowWatch = new ResizeObserver((entries) => {
  for (const { target } of entries) {
    target.parentElement.classList.toggle("overflowing", target.scrollWidth > target.clientWidth + 1);
  }
});

// Tables of a report about to be replaced are watched no more.
export function forgetTables() {
  overflowWatch.disconnect();
}

function table(title, head, rows, attributes = {}) {
  const id = `table-${++boxes}`;
  const headRow = element("tr", {}, ...head.map((cell) => element("th", { scope: "col" }, cell)));
  const body = rows.map((row) => element("tr", {}, ...row));
  const box = element(
    "div",
    { class: "scroll", tabindex: "0", role: "region", "aria-labelledby": id },
    element("table", { ...attributes, "aria-labelledby": id }, element("thead", {}, headRow), element("tbody", {}, ...body))
  );
  const hint = element(
    "p",
    { class: "scroll-hint", "aria-hidden": "true" },
    element("span", { class: "pointer-only" }, "Scroll sideways"),
    element("span", { class: "touch-only" }, "Swipe sideways"),
    " to see every column →"
  );
  overflowWatch.observe(box);
  return element("div", { class: "wide" }, element("p", { id, class: "table-title" }, title), hint, box);
}

function fileRows(disk) {
  return disk.files.map((file) => [
    element("th", { scope: "row" }, file.name),
    element("td", { class: `state-${file.state}` }, file.state),
    element("td", {}, fileBytesText(file)),
    element("td", {}, unreadableText(file)),
    element("td", {}, copyText(file)),
  ]);
}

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
      const state = MARK_WORDS[cell.mark] || "read";
      const title = cell.file === "." ? "no file" : `${files.get(cell.file) || cell.file}, ${state}`;
      const text = `${cell.file}${cell.mark === " " ? "" : cell.mark}`;
      return element("td", { class: cell.file === "." ? "empty" : state, title }, text);
    }),
  ]);
  return element(
    "div",
    {},
    element("h5", {}, `Map of disk ${disk.boot.recognisedAs} of the set`),
    element("p", {}, MAP_KEY),
    legend,
    table(`Catalogued sectors of disk ${disk.index}, by track index and R`, head, rows, { class: "map" })
  );
}

function diskFacts(disk) {
  const name = element("span", {}, '"', maybeJapanese("span", {}, disk.name), '"');
  const facts = [
    ["size", sizeText(disk)],
    ["media", disk.mediaName ? `${hex(disk.mediaType, 2)} (${disk.mediaName})` : hex(disk.mediaType, 2)],
    ["name", name],
    ["present tracks", presentTracksText(disk)],
    ["boot sector", bootText(disk.boot)],
  ];
  return element(
    "dl",
    { class: "facts" },
    ...facts.flatMap(([key, value]) => [element("dt", {}, key), element("dd", {}, value)])
  );
}

function warningList(warnings, readError) {
  const items = warnings.map((w) => element("li", {}, `warning: ${w.message}`));
  if (readError) {
    items.push(element("li", {}, `read error at offset ${readError.offset}: ${readError.reason}`));
  }
  return element("ul", { class: "warnings" }, ...items);
}

function diskSection(disk, map) {
  const heading = element("h4", {}, `Disk ${disk.index} at offset ${disk.offset}`);
  const section = element("section", { class: "disk" }, heading, diskFacts(disk));
  if (disk.warnings.length > 0 || disk.readError) {
    section.append(warningList(disk.warnings, disk.readError));
  }
  if (disk.files.length > 0) {
    const head = ["file", "state", "bytes found", "first unreadable sector", "copy"];
    section.append(table(`Files of disk ${disk.index}`, head, fileRows(disk)));
  }
  if (map) {
    section.append(mapSection(disk, map));
  }
  return section;
}

// The report of one image: its disks, with maps, and its own warnings.
export function reportOf(report, maps) {
  const parts = [];
  if (report.chainReadError) {
    const { offset, reason } = report.chainReadError;
    parts.push(element("p", { class: "warnings" }, `read error at offset ${offset}: ${reason}`));
  }
  parts.push(element("p", {}, `${report.diskCount} disk${report.diskCount === 1 ? "" : "s"} in ${report.fileSize} bytes`));
  for (const disk of report.disks) {
    parts.push(diskSection(disk, maps.get(disk.index)));
  }
  if (report.warnings.length > 0) {
    parts.push(warningList(report.warnings, null));
  }
  return parts;
}

// The extraction's messages, standard error set apart, Japanese marked.
export function messageLines(lines, cp932) {
  return lines.map((line) =>
    maybeJapanese("span", { class: line.stream === 2 ? "error" : "progress" }, cp932.decode(line.bytes))
  );
}
