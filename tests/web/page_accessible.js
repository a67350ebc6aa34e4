// The page is accessible: it names its language, lets the reader zoom (no user-scalable=no, no
// maximum scale), gives the game's canvas a text alternative, and its loading screen's text has
// enough contrast, while the canvas keeps every touch for the game (touch-action: none). (Headless
// Chromium's synthesized pinch zooms no page at all, so the zoom itself is not tried here.)
"use strict";
const { run, phonePage, waitForLine, waitForFrames, check } = require("./lib");

const kPage = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const kMinContrast = 4.5;  // for text of normal size

run(async ({ server, browser }) => {
  const page = await phonePage(browser, kPage);
  await page.goto(`${server.url}?verbose`);

  // The loading screen is up first: its text against its own background.
  const loading = await page.evaluate(() => {
    const luminance = (css) => {
      const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((c) => {
        const s = c / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const screen = document.getElementById("loader");
    const back = luminance(getComputedStyle(screen).backgroundColor);
    return [...screen.querySelectorAll("h1, #loader-status")].map((element) => {
      const fore = luminance(getComputedStyle(element).color);
      return { text: element.textContent, contrast: (Math.max(fore, back) + 0.05) / (Math.min(fore, back) + 0.05) };
    });
  });
  for (const { text, contrast } of loading) check(contrast >= kMinContrast, `"${text}" has a contrast of ${contrast.toFixed(2)}`);

  const head = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    viewport: document.querySelector('meta[name="viewport"]').content,
    label: document.getElementById("canvas").getAttribute("aria-label") || "",
    touchAction: getComputedStyle(document.getElementById("canvas")).touchAction,
  }));
  check(head.lang === "en", `the page's language: "${head.lang}"`);
  check(!/user-scalable\s*=\s*(no|0)|maximum-scale/.test(head.viewport), `the viewport forbids zooming: ${head.viewport}`);
  check(/Rolvena/.test(head.label) && head.label.length > 20, `the canvas's text alternative: "${head.label}"`);
  check(head.touchAction === "none", `the canvas's touch-action: ${head.touchAction}`);

  // The game starts under that page.
  await waitForLine(page, /running scene TitleLayer/, { timeout: 60000 });
  await waitForFrames(page, 10);
});
