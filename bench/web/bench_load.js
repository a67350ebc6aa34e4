// A first visit's figures against make web-serve's server (scripts/serve-web.py), from
// Lighthouse 12.2.3 in Debian's Chromium (mobile profile, its default simulated throttling):
//   web lighthouse performance: N      0-100
//   web speed index ms: N
//   web total blocking time ms: N
//   web time to interactive ms: N
// and from the browser's own resource timing on a fresh profile (bytes as transferred, headers
// included):
//   web bytes before title: N          everything fetched before the title's first frame
//   web site bytes: N                  everything fetched once the rest has loaded behind it
// usage: bench_load.js SITE_DIR LIGHTHOUSE_BIN
"use strict";
const { spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");
const { serveWeb } = require(path.join(__dirname, "..", "..", "tests", "web", "lib"));

const [site, lighthouse] = process.argv.slice(2);
const kChromium = "/usr/bin/chromium";
const root = process.getuid && process.getuid() === 0;

function runLighthouse(url) {
  const flags = "--headless=new" + (root ? " --no-sandbox" : "");
  // A run that ends in a runtime error (NO_FCP: nothing contentful painted) still writes its report.
  const run = spawnSync(lighthouse, [url, "--output=json", "--quiet", "--only-categories=performance",
    `--chrome-flags=${flags}`], { env: { ...process.env, CHROME_PATH: kChromium }, maxBuffer: 64 << 20 });
  if (!run.stdout || run.stdout.length === 0) throw new Error("lighthouse wrote no report: " + run.stderr);
  const report = JSON.parse(run.stdout);
  if (process.env.ROLVENA_LIGHTHOUSE_REPORT) fs.writeFileSync(process.env.ROLVENA_LIGHTHOUSE_REPORT, run.stdout);
  if (report.runtimeError) {
    console.log(`web lighthouse: ${report.runtimeError.code} (${report.runtimeError.message})`);
    return;
  }
  const ms = (id) => Math.round(report.audits[id].numericValue);
  console.log(`web lighthouse performance: ${Math.round(report.categories.performance.score * 100)}`);
  console.log(`web first contentful paint ms: ${ms("first-contentful-paint")}`);
  console.log(`web largest contentful paint ms: ${ms("largest-contentful-paint")}`);
  console.log(`web speed index ms: ${ms("speed-index")}`);
  console.log(`web total blocking time ms: ${ms("total-blocking-time")}`);
  console.log(`web time to interactive ms: ${ms("interactive")}`);
}

async function resourceBytes(url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "rolvena-bench-"));
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"];
  if (root) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: kChromium, headless: true, args, userDataDir: profile });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await page.goto(url);
    await page.waitForFunction(() => window.rolvena && window.rolvena.firstFrameMs > 0, { timeout: 120000 });
    // The rest: loaded behind the title (or, on a build without it, nothing more to wait for).
    await page.waitForFunction(() => !window.rolvena.load || window.rolvena.load.rest, { timeout: 120000 });
    await page.evaluate(() => new Promise((r) => setTimeout(r, 500)));  // the last entries land
    const bytes = await page.evaluate(() => {
      const first = window.rolvena.firstFrameMs;
      const entries = [...performance.getEntriesByType("navigation"), ...performance.getEntriesByType("resource")];
      const sum = (list) => list.reduce((s, e) => s + e.transferSize, 0);
      return { before: sum(entries.filter((e) => e.responseEnd <= first)), all: sum(entries) };
    });
    console.log(`web bytes before title: ${bytes.before}`);
    console.log(`web site bytes: ${bytes.all}`);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

(async () => {
  const server = await serveWeb(site);
  try {
    await resourceBytes(server.url);
    runLighthouse(server.url);
  } finally {
    server.stop();
  }
})().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
