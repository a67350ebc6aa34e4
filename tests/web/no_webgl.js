// A browser that gives no WebGL: the page says in readable words that the game needs WebGL and what
// to try, instead of a blank page, loads none of the game, and leaves no uncaught error. The page's
// probe is the game's own context (one context, on the game's canvas, with the attributes the game
// asks for), and when the game gets no context after a probe that did, the page says the same.
"use strict";
const { kPhone, run, launch, phonePage, waitForLine, saveArtifact, check } = require("./lib");

// Every getContext on the page, and, with `failGame`, none for the game once the probe has one.
function recordContexts(failGame) {
  window.contextCalls = [];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    window.contextCalls.push({ canvas: this.id, type, attributes: JSON.stringify(attributes) });
    if (failGame && window.contextCalls.length > 1) return null;
    return getContext.call(this, type, attributes);
  };
}

async function noWebGLShown(page, artifact) {
  await waitForLine(page, /^page: no WebGL/);
  await page.waitForSelector("#no-webgl:not([hidden])", { timeout: 5000 });
  saveArtifact(artifact, await page.screenshot({ type: "png" }));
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
  const errors = page.lines.filter((l) => /^pageerror/.test(l));
  check(errors.length === 0, "uncaught errors:\n" + errors.join("\n"));
}

run(async ({ server }) => {
  let browser = await launch(undefined, { args: ["--disable-webgl"] });
  try {
    const page = await phonePage(browser, kPhone);
    const fetched = [];
    page.on("request", (request) => fetched.push(new URL(request.url()).pathname));
    await page.goto(server.url);
    await noWebGLShown(page, "no-webgl-360x640@2.png");
    const game = fetched.filter((name) => /rolvena\.|\.wasm$|\.data$|-files\./.test(name));
    check(game.length === 0, `the page loaded the game: ${game.join(", ")}`);
  } finally {
    await browser.close();
  }

  browser = await launch();
  try {
    // One context: the game is handed the probe's, made with the attributes the game asks for.
    let page = await phonePage(browser, kPhone);
    await page.evaluateOnNewDocument(recordContexts, false);
    await page.goto(server.url);
    await page.waitForFunction(() => window.rolvena && window.rolvena.frames > 0, { timeout: 30000 });
    const made = await page.evaluate(() => ({ calls: window.contextCalls, probe: window.rolvenaContextAttributes,
      got: Module.canvas.getContext("webgl").getContextAttributes() }));
    const [probe, ...game] = made.calls;
    check(made.calls.every((call) => call.canvas === "canvas" && call.type === "webgl"),
      `contexts asked for elsewhere: ${JSON.stringify(made.calls)}`);
    check(game.length > 0 && probe.attributes === JSON.stringify(made.probe), `the probe: ${JSON.stringify(probe)}`);
    for (const call of game.filter((c) => c.attributes !== undefined)) {
      const asked = JSON.parse(call.attributes);
      for (const [name, value] of Object.entries(made.probe)) {
        check(asked[name] === value, `the game asks for ${name} ${asked[name]}, the probe for ${value}`);
      }
    }
    for (const [name, value] of Object.entries(made.probe)) {
      check(made.got[name] === value, `the game's context has ${name} ${made.got[name]}, not ${value}`);
    }
    await page.close();

    // The probe gets a context, the game none: the page says so, never an endless loading screen.
    page = await phonePage(browser, kPhone);
    await page.evaluateOnNewDocument(recordContexts, true);
    await page.goto(server.url);
    await noWebGLShown(page, "no-webgl-game-360x640@2.png");
  } finally {
    await browser.close();
  }
}, { browser: false });
