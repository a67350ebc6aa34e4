// After one visit the game starts with the network gone (the service worker keeps every file),
// and the page is installable: Chromium reads the manifest without errors, and its icons exist
// at the sizes it names.
"use strict";
const { kPhone, run, phonePage, check } = require("./lib");

run(async ({ server, browser }) => {
  const page = await phonePage(browser, kPhone);
  await page.goto(server.url);
  await page.waitForFunction(() => window.rolvena && window.rolvena.frames > 0, { timeout: 60000 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  const client = await page.createCDPSession();
  const manifest = await client.send("Page.getAppManifest");
  check(manifest.errors.length === 0, "manifest errors: " + JSON.stringify(manifest.errors));
  const data = JSON.parse(manifest.data);
  check(data.display === "fullscreen", `display ${data.display}`);
  check(data.orientation === "portrait" && data.name === "Rolvena" && data.theme_color, "manifest fields");
  for (const icon of data.icons) {
    const size = await page.evaluate(async (src) => {
      const bitmap = await createImageBitmap(await (await fetch(src)).blob());
      return `${bitmap.width}x${bitmap.height}`;
    }, icon.src);
    check(size === icon.sizes, `${icon.src} is ${size}, the manifest says ${icon.sizes}`);
  }
  const sizes = data.icons.map((i) => i.sizes).sort();
  check(JSON.stringify(sizes) === JSON.stringify(["192x192", "512x512"]), `icon sizes ${sizes}`);

  // A controlled page, then no network at all: the reload must still reach the first frame.
  await page.reload();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
  await server.close();
  await page.setOfflineMode(true);
  // The site's files must all come from the cache; the page's look for a ranking server on its
  // origin (/v1/...) may fail, and the page then plays without one.
  const failed = [];
  page.on("requestfailed", (request) => {
    if (!new URL(request.url()).pathname.startsWith("/v1/")) failed.push(request.url());
  });
  await page.reload();
  await page.waitForFunction(() => window.rolvena && window.rolvena.frames > 30, { timeout: 60000 });
  const errors = page.lines.filter((l) => /pageerror/.test(l)).concat(failed);
  check(errors.length === 0, "errors offline:\n" + errors.join("\n"));
});
