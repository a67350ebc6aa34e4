// The page's records live in the main file that IndexedDB holds (no write-ahead log beside it): the
// stored file alone verifies its best with the desktop game. Damaged in IndexedDB, it is moved aside
// on the next visit with a line that says so, kept beside the fresh one, and the game plays.
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { run, waitForLine, check } = require("./lib");
const { windowPage, openGame, ride, touch, scene, storedFiles, waitUntilStored } = require("./support/records");

const kStart = [85, 144];

run(async ({ server, browser }) => {
  const page = await windowPage(browser);
  await openGame(page, `${server.url}?verbose`);
  const { metres } = await ride(page);
  await waitUntilStored(page);

  let stored = await storedFiles(page);
  check(JSON.stringify(Object.keys(stored)) === '["settings.sqlite"]', `stored: ${Object.keys(stored)}`);
  const bytes = Buffer.from(stored["settings.sqlite"].bytes);
  check(bytes.subarray(0, 16).toString("latin1") === "SQLite format 3\0" && bytes[18] === 1,
    `the stored file is not a database without a write-ahead log: header ${bytes.subarray(0, 20).toString("hex")}`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "rolvena-stored-"));
  try {
    fs.writeFileSync(path.join(dir, "settings.sqlite"), bytes);
    const verified = execFileSync(process.env.ROLVENA_DESKTOP_BIN, ["--verify-best", "--data-dir", dir], { encoding: "utf8" });
    check(verified.startsWith(`best 1: verified: ${metres} m`), `the stored file alone, on the desktop: ${verified}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }

  // Everything from byte 200 on overwritten, in IndexedDB, with no game open.
  await page.goto(`${server.url}apps.html`);
  const damaged = Buffer.from(await page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open("rolvena-store");
    open.onsuccess = () => {
      const tx = open.result.transaction("files", "readwrite");
      const files = tx.objectStore("files");
      const read = files.get("settings.sqlite");
      let bytes = null;
      read.onsuccess = () => {
        const entry = read.result;
        entry.bytes.fill(0x5a, 200);
        bytes = Array.from(entry.bytes);
        files.put(entry, "settings.sqlite");
      };
      tx.oncomplete = () => { open.result.close(); resolve(bytes); };
      tx.onerror = () => reject(tx.error);
    };
  })));
  const mark = page.lines.length;
  await page.goto(`${server.url}?verbose`);
  const { line } = await waitForLine(page, /settings \/data\/settings\.sqlite: .*moved aside to \/data\/settings\.sqlite\.broken-\d+/, { from: mark });
  await waitForLine(page, scene("TitleLayer"), { from: mark });
  await touch(page, kStart);
  await waitForLine(page, scene("GameScene"), { from: mark });
  await page.waitForFunction(() => window.rolvena.persisted > 0, { timeout: 10000 });
  stored = await storedFiles(page);
  const broken = Object.keys(stored).filter((name) => name.startsWith("settings.sqlite.broken-"));
  check(broken.length === 1 && line.includes(broken[0]), `kept aside: ${Object.keys(stored)}; the line: ${line}`);
  check(Buffer.from(stored[broken[0]].bytes).equals(damaged), "the damaged bytes were not kept as they were");
  check(Buffer.from(stored["settings.sqlite"].bytes).subarray(0, 16).toString("latin1") === "SQLite format 3\0",
    "no fresh file was stored in the damaged one's place");
});
