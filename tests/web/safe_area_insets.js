// Nothing under a notch: with the safe-area insets of a notched phone forced (upright and turned),
// the game's picture, and with it every button and the distance, keeps inside the safe area: the
// insets show only the backdrop, on the title and during a ride. The pause button at the top, the
// control nearest a notch, still pauses the ride when touched where it is drawn.
"use strict";
const { run, phonePage, waitForLine, waitForFrames, tap, cssPoint, saveArtifact, check } = require("./lib");

const kBackdrop = [22, 26, 38];
const kNear = 8;  // per channel, still the backdrop
const kCases = [
  { name: "upright", viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    insets: { top: 47, right: 0, bottom: 34, left: 0 } },
  { name: "turned", viewport: { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true },
    insets: { top: 0, right: 47, bottom: 21, left: 47 } },
];
// Design points: the title's START is at 0.3 of its height, the pause button 23 points below the top.
const kStartX = 85;
const kStartHeightRate = 0.3;
const kPauseX = 30;
const kPauseFromTop = 23;

// Of a screenshot: the pixels in each inset band that are not the backdrop, and the share of the
// safe area that is.
async function ink(page, png, insets, viewport) {
  return page.evaluate(async ([base64, backdrop, near, inset, ratio]) => {
    const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + base64)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const [w, h] = [bitmap.width, bitmap.height];
    const edge = { top: inset.top * ratio, right: w - inset.right * ratio, bottom: h - inset.bottom * ratio, left: inset.left * ratio };
    const bands = { top: 0, right: 0, bottom: 0, left: 0 };
    let safeInk = 0;
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        const i = (y * w + x) * 4;
        const drawn = [0, 1, 2].some((c) => Math.abs(data[i + c] - backdrop[c]) > near);
        if (!drawn) continue;
        if (y < edge.top) bands.top += 1;
        else if (y >= edge.bottom) bands.bottom += 1;
        else if (x < edge.left) bands.left += 1;
        else if (x >= edge.right) bands.right += 1;
        else safeInk += 1;
      }
    }
    return { bands, safeShare: safeInk / ((edge.right - edge.left) * (edge.bottom - edge.top)) };
  }, [png.toString("base64"), kBackdrop, kNear, insets, viewport.deviceScaleFactor]);
}

async function checkPicture(page, { name, insets, viewport }, screen) {
  const shot = await page.screenshot({ type: "png" });
  saveArtifact(`safe-area-${name}-${screen}.png`, shot);
  const { bands, safeShare } = await ink(page, shot, insets, viewport);
  check(Object.values(bands).every((n) => n === 0), `${name} ${screen}: drawn under the insets: ${JSON.stringify(bands)}`);
  // Turned, the portrait game is a centred column with backdrop beside it.
  check(safeShare > 0.3, `${name} ${screen}: the safe area is ${Math.round(safeShare * 100)} % drawn`);
}

run(async ({ server, browser }) => {
  for (const shape of kCases) {
    const page = await phonePage(browser, shape.viewport);
    const client = await page.createCDPSession();
    await client.send("Emulation.setSafeAreaInsetsOverride", { insets: shape.insets });
    await page.goto(`${server.url}?verbose`);
    await waitForLine(page, /running scene TitleLayer/, { timeout: 60000 });
    await waitForFrames(page, 60);

    const box = await page.$eval("#canvas", (c) => JSON.parse(JSON.stringify(c.getBoundingClientRect())));
    const { width, height } = shape.viewport;
    const safe = { left: shape.insets.left, top: shape.insets.top, right: width - shape.insets.right, bottom: height - shape.insets.bottom };
    check(["left", "top", "right", "bottom"].every((side) => Math.abs(box[side] - safe[side]) < 0.5),
      `${shape.name}: the canvas is ${JSON.stringify(box)}, the safe area ${JSON.stringify(safe)}`);
    await checkPicture(page, shape, "title");

    let mark = page.lines.length;
    const design = await page.evaluate(() => window.rolvena.design);
    const start = await cssPoint(page, kStartX, design.height * kStartHeightRate);
    await tap(page, start.x, start.y);
    await waitForLine(page, /running scene GameScene/, { from: mark, timeout: 10000 });
    await waitForFrames(page, 60);
    const play = await cssPoint(page, 160, 80);
    await tap(page, play.x, play.y);
    await waitForFrames(page, 30);
    await checkPicture(page, shape, "ride");

    mark = page.lines.length;
    const pause = await cssPoint(page, kPauseX, design.height - kPauseFromTop);
    check(pause.y > shape.insets.top && pause.x > shape.insets.left, `${shape.name}: the pause button at ${JSON.stringify(pause)}`);
    await tap(page, pause.x, pause.y);
    await waitForLine(page, /onSceneEnter\(4\)/, { from: mark, timeout: 5000 });
    await page.close();
  }
});
