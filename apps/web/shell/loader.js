// Loads the game behind the page's loading screen: the code, the program and the title's files
// first (the bar counts their bytes), the rest behind the title. A press on the game while the
// rest is still coming is held, with the bar, and handed to the game once its files are there.
// make_site.py fills in the files' hashed names and sizes.
(function () {
  "use strict";
  if (window.rolvenaNoWebGL) return;  // the page says why instead
  const kFiles = @FILES@;
  const screen = document.getElementById("loader");
  const bar = document.getElementById("loader-bar");
  const status = document.getElementById("loader-status");
  const retry = document.getElementById("loader-retry");
  const state = (window.rolvena = window.rolvena || {});
  state.load = { title: false, rest: false, failed: "", held: 0 };
  state.frames = state.frames || 0;  // none drawn yet (page.js counts them once the game runs)

  function show(text, fraction, reveal = true) {
    if (state.load.failed) return;  // the failure stays on the screen
    if (reveal) screen.hidden = false;
    if (text !== undefined) status.textContent = text;
    if (fraction !== undefined) bar.style.transform = "scaleX(" + Math.max(0, Math.min(1, fraction)) + ")";
  }

  // Sums the bytes read of one phase's files; the sizes are the files' own (what a stream of a
  // compressed response yields).
  // `reveal` says whether the screen is shown for it (behind the title: only while a press waits).
  function progress(total, label, reveal = () => true) {
    const read = {};
    return (name, bytes) => {
      read[name] = bytes;
      const sum = Object.keys(read).reduce((s, k) => s + read[k], 0);
      show(label + " " + Math.floor((100 * sum) / total) + " %", sum / total, reveal());
    };
  }

  function failed(what) {
    if (state.load.failed) return;  // the first failure is the one to name
    show("Could not load the game: " + what);
    state.load.failed = what;
    screen.classList.add("failed");
    retry.hidden = false;
  }
  retry.addEventListener("click", () => location.reload());

  // A download that stops sending for this long is given up, and said so: never an endless bar.
  const kStalledMs = 30000;

  async function fetchBytes(name, report) {
    const abort = new AbortController();
    let stalled = false;
    let watchdog = 0;
    const watch = () => {
      clearTimeout(watchdog);
      watchdog = setTimeout(() => {
        stalled = true;
        abort.abort();
      }, kStalledMs);
    };
    const lost = (what) => new Error(name + (stalled ? " (no data for " + kStalledMs / 1000 + " s)" : " (" + what + ")"));
    watch();
    let response;
    try {
      response = await fetch(name, { signal: abort.signal });
    } catch (error) {
      clearTimeout(watchdog);
      throw lost("no connection");
    }
    if (!response.ok) {
      clearTimeout(watchdog);
      throw new Error(name + " (HTTP " + response.status + ")");
    }
    const reader = response.body.getReader();
    const chunks = [];
    let length = 0;
    for (;;) {
      let part;
      try {
        part = await reader.read();
      } catch (error) {
        clearTimeout(watchdog);
        throw lost("connection lost");
      }
      if (part.done) break;
      watch();
      chunks.push(part.value);
      length += part.value.length;
      report(name, length);
    }
    clearTimeout(watchdog);
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

  function runScript(bytes) {
    const script = document.createElement("script");
    script.text = new TextDecoder().decode(bytes);
    document.head.appendChild(script);
  }

  const Module = window.Module;
  const packages = {};  // "title.data", "rest.data": their bytes, for file_packager's loaders
  Module.getPreloadedPackage = (name) => {
    const bytes = packages[name];
    delete packages[name];
    return bytes ? bytes.buffer : null;
  };
  Module.locateFile = (name) => name;
  Module.rolvenaFilesToCome = kFiles.rest.files;  // the game's atlases wait for their pictures
  Module.onAbort = (what) => failed("the game stopped (" + what + ")");
  Module.rolvenaLoadFailed = failed;

  function loadTitle() {
    const title = kFiles.title;
    const report = progress(kFiles.codeBytes + kFiles.wasmBytes + title.dataBytes + title.loaderBytes, "Loading");
    show("Loading 0 %", 0);
    const wasm = fetchBytes(kFiles.wasm, report);
    Module.instantiateWasm = (imports, done) => {
      wasm.then((bytes) => WebAssembly.instantiate(bytes, imports))
        .then((result) => done(result.instance, result.module))
        .catch((error) => failed(kFiles.wasm + " (" + error.message + ")"));
      return {};
    };
    wasm.catch(() => {});  // reported where it is awaited
    return Promise.all([fetchBytes(kFiles.code, report), fetchBytes(title.data, report), fetchBytes(title.loader, report)])
      .then(([code, data, files]) => {
        packages["title.data"] = data;  // the name the packager gave it
        runScript(files);  // its files go in before main, from the bytes above
        runScript(code);
        return wasm;
      });
  }

  function loadRest() {
    const rest = kFiles.rest;
    const report = progress(rest.dataBytes + rest.loaderBytes, "Loading the ride", () => holding);
    return Promise.all([fetchBytes(rest.data, report), fetchBytes(rest.loader, report)]).then(([data, files]) => {
      packages["rest.data"] = data;
      state.load.restBytes = data.length;
      return files;
    });
  }

  // Presses that reach the game before its rest is in wait here, in order.
  const kHeldTypes = ["touchstart", "touchmove", "touchend", "touchcancel", "mousedown", "mousemove", "mouseup",
    "keydown", "keyup"];
  const held = [];
  const replayed = new WeakSet();
  let holding = false;
  function hold(event) {
    if (replayed.has(event) || state.load.rest) return;
    const press = event.type === "touchstart" || event.type === "mousedown" || event.type === "keydown";
    if (!holding && !press) return;
    holding = true;
    event.stopImmediatePropagation();
    if (event.cancelable) event.preventDefault();  // as the game does: no mouse events made up from touches
    held.push(event);
    state.load.held = held.length;
    show();
  }
  function copy(event) {
    if (event.type.startsWith("touch")) {
      return new TouchEvent(event.type, { bubbles: true, cancelable: true, touches: [...event.touches],
        targetTouches: [...event.targetTouches], changedTouches: [...event.changedTouches] });
    }
    const Kind = event.type.startsWith("key") ? KeyboardEvent : MouseEvent;
    return new Kind(event.type, event);
  }
  function release() {
    holding = false;
    for (const event of held.splice(0)) {
      const again = copy(event);
      replayed.add(again);
      event.target.dispatchEvent(again);
    }
  }

  // The loading screen gives way to the game's first frame.
  function whenDrawn(then) {
    if (state.frames > 0) then();
    else requestAnimationFrame(() => whenDrawn(then));
  }

  loadTitle()
    .then(() => new Promise((resolve) => whenDrawn(resolve)))
    .then(() => {
      state.load.title = true;
      Module.canvas.classList.remove("launching");
      // For installing: its icons would otherwise be fetched beside the title's files.
      const manifest = document.createElement("link");
      manifest.rel = "manifest";
      manifest.href = "manifest.webmanifest";
      document.head.appendChild(manifest);
      screen.hidden = true;
      screen.classList.add("behind");
      for (const type of kHeldTypes) window.addEventListener(type, hold, { capture: true, passive: false });
      return loadRest();
    })
    .then((files) => {
      runScript(files);  // the game is running: its files are written at once
      Module._rolvena_files_arrived();  // music asked for meanwhile starts
      state.load.rest = true;
      screen.hidden = true;
      release();
      // Every file has been fetched: the worker's copies come from the browser's cache.
      // Refused in some private modes: the game plays on, with no copy for offline.
      if ("serviceWorker" in navigator) {
        navigator.serviceWorker.register("sw.js").catch((error) => console.warn("page: no offline copy: " + error.message));
      }
    })
    .catch((error) => failed(error.message));
})();
