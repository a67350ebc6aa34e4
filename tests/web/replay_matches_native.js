// What the native headless build rode, the browser rides the same: the simulation is the same code
// on the same maths in both. A long run replay (the expert autopilot's best) verifies in the page
// to the same distance and frame count, and a recording of a whole session, screens and taps
// included, plays back to the same run lines.
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { kPhone, run, phonePage, waitForLine, check } = require("./lib");

const runLines = (lines) => lines.filter((l) => /^run \d+: /.test(l));
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "rolvena-replay-"));
process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));

function native(...args) {
  return execFileSync(process.env.ROLVENA_DESKTOP_BIN, args, { encoding: "utf8" }).split("\n");
}

// The expert's run, kept by the game as every run is, then written out.
const bestFile = path.join(dir, "best.txt");
native("--headless", "--autopilot", "expert", "--seed", "11", "--data-dir", path.join(dir, "expert"));
native("--export-best", bestFile, "--data-dir", path.join(dir, "expert"));
const verified = native("--verify", bestFile)[0];
check(/^verified: \d+ m in \d+ frames/.test(verified), `native: ${verified}`);

// A recording at the page's own frame (360 x 640 CSS pixels at a pixel ratio of 2).
const recording = path.join(dir, "ride.txt");
native("--headless", "--window", "720x1280", "--autopilot", "novice", "--seed", "11", "--record", recording,
  "--data-dir", path.join(dir, "novice"));
const replayed = runLines(native("--headless", "--window", "720x1280", "--replay", recording,
  "--data-dir", path.join(dir, "replay")));
check(replayed.length === 1, `the native replay reported ${replayed.length} runs`);

run(async ({ server, browser }) => {
  const page = await phonePage(browser, kPhone);
  await page.goto(`${server.url}?verify=best.txt`);
  const { line } = await waitForLine(page, /^(verified|differs|rolvena): /, { timeout: 60000 });
  check(line === verified, `browser: ${line}\nnative:  ${verified}`);

  const session = await phonePage(browser, kPhone);
  await session.goto(`${server.url}?replay=ride.txt`);
  await waitForLine(session, /^runs: /, { timeout: 120000 });
  const got = runLines(session.lines);
  check(JSON.stringify(got) === JSON.stringify(replayed), `browser:\n${got.join("\n")}\nnative:\n${replayed.join("\n")}`);
}, { extraFiles: { "/best.txt": fs.readFileSync(bestFile), "/ride.txt": fs.readFileSync(recording) } });
