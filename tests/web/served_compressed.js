// make web-serve's server (scripts/serve-web.py) sends every file that has a compressed copy in
// the encoding the browser asks for, and what arrives decompresses to the file's own bytes; files
// with hashed names are kept for good, the rest revalidated; Chromium plays the page so served.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const zlib = require("zlib");
const { kPhone, site, serveWeb, launch, phonePage, check } = require("./lib");

const kDecode = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync, identity: (b) => b };

function get(url, acceptEncoding) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers: { "Accept-Encoding": acceptEncoding } }, (response) => {
      const chunks = [];
      response.on("data", (c) => chunks.push(c));
      response.on("end", () => resolve({ headers: response.headers, status: response.statusCode, body: Buffer.concat(chunks) }));
    }).on("error", reject);
  });
}

(async () => {
  const server = await serveWeb(site);
  const browser = await launch();
  try {
    const worker = fs.readFileSync(path.join(site, "sw.js"), "utf8");
    const listed = JSON.parse(/const kFiles = (\[.*\]);/.exec(worker)[1]).filter((n) => n !== "./").concat("sw.js");
    let compressed = 0;
    // (what the browser accepts, the encoding a file with both copies must come in)
    const cases = [["br, gzip, deflate", "br"], ["gzip", "gzip"], ["gzip, br;q=0", "gzip"], ["identity", "identity"], ["", "identity"]];
    for (const name of listed) {
      const raw = fs.readFileSync(path.join(site, name));
      const copies = { br: fs.existsSync(path.join(site, name + ".br")), gzip: fs.existsSync(path.join(site, name + ".gz")) };
      if (copies.br || copies.gzip) compressed += 1;
      for (const [accept, expected] of cases) {
        const answer = await get(server.url + name, accept);
        const sent = answer.headers["content-encoding"] || "identity";
        const want = copies[expected] || expected === "identity" ? expected : copies.gzip && accept.includes("gzip") ? "gzip" : "identity";
        check(answer.status === 200 && sent === want, `${name} for "${accept}": ${answer.status} ${sent}, wanted ${want}`);
        check(kDecode[sent](answer.body).equals(raw), `${name} for "${accept}" (${sent}) is not the file's bytes`);
        if (sent !== "identity") check(answer.body.length < raw.length, `${name} ${sent} is no smaller`);
        const cache = answer.headers["cache-control"];
        const hashed = /\.[0-9a-f]{12}\.[a-z]+$/.test(name);
        check(hashed ? /immutable/.test(cache) && /max-age=31536000/.test(cache) : cache === "no-cache", `${name}: Cache-Control ${cache}`);
        if (copies.br || copies.gzip) check(/Accept-Encoding/.test(answer.headers.vary || ""), `${name}: no Vary`);
      }
    }
    // Every large file that brotli makes a tenth or 32 KiB smaller has its copy.
    for (const big of listed.filter((n) => /\.(wasm|js|data)$/.test(n))) {
      const raw = fs.readFileSync(path.join(site, big));
      const packed = zlib.brotliCompressSync(raw, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 5 } }).length;
      const shrinks = packed <= 0.9 * raw.length || raw.length - packed >= 32 * 1024;
      check(!shrinks || fs.existsSync(path.join(site, big + ".br")), `${big} has no brotli copy`);
    }
    check(compressed >= 8, `only ${compressed} files compressed`);

    const page = await phonePage(browser, kPhone);
    const encodings = {};
    page.on("response", (r) => (encodings[new URL(r.url()).pathname] = r.headers()["content-encoding"] || "identity"));
    await page.goto(server.url);
    await page.waitForFunction(() => window.rolvena && window.rolvena.load && window.rolvena.load.rest, { timeout: 60000 });
    const wasm = Object.keys(encodings).find((n) => /\.wasm$/.test(n));
    check(wasm && encodings[wasm] === "br", `the browser got the program as ${wasm && encodings[wasm]}`);
    await page.close();
  } finally {
    await browser.close();
    server.stop();
  }
})().then(() => process.exit(0), (error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
