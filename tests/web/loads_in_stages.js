// A phone on a slow network: the loading screen is the page's first (and largest) contentful paint,
// before the program has arrived; the title is drawn while the ride's files (its pictures among
// them) are still on the way; START then waits for them with the same bar, and rides with their
// pictures once they are in. A file the server refuses is named on the screen with a way to try again.
"use strict";
const fs = require("fs");
const path = require("path");
const { kPhone, site, serve, launch, phonePage, waitForLine, waitForFrames, tap, cssPoint, check } = require("./lib");

const kStart = [85, 144];  // design points, portrait 320 x 480
const kPlay = [160, 80];
const scene = (name) => new RegExp("running scene " + name);
// A slow phone network (bytes per second, ms): a few seconds for the title's files.
const kNetwork = { offline: false, latency: 150, downloadThroughput: 2000000, uploadThroughput: 200000 };

/// An atlas's picture size as its plist gives it ("2044x1978"): what the page's WebGL upload of it says.
function atlasSize(name) {
  const plist = fs.readFileSync(path.join(__dirname, "..", "..", "Resources", "images", name + ".plist"), "utf8");
  const [, width, height] = /<key>size<\/key>\s*<string>\{(\d+),(\d+)\}<\/string>/.exec(plist);
  return `${width}x${height}`;
}

/// A gate that a file's answer waits on until opened; `asked` resolves when the file is requested.
function gate() {
  let open;
  let asked;
  const opened = new Promise((r) => (open = r));
  const requested = new Promise((r) => (asked = r));
  return { opened, requested, open: () => open(), asked: () => asked() };
}

async function loadingScreenFirst(browser) {
  const wasm = gate();
  const server = await serve(site, {}, { hold: (name) => (/\.wasm$/.test(name) ? (wasm.asked(), wasm.opened) : null) });
  const page = await phonePage(browser, kPhone);
  await page.evaluateOnNewDocument(() => {
    window.largestPaints = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.largestPaints.push(entry.element ? entry.element.closest("#loader") !== null : false);
    }).observe({ type: "largest-contentful-paint", buffered: true });
  });
  await page.goto(`${server.url}?verbose`, { waitUntil: "domcontentloaded" });
  await wasm.requested;
  await page.waitForFunction(() => performance.getEntriesByName("first-contentful-paint").length > 0, { timeout: 20000 });
  const before = await page.evaluate(() => ({
    loader: !document.getElementById("loader").hidden && document.querySelector("#loader h1").textContent,
    status: document.getElementById("loader-status").textContent,
    frames: (window.rolvena && window.rolvena.frames) || 0,
    largest: window.largestPaints,
  }));
  check(before.loader === "Rolvena" && before.frames === 0, `before the program: ${JSON.stringify(before)}`);
  check(before.largest.length > 0 && before.largest.every((inLoader) => inLoader), `largest paints ${before.largest}`);
  wasm.open();
  await waitForLine(page, scene("TitleLayer"));
  await page.waitForSelector("#loader", { hidden: true, timeout: 20000 });
  await page.close();
  await server.close();
}

async function titleBeforeTheRest(browser) {
  const rest = gate();
  const fetched = [];
  const server = await serve(site, {}, {
    hold: (name) => {
      fetched.push(name);
      return /^\/rest\./.test(name) ? (rest.asked(), rest.opened) : null;
    },
  });
  const page = await phonePage(browser, { ...kPhone, width: 320, height: 480 });
  // The sizes of the textures the game uploads, in order: which pictures it has drawn so far.
  await page.evaluateOnNewDocument(() => {
    window.uploads = [];
    const upload = WebGLRenderingContext.prototype.texImage2D;
    WebGLRenderingContext.prototype.texImage2D = function (...args) {
      if (args.length === 9) window.uploads.push(`${args[3]}x${args[4]}`);
      return upload.apply(this, args);
    };
  });
  const client = await page.createCDPSession();
  await client.send("Network.enable");
  await client.send("Network.emulateNetworkConditions", kNetwork);
  await page.goto(`${server.url}?verbose`);
  await waitForLine(page, scene("TitleLayer"), { timeout: 60000 });
  await rest.requested;
  await waitForFrames(page, 20);
  const title = await page.evaluate(() => ({ load: window.rolvena.load, hidden: document.getElementById("loader").hidden }));
  check(!title.load.rest && title.hidden, `the title is drawn, the rest not in: ${JSON.stringify(title)}`);
  check(fetched.some((n) => /^\/title\./.test(n)) && fetched.some((n) => /\.wasm$/.test(n)), `fetched ${fetched}`);
  // The ride's pictures come with the rest, not with the title's files.
  const listing = (stem) => fs.readFileSync(path.join(site, fs.readdirSync(site).find((n) => n.startsWith(stem) && n.endsWith(".js"))), "utf8");
  check(listing("title-files.").includes("images/title_gameimage.png") && !listing("title-files.").includes("images/main_gameimage_2.png") &&
    listing("rest-files.").includes("images/main_gameimage_2.png"), "the ride's pictures are in the title's package");
  const ride = [atlasSize("main_gameimage_2"), atlasSize("main_gameimage_load_1")];
  let uploads = await page.evaluate(() => window.uploads);
  check(uploads.includes(atlasSize("title_gameimage")) && !ride.some((size) => uploads.includes(size)),
    `the title's uploads ${uploads}, the ride's pictures ${ride}`);

  // START is held while the rest is missing: the bar shows, the title stays.
  let mark = page.lines.length;
  const start = await cssPoint(page, ...kStart);
  await tap(page, start.x, start.y);
  await waitForFrames(page, 30);
  const waiting = await page.evaluate(() => ({
    shown: !document.getElementById("loader").hidden, status: document.getElementById("loader-status").textContent,
    held: window.rolvena.load.held, play: window.rolvena.query().play }));
  check(waiting.shown && /Loading the ride/.test(waiting.status) && waiting.held > 0 && !waiting.play,
    `START before the rest: ${JSON.stringify(waiting)}`);
  check(!page.lines.slice(mark).some((l) => /touch began/.test(l)), "the game heard the held START");

  rest.open();
  await waitForLine(page, scene("GameScene"), { from: mark, timeout: 60000 });
  await page.waitForSelector("#loader", { hidden: true, timeout: 10000 });
  const began = page.lines.slice(mark).filter((l) => /touch began/.test(l));
  check(began.length === 1, `the held tap reached the game ${began.length} times`);
  await waitForFrames(page, 60);
  mark = page.lines.length;
  const play = await cssPoint(page, ...kPlay);
  await tap(page, play.x, play.y);
  await page.waitForFunction(() => window.rolvena.query().riding, { timeout: 10000 });
  await waitForFrames(page, 10);
  uploads = await page.evaluate(() => window.uploads);
  check(ride.every((size) => uploads.includes(size)), `the ride's pictures ${ride} not drawn: ${uploads}`);
  const errors = page.lines.filter((l) => /not found|cannot (load|open|decode)|expected|no size|pageerror/.test(l));
  check(errors.length === 0, "a file was asked for before it came:\n" + errors.join("\n"));
  await page.close();
  await server.close();
}

async function failureIsNamed(browser) {
  const server = await serve(site, {}, { hold: () => null });
  const page = await phonePage(browser, kPhone);
  // The title's package is refused once: the screen names it and offers to try again.
  let refused = false;
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    if (!refused && /\/title\.[0-9a-f]+\.data$/.test(request.url())) {
      refused = true;
      request.respond({ status: 503, body: "" });
    } else {
      request.continue();
    }
  });
  await page.goto(server.url);
  await page.waitForSelector("#loader-retry:not([hidden])", { timeout: 20000 });
  const text = await page.$eval("#loader-status", (e) => e.textContent);
  check(/title\.[0-9a-f]+\.data \(HTTP 503\)/.test(text), `failure says ${text}`);
  await page.click("#loader-retry");
  await page.waitForFunction(() => window.rolvena && window.rolvena.frames > 0, { timeout: 60000 });
  await page.close();
  await server.close();
}

(async () => {
  const browser = await launch();
  try {
    await loadingScreenFirst(browser);
    await titleBeforeTheRest(browser);
    await failureIsNamed(browser);
  } finally {
    await browser.close();
  }
})().then(() => process.exit(0), (error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
