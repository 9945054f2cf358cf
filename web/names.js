// The names images go by inside the module, where kalmido-info reads
// them from their folder and names them in its report. The browser test
// gives the native tools the same names, so both reports agree.

// The longest name most file systems keep; a zip entry's may be longer.
const MAX_NAME = 255;
// The image kalmido-merge writes, beside the images, under a name that no
// image takes: the merge's report names it as the user will.
export const MERGED_NAME = "merged.d88";
// The digests of the files a run leaves, as kalmido-info --sums lists them.
export const SUMS_NAME = "SHA256SUMS";

// The images' names inside the module: the user's, without folders, in
// printable ASCII, no longer than a file system keeps, each once (a name
// met again is numbered, as is one named like the merged image).
export function imageNames(images) {
  const used = new Set([MERGED_NAME]);
  return images.map((image) => {
    const base = image.name
      .replace(/^.*[\\/]/, "")
      .replace(/[^\x20-\x7e]/g, "_")
      .slice(0, MAX_NAME);
    const safe = base === "" || base === "." || base === ".." ? "image.d88" : base;
    let name = safe;
    for (let n = 2; used.has(name); ++n) {
      name = `${n}-${safe}`;
    }
    used.add(name);
    return name;
  });
}

// A name as kalmido-info's operand, from the images' folder: "-" would be
// standard input, and digits alone, after one image, a disk position.
export function operandOf(name) {
  return name === "-" || /^[0-9]+$/.test(name) ? `./${name}` : name;
}
