// What every browser test shares: a server for the built site on 127.0.0.1, the browser engines
// (Debian's Chromium in headless mode, WebGL through ANGLE on SwiftShader; WebKit through
// WebKitWebDriver and MiniBrowser; Gecko, Firefox ESR over WebDriver BiDi), a phone-sized page,
// and ways to wait on the game.
//
// A test names the engines it runs in: run(body, { engines: ["chromium", "webkit", "gecko"] }).
// CMake reads that list and registers the test once per engine, handing it ROLVENA_WEB_ENGINE;
// run by hand with no engine given, a test runs in each of its engines in turn.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");
const { WebKitBrowser, kConsoleHook } = require("./webkit");

const kChromium = process.env.ROLVENA_CHROMIUM || "/usr/bin/chromium";
const kFirefox = process.env.ROLVENA_FIREFOX || "/usr/bin/firefox-esr";
const kEngines = ["chromium", "webkit", "gecko"];
// Only Chromium runs without a display; Firefox has no WebGL headless on these machines.
const kNeedsDisplay = { chromium: false, webkit: true, gecko: true };
const kPhone = { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const kTypes = {
  ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".data": "application/octet-stream",
  ".png": "image/png", ".webmanifest": "application/manifest+json",
};

const site = process.env.ROLVENA_WEB_SITE;
const artifacts = process.env.ROLVENA_WEB_ARTIFACTS || os.tmpdir();
// The engine this process drives: set by run(), read by launch().
let engine = "chromium";

/// make web-serve's server (scripts/serve-web.py) on a free port of 127.0.0.1: resolves to {url, stop}.
function serveWeb(root = site) {
  const server = path.join(__dirname, "..", "..", "scripts", "serve-web.py");
  const child = spawn("/usr/bin/python3", [server, root, "0", "127.0.0.1"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(out);
      if (m) resolve({ url: m[1], stop: () => child.kill() });
    });
    child.on("exit", (code) => reject(new Error(`serve-web.py exited with ${code}`)));
  });
}

/// Serves the site, and `extra` files by path ("/ride.txt": bytes); resolves to {url, close}.
/// `hold(name)` may return a promise: that file's answer waits for it. `hook` goes first into
/// every page's head (the console hook of engines with no console events).
function serve(root = site, extra = {}, { hold = () => null, hook = "" } = {}) {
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
    const type = kTypes[path.extname(file)] || "application/octet-stream";
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-cache" });
    if (hook && type === "text/html") {
      response.end(fs.readFileSync(file, "utf8").replace("<head>", "<head>" + hook));
      return;
    }
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

/// The engine of this test; `autoplay` false keeps a phone's rule that audio starts only after a
/// gesture. `userDataDir` is the profile (WebKit's automation sessions keep none across launches).
/// `args` go to Chromium, `prefs` to Firefox.
function launch(userDataDir, { autoplay = true, args: extraArgs = [], prefs = {} } = {}) {
  if (engine === "webkit") return WebKitBrowser.launch({ autoplay });
  if (engine === "gecko") {
    return puppeteer.launch({
      browser: "firefox", executablePath: kFirefox, headless: false, userDataDir,
      // A sound device of Firefox's own: these machines have none, and with none its audio never runs.
      extraPrefsFirefox: { "media.autoplay.default": autoplay ? 0 : 5, "media.cubeb.force_mock_context": true, ...prefs },
    });
  }
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding", ...extraArgs];
  args.push(`--autoplay-policy=${autoplay ? "no-user-gesture-required" : "document-user-activation-required"}`);
  // Chromium's sandbox cannot start as root; as any other user it stays on.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: kChromium, headless: true, args, userDataDir });
}

/// A virtual display of our own for the engines that need one, when the test has none.
async function display() {
  if (process.env.DISPLAY) return null;
  const xvfb = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], { stdio: ["ignore", "pipe", "ignore"] });
  process.on("exit", () => xvfb.kill());
  const number = await new Promise((resolve, reject) => {
    xvfb.once("exit", (code) => reject(new Error(`Xvfb exited (${code})`)));
    xvfb.stdout.once("data", (d) => resolve(String(d).trim()));
  });
  process.env.DISPLAY = ":" + number;
  return { close: () => { delete process.env.DISPLAY; xvfb.kill(); } };
}

/// A phone-sized page whose console lines are kept in page.lines.
async function phonePage(browser, viewport = kPhone) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  if (page.collectLines) return page;  // WebDriver has no console events: lines come with each call
  page.lines = [];
  page.on("console", (message) => page.lines.push(message.text()));
  page.on("pageerror", (error) => page.lines.push("pageerror: " + error.message));
  return page;
}

/// Resolves once a console line matches, looking at lines seen since index `from`.
async function waitForLine(page, pattern, { from = 0, timeout = 30000 } = {}) {
  const start = Date.now();
  for (;;) {
    if (page.collectLines) await page.collectLines();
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
    const box = canvas.getBoundingClientRect();  // inset from the page's edges by the safe area
    const design = window.rolvena.design;
    const scale = Math.min(canvas.clientWidth / design.width, canvas.clientHeight / design.height);
    const left = box.left + (canvas.clientWidth - design.width * scale) / 2;
    const top = box.top + (canvas.clientHeight - design.height * scale) / 2;
    return { x: left + x * scale, y: top + (design.height - y) * scale };
  }, [designX, designY]);
}

function saveArtifact(name, bytes) {
  fs.mkdirSync(artifacts, { recursive: true });
  const file = path.join(artifacts, name);
  fs.writeFileSync(file, bytes);
  return file;
}

/// Runs the test body in each of its `engines` (or the one CMake names) with a served site and
/// (unless `browser` is false) a browser: body({server, browser, engine}). Any throw fails the test.
function run(body, { browser: withBrowser = true, extraFiles = {}, engines = ["chromium"] } = {}) {
  const asked = process.env.ROLVENA_WEB_ENGINE;
  const unknown = engines.filter((e) => !kEngines.includes(e));
  (async () => {
    if (unknown.length) throw new Error(`unknown engines ${unknown}; there are ${kEngines}`);
    if (asked && !engines.includes(asked)) throw new Error(`this test does not run in ${asked}, only in ${engines}`);
    for (const name of asked ? [asked] : engines) {
      engine = name;
      const screen = kNeedsDisplay[name] ? await display() : null;
      const server = await serve(site, extraFiles, { hook: name === "webkit" ? kConsoleHook : "" });
      const browser = withBrowser ? await launch() : null;
      try {
        await body({ server, browser, engine: name });
      } catch (error) {
        error.message = `[${name}] ${error.message}`;
        throw error;
      } finally {
        if (browser) await browser.close();
        await server.close();
        if (screen) screen.close();
      }
    }
  })().then(() => process.exit(0), (error) => {
    console.error(error && error.stack ? error.stack : error);
    process.exit(1);
  });
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

module.exports = { kEngines, kPhone, site, artifacts, serve, serveWeb, launch, phonePage, waitForLine, waitForFrames, tap, cssPoint, saveArtifact, run, check };
