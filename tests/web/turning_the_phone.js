// Turning the phone: the portrait game keeps its design size and is shown whole, centred, with
// bands of the backdrop beside it, and a touch still lands where it is drawn. A page opened in landscape
// gets a portrait frame of its own.
"use strict";
const { kPhone, run, phonePage, waitForLine, waitForFrames, tap, cssPoint, saveArtifact, check } = require("./lib");

const kLandscape = { ...kPhone, width: 640, height: 360, isLandscape: true };
const kBackdrop = [22, 26, 38];  // the slate the desktop draws beside its picture too
const kNear = 8;  // per channel, still the backdrop

// Columns of the page's picture, as the share of pixels in each that are not the backdrop.
async function columnInk(page, png) {
  return page.evaluate(async ([base64, backdrop, near]) => {
    const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + base64)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const ink = new Array(bitmap.width).fill(0);
    for (let y = 0; y < bitmap.height; ++y) {
      for (let x = 0; x < bitmap.width; ++x) {
        const i = (y * bitmap.width + x) * 4;
        if ([0, 1, 2].some((c) => Math.abs(data[i + c] - backdrop[c]) > near)) ink[x] += 1;
      }
    }
    return ink.map((n) => n / bitmap.height);
  }, [png.toString("base64"), kBackdrop, kNear]);
}

run(async ({ server, browser }) => {
  const page = await phonePage(browser, kPhone);
  await page.goto(`${server.url}?verbose`);
  await waitForLine(page, /running scene TitleLayer/);
  await page.setViewport(kLandscape);
  await waitForFrames(page, 20);
  const design = await page.evaluate(() => window.rolvena.design);
  check(design.width === 320 && design.height === 569, `turning changed the design size: ${JSON.stringify(design)}`);

  const shot = await page.screenshot({ type: "png" });
  saveArtifact("title-turned-640x360@2.png", shot);
  const ink = await columnInk(page, shot);
  // 320 x 569 points in a 640 x 360 page: 202 CSS pixels wide, centred.
  const width = ink.length;
  const gameWidth = Math.round((320 / 569) * 360 * 2);
  const left = Math.round((width - gameWidth) / 2);
  const inBand = (from, to) => ink.slice(from, to).every((share) => share === 0);
  check(inBand(0, left - 2) && inBand(left + gameWidth + 2, width), "the bands beside the game are not the backdrop");
  const drawn = ink.slice(left + 2, left + gameWidth - 2);
  check(drawn.every((share) => share > 0.9), "the game is not drawn whole between the bands");

  const mark = page.lines.length;
  const start = await cssPoint(page, 85, 144);
  await tap(page, start.x, start.y);
  await waitForLine(page, /running scene GameScene/, { from: mark, timeout: 10000 });

  const opened = await phonePage(browser, kLandscape);
  await opened.goto(server.url);
  await opened.waitForFunction(() => window.rolvena && window.rolvena.design, { timeout: 60000 });
  const own = await opened.evaluate(() => window.rolvena.design);
  check(own.width === 320 && own.height === 480, `a landscape launch got ${JSON.stringify(own)}, not 320 x 480`);
});
