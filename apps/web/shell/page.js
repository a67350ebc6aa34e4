// The page side of the game: the query string as flags, what tests and benchmarks read back
// (window.rolvena). The settings file is store.js's, what links may do links.js's. Runs inside the
// module, before the game starts.
(function () {
  const state = (window.rolvena = window.rolvena || {});
  state.lines = [];        // lines the game printed (run results)
  state.frames = 0;        // updates run
  state.firstFrameMs = 0;  // performance.now() when the first frame was drawn: from navigation
  state.finished = null;   // {written, png} once a ?frames=N run has stopped
  state.design = null;     // the game's visible size in points, once launched
  state.mainMs = 0;        // performance.now() when main began, and when the game had launched
  state.launchedMs = 0;
  // {play, riding, paused, music, overlays, metres, plays, sound, ghost} of the game as it stands.
  state.query = () => JSON.parse(UTF8ToString(Module._rolvena_state()));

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
        const flag = Module.rolvenaLinks.argument(name, value);
        if (flag) flags.push(flag);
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
    persist() {
      Module.rolvenaStore.persist();
    },
    // The game did not launch: with no WebGL on the canvas, or for another reason (its lines say).
    notLaunched(noWebGL) {
      if (noWebGL) window.rolvenaShowNoWebGL();
      else Module.rolvenaLoadFailed("the game did not start");
    },
    launched(width, height) {
      state.launchedMs = performance.now();
      state.design = { width: width, height: height };
      Module.rolvenaStore.launched();
      Module.rolvenaLinks.launched();
    },
  };
})();
