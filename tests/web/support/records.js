// What the tests of the page's records share: pages in windows of their own (so that several play
// at once: a tab behind another is hidden and paused), a player's ride by touch, the ranking board,
// and the stored file as IndexedDB holds it.
"use strict";
const { waitForLine, waitForFrames, tap, cssPoint, check } = require("../lib");

const kPage = { width: 320, height: 480, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
// Design points of what the player touches.
const kStart = [85, 144];
const kRanking = [235, 144];
const kPlay = [160, 80];
const kRetry = [160, 300];

const scene = (name) => new RegExp("running scene " + name.replace(/[()]/g, "\\$&"));
const query = (page) => page.evaluate(() => window.rolvena.query());

let windows = 0;

/// A phone-sized page in a window of its own, beside the others (a window covered by another is
/// hidden too), its console lines kept in page.lines.
async function windowPage(browser) {
  const left = 400 * windows++;
  const page = await browser.newPage({ type: "window", windowBounds: { left, top: 0, width: 380, height: 600 } });
  await page.setViewport(kPage);
  page.lines = [];
  page.on("console", (message) => page.lines.push(message.text()));
  page.on("pageerror", (error) => page.lines.push("pageerror: " + error.message));
  return page;
}

async function touch(page, [x, y], holdFrames) {
  const point = await cssPoint(page, x, y);
  await tap(page, point.x, point.y, holdFrames);
}

/// The page at `url` on its title screen.
async function openGame(page, url) {
  await page.goto(url);
  await waitForLine(page, scene("TitleLayer"));
  await waitForFrames(page, 30);
  return page;
}

/// From the title: START, tap to start, then taps held `pulse` frames with as many between them
/// (twenty at most, then a hold) until the bicycle goes over, and the result screen with its play
/// counted; again from there
/// (retry) until a run makes a metre or more: a run ending in the first metre keeps no best. The
/// distance of that run, and the runs ridden.
async function ride(page, pulse = 6) {
  for (let rides = 1; ; ++rides) {
    check((await page.evaluate(() => document.visibilityState)) === "visible", "the page to ride on is hidden");
    const mark = page.lines.length;
    await touch(page, rides === 1 ? kStart : kRetry);
    await waitForLine(page, scene("GameScene"), { from: mark });
    await waitForFrames(page, 60);  // the fade in
    await touch(page, kPlay);
    const over = () => page.lines.slice(mark).some((line) => /^run \d+: /.test(line));
    for (let taps = 0; taps < 20 && !over(); ++taps) {
      await touch(page, kPlay, pulse);
      await waitForFrames(page, pulse);
    }
    // Still riding: held, the bicycle rears up and goes over.
    for (let holds = 0; !over(); ++holds) {
      const seen = page.lines.slice(mark).filter((line) => /^run |running scene|onSceneEnter/.test(line));
      check(holds < 20, `still riding after ${holds} long holds: ${JSON.stringify(await query(page))}; since the ride began: ${seen.join(" | ")}`);
      await touch(page, kPlay, 60);
    }
    const runLine = await waitForLine(page, /^run \d+: (\d+) m in \d+ frames/, { from: mark });
    await waitForLine(page, /rankingReportScore\(\d+, 1\)/, { from: mark, timeout: 30000 });
    await waitForLine(page, /reportFlurryWithGameCount\(\d+\)/, { from: mark, timeout: 30000 });  // the play counted
    const metres = Number(/^run \d+: (\d+) m/.exec(runLine.line)[1]);
    if (metres >= 1) return { metres, rides };
    check(rides < 10, "ten runs ended within their first metre");
    await waitForFrames(page, 30);  // the result screen's buttons come in
  }
}

/// The distances the ranking board lists, opened from the title.
async function rankingBoard(page) {
  await touch(page, kRanking);
  await page.waitForSelector("#ranking:not([hidden])", { timeout: 5000 });
  return page.$$eval("#ranking li", (items) => items.map((i) => i.textContent));
}

/// The stored entries of the page's IndexedDB store, by name: {version, bytes (as an array)}.
async function storedFiles(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open("rolvena-store");
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const files = open.result.transaction("files", "readonly").objectStore("files");
      const all = {};
      const cursor = files.openCursor();
      cursor.onsuccess = () => {
        const at = cursor.result;
        if (!at) {
          open.result.close();
          resolve(all);
          return;
        }
        all[at.key] = { version: at.value.version, bytes: Array.from(at.value.bytes) };
        at.continue();
      };
      cursor.onerror = () => reject(cursor.error);
    };
  }));
}

/// Waits until the page has stored every commit it made.
async function waitUntilStored(page) {
  await page.waitForFunction(() => window.rolvena.persisted > 0 && Module._rolvena_store_unsynced() === 0,
    { timeout: 30000, polling: 50 });
}

module.exports = { kPage, scene, query, windowPage, touch, openGame, ride, rankingBoard, storedFiles, waitUntilStored, check };
