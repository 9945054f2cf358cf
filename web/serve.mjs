// A static file server for the page, on 127.0.0.1 only: the page's own
// files, nothing outside the folder it is given, GET and HEAD alone. A
// file is served only where its real path, links followed, lies inside
// the folder's real path, so a link in the folder leads nowhere else.
// Usage: node web/serve.mjs SITE_FOLDER [PORT]
import { createServer } from "node:http";
import { readFile, realpath } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

export async function startServer(root, port = 0) {
  const base = await realpath(resolve(root));
  const server = createServer((request, response) => {
    answer(base, request, response).catch(() => {
      if (!response.headersSent) {
        response.writeHead(500);
      }
      response.end();
    });
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", () => done(server));
  });
}

async function answer(base, request, response) {
  if (request.method !== "GET" && request.method !== "HEAD") {
    response.writeHead(405, { Allow: "GET, HEAD" }).end();
    return;
  }
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
  } catch {
    response.writeHead(400).end(); // bad percent-encoding or no URL at all
    return;
  }
  const file = normalize(join(base, path.endsWith("/") ? `${path}index.html` : path));
  const type = TYPES[extname(file)];
  if (!file.startsWith(base + sep) || type === undefined) {
    response.writeHead(404).end();
    return;
  }
  let real;
  try {
    real = await realpath(file);
  } catch {
    response.writeHead(404).end();
    return;
  }
  if (!real.startsWith(base + sep)) {
    response.writeHead(404).end();
    return;
  }
  try {
    const body = await readFile(real);
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-cache" });
    response.end(request.method === "HEAD" ? undefined : body);
  } catch {
    response.writeHead(404).end();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [site, port = "8088"] = process.argv.slice(2);
  if (!site) {
    console.error("Usage: node web/serve.mjs SITE_FOLDER [PORT]");
    process.exit(1);
  }
  const server = await startServer(site, Number(port));
  console.log(`Serving ${resolve(site)} on http://127.0.0.1:${server.address().port}/ (Ctrl-C stops)`);
}
