// The physics overlay draws in the page: WebGL draws only from buffers, and the overlay's lines
// come from one. With ?debug-physics=9 the autopilot's ride shows the bodies' outlines (line draws
// reach WebGL) and no draw leaves a GL error.
"use strict";
const { run, phonePage, waitForLine, waitForFrames, check } = require("./lib");

const kGlLines = 0x0001;

run(async ({ server, browser }) => {
  const page = await phonePage(browser);
  // Counts the line draws the game issues, before its code runs.
  await page.evaluateOnNewDocument((lines) => {
    window.lineDraws = 0;
    for (const context of [WebGLRenderingContext, window.WebGL2RenderingContext]) {
      if (!context) continue;
      const drawArrays = context.prototype.drawArrays;
      context.prototype.drawArrays = function (mode, first, count) {
        if (mode === lines) window.lineDraws += 1;
        return drawArrays.call(this, mode, first, count);
      };
    }
  }, kGlLines);
  await page.goto(`${server.url}?autopilot=expert&seed=1&debug-physics=9&verbose`);
  await waitForLine(page, /running scene GameScene/, { timeout: 60000 });
  for (let i = 0; i < 60 && !(await page.evaluate(() => window.rolvena.query().riding)); ++i) await waitForFrames(page, 5);
  check(await page.evaluate(() => window.rolvena.query().riding), "the autopilot never rode");
  const before = await page.evaluate(() => window.lineDraws);
  await waitForFrames(page, 60);
  const drawn = (await page.evaluate(() => window.lineDraws)) - before;
  check(drawn >= 60, `${drawn} line draws in 60 ride frames`);
  const errors = page.lines.filter((l) => /OpenGL error/.test(l));
  check(errors.length === 0, `GL errors in the page:\n${errors.slice(0, 3).join("\n")}`);
});
