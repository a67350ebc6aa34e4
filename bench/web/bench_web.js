// The browser build's figures, in headless Chromium with the files served from 127.0.0.1:
//   web wasm gzip bytes: N     the compiled game as a server would send it (gzip -9)
//   web first frame ms: N      navigation to the first frame drawn, median of cold loads
//   web frame ms p99: N        one update and its drawing while the autopilot rides, 360 x 640
// and beside them the spacing of the page's animation frames during the ride (60 Hz: 16.7 ms).
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { kPhone, site, serve, launch, phonePage } = require("../../tests/web/lib");

const kColdLoads = 5;
const kRideMs = 20000;

function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
}

async function firstFrameMs(browser, url) {
  const context = await browser.createBrowserContext();  // a cold cache, no service worker
  const page = await context.newPage();
  await page.setViewport(kPhone);
  await page.goto(url);
  await page.waitForFunction(() => window.rolvena && window.rolvena.firstFrameMs > 0, { timeout: 60000 });
  const times = await page.evaluate(() => ({
    main: window.rolvena.mainMs, launched: window.rolvena.launchedMs, first: window.rolvena.firstFrameMs }));
  await context.close();
  return times;
}

async function rideFrameTimes(browser, url) {
  const page = await phonePage(browser, kPhone);
  await page.evaluateOnNewDocument(() => {
    window.rolvena = { rideFrameTimes: [], rideIntervals: [] };
    let last = 0;
    const tick = (now) => {
      const state = window.rolvena;
      const riding = state.query && state.frames > 0 && state.query().riding;
      if (riding && last > 0) state.rideIntervals.push(now - last);
      last = riding ? now : 0;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await page.goto(`${url}?autopilot=expert&runs=20&seed=7`);
  await new Promise((r) => setTimeout(r, kRideMs));
  const times = await page.evaluate(() => ({ body: window.rolvena.rideFrameTimes, intervals: window.rolvena.rideIntervals }));
  await page.close();
  return times;
}

(async () => {
  const wasm = fs.readFileSync(path.join(site, fs.readdirSync(site).find((n) => /^rolvena\.[0-9a-f]+\.wasm$/.test(n))));
  console.log(`web wasm bytes: ${wasm.length}`);
  console.log(`web wasm gzip bytes: ${zlib.gzipSync(wasm, { level: 9 }).length}`);

  const server = await serve();
  const browser = await launch();
  try {
    const loads = [];
    for (let i = 0; i < kColdLoads; ++i) loads.push(await firstFrameMs(browser, server.url));
    const median = (key) => Math.round(percentile(loads.map((l) => l[key]), 0.5));
    // Where the time goes: files fetched and compiled until main, the game's launch, its first frame.
    console.log(`web start-up ms (medians): main ${median("main")}, launched ${median("launched")}`);
    console.log(`web first frame ms: ${median("first")}`);
    const { body, intervals } = await rideFrameTimes(browser, server.url);
    if (body.length === 0 || intervals.length === 0) throw new Error("the autopilot never rode");
    console.log(`web riding frames: ${body.length}, median ms ${percentile(body, 0.5).toFixed(2)}`);
    console.log(`web frame ms p99: ${percentile(body, 0.99).toFixed(2)}`);
    console.log(`web animation frame interval ms: median ${percentile(intervals, 0.5).toFixed(2)}, ` +
      `p99 ${percentile(intervals, 0.99).toFixed(2)}`);
  } finally {
    await browser.close();
    await server.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
