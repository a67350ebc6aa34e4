// A link is not the player: what it starts rides on a store of its own, and it changes no stored
// setting without the player's tap. A visitor with a best of their own opens links that let the
// autopilot ride, that change the rules, that check the stored bests and that ask to keep the ghost
// on; the stored file stays the same byte for byte until the player taps to keep the ghost. Links
// whose file is not one of this site's (other origins, data:, blob:), or is too large, are refused
// with a line on the page, and the game does not start.
"use strict";
const { run, waitForLine, check } = require("./lib");
const { windowPage, openGame, ride, query, storedFiles, waitUntilStored } = require("./support/records");

// The largest files the recording parsers accept, as links.js bounds what it fetches.
const kMaxRecordingBytes = 64 * 1024 * 1024;
const kMaxRunReplayBytes = 1024 * 1024;

run(async ({ server, browser }) => {
  const visitor = await windowPage(browser);
  await openGame(visitor, `${server.url}?verbose`);
  const { metres } = await ride(visitor);
  await waitUntilStored(visitor);
  await visitor.goto(`${server.url}apps.html`);  // reads the store from here on, without a game drawing
  let before = JSON.stringify(await storedFiles(visitor));
  const unchanged = async (what) => {
    const now = JSON.stringify(await storedFiles(visitor));
    check(now === before, `${what} changed the visitor's stored file`);
  };

  // What each link runs to, and the store it gets.
  const links = [
    // The autopilot's run is kept and counted as a player's would be, in its own store.
    { query: "?autopilot=novice&runs=1&seed=3&verbose", done: /showInterstitialAdWithCount\(1\)/, mode: "own" },
    { query: "?verify-best", done: new RegExp(`^best 1: verified: ${metres} m`), mode: "copy" },
  ];
  for (const link of links) {
    const page = await windowPage(browser);
    await page.goto(server.url + link.query);
    await waitForLine(page, link.done, { timeout: 120000 });
    const store = await page.evaluate(() => [window.rolvena.store.mode, window.rolvena.persisted]);
    check(store[0] === link.mode && store[1] === 0, `${link.query}: store ${store[0]}, stored ${store[1]} times`);
    await unchanged(link.query);
    await page.close();
  }
  // A player's ride under changed rules, by touch.
  const noRocks = await windowPage(browser);
  await openGame(noRocks, `${server.url}?no-rocks&verbose`);
  await ride(noRocks);
  await unchanged("a ride with ?no-rocks");
  await noRocks.close();

  // ?ghost-setting= asks; nothing is kept until the player taps.
  const ghost = await windowPage(browser);
  await openGame(ghost, `${server.url}?ghost-setting=on&verbose`);
  await ghost.waitForSelector("#ask-ghost #ghost-keep", { timeout: 5000 });
  check(!(await query(ghost)).ghost, "the ghost was turned on before the player's tap");
  await unchanged("?ghost-setting=on before the tap");
  await ghost.click("#ghost-keep");
  await ghost.waitForFunction(() => window.rolvena.query().ghost && window.rolvena.persisted > 0, { timeout: 10000 });
  await waitUntilStored(ghost);
  const tapped = JSON.stringify(await storedFiles(visitor));
  check(tapped !== before, "the player's tap kept nothing");
  before = tapped;
  await ghost.close();

  // Files that are not this site's, and one too large: a line says so, and nothing starts.
  const refused = [
    ["replay", "http://localhost:1/ride.txt", /refused: only files of this site/],
    ["replay", server.url.replace("127.0.0.1", "localhost") + "ride.txt", /refused: only files of this site/],
    ["verify", "data:text/plain,seed%201", /refused: only files of this site/],
    ["verify", `blob:${server.url}00000000-0000-0000-0000-000000000000`, /refused: only files of this site/],
    ["replay", "//example.invalid/ride.txt", /refused: only files of this site/],
    ["replay", "big-recording.txt", new RegExp(`not fetched: larger than ${kMaxRecordingBytes} bytes`)],
    ["verify", "big-replay.txt", new RegExp(`not fetched: larger than ${kMaxRunReplayBytes} bytes`)],
  ];
  for (const [flag, url, why] of refused) {
    const page = await windowPage(browser);
    await page.goto(`${server.url}?verbose&${flag}=${encodeURIComponent(url)}`);
    await waitForLine(page, why);
    const line = await page.$eval("#refused", (element) => element.textContent);
    check(why.test(line) && line.includes(url), `?${flag}=${url}: the page says "${line}"`);
    check(!page.lines.some((l) => /running scene/.test(l)), `?${flag}=${url}: the game started`);
    await page.close();
  }
  await unchanged("the refused links");
}, {
  extraFiles: {
    "/big-recording.txt": Buffer.alloc(kMaxRecordingBytes + 1, "d"),
    "/big-replay.txt": Buffer.alloc(kMaxRunReplayBytes + 1, "d"),
  },
});
