// The digests of the files a run leaves, as kalmido-info --sums lists
// them, from its JSON: the kept copy of each file that is written, by disk
// of the set and the file's row in its catalogue, in the lines sha256sum -c
// reads in the folder of the files.
export const SUMS_NAME = "SHA256SUMS";

export function sumsText(report) {
  const kept = [];
  for (const image of report.images) {
    for (const disk of image.disks) {
      // A disk number forced on the run is the one each disk is taken as.
      const setDisk = disk.boot.recognisedAs;
      disk.files.forEach((file, row) => {
        if (file.kept) {
          kept.push({ setDisk, row, file });
        }
      });
    }
  }
  kept.sort((a, b) => a.setDisk - b.setDisk || a.row - b.row);
  return kept.map(({ file }) => `${file.sha256}  ${file.name}\n`).join("");
}
