// The web page in a real browser: headless Chromium serves the page from
// 127.0.0.1, drops the bundled sample, a damaged copy and a zip of it, and
// checks that what the page shows and gives are what the native tools say
// and write on the same image. Saves a screenshot of the report beside
// the build for a person to look at.
// Usage: node browser-test.mjs --site DIR --native BUILD_DIR --out DIR
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { deflateRawSync } from "node:zlib";
import { chromium } from "playwright-core";
import { startServer } from "../serve.mjs";

const CHROMIUM = process.env.KALMIDO_CHROMIUM || "/usr/bin/chromium";

function options() {
  const args = process.argv.slice(2);
  const value = (name) => {
    const at = args.indexOf(name);
    assert.ok(at >= 0 && at + 1 < args.length, `${name} is needed`);
    return args[at + 1];
  };
  return { site: resolve(value("--site")), native: resolve(value("--native")), out: resolve(value("--out")) };
}

// What the native tools make of an image: the files, stdout and the status.
function nativeRun(native, image, diskNo) {
  const dir = mkdtempSync(join(tmpdir(), "kalmido-native-"));
  const args = diskNo >= 0 ? [image, String(diskNo)] : [image];
  const extract = spawnSync(join(native, "bin", "kalmido-extract"), args, { cwd: dir });
  const files = new Map(readdirSync(dir).map((name) => [name, readFileSync(join(dir, name))]));
  rmSync(dir, { recursive: true });
  const infoArgs = diskNo >= 0 ? ["--json", "--as", String(diskNo), image] : ["--json", image];
  const info = spawnSync(join(native, "bin", "kalmido-info"), infoArgs);
  return { files, stdout: extract.stdout, stderr: extract.stderr, status: extract.status, json: JSON.parse(info.stdout), infoStatus: info.status };
}

// The entries of a stored zip, as the page writes them.
function unzipStored(bytes) {
  const files = new Map();
  let at = 0;
  while (bytes.readUInt32LE(at) === 0x04034b50) {
    assert.equal(bytes.readUInt16LE(at + 8), 0, "stored");
    const size = bytes.readUInt32LE(at + 18);
    const nameLength = bytes.readUInt16LE(at + 26);
    const start = at + 30 + nameLength + bytes.readUInt16LE(at + 28);
    files.set(bytes.subarray(at + 30, at + 30 + nameLength).toString(), bytes.subarray(start, start + size));
    at = start + size;
  }
  return files;
}

// A zip holding one deflated file, as an archiver makes one.
function zipDeflated(name, data) {
  const deflated = deflateRawSync(data);
  const crc = crc32(data);
  const nameBytes = Buffer.from(name);
  const local = Buffer.alloc(30);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(20, 4);
  local.writeUInt16LE(8, 8);
  local.writeUInt32LE(crc, 14);
  local.writeUInt32LE(deflated.length, 18);
  local.writeUInt32LE(data.length, 22);
  local.writeUInt16LE(nameBytes.length, 26);
  const central = Buffer.alloc(46);
  central.writeUInt32LE(0x02014b50, 0);
  central.writeUInt16LE(20, 4);
  central.writeUInt16LE(20, 6);
  central.writeUInt16LE(8, 10);
  central.writeUInt32LE(crc, 16);
  central.writeUInt32LE(deflated.length, 20);
  central.writeUInt32LE(data.length, 24);
  central.writeUInt16LE(nameBytes.length, 28);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(46 + nameBytes.length, 12);
  end.writeUInt32LE(30 + nameBytes.length + deflated.length, 16);
  return Buffer.concat([local, nameBytes, deflated, central, nameBytes, end]);
}

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) {
      crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
    }
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function withoutImage(report) {
  const { image, ...rest } = report;
  return rest;
}

async function dropFile(page, name, bytes) {
  await page.evaluate(
    ({ name, base64 }) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name));
      const zone = document.getElementById("drop-zone");
      zone.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      zone.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    },
    { name, base64: Buffer.from(bytes).toString("base64") }
  );
}

async function waitDone(page) {
  await page.waitForFunction(() => document.body.dataset.state === "done" || document.body.dataset.state === "error");
  assert.equal(await page.evaluate(() => document.body.dataset.state), "done", await page.textContent("#status"));
}

// The page's downloaded zip, its file list and report against the native run.
async function checkAgainstNative(page, expected, what) {
  const shown = await page.$$eval("#files a", (links) => links.map((a) => a.textContent));
  assert.deepEqual(shown, [...expected.files.keys()].sort(), `${what}: the files listed`);
  const last = await page.evaluate(() => ({ json: window.kalmidoLast.json, extractStatus: window.kalmidoLast.extractStatus, infoStatus: window.kalmidoLast.infoStatus }));
  assert.deepEqual(withoutImage(JSON.parse(last.json)), withoutImage(expected.json), `${what}: the report`);
  assert.equal(last.extractStatus, expected.status, `${what}: the extraction's status`);
  assert.equal(last.infoStatus, expected.infoStatus, `${what}: the report's status`);
  assert.equal((await page.textContent("#verdict")).trim(), expected.json.verdict.text, `${what}: the verdict shown`);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-all")]);
  assert.equal(download.suggestedFilename(), "kalmido-files.zip");
  const zipped = unzipStored(readFileSync(await download.path()));
  assert.deepEqual([...zipped.keys()].sort(), [...expected.files.keys()].sort(), `${what}: the zip's files`);
  for (const [name, bytes] of expected.files) {
    assert.ok(Buffer.compare(zipped.get(name), bytes) === 0, `${what}: ${name} as the native tool writes it`);
  }
}

async function main() {
  const { site, native, out } = options();
  const sampleImage = join(native, "kalmido-sample.d88");
  if (!existsSync(sampleImage) || !existsSync(join(native, "bin", "kalmido-extract"))) {
    throw new Error(`no native build in ${native} to compare with: run cmake --workflow --preset dev first`);
  }
  const sample = readFileSync(sampleImage);
  const work = mkdtempSync(join(tmpdir(), "kalmido-web-"));
  const damagedImage = join(work, "damaged.d88");
  writeFileSync(damagedImage, sample.subarray(0, 254996));

  const server = await startServer(site);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const args = ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--no-first-run"];
  if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox"); // Chromium's sandbox refuses to run as root
  }
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
  const requests = [];
  const problems = [];
  try {
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1100, height: 900 } });
    const page = await context.newPage();
    page.on("request", (request) => requests.push(request.url()));
    page.on("pageerror", (error) => problems.push(String(error)));
    page.on("console", (message) => message.type() === "error" && problems.push(message.text()));
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => document.body.dataset.state === "ready");
    const loaded = requests.length;

    // Keyboard: Tab reaches the file picker, then the disk number.
    const focusAfterTab = async () => {
      await page.keyboard.press("Tab");
      return page.evaluate(() => document.activeElement.id);
    };
    assert.equal(await focusAfterTab(), "file-input");
    assert.equal(await focusAfterTab(), "disk-number");

    // The sample, dropped.
    await dropFile(page, "kalmido-sample.d88", sample);
    await waitDone(page);
    const sampleRun = nativeRun(native, sampleImage, -1);
    assert.equal(sampleRun.files.size, 34);
    await checkAgainstNative(page, sampleRun, "sample");
    const messages = await page.textContent("#messages");
    assert.ok(messages.includes("Disk 0 を認識しました."), messages);
    assert.ok(messages.includes("cutting ... MUS311"), messages);
    assert.equal(await page.locator(".map").count(), 4, "a map for each disk");
    await page.screenshot({ path: join(out, "report.png"), fullPage: true });

    // The damaged copy, through the file picker.
    await page.setInputFiles("#file-input", damagedImage);
    await waitDone(page);
    const damagedRun = nativeRun(native, damagedImage, -1);
    await checkAgainstNative(page, damagedRun, "damaged copy");
    assert.match(await page.textContent("#verdict"), /^set: incomplete, 2 of 34 files complete, 1 partial, 31 missing/);
    assert.ok((await page.textContent("#messages")).includes("short run: MUS101 holds 2048 of 2816 bytes"));
    await page.screenshot({ path: join(out, "report-damaged.png"), fullPage: true });

    // A zip holding the sample, forced as disk 1.
    await page.selectOption("#disk-number", "1");
    await page.setInputFiles("#file-input", { name: "sample.zip", mimeType: "application/zip", buffer: zipDeflated("kalmido-sample.d88", sample) });
    await waitDone(page);
    await checkAgainstNative(page, nativeRun(native, sampleImage, 1), "zip forced as disk 1");

    // At 200 % zoom a 1100-pixel window is 550 CSS pixels wide: the page
    // still fits it, wide tables scrolling inside their own box.
    await page.setViewportSize({ width: 550, height: 900 });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the page is ${overflow} pixels wider than the window at 200 %`);

    assert.deepEqual(problems, [], "no errors in the page");
    assert.equal(requests.length, loaded, `no request after the page's own files: ${requests.slice(loaded)}`);
    for (const url of requests) {
      assert.ok(url.startsWith(`${origin}/`), `only the page's own files: ${url}`);
    }
  } finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true });
  }
  console.log(`browser test passed; screenshots in ${out}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
