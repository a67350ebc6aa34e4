// Sound on the first touch: with audio allowed only after a user activation (as on a phone), the
// page has no sound device until the player's first tap, which the game cancels at its start, and
// its sound runs after it; the page says so once. Where the browser lets audio play without a
// gesture, the title's music sounds before any touch. Not in Gecko: puppeteer's every call into a
// Firefox page counts as a user activation, so its sound would start before any touch.
"use strict";
const { run, launch, phonePage, waitForLine, waitForFrames, tap, cssPoint, check } = require("./lib");

const audio = (page) => page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"));
const kStarted = /^page: sound started$/;

run(async ({ server }) => {
  const browser = await launch(undefined, { autoplay: false });
  try {
    const page = await phonePage(browser);
    await page.goto(`${server.url}?verbose`);
    await waitForLine(page, /running scene TitleLayer/, { timeout: 60000 });
    await waitForFrames(page, 30);
    const before = await audio(page);
    check(before === "none", `a sound device before any touch: ${before}`);

    // On the title's sky, where no button is: only the gesture matters.
    const design = await page.evaluate(() => window.rolvena.design);
    const sky = await cssPoint(page, 250, design.height * 0.75);
    await tap(page, sky.x, sky.y);
    await waitForLine(page, kStarted, { timeout: 10000 });
    const after = await audio(page);
    check(after === "running", `sound after the first tap: ${after}`);
    await tap(page, sky.x, sky.y);
    await waitForFrames(page, 10);
    const said = page.lines.filter((l) => kStarted.test(l)).length;
    check(said === 1, `the start of sound said ${said} times`);
  } finally {
    await browser.close();
  }

  const unasked = await launch(undefined, { autoplay: true });
  try {
    const page = await phonePage(unasked);
    await page.goto(`${server.url}?verbose`);
    await waitForLine(page, /running scene TitleLayer/, { timeout: 60000 });
    await waitForLine(page, kStarted, { timeout: 10000 });
    check((await page.evaluate(() => window.rolvena.query())).music, "no music on the title");
  } finally {
    await unasked.close();
  }
}, { browser: false, engines: ["chromium", "webkit"] });
