// After one visit the game starts with the network gone (the service worker keeps every file),
// and the page installs like an app: Chromium reads the manifest without errors; it asks for full
// screen with standalone after it, names a short name, icons for any use and maskable ones at
// 192 and 512 px, and pictures of the game for the install sheet; every file it or the page's head
// names is in the built site, at the size it says.
"use strict";
const fs = require("fs");
const path = require("path");
const { kPhone, site, run, phonePage, check } = require("./lib");

const kIconSizes = ["192x192", "512x512"];

async function pictureSize(page, src) {
  return page.evaluate(async (url) => {
    const bitmap = await createImageBitmap(await (await fetch(url)).blob());
    return `${bitmap.width}x${bitmap.height}`;
  }, src);
}

run(async ({ server, browser }) => {
  const page = await phonePage(browser, kPhone);
  await page.goto(server.url);
  await page.waitForFunction(() => window.rolvena && window.rolvena.frames > 0, { timeout: 60000 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  const client = await page.createCDPSession();
  const manifest = await client.send("Page.getAppManifest");
  check(manifest.errors.length === 0, "manifest errors: " + JSON.stringify(manifest.errors));
  const data = JSON.parse(manifest.data);
  check(JSON.stringify(data.display_override) === JSON.stringify(["fullscreen", "standalone"]) && data.display === "standalone",
    `display ${data.display}, display_override ${JSON.stringify(data.display_override)}`);
  check(data.orientation === "portrait" && data.name === "Rolvena" && data.short_name === "Rolvena" && data.theme_color,
    "manifest fields");

  const pictures = [...data.icons, ...(data.screenshots || [])];
  for (const picture of pictures) {
    check(fs.existsSync(path.join(site, picture.src)), `the manifest names ${picture.src}, which is not in the site`);
    const size = await pictureSize(page, picture.src);
    check(size === picture.sizes, `${picture.src} is ${size}, the manifest says ${picture.sizes}`);
  }
  for (const purpose of ["any", "maskable"]) {
    const sizes = data.icons.filter((i) => i.purpose === purpose).map((i) => i.sizes).sort();
    check(JSON.stringify(sizes) === JSON.stringify(kIconSizes), `${purpose} icon sizes ${sizes}`);
  }
  const shots = data.screenshots || [];
  check(shots.length >= 1 && shots.every((s) => s.form_factor === "narrow" && s.label), `screenshots ${JSON.stringify(shots)}`);

  const head = await page.evaluate(() => ({
    files: [...document.querySelectorAll("link[href]")].map((l) => l.getAttribute("href")),
    statusBar: (document.querySelector('meta[name="apple-mobile-web-app-status-bar-style"]') || {}).content,
  }));
  for (const file of head.files) check(fs.existsSync(path.join(site, file)), `the page names ${file}, which is not in the site`);
  check(head.statusBar === "black-translucent", `status bar style ${head.statusBar}`);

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
