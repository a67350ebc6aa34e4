// The page's world ranking against a real rolvena-ranking on 127.0.0.1, the page served by make
// web-serve's server with the ranking's /v1 on the page's own origin. A player's run rides the
// ticket fetched on the title and is sent; the board overlay lists it with its distance and the
// player's place, keeps a name the server would take (and refuses one it would not), and a tap on an
// entry races its ghost. With the server stopped the board says so and shows the best distances
// here, and a finished run waits in the store; with the server back a reload sends it, once.
// ?ranking= takes only a path of this site.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { site, run, launch, phonePage, waitForLine, waitForFrames, tap, cssPoint, check } = require("./lib");

const kRanking = process.env.ROLVENA_RANKING;
const kServeWeb = path.join(__dirname, "..", "..", "scripts", "serve-web.py");
// Our rides are real time, but the server's clock check is not what this test is about.
const kServerFlags = ["--ride-allowance-ms", "100000000", "--rate-key", "100000", "--rate-address", "100000"];
const kPage = { width: 320, height: 480, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const kStart = [85, 144];
const kRankingButton = [235, 144];
const kPlay = [160, 80];
const kSettleFrames = 60;
const kSent = /^ranking: run of (\d+) m sent as run (\d+)$/;

const scene = (name) => new RegExp("running scene " + name.replace(/[()]/g, "\\$&"));
const state = (page) => page.evaluate(() => window.rolvena.query());

/// A child whose output lines (stdout and stderr) are kept; resolves once a line matches `ready`.
function start(program, args, env, ready) {
  const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  const lines = [];
  const exited = new Promise((resolve) => child.on("exit", resolve));
  return new Promise((resolve, reject) => {
    const read = (data) => {
      lines.push(...String(data).split("\n"));
      const found = lines.map((l) => ready.exec(l)).find(Boolean);
      if (found) resolve({ child, found, exited, stop: () => (child.kill("SIGTERM"), exited) });
    };
    child.stdout.on("data", read);
    child.stderr.on("data", read);
    child.on("exit", (code) => reject(new Error(`${program} exited (${code}):\n${lines.join("\n")}`)));
  });
}

function rankingServer(data, port) {
  return start(kRanking, ["--listen", `127.0.0.1:${port}`, "--data", data, ...kServerFlags], {},
    /listening on (http:\/\/127\.0\.0\.1:(\d+))/);
}

/// GET of the ranking server's API: the parsed JSON answer and its status.
function api(url, pathname) {
  return new Promise((resolve, reject) => {
    http.get(url + pathname, (response) => {
      let text = "";
      response.on("data", (d) => (text += d));
      response.on("end", () => resolve({ status: response.statusCode, body: JSON.parse(text) }));
    }).on("error", reject);
  });
}

async function verified(url, id) {
  for (;;) {
    const { status, body } = await api(url, `/v1/runs/${id}`);
    check(status === 200, `GET /v1/runs/${id}: ${status}`);
    if (body.status !== "queued") return body;
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function touch(page, [x, y], holdFrames) {
  const point = await cssPoint(page, x, y);
  await tap(page, point.x, point.y, holdFrames);
}

/// The title, with the ranking found and the next run's ticket in hand.
async function openTitle(page, url) {
  const mark = page.lines.length;
  await page.goto(url);
  await waitForLine(page, scene("TitleLayer"), { from: mark });
  await page.waitForFunction(() => window.rolvena.ranking.on && window.rolvena.ranking.tickets >= 1, { timeout: 30000 })
    .catch(async (error) => {
      const ranking = await page.evaluate(() => JSON.stringify(window.rolvena.ranking));
      throw new Error(`no ticket on the title (${ranking}): ${error.message}\n${page.lines.slice(mark).filter((l) => !/frame \d+ shown/.test(l)).slice(-25).join("\n")}`);
    });
  await waitForFrames(page, 10);
}

/// From the title: a ride held from a standstill until the bicycle goes over; its metres.
async function ride(page) {
  let mark = page.lines.length;
  await touch(page, kStart);
  await waitForLine(page, scene("GameScene"), { from: mark });
  await waitForFrames(page, 60);
  await touch(page, kPlay);
  await waitForFrames(page, kSettleFrames);
  mark = page.lines.length;
  const point = await cssPoint(page, ...kPlay);
  const held = await page.touchscreen.touchStart(point.x, point.y);
  const runLine = await waitForLine(page, /^run \d+: (\d+) m in \d+ frames/, { from: mark });
  await held.end();
  await waitForLine(page, /rankingReportScore\(/, { from: mark });
  return Number(/^run \d+: (\d+) m/.exec(runLine.line)[1]);
}

/// Opens the board from the title; resolves once it shows the board or its line.
async function openBoard(page) {
  await touch(page, kRankingButton);
  await page.waitForSelector("#world:not([hidden])", { timeout: 5000 });
  await page.waitForFunction(() => window.rolvena.ranking.board !== "loading", { timeout: 10000 });
  return page.evaluate(() => ({
    board: window.rolvena.ranking.board,
    line: document.getElementById("world-line").textContent,
    top: [...document.querySelectorAll("#world-top li[data-run]")].map((li) => ({
      place: li.value, text: li.textContent, own: li.classList.contains("own"), run: Number(li.dataset.run) })),
    local: [...document.querySelectorAll("#world-local li")].map((li) => li.textContent),
  }));
}

async function keepName(page, name) {
  await page.$eval("#world-name", (input) => (input.value = ""));
  await page.type("#world-name", name);
  await page.click("#world-name-keep");
  return page.$eval("#world-name-line", (line) => line.textContent);
}

run(async () => {
  check(kRanking && fs.existsSync(kRanking), "ROLVENA_RANKING names no ranking server");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "rolvena-webranking-"));
  let ranking = await rankingServer(path.join(dir, "server"), 0);
  const rankingUrl = ranking.found[1];
  const port = ranking.found[2];
  const web = await start("/usr/bin/python3", [kServeWeb, site, "0", "127.0.0.1"], { RANKING: rankingUrl },
    /at (http:\/\/127\.0\.0\.1:\d+\/)/);
  const pageUrl = web.found[1] + "?verbose";
  const browser = await launch(path.join(dir, "profile"));
  try {
    const page = await phonePage(browser, kPage);

    // ?ranking= names a path of this site, or it is refused with a line and the page plays alone.
    const origin = new URL(web.found[1]);
    const links = [
      [`http://localhost:${origin.port}`, false], [`//${origin.host}`, false], [`/\\${origin.host}`, false],
      ["javascript:alert(1)", false], ["/v1?x=1", false], ["/", true],
    ];
    for (const [asked, on] of links) {
      await page.goto(web.found[1] + "?verbose&ranking=" + encodeURIComponent(asked));
      await page.waitForFunction(() => window.rolvena.frames > 0, { timeout: 30000 });
      const seen = await page.evaluate(() => ({ on: window.rolvena.ranking.on,
        line: (document.getElementById("ranking-refused") || {}).textContent || "" }));
      check(seen.on === on && /refused: only a path of this site/.test(seen.line) === !on,
        `?ranking=${asked}: ${JSON.stringify(seen)}`);
    }

    // A run on the title's ticket is sent and ranked with the distance it rode.
    await openTitle(page, pageUrl);
    let mark = page.lines.length;
    const first = await ride(page);
    const sent = kSent.exec((await waitForLine(page, kSent, { from: mark })).line);
    check(Number(sent[1]) === first, `sent ${sent[0]} for a ride of ${first} m`);
    const outcome = await verified(rankingUrl, sent[2]);
    check(outcome.status === "verified" && outcome.metres === first, `run ${sent[2]}: ${JSON.stringify(outcome)}`);

    // The board lists it as the player's own, first; the name is the player's to set.
    await openTitle(page, pageUrl);
    let board = await openBoard(page);
    check(board.board === "shown" && board.top.length === 1, `the board: ${JSON.stringify(board)}`);
    check(board.top[0].place === 1 && board.top[0].text === `Rider  ${first}m` && board.top[0].own,
      `the first entry: ${JSON.stringify(board.top[0])}`);
    const refused = await keepName(page, "Eve\u202Emal");
    check(/^Not kept/.test(refused), `a direction override in the name: "${refused}"`);
    const kept = await keepName(page, "Ann <b>");
    check(kept === "Your next runs are sent as Ann <b>", `a plain name: "${kept}"`);
    await page.click("#world-close");

    // The server goes: the board says so over the best distances here, and a run waits in the store.
    await ranking.stop();
    board = await openBoard(page);
    check(board.board === "unreachable" && /cannot be reached/.test(board.line) && board.local[0] === `${first}m`,
      `the board with the server stopped: ${JSON.stringify(board)}`);
    await page.click("#world-close");
    mark = page.lines.length;
    const second = await ride(page);
    await waitForLine(page, new RegExp(`run of ${second} m kept to send later`), { from: mark });
    check((await state(page)).rankingQueued === 1, `queued: ${JSON.stringify(await state(page))}`);

    // The server is back: the reload sends the run, under the name kept, and sends it once.
    ranking = await rankingServer(path.join(dir, "server"), port);
    mark = page.lines.length;
    await openTitle(page, pageUrl);
    const late = kSent.exec((await waitForLine(page, kSent, { from: mark })).line);
    check(Number(late[1]) === second, `sent ${late[0]} for the kept run of ${second} m`);
    const lateOutcome = await verified(rankingUrl, late[2]);
    check(lateOutcome.status === "verified" && lateOutcome.metres === second, JSON.stringify(lateOutcome));
    check((await state(page)).rankingQueued === 0, "the run left the store once sent");
    const top = (await api(rankingUrl, "/v1/board?limit=10")).body.top;
    check(top.length === 1 && top[0].name === "Ann <b>" && top[0].metres === Math.max(first, second),
      `the server's board: ${JSON.stringify(top)}`);
    mark = page.lines.length;
    await openTitle(page, pageUrl);
    await waitForFrames(page, 30);
    check(!page.lines.slice(mark).some((l) => kSent.test(l)), "the run was sent again after the reload");

    // A tap on an entry races its ghost on its road; the name went in as text.
    board = await openBoard(page);
    check(board.top[0].text === `Ann <b>  ${top[0].metres}m`, `the entry: ${JSON.stringify(board.top[0])}`);
    check(await page.$eval("#world-top", (list) => !list.querySelector("b")), "a name became markup");
    mark = page.lines.length;
    await page.click("#world-top li[data-run]");
    await waitForLine(page, new RegExp(`racing the ghost of a ${top[0].metres} m run`), { from: mark });
    await waitForLine(page, scene("GameScene"), { from: mark });
    check(await page.$eval("#world", (box) => box.hidden), "the board stays over the race");
  } finally {
    await browser.close();
    web.stop();
    await ranking.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}, { browser: false, engines: ["chromium"] });
