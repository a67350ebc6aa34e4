// The page as the host: sound waits for the first touch (as on a phone), the share icon puts the
// picture and text on the clipboard with a notice (headless Chromium has no share sheet), both
// apps buttons open the maker's page in a new tab, ranking shows the best distances kept here
// while its advertising call is only logged, and the sound switch stops the music. Keys work as on
// the desktop, except that the back key on the title cannot close the page.
"use strict";
const { kPhone, run, launch, phonePage, waitForLine, waitForFrames, tap, cssPoint, check } = require("./lib");

// Design points on the 320 x 569 title.
const kSound = [30, 489];
const kShare = [80, 489];
const kRanking = [235, 144];
const kMoreApps = [85, 99];
const kMakerApps = [235, 99];

const audio = (page) => page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"));
const query = (page) => page.evaluate(() => window.rolvena.query());

async function touch(page, [x, y]) {
  const point = await cssPoint(page, x, y);
  await tap(page, point.x, point.y);
}

run(async ({ server }) => {
  const browser = await launch(undefined, { autoplay: false });
  try {
    const page = await phonePage(browser, kPhone);
    await page.goto(server.url);
    await waitForLine(page, /onSceneEnter\(1\)/);
    await waitForFrames(page, 30);
    const before = await audio(page);
    check(before === "none", `audio before any touch: ${before}`);

    let mark = page.lines.length;
    await touch(page, kShare);
    await waitForLine(page, /^I\/NativeInterface: launchTwitterWithImage\(/, { from: mark });
    await page.waitForSelector("#notice:not([hidden])", { timeout: 5000 });
    const notice = await page.$eval("#notice", (n) => n.textContent);
    check(/clipboard/.test(notice), `the share notice says "${notice}"`);
    const after = await audio(page);
    check(after === "running", `audio after the first touch: ${after}`);
    check((await query(page)).music, "no music on the title");

    // The new tab in front hides the game's page, which then has no frames until it is back.
    for (const button of [kMakerApps, kMoreApps]) {
      const opened = browser.waitForTarget((t) => t.url().endsWith("/apps.html"), { timeout: 10000 });
      const point = await cssPoint(page, ...button);
      await page.touchscreen.touchStart(point.x, point.y);
      await waitForFrames(page, 3);
      await page.touchscreen.touchEnd();
      await (await (await opened).page()).close();
      await page.bringToFront();
      await waitForFrames(page, 30);  // the title's buttons take touches again once the page is back
    }

    mark = page.lines.length;
    const pages = (await browser.pages()).length;
    await touch(page, kRanking);
    await page.waitForSelector("#ranking:not([hidden])", { timeout: 5000 });
    const board = await page.$$eval("#ranking li", (items) => items.map((i) => i.textContent));
    check(JSON.stringify(board) === JSON.stringify(["-", "-", "-"]), `a fresh ranking board shows ${board}`);
    await waitForLine(page, /^I\/NativeInterface: showInterstitialAdEveryTime\(\)/, { from: mark });
    check((await browser.pages()).length === pages, "the advertising call opened a page");
    await page.click("#ranking");

    await touch(page, kSound);
    await waitForFrames(page, 5);
    const state = await query(page);
    check(!state.music && !state.sound, `the sound switch left ${JSON.stringify(state)}`);

    await page.keyboard.press("Escape");
    await waitForFrames(page, 10);
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.rolvena.query().play, { timeout: 5000 });
  } finally {
    await browser.close();
  }
}, { browser: false });
