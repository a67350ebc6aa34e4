// What every browser test shares: a server for the built site on 127.0.0.1, Debian's Chromium in
// headless mode (WebGL through ANGLE on SwiftShader), a phone-sized page, and ways to wait on
// the game.
"use strict";
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const kChromium = process.env.ROLVENA_CHROMIUM || "/usr/bin/chromium";
const kPhone = { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const kTypes = {
  ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".data": "application/octet-stream",
  ".png": "image/png", ".webmanifest": "application/manifest+json",
};

const site = process.env.ROLVENA_WEB_SITE;
const artifacts = process.env.ROLVENA_WEB_ARTIFACTS || os.tmpdir();

/// Serves the site, and `extra` files by path ("/ride.txt": bytes); resolves to {url, close}.
/// `hold(name)` may return a promise: that file's answer waits for it.
function serve(root = site, extra = {}, { hold = () => null } = {}) {
  const server = http.createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    if (extra[name]) {
      response.writeHead(200, { "Content-Type": "text/plain" }).end(extra[name]);
      return;
    }
    const file = path.join(root, name.endsWith("/") ? name + "index.html" : name);
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    await hold(name);
    response.writeHead(200, { "Content-Type": kTypes[path.extname(file)] || "application/octet-stream", "Cache-Control": "no-cache" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

/// Chromium; `autoplay` false keeps a phone's rule that audio starts only after a gesture.
function launch(userDataDir, { autoplay = true } = {}) {
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding"];
  if (autoplay) args.push("--autoplay-policy=no-user-gesture-required");
  // Chromium's sandbox cannot start as root; as any other user it stays on.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: kChromium, headless: true, args, userDataDir });
}

/// A phone-sized page whose console lines are kept in page.lines.
async function phonePage(browser, viewport = kPhone) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.lines = [];
  page.on("console", (message) => page.lines.push(message.text()));
  page.on("pageerror", (error) => page.lines.push("pageerror: " + error.message));
  return page;
}

/// Resolves once a console line matches, looking at lines seen since index `from`.
async function waitForLine(page, pattern, { from = 0, timeout = 30000 } = {}) {
  const start = Date.now();
  for (;;) {
    const index = page.lines.findIndex((line, i) => i >= from && pattern.test(line));
    if (index >= 0) return { line: page.lines[index], index };
    if (Date.now() - start > timeout) {
      throw new Error(`no console line ${pattern} within ${timeout} ms; last lines:\n${page.lines.slice(-15).join("\n")}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

/// Waits until the game has run `count` more updates than `from`.
async function waitForFrames(page, count, timeout = 30000) {
  const from = await page.evaluate(() => window.rolvena.frames);
  await page.waitForFunction((target) => window.rolvena.frames >= target, { timeout, polling: 20 }, from + count);
}

/// One finger, at a point given in CSS pixels, down for `holdFrames` updates.
async function tap(page, x, y, holdFrames = 3) {
  await page.touchscreen.touchStart(x, y);
  await waitForFrames(page, holdFrames);
  await page.touchscreen.touchEnd();
  await waitForFrames(page, 2);
}

/// Design points (origin bottom-left) of the running game to CSS pixels of the page.
async function cssPoint(page, designX, designY) {
  return page.evaluate(([x, y]) => {
    const canvas = document.getElementById("canvas");
    const design = window.rolvena.design;
    const scale = Math.min(canvas.clientWidth / design.width, canvas.clientHeight / design.height);
    const left = (canvas.clientWidth - design.width * scale) / 2;
    const top = (canvas.clientHeight - design.height * scale) / 2;
    return { x: left + x * scale, y: top + (design.height - y) * scale };
  }, [designX, designY]);
}

function saveArtifact(name, bytes) {
  fs.mkdirSync(artifacts, { recursive: true });
  const file = path.join(artifacts, name);
  fs.writeFileSync(file, bytes);
  return file;
}

/// Runs the test body with a served site and (unless `browser` is false) a browser; any throw
/// fails the test.
function run(body, { browser: withBrowser = true, extraFiles = {} } = {}) {
  (async () => {
    const server = await serve(site, extraFiles);
    const browser = withBrowser ? await launch() : null;
    try {
      await body({ server, browser });
    } finally {
      if (browser) await browser.close();
      await server.close();
    }
  })().then(() => process.exit(0), (error) => {
    console.error(error && error.stack ? error.stack : error);
    process.exit(1);
  });
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

module.exports = { kPhone, site, artifacts, serve, launch, phonePage, waitForLine, waitForFrames, tap, cssPoint, saveArtifact, run, check };
