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

const scene = (name) => new RegExp("running scene " + name.replace(/[()]/g, "\\$&"));
const query = (page) => page.evaluate(() => window.rolvena.query());

/// A phone-sized page in a window of its own, its console lines kept in page.lines.
async function windowPage(browser) {
  const page = await browser.newPage({ type: "window" });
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
/// (a few metres before the bicycle goes over), the result screen and its play counted. The
/// distance of the run.
async function ride(page, pulse = 6) {
  const mark = page.lines.length;
  await touch(page, kStart);
  await waitForLine(page, scene("GameScene"), { from: mark });
  await waitForFrames(page, 60);  // the fade in
  await touch(page, kPlay);
  const over = () => page.lines.slice(mark).some((line) => /^run \d+: /.test(line));
  for (let taps = 0; taps < 100 && !over(); ++taps) {
    await touch(page, kPlay, pulse);
    await waitForFrames(page, pulse);
  }
  const runLine = await waitForLine(page, /^run \d+: (\d+) m in \d+ frames/, { from: mark, timeout: 60000 });
  await waitForLine(page, /rankingReportScore\(\d+, 1\)/, { from: mark, timeout: 30000 });
  await waitForLine(page, /reportFlurryWithGameCount\(\d+\)/, { from: mark, timeout: 30000 });  // the play counted
  return Number(/^run \d+: (\d+) m/.exec(runLine.line)[1]);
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
