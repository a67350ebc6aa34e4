// WebKit for the browser tests: Debian's WebKitWebDriver driving WebKitGTK's MiniBrowser, spoken
// to in plain WebDriver over HTTP. It offers the part of puppeteer's Browser and Page that the
// tests use, so that the helpers in lib.js work on it unchanged. The page's console is read from
// the hook that the test server puts into every page it serves (kConsoleHook): each call into the
// page also brings back the lines logged since the last one.
"use strict";
const { spawn } = require("child_process");
const net = require("net");

const kDriver = process.env.ROLVENA_WEBKIT_DRIVER || "/usr/bin/WebKitWebDriver";
const kMiniBrowser = process.env.ROLVENA_MINIBROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const kMinWidth = 447;  // MiniBrowser makes no window narrower than this, in CSS pixels
const kPollMs = 20;

// Run first in every page: console.* and uncaught errors into a list that the test collects.
const kConsoleHook = `<script>(function () {
  var lines = (window.__rolvenaLines = []);
  ["log", "info", "warn", "error", "debug"].forEach(function (name) {
    var original = console[name];
    console[name] = function () {
      lines.push(Array.prototype.map.call(arguments, String).join(" "));
      return original.apply(console, arguments);
    };
  });
  addEventListener("error", function (e) { lines.push("pageerror: " + e.message); });
  addEventListener("unhandledrejection", function (e) { lines.push("pageerror: " + (e.reason && e.reason.message || e.reason)); });
})();</script>`;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Resolves once something accepts connections on the port (the driver is up), or fails when the
// driver exits first.
function whenListening(port, driver) {
  return new Promise((resolve, reject) => {
    let done = false;
    driver.once("exit", (code) => done || reject(new Error(`WebKitWebDriver exited (${code}) before listening`)));
    const attempt = () => {
      const socket = net.connect(port, "127.0.0.1");
      socket.once("connect", () => {
        done = true;
        socket.end();
        resolve();
      });
      socket.once("error", () => setTimeout(attempt, kPollMs));
    };
    attempt();
  });
}

class WebKitPage {
  constructor(browser) {
    this.browser = browser;
    this.lines = [];
    this.touchscreen = {
      touchStart: (x, y) => this.touchStart(x, y),
      touchEnd: () => (this.finger ? this.finger.end() : Promise.resolve()),
    };
  }

  command(method, path, body) {
    return this.browser.command(method, path, body);
  }

  /// A page narrower than MiniBrowser allows keeps its shape: it grows to kMinWidth, and taller.
  async setViewport({ width, height }) {
    const scale = Math.max(1, kMinWidth / width);
    [width, height] = [Math.round(width * scale), Math.round(height * scale)];
    // The window's outer height includes the toolbar: grow it until the page has the height asked.
    await this.command("POST", "/window/rect", { width, height });
    const inner = await this.evaluate(() => innerHeight);
    await this.command("POST", "/window/rect", { width, height: 2 * height - inner });
  }

  async goto(url) {
    await this.command("POST", "/url", { url });
  }

  async reload() {
    await this.command("POST", "/refresh", {});
  }

  /// Runs `fn(...args)` in the page (it may return a promise); its result must survive JSON.
  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      const take = () => (window.__rolvenaLines ? window.__rolvenaLines.splice(0) : []);
      Promise.resolve().then(() => (${fn.toString()}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ value: value === undefined ? null : value, lines: take() }),
              (error) => done({ error: String(error && error.stack || error), lines: take() }));`;
    const result = await this.command("POST", "/execute/async", { script, args });
    this.lines.push(...result.lines);
    if (result.error) throw new Error("in the page: " + result.error);
    return result.value;
  }

  async collectLines() {
    await this.evaluate(() => 0);
  }

  async waitForFunction(fn, { timeout = 30000, polling = kPollMs } = {}, ...args) {
    const start = Date.now();
    for (;;) {
      const value = await this.evaluate(fn, ...args);
      if (value) return value;
      if (Date.now() - start > timeout) {
        // What the page said last, for a wait that a rare run never sees end.
        const said = this.lines.slice(-40).join("\n");
        throw new Error(`waitForFunction timed out after ${timeout} ms: ${fn}\nthe page's last lines:\n${said}`);
      }
      await new Promise((r) => setTimeout(r, polling));
    }
  }

  waitForSelector(selector, options) {
    return this.waitForFunction((s) => {
      const element = document.querySelector(s);
      return !!element && getComputedStyle(element).display !== "none";
    }, options, selector);
  }

  $eval(selector, fn) {
    return this.evaluate((s, body) => new Function("return " + body)()(document.querySelector(s)), selector, fn.toString());
  }

  $$eval(selector, fn) {
    return this.evaluate((s, body) => new Function("return " + body)()(Array.from(document.querySelectorAll(s))),
      selector, fn.toString());
  }

  async click(selector) {
    const found = await this.command("POST", "/element", { using: "css selector", value: selector });
    await this.command("POST", `/element/${Object.values(found)[0]}/click`, {});
  }

  // One finger; WebKitGTK's driver delivers a touch pointer as mouse events.
  async touchStart(x, y) {
    const actions = [{ type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport" }, { type: "pointerDown", button: 0 }];
    await this.pointer(actions);
    this.finger = {
      end: async () => {
        this.finger = null;
        await this.pointer([{ type: "pointerUp", button: 0 }]);
      },
    };
    return this.finger;
  }

  pointer(actions) {
    return this.command("POST", "/actions", {
      actions: [{ type: "pointer", id: "finger", parameters: { pointerType: "touch" }, actions }],
    });
  }

  async bringToFront() {}
}

class WebKitBrowser {
  static async launch({ autoplay = true } = {}) {
    const port = await freePort();
    // A process group of its own, so that MiniBrowser goes with the driver, also when a test fails.
    const driver = spawn(kDriver, [`--port=${port}`], { stdio: ["ignore", "ignore", "pipe"], detached: true });
    const stop = () => {
      try {
        process.kill(-driver.pid, "SIGTERM");
      } catch (e) {
        // already gone
      }
    };
    process.on("exit", stop);
    let errors = "";
    driver.stderr.on("data", (d) => (errors = (errors + d).slice(-4000)));
    await whenListening(port, driver);
    const browser = new WebKitBrowser(driver, stop, `http://127.0.0.1:${port}`);
    browser.errors = () => errors;
    const args = ["--automation", `--autoplay-policy=${autoplay ? "allow" : "deny"}`];
    const session = await browser.post("/session", {
      capabilities: { alwaysMatch: { browserName: "MiniBrowser", "webkitgtk:browserOptions": { binary: kMiniBrowser, args } } },
    });
    browser.session = session.sessionId;
    return browser;
  }

  constructor(driver, stop, base) {
    this.driver = driver;
    this.stop = stop;
    this.base = base;
    this.page = null;
  }

  async post(path, body) {
    return this.request("POST", path, body);
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method, headers: { "Content-Type": "application/json" }, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${reply.value.error}: ${reply.value.message}`);
    return reply.value;
  }

  command(method, path, body) {
    return this.request(method, `/session/${this.session}${path}`, body);
  }

  /// The one page of the session: MiniBrowser's window.
  async newPage() {
    this.page = this.page || new WebKitPage(this);
    return this.page;
  }

  async close() {
    try {
      if (this.session) await this.request("DELETE", `/session/${this.session}`);
    } finally {
      const exited = this.driver.exitCode === null ? new Promise((r) => this.driver.once("exit", r)) : null;
      this.stop();
      await exited;
    }
  }
}

module.exports = { WebKitBrowser, kConsoleHook };
