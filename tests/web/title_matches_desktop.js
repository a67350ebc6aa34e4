// The title at a 360 x 640 phone page (device pixel ratio 2) is the desktop's title in a
// 720 x 1280 window: the same frame after the same number of updates, within a small tolerance
// for the two GL implementations. Both pictures are kept as artefacts.
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { kPhone, run, phonePage, saveArtifact, check } = require("./lib");

const kFrames = 90;
const kMaxMeanDifference = 1.0;     // per channel, of 255
const kMaxDifferentShare = 0.005;   // pixels whose channels differ by more than kDifferent
const kDifferent = 48;

// On a display of its own, taller than the window: the desktop shrinks a window that does not fit.
function desktopTitle() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "rolvena-title-"));
  const shot = path.join(dir, "title.png");
  execFileSync("xvfb-run", ["-a", "-s", "-screen 0 800x1400x24", process.env.ROLVENA_DESKTOP_BIN, "--window", "720x1280",
    "--frames", String(kFrames), "--screenshot", shot, "--data-dir", dir],
  { env: { ...process.env, SDL_AUDIODRIVER: "dummy" }, stdio: "pipe" });
  return fs.readFileSync(shot);
}

// Decodes both PNGs in the page and compares them pixel by pixel.
async function compare(page, a, b) {
  return page.evaluate(async ([first, second, threshold]) => {
    async function pixels(base64) {
      const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + base64)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      return { width: bitmap.width, height: bitmap.height, data: context.getImageData(0, 0, bitmap.width, bitmap.height).data };
    }
    const [p, q] = [await pixels(first), await pixels(second)];
    if (p.width !== q.width || p.height !== q.height) return { size: [p.width, p.height, q.width, q.height] };
    let total = 0;
    let different = 0;
    for (let i = 0; i < p.data.length; i += 4) {
      let worst = 0;
      for (let c = 0; c < 3; ++c) {
        const d = Math.abs(p.data[i + c] - q.data[i + c]);
        total += d;
        worst = Math.max(worst, d);
      }
      if (worst > threshold) different += 1;
    }
    const count = p.data.length / 4;
    return { width: p.width, height: p.height, mean: total / (count * 3), differentShare: different / count };
  }, [a.toString("base64"), b.toString("base64"), kDifferent]);
}

run(async ({ server, browser }) => {
  const desktop = desktopTitle();
  saveArtifact("title-desktop-720x1280.png", desktop);

  const page = await phonePage(browser, kPhone);
  await page.goto(`${server.url}?frames=${kFrames}&screenshot=title`);
  await page.waitForFunction(() => window.rolvena && window.rolvena.finished, { timeout: 60000 });
  const finished = await page.evaluate(() => window.rolvena.finished);
  check(finished.written, "the page wrote no screenshot:\n" + page.lines.join("\n"));
  const web = Buffer.from(finished.png, "base64");
  saveArtifact("title-web-360x640@2.png", web);

  const design = await page.evaluate(() => window.rolvena.design);
  check(design.width === 320 && design.height === 569, `design size ${JSON.stringify(design)}, not 320 x 569`);
  const result = await compare(page, desktop, web);
  check(!result.size, `sizes differ: desktop ${result.size} web`);
  check(result.width === 720 && result.height === 1280, `the page drew ${result.width} x ${result.height} pixels`);
  console.log(`title: mean difference ${result.mean.toFixed(2)}, ${(result.differentShare * 100).toFixed(2)} % pixels apart`);
  check(result.mean <= kMaxMeanDifference, `mean difference ${result.mean} over ${kMaxMeanDifference}`);
  check(result.differentShare <= kMaxDifferentShare, `${result.differentShare} of the pixels differ`);
});
