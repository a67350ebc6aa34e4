// Two windows of the page play a run at once on one profile; neither overwrites the other's
// records. A third page holds the store's lock meanwhile, so that both keep their run on the same
// stored file and store one after the other: the second takes the first's file and makes its own
// commits again on it, and the first, told of that, takes the second's file. A page opened after
// them lists both distances, counts both plays, and verifies both replays.
"use strict";
const { run, waitForLine, check } = require("./lib");
const { windowPage, openGame, ride, rankingBoard, query, storedFiles, waitUntilStored } = require("./support/records");

run(async ({ server, browser }) => {
  const tabs = [await windowPage(browser), await windowPage(browser)];
  for (const tab of tabs) await openGame(tab, `${server.url}?verbose`);

  const holder = await windowPage(browser);
  await holder.goto(`${server.url}apps.html`);
  await holder.evaluate(() => new Promise((held) => {
    navigator.locks.request("rolvena-store", () => new Promise((release) => {
      window.releaseStore = release;
      held();
    }));
  }));
  const rode = await Promise.all([ride(tabs[0], 6), ride(tabs[1], 10)]);
  const metres = rode.map((r) => r.metres);
  const plays = rode[0].rides + rode[1].rides;
  // Each counts its plays on the result screen, and keeps them while the lock is held.
  for (let i = 0; i < 2; ++i) {
    check((await query(tabs[i])).plays === rode[i].rides, `tab ${i + 1} rode ${rode[i].rides} runs: ${JSON.stringify(await query(tabs[i]))}`);
  }
  for (const tab of tabs) check((await tab.evaluate(() => window.rolvena.persisted)) === 0, "a tab stored under the held lock");
  await holder.evaluate(() => window.releaseStore());
  for (const tab of tabs) await waitUntilStored(tab);
  // Told of each other's store, each tab's own copy holds both plays, with no reload.
  for (const tab of tabs) await tab.waitForFunction((n) => window.rolvena.query().plays === n, { timeout: 10000 }, plays);
  const stored = await storedFiles(holder);
  check(stored["settings.sqlite"].version >= 2, `stored once by each tab: version ${stored["settings.sqlite"].version}`);

  const third = await windowPage(browser);
  await openGame(third, `${server.url}?verbose`);
  const board = await rankingBoard(third);
  const expected = metres.slice().sort((a, b) => b - a).map((m) => `${m}m`);
  check(JSON.stringify(board.slice(0, 2)) === JSON.stringify(expected),
    `the board lists ${board} after two tabs rode ${metres.join(" and ")} m`);
  const state = await query(third);
  check(state.plays === plays, `two tabs played ${plays} runs; the store counts ${state.plays}`);

  const verify = await windowPage(browser);
  await verify.goto(`${server.url}?verify-best`);
  const lines = [];
  for (const place of [1, 2]) lines.push((await waitForLine(verify, new RegExp(`^best ${place}: `))).line);
  for (let i = 0; i < 2; ++i) {
    check(lines[i].startsWith(`best ${i + 1}: verified: ${expected[i].slice(0, -1)} m`), `verify-best: ${lines.join(" | ")}`);
  }
});
