// A player's session by touch on a 320 x 480 phone page: START, tap to start, a ride held until
// the bicycle goes over (a second finger meanwhile ignored), the result with its distance, retry,
// pause, back to the title, sound switched off. Every tap reaches the game once. The best distance
// (as the ranking board shows it), the play count and the sound switch then survive a reload and a
// restart of the browser with the same profile. In every engine; WebKit's driver has no touch
// events (its touches arrive as a mouse: one finger only) and no profile kept across launches.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { kEngines, run, launch, phonePage, waitForLine, waitForFrames, tap, cssPoint, check } = require("./lib");

const kPage = { width: 320, height: 480, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
// Design points of what the player touches.
const kStart = [85, 144];
const kRanking = [235, 144];
const kPlay = [160, 80];
const kRetry = [160, 300];
const kPause = [30, 457];
const kPauseTitle = [232, 146];
const kSound = [30, 402];
const kSettleFrames = 60;  // after the tap to start, the bicycle drops onto the road and stands

const query = (page) => page.evaluate(() => window.rolvena.query());
const scene = (name) => new RegExp("running scene " + name.replace(/[()]/g, "\\$&"));

async function touch(page, [x, y], holdFrames) {
  const point = await cssPoint(page, x, y);
  await tap(page, point.x, point.y, holdFrames);
}

/// Taps and checks the game heard exactly one touch for it, from one source.
async function tapOnce(page, where, what) {
  const mark = page.lines.length;
  await touch(page, where);
  await waitForLine(page, /touch ended/, { from: mark, timeout: 5000 });
  const began = page.lines.slice(mark).filter((l) => /touch began/.test(l));
  check(began.length === 1, `${what}: ${began.length} touches began for one tap:\n${began.join("\n")}`);
}

async function openGame(browser, server) {
  const page = await phonePage(browser, kPage);
  await page.goto(`${server.url}?verbose`);
  await waitForLine(page, scene("TitleLayer"));
  await waitForFrames(page, 30);
  return page;
}

async function rankingBoard(page) {
  await touch(page, kRanking);
  await page.waitForSelector("#ranking:not([hidden])", { timeout: 5000 });
  return page.$$eval("#ranking li", (items) => items.map((i) => i.textContent));
}

async function ride(page, fingers) {
  let mark = page.lines.length;
  await tapOnce(page, kStart, "start");
  await waitForLine(page, scene("GameScene"), { from: mark });
  await waitForFrames(page, 60);  // the fade in
  await tapOnce(page, kPlay, "tap to start");
  await waitForFrames(page, kSettleFrames);

  // A second finger comes and goes during the hold: the game hears neither its press nor its release.
  mark = page.lines.length;
  const point = await cssPoint(page, ...kPlay);
  const held = await page.touchscreen.touchStart(point.x, point.y);
  await waitForFrames(page, 10);
  if (fingers > 1) {
    const second = await page.touchscreen.touchStart(point.x + 40, point.y + 40);
    await waitForFrames(page, 5);
    await second.end();
    await waitForFrames(page, 5);
  }
  const heard = page.lines.slice(mark).filter((l) => /touch (began|ended)/.test(l));
  check(heard.length === 1 && /touch began/.test(heard[0]), `one finger held, a second tapped: ${heard.join(", ")}`);
  // Held from a standstill, the bicycle rears up and goes over.
  const runLine = await waitForLine(page, /^run 1: (\d+) m in \d+ frames/, { from: mark });
  await held.end();
  await waitForLine(page, scene("engine::Scene holding ClearLayer"), { from: mark, timeout: 20000 });
  const metres = Number(/^run 1: (\d+) m/.exec(runLine.line)[1]);
  const reported = await waitForLine(page, /rankingReportScore\((\d+), 1\)/, { from: mark });
  check(reported.line.includes(`rankingReportScore(${metres}, 1)`), `the result reported ${reported.line}, the run ${metres} m`);
  return metres;
}

run(async ({ server, engine }) => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "rolvena-profile-"));
  let browser = await launch(profile);
  const page = await openGame(browser, server);
  const metres = await ride(page, engine === "webkit" ? 1 : 2);
  check(metres >= 1, "a ride of 0 m leaves no best");
  const persisted = await page.evaluate(() => window.rolvena.persisted);
  check(persisted > 0, "the records never reached IndexedDB");

  let mark = page.lines.length;
  await waitForFrames(page, 30);
  await tapOnce(page, kRetry, "retry");
  await waitForLine(page, scene("GameScene"), { from: mark });
  await waitForFrames(page, 60);
  await tapOnce(page, kPlay, "tap to start again");
  await waitForFrames(page, 10);
  mark = page.lines.length;
  await tapOnce(page, kPause, "pause");
  await waitForLine(page, /onSceneEnter\(4\)/, { from: mark });
  mark = page.lines.length;
  await tapOnce(page, kPauseTitle, "back to title");
  await waitForLine(page, scene("TitleLayer"), { from: mark });
  await waitForFrames(page, 30);
  await tapOnce(page, kSound, "sound off");
  const kept = await query(page);
  check(kept.plays >= 1 && !kept.sound, `after a finished ride and the sound switched off: ${JSON.stringify(kept)}`);
  const same = (state) => state.plays === kept.plays && state.sound === kept.sound;

  await page.reload();
  await waitForLine(page, scene("TitleLayer"), { from: mark });
  await waitForFrames(page, 30);
  let board = await rankingBoard(page);
  check(board[0] === `${metres}m`, `after a reload the board shows ${board}, not ${metres}m first`);
  let state = await query(page);
  check(same(state), `after a reload: ${JSON.stringify(state)}, before: ${JSON.stringify(kept)}`);

  await browser.close();
  if (engine === "webkit") {
    fs.rmSync(profile, { recursive: true, force: true });
    return;
  }
  browser = await launch(profile);
  try {
    const again = await openGame(browser, server);
    board = await rankingBoard(again);
    check(board[0] === `${metres}m`, `after a restart the board shows ${board}, not ${metres}m first`);
    state = await query(again);
    check(same(state), `after a restart: ${JSON.stringify(state)}, before: ${JSON.stringify(kept)}`);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}, { browser: false, engines: kEngines });
