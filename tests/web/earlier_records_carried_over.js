// A visitor of an earlier version of the page has their records in IndexedDB as emscripten's IDBFS
// kept them: the settings file with its write-ahead log beside it, the records in the log. The page
// reads both, lists the best, and stores the file whole in its own store, the log checkpointed into
// it: that file alone verifies the best on the desktop.
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { run, check } = require("./lib");
const { windowPage, openGame, rankingBoard, storedFiles, waitUntilStored } = require("./support/records");

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "rolvena-earlier-"));
process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));
const desktop = (...args) => execFileSync(process.env.ROLVENA_DESKTOP_BIN, args, { encoding: "utf8" });

// A best of the desktop's, copied into a file whose records are all in its log.
desktop("--headless", "--autopilot", "novice", "--runs", "1", "--seed", "3", "--data-dir", path.join(dir, "desktop"));
const best = /^best 1: verified: (\d+) m/.exec(desktop("--verify-best", "--data-dir", path.join(dir, "desktop")));
check(best, "the desktop kept no best to carry over");
execFileSync("python3", ["-c", `
import shutil, sqlite3, sys
source, logged, out = sys.argv[1:4]
target = sqlite3.connect(logged)
target.execute("PRAGMA journal_mode = WAL")
target.execute("PRAGMA wal_autocheckpoint = 0")
sqlite3.connect(source).backup(target)
shutil.copy(logged, out)
shutil.copy(logged + "-wal", out + "-wal")
`, path.join(dir, "desktop", "settings.sqlite"), path.join(dir, "logged.sqlite"), path.join(dir, "earlier.sqlite")]);
const earlier = fs.readFileSync(path.join(dir, "earlier.sqlite"));
const log = fs.readFileSync(path.join(dir, "earlier.sqlite-wal"));
check(log.length > earlier.length, `the records are not in the log: file ${earlier.length} bytes, log ${log.length}`);

run(async ({ server, browser }) => {
  const page = await windowPage(browser);
  await page.goto(`${server.url}apps.html`);
  // IDBFS's layout: database "/data", store FILE_DATA, one entry a path.
  await page.evaluate((files) => new Promise((resolve, reject) => {
    const open = indexedDB.open("/data", 21);
    open.onupgradeneeded = () => open.result.createObjectStore("FILE_DATA").createIndex("timestamp", "timestamp", { unique: false });
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction("FILE_DATA", "readwrite");
      const store = tx.objectStore("FILE_DATA");
      store.put({ timestamp: new Date(), mode: 16877 }, "/data");
      for (const [name, bytes] of Object.entries(files)) {
        store.put({ timestamp: new Date(), mode: 33188, contents: new Uint8Array(bytes) }, "/data/" + name);
      }
      tx.oncomplete = () => { open.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  }), { "settings.sqlite": Array.from(earlier), "settings.sqlite-wal": Array.from(log) });

  await openGame(page, `${server.url}?verbose`);
  const board = await rankingBoard(page);
  check(board[0] === `${best[1]}m`, `the board lists ${board}, the earlier records ${best[1]} m`);
  await waitUntilStored(page);
  const stored = await storedFiles(page);
  check(JSON.stringify(Object.keys(stored)) === '["settings.sqlite"]', `stored: ${Object.keys(stored)}`);
  const bytes = Buffer.from(stored["settings.sqlite"].bytes);
  check(bytes[18] === 1, `the stored file keeps a write-ahead log: header byte 18 is ${bytes[18]}`);
  fs.mkdirSync(path.join(dir, "stored"));
  fs.writeFileSync(path.join(dir, "stored", "settings.sqlite"), bytes);
  const verified = desktop("--verify-best", "--data-dir", path.join(dir, "stored"));
  check(verified.startsWith(best[0]), `the stored file alone, on the desktop: ${verified}`);
});
