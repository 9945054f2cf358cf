// The report laid out: kalmido-info's JSON as elements of the page, and the
// extraction's messages. Every sentence shown is one of the JSON's `text`
// and `message` fields as the tool made it; the page adds only headings,
// the layout of the disk maps and their legend.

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
  const box = element(
    "div",
    { class: "scroll", tabindex: "0", role: "region", "aria-labelledby": id },
    element("table", { ...attributes, "aria-labelledby": id }, element("thead", {}, headRow), element("tbody", {}, ...rows))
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

// ---- Files and their sectors ------------------------------------------------------

// The imaging drive flagged the sector: a deleted-data mark or a status.
export function isMarked(sector) {
  return sector.deletedMark !== 0 || sector.status !== 0;
}

function fileRows(disk) {
  return disk.files.map((file) =>
    element(
      "tr",
      { class: `state-${file.state}`, "data-state": file.state },
      element("th", { scope: "row" }, file.name),
      element("td", {}, file.text)
    )
  );
}

// The signs of the map, as kalmido-info --map draws them: a letter for the
// file, then one for what the lookup of the sector found.
const SECTORS = 16;
const TRACKS = 164;
const SIGNS = [
  { sign: "-", state: "missing", words: "sector missing" },
  { sign: "!", state: "short", words: "sector short" },
  { sign: "?", state: "marked", words: "sector marked by the imaging drive (a deleted-data mark or a status)" },
];

function sectorState(sector) {
  if (sector.state !== "read") {
    return sector.state;
  }
  return isMarked(sector) ? "marked" : "read";
}

function signOf(state) {
  const found = SIGNS.find((sign) => sign.state === state);
  return found ? found.sign : "";
}

function fileLetter(j) {
  return String.fromCharCode("A".charCodeAt(0) + j);
}

function sameSector(a, b) {
  return b !== null && a.track === b.track && a.c === b.c && a.h === b.h && a.r === b.r;
}

// What a cell's title says of its sector: the file, and the words of the
// file's line where this is the sector the line names.
function cellTitle(file, sector, state) {
  if (sameSector(sector, file.firstMarked) && state === "marked") {
    return `${file.name}, ${file.firstMarked.marks}`;
  }
  return `${file.name}, ${SIGNS.find((sign) => sign.state === state)?.words ?? "sector read"}`;
}

// The cells of the catalogued tracks: track index to 16 cells.
function mapGrid(disk) {
  const grid = new Map();
  disk.files.forEach((file, j) => {
    for (const sector of file.sectors) {
      const column = sector.r - 1;
      if (sector.track < 0 || sector.track >= TRACKS || column < 0 || column >= SECTORS) {
        continue;
      }
      if (!grid.has(sector.track)) {
        grid.set(sector.track, Array(SECTORS).fill(null));
      }
      const state = sectorState(sector);
      grid.get(sector.track)[column] = { letter: fileLetter(j), state, title: cellTitle(file, sector, state) };
    }
  });
  return [...grid.entries()].sort(([a], [b]) => a - b);
}

function mapCell(cell) {
  if (cell === null) {
    return element("td", { class: "empty", title: "no file" }, ".");
  }
  return element("td", { class: cell.state, title: cell.title }, `${cell.letter}${signOf(cell.state)}`);
}

function mapLegend(disk) {
  const signs = [
    ...SIGNS.map(({ sign, words }) => element("li", {}, element("code", {}, sign), ` ${words}`)),
    element("li", {}, element("code", {}, "."), " no file"),
  ];
  return [
    element("p", { class: "legend-title" }, "A letter for each file:"),
    element(
      "ul",
      { class: "legend" },
      ...disk.files.map((file, j) => element("li", {}, element("code", {}, fileLetter(j)), ` ${file.name}`))
    ),
    element("p", { class: "legend-title" }, "After the letter:"),
    element("ul", { class: "legend signs" }, ...signs),
  ];
}

function mapSection(disk) {
  const head = ["track", ...Array.from({ length: SECTORS }, (_, r) => `R ${r + 1}`)];
  const rows = mapGrid(disk).map(([track, cells]) =>
    element("tr", { "data-track": track }, element("th", { scope: "row" }, track), ...cells.map(mapCell))
  );
  return element(
    "div",
    { class: "disk-map" },
    element("h6", {}, `Map of disk ${disk.boot.recognisedAs} of the set`),
    ...mapLegend(disk),
    table(`Catalogued sectors of the disk at position ${disk.index}, by track index and R`, head, rows, { class: "map" })
  );
}

// ---- Disks and images -----------------------------------------------------------

function warningList(warnings, readError) {
  const items = warnings.map((w) => element("li", { "data-kind": w.kind }, `warning: ${w.message}`));
  if (readError) {
    items.push(element("li", {}, readError.text));
  }
  return element("ul", { class: "warnings" }, ...items);
}

function diskSection(disk) {
  const section = element(
    "section",
    { class: "disk", "data-index": disk.index },
    maybeJapanese("h5", { class: "disk-text" }, disk.text),
    element("p", { class: "boot-text" }, `boot sector: ${disk.boot.text}`)
  );
  if (disk.files.length > 0) {
    section.append(table(`Files of the disk at position ${disk.index}`, ["file", "kalmido-info says"], fileRows(disk), { class: "file-lines" }));
  }
  if (disk.warnings.length > 0 || disk.readError) {
    section.append(warningList(disk.warnings, disk.readError));
  }
  if (disk.files.length > 0) {
    section.append(mapSection(disk));
  }
  return section;
}

// A run of headers that make no sense as disks is folded into the text
// report's one line, which opens on demand.
function implausibleRun(run, disks) {
  return element(
    "details",
    { class: "implausible" },
    element("summary", {}, run.text),
    ...disks.slice(run.first, run.last + 1).map(diskSection)
  );
}

function diskSections(image) {
  const parts = [];
  let at = 0;
  for (const run of image.implausibleRuns) {
    parts.push(...image.disks.slice(at, run.first).map(diskSection), implausibleRun(run, image.disks));
    at = run.last + 1;
  }
  parts.push(...image.disks.slice(at).map(diskSection));
  return parts;
}

// A file that is plainly no D88 image: the tool's one line, and what to do.
export function isForeign(image) {
  return image.foreign !== null && image.foreign.kind !== "unknown";
}

export function foreignLines(label, foreign) {
  const lines = [element("span", { class: "foreign-message" }, `${label}: ${foreign.message}`)];
  if (foreign.command !== null) {
    lines.push(element("span", { class: "foreign-advice" }, `${foreign.advice}: `, element("code", {}, foreign.command)));
  } else if (foreign.advice !== null) {
    lines.push(element("span", { class: "foreign-advice" }, foreign.advice));
  }
  return lines;
}

// The report of one image, under its name as the user gave it: its disks
// with their maps, and its own warnings.
export function imageReport(image, label) {
  const section = element("section", { class: "image" }, maybeJapanese("h4", {}, label));
  if (image.foreign !== null) {
    section.append(element("p", { class: "foreign" }, ...foreignLines(label, image.foreign)));
    if (isForeign(image)) {
      return section;
    }
  }
  if (image.chainReadError) {
    section.append(element("p", { class: "warnings" }, image.chainReadError.text));
  }
  section.append(...diskSections(image));
  if (image.warnings.length > 0) {
    section.append(warningList(image.warnings, null));
  }
  return section;
}

// The extraction's messages, standard error set apart, Japanese marked.
export function messageLines(lines, cp932) {
  return lines.map((line) =>
    maybeJapanese("span", { class: line.stream === 2 ? "error" : "progress" }, cp932.decode(line.bytes))
  );
}
