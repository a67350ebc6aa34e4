// Hiding the page during a ride is the application going to the background: the pause overlay
// opens once, the music stops; showing the page again leaves the ride paused behind the overlay.
// On the title, hiding and showing just stops and resumes. (START is clicked with a mouse.)
"use strict";
const { run, phonePage, waitForLine, waitForFrames, tap, cssPoint, check } = require("./lib");

const kPage = { width: 320, height: 480, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

async function touch(page, x, y) {
  const point = await cssPoint(page, x, y);
  await tap(page, point.x, point.y);
}

// Another tab in front hides this one, as the phone's home button would.
async function hide(browser) {
  const other = await browser.newPage();
  await other.bringToFront();
  return other;
}

async function visibility(page) {
  return page.evaluate(() => document.visibilityState);
}

const query = (page) => page.evaluate(() => window.rolvena.query());

async function hideAndShow(browser, page) {
  const other = await hide(browser);
  check((await visibility(page)) === "hidden", "another tab in front did not hide the page");
  await other.close();
  await page.bringToFront();
  check((await visibility(page)) === "visible", "the page did not come back");
}

run(async ({ server, browser }) => {
  const page = await phonePage(browser, kPage);
  await page.goto(`${server.url}?verbose`);
  await waitForLine(page, /running scene TitleLayer/);
  await waitForFrames(page, 30);

  // On the title: no overlay, and the game runs on once the page is back.
  let mark = page.lines.length;
  await hideAndShow(browser, page);
  await waitForFrames(page, 10);
  check(!(await query(page)).paused, "the title stayed paused");
  check(!page.lines.slice(mark).some((l) => /onSceneEnter\(4\)/.test(l)), "the title opened a pause overlay");

  // START by mouse, as on the desktop: one touch (the mouse's, id 0), and the play screen.
  mark = page.lines.length;
  const start = await cssPoint(page, 85, 144);
  await page.mouse.click(start.x, start.y, { delay: 80 });
  await waitForLine(page, /running scene GameScene/, { from: mark });
  const began = page.lines.slice(mark).filter((l) => /touch began/.test(l));
  check(began.length === 1 && /touch began 0 /.test(began[0]), `a click gave ${began.join(", ") || "no touch"}`);
  await waitForFrames(page, 60);
  await touch(page, 160, 80);
  await waitForFrames(page, 30);
  let state = await query(page);
  check(state.riding && !state.paused && state.music, `not riding with music: ${JSON.stringify(state)}`);

  mark = page.lines.length;
  await hideAndShow(browser, page);
  await waitForLine(page, /onSceneEnter\(4\)/, { from: mark, timeout: 5000 });
  state = await query(page);
  check(state.paused && !state.music, `hiding left the ride running: ${JSON.stringify(state)}`);

  // Back in front, and hidden and back once more: still paused, one overlay, the ride frozen.
  await hideAndShow(browser, page);
  await waitForFrames(page, 30);
  const later = await query(page);
  check(later.paused && !later.music, `the ride resumed on its own: ${JSON.stringify(later)}`);
  check(later.metres === state.metres, `the ride moved on while paused: ${state.metres} -> ${later.metres} m`);
  check(later.overlays === 1, `${later.overlays} pause overlays open`);
});
