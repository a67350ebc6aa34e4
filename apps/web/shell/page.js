// The page side of the game: the query string as flags, settings on IndexedDB, what tests and
// benchmarks read back (window.rolvena). Runs inside the module, before the game starts.
(function () {
  const state = (window.rolvena = window.rolvena || {});
  state.lines = [];        // lines the game printed (run results)
  state.frames = 0;        // updates run
  state.firstFrameMs = 0;  // performance.now() when the first frame was drawn: from navigation
  state.finished = null;   // {written, png} once a ?frames=N run has stopped
  state.persisted = 0;     // writes that have reached IndexedDB
  state.design = null;     // the game's visible size in points, once launched
  state.mainMs = 0;        // performance.now() when main began, and when the game had launched
  state.launchedMs = 0;
  // {play, riding, paused, music, overlays, metres, plays, sound} of the game as it stands.
  state.query = () => JSON.parse(UTF8ToString(Module._rolvena_state()));
  let syncing = false;
  let syncAgain = false;

  // One sync at a time: IDBFS refuses overlapping ones, and a write made while one runs needs
  // another after it.
  function persist() {
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, (error) => {
      syncing = false;
      if (error) console.error("rolvena: settings not saved to IndexedDB: " + error);
      else state.persisted += 1;
      if (syncAgain) {
        syncAgain = false;
        persist();
      }
    });
  }

  function base64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  Module.rolvenaPage = {
    queryFlags() {
      state.mainMs = performance.now();
      // forEach, not for-of with destructuring: emscripten's minifier cannot parse that.
      const flags = [];
      new URLSearchParams(location.search).forEach((value, name) => {
        if (kFetched[name]) value = kFetched[name];
        flags.push(value === "" ? "--" + name : "--" + name + "=" + value);
      });
      return flags;
    },
    // An update and its drawing took `milliseconds`; benchmarks set state.rideFrameTimes to
    // collect those of riding frames.
    frameDone(frame, milliseconds, riding) {
      state.frames = frame + 1;
      if (frame === 0) state.firstFrameMs = performance.now();
      if (riding && state.rideFrameTimes) state.rideFrameTimes.push(milliseconds);
    },
    print(line) {
      state.lines.push(line);
      console.log(line);
    },
    finished(written, path) {
      state.finished = { written: written, png: written ? base64(FS.readFile(path)) : "" };
    },
    persist: persist,
    launched(width, height) {
      state.launchedMs = performance.now();
      state.design = { width: width, height: height };
    },
  };

  Module.preRun = Module.preRun || [];
  // ?replay=URL, ?verify=URL: the file is fetched before main and the game reads this copy.
  const kFetched = { replay: "/tmp/replay.txt", verify: "/tmp/verify.txt" };
  Object.keys(kFetched).forEach((flag) => {
    const url = new URLSearchParams(location.search).get(flag);
    if (!url) return;
    Module.preRun.push(() => {
      addRunDependency("rolvena-" + flag);
      fetch(url)
        .then((response) => (response.ok ? response.text() : Promise.reject(response.status)))
        .then((text) => FS.writeFile(kFetched[flag], text))
        .catch((error) => console.error("rolvena: --" + flag + " " + url + " not fetched: " + error))
        .then(() => removeRunDependency("rolvena-" + flag));
    });
  });

  // The settings file lives on IndexedDB; it is read back before the game opens it.
  Module.preRun.push(() => {
    FS.mkdir("/data");
    FS.mount(IDBFS, {}, "/data");
    addRunDependency("rolvena-settings");
    FS.syncfs(true, (error) => {
      if (error) console.error("rolvena: settings not read from IndexedDB: " + error);
      removeRunDependency("rolvena-settings");
    });
  });
  window.addEventListener("pagehide", () => {
    if (Module.calledRun) persist();
  });
})();
