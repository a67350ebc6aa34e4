// A browser that gives no WebGL: the page says in readable words that the game needs WebGL and what
// to try, instead of a blank page, loads none of the game, and leaves no uncaught error.
"use strict";
const { kPhone, run, launch, phonePage, waitForLine, saveArtifact, check } = require("./lib");

run(async ({ server }) => {
  const browser = await launch(undefined, { args: ["--disable-webgl"] });
  try {
    const page = await phonePage(browser, kPhone);
    const fetched = [];
    page.on("request", (request) => fetched.push(new URL(request.url()).pathname));
    await page.goto(server.url);
    await waitForLine(page, /^page: no WebGL/);
    await page.waitForSelector("#no-webgl:not([hidden])", { timeout: 5000 });
    saveArtifact("no-webgl-360x640@2.png", await page.screenshot({ type: "png" }));
    const shown = await page.evaluate(() => {
      const box = document.getElementById("no-webgl");
      const style = getComputedStyle(box);
      return { text: box.innerText, color: style.color, background: style.backgroundColor, size: parseFloat(style.fontSize),
        loader: !document.getElementById("loader").hidden };
    });
    check(/needs WebGL/.test(shown.text) && /another browser/.test(shown.text), `the page says: ${shown.text}`);
    check(shown.size >= 16 && shown.color === "rgb(255, 255, 255)" && shown.background === "rgb(22, 26, 38)",
      `the message is not readable: ${JSON.stringify(shown)}`);
    check(!shown.loader, "the loading screen still shows");
    const game = fetched.filter((name) => /rolvena\.|\.wasm$|\.data$|-files\./.test(name));
    check(game.length === 0, `the page loaded the game: ${game.join(", ")}`);
    const errors = page.lines.filter((l) => /^pageerror/.test(l));
    check(errors.length === 0, "uncaught errors:\n" + errors.join("\n"));
  } finally {
    await browser.close();
  }
}, { browser: false });
