// The pictures the browser decodes off the page's main thread reach the GPU as the engine's own
// decoder gives them: the title drawn with the browser's decode (where the browser passes the
// engine's check of its decoder) is the very frame drawn with the engine's, pixel for pixel.
// Chromium's decoder passes the check; in the others the test says which decoded. A decoder that
// never answers the check, or answers it and never a picture, is given up, in Chromium.
"use strict";
const { kEngines, kPhone, run, serve, site, phonePage, saveArtifact, check } = require("./lib");
const { kConsoleHook } = require("./webkit");

const kFrames = 60;
// Said for each kind of picture: the atlases' premultiplied colours, and pictures of straight alpha.
const kKinds = ["premultiplied", "straight alpha"];
const decodes = (lines, who, kind) => lines.some((l) => l.includes(`the ${who} decodes the pictures of ${kind}`));
// A browser without createImageBitmap: the engine decodes every picture.
const kNoBrowserDecode = "<script>window.createImageBitmap = undefined;</script>";
// One whose decoder never answers: the engine decodes once the page stops waiting.
const kBrowserDecodeHangs = "<script>window.createImageBitmap = () => new Promise(() => {});</script>";
// One that answers the check (its picture is 256 pixels wide, decoded in bands) and then never a
// picture of the game's: the check passes, each picture is given up on its own.
const kPictureDecodeHangs = `<script>(function () {
  const decode = window.createImageBitmap;
  window.createImageBitmap = function (...args) {
    return args.length > 2 && args[3] === 256 ? decode.apply(window, args) : new Promise(() => {});
  };
})();</script>`;

async function title(browser, url) {
  const page = await phonePage(browser, kPhone);
  await page.goto(`${url}?frames=${kFrames}&screenshot=title`);
  await page.waitForFunction(() => window.rolvena && window.rolvena.finished, { timeout: 60000 });
  const finished = await page.evaluate(() => window.rolvena.finished);
  if (page.collectLines) await page.collectLines();
  const lines = page.lines;
  check(finished.written, "the page wrote no screenshot:\n" + lines.join("\n"));
  if (page.close) await page.close();  // WebKit's driver keeps one page, reloaded by goto
  return { png: Buffer.from(finished.png, "base64"), lines };
}

run(async ({ server, browser, engine }) => {
  const byBrowser = await title(browser, server.url);
  for (const kind of kKinds) {
    const decoder = decodes(byBrowser.lines, "browser", kind) ? "browser" : decodes(byBrowser.lines, "engine", kind) ? "engine" : "";
    check(decoder, `the page never said who decodes its pictures of ${kind}:\n` + byBrowser.lines.join("\n"));
    console.log(`${engine}: the ${decoder} decodes the pictures of ${kind}`);
    if (engine === "chromium") check(decoder === "browser", `Chromium's decoder failed the check (${kind}):\n` + byBrowser.lines.join("\n"));
  }

  const plain = await serve(site, {}, { hook: (engine === "webkit" ? kConsoleHook : "") + kNoBrowserDecode });
  try {
    const byEngine = await title(browser, plain.url);
    check(kKinds.every((kind) => decodes(byEngine.lines, "engine", kind)), "without createImageBitmap the page did not fall back:\n" + byEngine.lines.join("\n"));
    saveArtifact(`title-${engine}-browser-decode.png`, byBrowser.png);
    saveArtifact(`title-${engine}-engine-decode.png`, byEngine.png);
    check(byBrowser.png.equals(byEngine.png), "the title drawn with the browser's decode is not the one drawn with the engine's");
    if (engine === "chromium") {
      const hung = await serve(site, {}, { hook: kBrowserDecodeHangs });
      try {
        const byTimeout = await title(browser, hung.url);
        check(kKinds.every((kind) => byTimeout.lines.some((l) => l.includes(`the engine decodes the pictures of ${kind}: the browser did not answer in time`))),
          "a decoder that never answered was not given up:\n" + byTimeout.lines.join("\n"));
        check(byTimeout.png.equals(byEngine.png), "the title drawn after the decoder was given up is not the engine's");
      } finally {
        await hung.close();
      }
      const picturesHang = await serve(site, {}, { hook: kPictureDecodeHangs });
      try {
        const byPicture = await title(browser, picturesHang.url);
        check(decodes(byPicture.lines, "browser", "premultiplied") && byPicture.lines.some((l) => /the browser cannot decode it; the engine tries/.test(l)),
          "pictures the browser never decoded were not given up one by one:\n" + byPicture.lines.join("\n"));
        check(byPicture.png.equals(byEngine.png), "the title drawn after its pictures were given up is not the engine's");
      } finally {
        await picturesHang.close();
      }
    }
  } finally {
    await plain.close();
  }
}, { engines: kEngines });
