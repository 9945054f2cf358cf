// The report laid out: kalmido-info's JSON as elements of the page, and the
// extraction's messages. Every sentence shown is one of the JSON's `text`
// and `message` fields as the tool made it, and every judgement (the
// verdict's class, a sector's mark, a file plainly foreign, the map's rows)
// is one of its facts; the page adds only headings, the layout of the disk
// maps and their legend. A disk's files and map are drawn when it is
// opened, so what is drawn at once grows with the disks alone.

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

// The signs of the map are kalmido-info's (`mapSigns`, as --map draws
// them and its legend words them): a letter for the file, then the sign of
// what the lookup of the sector found (`sign`), or a cell of no file.
// `signs` carries them to what draws a map: `bySign`, each sector's sign
// with its class and words, and `noFile`, the empty cell's.
export function mapSigns(report) {
  const signed = report.mapSigns.filter((sign) => sign.key !== "none");
  return { signed, bySign: new Map(signed.map((sign) => [sign.sign, sign])), noFile: report.mapSigns.find((sign) => sign.key === "none") };
}

// What the lookup of a sector found, as its cell shows it: the map's sign
// (null for a sector read whole and unmarked), its class and its words.
function cellSign(sector, signs) {
  return signs.bySign.get(sector.sign) ?? { key: "read", sign: "", words: "sector read" };
}

function fileLetter(j) {
  return String.fromCharCode("A".charCodeAt(0) + j);
}

function sameSector(a, b) {
  return b !== null && a.track === b.track && a.c === b.c && a.h === b.h && a.r === b.r;
}

// What a cell's title says of its sector: the file, and the words of the
// file's line where this is the sector the line names.
function cellTitle(file, sector, sign) {
  if (sameSector(sector, file.firstMarked) && sign.key === "marked") {
    return `${file.name}, ${file.firstMarked.marks}`;
  }
  return `${file.name}, ${sign.words}`;
}

// How kalmido-merge decided a sector of the merged image, as the map shows
// it: the merge's words for its tier (`tiers` of its JSON), by key.
function tierWords(tiers, tier) {
  return tiers.find((t) => t.key === tier).words;
}

// The tier of each catalogued sector of a merged disk, by track and R.
function tiersOf(mergedDisk) {
  const tiers = new Map();
  for (const file of mergedDisk.files) {
    for (const sector of file.sectors.filter((s) => s.tier !== null)) {
      tiers.set(`${sector.track}:${sector.r}`, sector);
    }
  }
  return tiers;
}

// The map's rows as the report gives them, each with a cell for every R
// of its columns, and each sector of the files in its cell; of a merged
// image, with the tier of each sector (`merged.sectors`, from tiersOf,
// worded by `merged.tiers`).
function mapGrid(disk, signs, merged) {
  const { firstR, lastR, tracks } = disk.map;
  const columns = lastR - firstR + 1;
  const grid = new Map(tracks.map((track) => [track, Array(columns).fill(null)]));
  disk.files.forEach((file, j) => {
    for (const sector of file.sectors) {
      const row = grid.get(sector.track);
      const column = sector.r - firstR;
      if (row !== undefined && column >= 0 && column < columns) {
        const sign = cellSign(sector, signs);
        const tier = merged?.sectors.get(`${sector.track}:${sector.r}`);
        const title = cellTitle(file, sector, sign);
        row[column] = tier
          ? { letter: fileLetter(j), sign, tier: tier.tier, title: `${title}; ${tierWords(merged.tiers, tier.tier)}; from dump ${tier.dump}` }
          : { letter: fileLetter(j), sign, title };
      }
    }
  });
  return [...grid.entries()];
}

function mapCell(cell, signs) {
  if (cell === null) {
    return element("td", { class: "empty", title: signs.noFile.words }, signs.noFile.sign);
  }
  const attributes = { class: cell.tier ? `${cell.sign.key} tier-${cell.tier}` : cell.sign.key, title: cell.title };
  return element("td", cell.tier ? { ...attributes, "data-tier": cell.tier } : attributes, `${cell.letter}${cell.sign.sign}`);
}

function tierLegend(tiers) {
  return [
    element("p", { class: "legend-title" }, "How each sector was merged:"),
    element(
      "ul",
      { class: "legend tiers" },
      ...tiers.map(({ key, words }) => element("li", {}, element("span", { class: `swatch tier-${key}`, "aria-hidden": "true" }), ` ${words}`))
    ),
  ];
}

// A sector only a later revolution saved is a capture's: the legend names
// that sign where a capture read the disk, as --map does.
function mapLegend(disk, signs) {
  const fromCapture = disk.files.some((file) => file.sectors.some((sector) => sector.goodRevolutions !== null));
  const shown = signs.signed.filter((sign) => sign.key !== "later" || fromCapture);
  const items = [...shown, signs.noFile].map(({ sign, words }) => element("li", {}, element("code", {}, sign), ` ${words}`));
  return [
    element("p", { class: "legend-title" }, "A letter for each file:"),
    element(
      "ul",
      { class: "legend" },
      ...disk.files.map((file, j) => element("li", {}, element("code", {}, fileLetter(j)), ` ${file.name}`))
    ),
    element("p", { class: "legend-title" }, "After the letter:"),
    element("ul", { class: "legend signs" }, ...items),
  ];
}

// The map: a row for each track index, a column for each R, so that the
// set's 16 sectors fit a phone's width; of a merged image, with the tiers.
function mapSection(disk, signs, merged = null) {
  const { firstR, lastR } = disk.map;
  const head = ["track", ...Array.from({ length: lastR - firstR + 1 }, (_, k) => String(firstR + k))];
  const rows = mapGrid(disk, signs, merged).map(([track, cells]) =>
    element("tr", { "data-track": track }, element("th", { scope: "row" }, track), ...cells.map((cell) => mapCell(cell, signs)))
  );
  return element(
    "div",
    { class: "disk-map" },
    element("h6", {}, `Map of disk ${disk.boot.recognisedAs} of the set`),
    ...mapLegend(disk, signs),
    ...(merged ? tierLegend(merged.tiers) : []),
    table(`Catalogued sectors of the disk ${diskPlace(disk)}, by track index and R`, head, rows, { class: "map" })
  );
}

// ---- Disks and images -----------------------------------------------------------

// Where a disk lies: its position in the image's chain of disks, or for
// one found past a broken header, which the chain does not reach, its offset.
function diskPlace(disk) {
  return disk.index !== null ? `at position ${disk.index}` : `at offset ${disk.offset}`;
}

function warningList(warnings, readError) {
  const items = warnings.map((w) => element("li", { "data-kind": w.kind }, `warning: ${w.message}`));
  if (readError) {
    items.push(element("li", {}, readError.text));
  }
  return element("ul", { class: "warnings" }, ...items);
}

// Something drawn only when its <details> is first opened.
function drawnWhenOpened(details, draw) {
  details.addEventListener("toggle", function once() {
    if (details.open) {
      details.removeEventListener("toggle", once);
      details.append(...draw());
    }
  });
  return details;
}

// What a disk's fold of files and map is called, by how many files it holds.
function filesSummary(count) {
  return count === 1 ? "Its file and the map of its sectors" : `Its ${count} files and the map of their sectors`;
}

// The disk's lines, always shown; its files and their map on demand.
function diskSection(disk, signs) {
  const section = element(
    "section",
    disk.index !== null ? { class: "disk", "data-index": disk.index } : { class: "disk", "data-offset": disk.offset },
    maybeJapanese("h5", { class: "disk-text" }, disk.text),
    element("p", { class: "boot-text" }, `boot sector: ${disk.boot.text}`)
  );
  if (disk.warnings.length > 0 || disk.readError) {
    section.append(warningList(disk.warnings, disk.readError));
  }
  if (disk.files.length > 0) {
    const details = element("details", { class: "disk-files" }, element("summary", {}, filesSummary(disk.files.length)));
    section.append(
      drawnWhenOpened(details, () => [
        table(`Files of the disk ${diskPlace(disk)}`, ["file", "state"], fileRows(disk), { class: "file-lines" }),
        ...(disk.map ? [mapSection(disk, signs)] : []),
      ])
    );
  }
  return section;
}

// A file that is plainly no D88 image: the tool's one line, and what to do.
export function isForeign(image) {
  return image.foreign !== null && image.foreign.plain;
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

// The report of one image, under its name as the user gave it: its own
// lines at once, its disks as they come (`addDisk`), folded where the text
// report folds a run of headers that make no sense as disks; their maps
// drawn with `signs` (from mapSigns).
export function imageReport(image, label, signs) {
  const drawDisk = (disk) => diskSection(disk, signs);
  const section = element("section", { class: "image" }, maybeJapanese("h4", {}, label));
  if (image.foreign !== null) {
    section.append(element("p", { class: "foreign" }, ...foreignLines(label, image.foreign)));
  }
  if (image.chainReadError) {
    section.append(element("p", { class: "warnings" }, image.chainReadError.text));
  }
  const disks = element("div", { class: "disks" });
  section.append(disks);
  // Disks found past a broken header, after the chain, as the text report
  // has them: the extraction does not reach them.
  if (image.foundDisks.length > 0 && !isForeign(image)) {
    section.append(element("div", { class: "disks found" }, ...image.foundDisks.map(drawDisk)));
  }
  if (image.warnings.length > 0) {
    section.append(warningList(image.warnings, null));
  }
  const held = [];
  const addDisk = (disk) => {
    if (isForeign(image)) {
      return;
    }
    const run = image.implausibleRuns.find(({ first, last }) => disk.index >= first && disk.index <= last);
    if (run === undefined) {
      disks.append(drawDisk(disk));
      return;
    }
    held[disk.index] = disk;
    if (disk.index === run.first) {
      const details = element("details", { class: "implausible" }, element("summary", {}, run.text));
      disks.append(drawnWhenOpened(details, () => held.slice(run.first, run.last + 1).filter(Boolean).map(drawDisk)));
    }
  };
  return { section, addDisk };
}

// The extraction's messages, standard error set apart, Japanese marked:
// one element for each run of lines of one stream and one language.
export function messageParts(runs, cp932) {
  const parts = [];
  for (const run of runs) {
    const attributes = { class: run.stream === 2 ? "error" : "progress" };
    let group = "";
    for (const line of cp932.decode(run.bytes).split(/(?<=\n)/)) {
      if (group !== "" && NON_ASCII.test(group) !== NON_ASCII.test(line)) {
        parts.push(maybeJapanese("span", attributes, group));
        group = "";
      }
      group += line;
    }
    if (group !== "") {
      parts.push(maybeJapanese("span", attributes, group));
    }
  }
  return parts;
}

// ---- The merged image -------------------------------------------------------------

// A merged disk of the set: the merge's lines on it, and on demand its
// files in the merge's words with the map of the merged image (`checked`,
// kalmido-info's disk of it, drawn with `signs`), each sector with its
// tier in the merge's words (`tiers`).
function mergedDiskSection(disk, checked, signs, tiers) {
  const section = element("section", { class: "disk merged-disk", "data-disk": disk.disk }, element("h5", { class: "disk-text" }, disk.text));
  for (const line of [disk.bootTrouble, disk.contest, disk.twinsDecided].filter((text) => text !== null)) {
    section.append(element("p", { class: "merge-note" }, line));
  }
  if (disk.files.length > 0 && checked !== null) {
    const details = element("details", { class: "disk-files" }, element("summary", {}, filesSummary(disk.files.length)));
    section.append(
      drawnWhenOpened(details, () => [
        table(`Files of disk ${disk.disk} in the merged image`, ["file", "state"], fileRows(disk), { class: "file-lines" }),
        ...(checked.map ? [mapSection(checked, signs, { sectors: tiersOf(disk), tiers })] : []),
      ])
    );
  }
  return section;
}

// kalmido-merge's report (`merge`, its JSON) laid out: the dumps and what
// became of their disks, each disk of the set, the disks of captures
// written as read after them, and the tracks to read again, under the
// merge's own headings; `checked` is kalmido-info's JSON of the merged
// image, whose disks lie in the order of the disks of the set merged.
export function mergedReport(merge, checked) {
  const lines = merge.dumps.flatMap((dump) => [
    element("li", {}, dump.text),
    ...dump.disks.filter((disk) => disk.text !== null).map((disk) => element("li", { class: "match" }, disk.text)),
  ]);
  const section = element("section", { class: "merge-report" }, element("ul", { class: "merge-dumps" }, ...lines));
  const disks = checked.images[0]?.disks ?? [];
  const signs = mapSigns(checked);
  let position = 0;
  for (const disk of merge.disks) {
    section.append(mergedDiskSection(disk, disk.present ? (disks[position++] ?? null) : null, signs, merge.tiers));
  }
  for (const converted of merge.converted) {
    section.append(element("p", { class: "converted" }, converted.text));
  }
  if (merge.rereadNone !== null) {
    section.append(element("p", { class: "rereads" }, merge.rereadNone));
  }
  for (const disk of merge.disks.filter((d) => d.rereadHeading !== null)) {
    section.append(
      element("p", { class: "rereads table-title" }, disk.rereadHeading),
      element("ul", { class: "rereads" }, ...disk.reread.map((reread) => element("li", {}, reread.text)))
    );
  }
  return section;
}
