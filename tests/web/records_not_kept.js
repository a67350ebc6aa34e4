// Records the browser does not keep: in Firefox with cookies blocked IndexedDB is refused outright;
// in Chromium the site's quota is cut to what it already uses once the title is up, so the ride's
// records fail to be written. Either way the game plays a ride to its result, and the title and the
// result say in one line that records are not kept, while no uncaught error reaches the page (the
// service worker that cannot register is one logged line). Where storage works the line stays hidden.
"use strict";
const { run, launch, phonePage, waitForLine, waitForFrames, tap, cssPoint, saveArtifact, check } = require("./lib");

const kNote = "Records are not kept in this browser mode";
const kPrefs = { gecko: { "network.cookie.cookieBehavior": 2 } };  // cookies, and with them storage, blocked

const note = (page) => page.evaluate(() => {
  const element = document.getElementById("storage-note");
  return element.hidden ? "" : element.textContent;
});

async function touch(page, x, y) {
  const point = await cssPoint(page, x, y);
  await tap(page, point.x, point.y);
}

async function rideToResult(page) {
  const mark = page.lines.length;
  const design = await page.evaluate(() => window.rolvena.design);
  await touch(page, 85, design.height * 0.3);  // START
  await waitForLine(page, /running scene GameScene/, { from: mark });
  await waitForFrames(page, 60);
  await touch(page, 160, 80);  // tap to start
  await waitForFrames(page, 60);
  const point = await cssPoint(page, 160, 80);
  const held = await page.touchscreen.touchStart(point.x, point.y);
  await waitForLine(page, /^run 1: \d+ m/, { from: mark });
  await held.end();
  await waitForLine(page, /onSceneEnter\(2\)/, { from: mark, timeout: 20000 });
  await waitForFrames(page, 10);
}

run(async ({ server, engine }) => {
  const browser = await launch(undefined, { prefs: kPrefs[engine] || {} });
  try {
    const page = await phonePage(browser);
    // The browser may log a refusal that the page handles; what the page leaves uncaught is this.
    await page.evaluateOnNewDocument(() => {
      addEventListener("error", (e) => console.log("uncaught: " + e.message));
      addEventListener("unhandledrejection", (e) => console.log("uncaught: " + (e.reason && e.reason.message || e.reason)));
    });
    if (engine === "chromium") {
      const client = await page.createCDPSession();
      await client.send("Storage.overrideQuotaForOrigin", { origin: new URL(server.url).origin, quotaSize: 1 });
    }
    await page.goto(`${server.url}?verbose`);
    await waitForLine(page, /onSceneEnter\(1\)/, { timeout: 60000 });
    await waitForFrames(page, 10);
    if (engine === "chromium") {
      check(await note(page) === "", "the note shows while storage works");
    } else {
      check(await note(page) === kNote, `the title's note says "${await note(page)}"`);
      saveArtifact(`records-not-kept-title-${engine}.png`, await page.screenshot({ type: "png" }));
    }

    await rideToResult(page);
    await waitForLine(page, /records are not kept in this browser mode/, { timeout: 10000 });
    check(await note(page) === kNote, `the result's note says "${await note(page)}"`);
    saveArtifact(`records-not-kept-result-${engine}.png`, await page.screenshot({ type: "png" }));
    const box = await page.$eval("#storage-note", (n) => JSON.parse(JSON.stringify(n.getBoundingClientRect())));
    const viewport = await page.evaluate(() => [innerWidth, innerHeight]);
    check(box.left >= 0 && box.right <= viewport[0] && box.height < 30, `the note is not one line on the page: ${JSON.stringify(box)}`);

    // Into the ride the note goes; back on the title it is there again.
    const mark = page.lines.length;
    await touch(page, 160, 300);  // retry
    await waitForLine(page, /onSceneEnter\(0\)/, { from: mark });
    check(await note(page) === "", "the note shows during a ride");

    const errors = page.lines.filter((l) => /^uncaught/.test(l));
    check(errors.length === 0, "uncaught errors:\n" + errors.join("\n"));
    const worker = page.lines.filter((l) => /no offline copy/.test(l));
    check(worker.length === (engine === "gecko" ? 1 : 0), `the service worker's failure said ${worker.length} times`);
  } finally {
    await browser.close();
  }
}, { browser: false, engines: ["chromium", "gecko"] });
