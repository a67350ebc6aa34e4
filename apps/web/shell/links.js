// What a link may do to the page: the files of ?replay=URL and ?verify=URL come from this site
// only, and no larger than a recording may be; ?ghost-setting= is kept only once the player taps to
// keep it. Runs inside the module, before the game starts.
(function () {
  // Where the game reads the fetched file, and the largest file its parser accepts (a touch
  // recording: RecordingRules::kMaxBytes; a run replay: RunReplayParser::kMaxBytes): nothing
  // larger is read into the page. Within it, the parser's own limits decide as on the desktop.
  const kFetched = {
    replay: { path: "/tmp/replay.txt", maxBytes: 64 * 1024 * 1024 },
    verify: { path: "/tmp/verify.txt", maxBytes: 1024 * 1024 },
  };
  const query = new URLSearchParams(location.search);

  /// A line over the page that stays: the link could not start what it asked for.
  function refuse(text) {
    console.error("rolvena: " + text);
    const line = document.createElement("div");
    line.className = "overlay";
    line.id = "refused";
    line.setAttribute("role", "alert");
    line.style.top = "8%";
    line.textContent = text;
    document.body.appendChild(line);
  }

  /// The URL when it names a file of this site, else null (other origins, data:, blob:, ...).
  function ownFile(text) {
    let url;
    try {
      url = new URL(text, location.href);
    } catch (e) {
      return null;
    }
    return url.protocol === location.protocol && url.origin === location.origin ? url : null;
  }

  /// The body's bytes, refused past `maxBytes` before more of it is read.
  function boundedBytes(response, maxBytes) {
    const tooLarge = () => Promise.reject(new Error("larger than " + maxBytes + " bytes"));
    if (Number(response.headers.get("Content-Length")) > maxBytes) return tooLarge();
    if (!response.body || !response.body.getReader) {
      return response.arrayBuffer().then((buffer) => (buffer.byteLength > maxBytes ? tooLarge() : new Uint8Array(buffer)));
    }
    const reader = response.body.getReader();
    const chunks = [];
    let size = 0;
    function next() {
      return reader.read().then((part) => {
        if (part.done) {
          const bytes = new Uint8Array(size);
          let at = 0;
          chunks.forEach((chunk) => {
            bytes.set(chunk, at);
            at += chunk.length;
          });
          return bytes;
        }
        size += part.value.length;
        if (size > maxBytes) {
          reader.cancel();
          return tooLarge();
        }
        chunks.push(part.value);
        return next();
      });
    }
    return next();
  }

  Module.preRun = Module.preRun || [];
  Object.keys(kFetched).forEach((flag) => {
    const text = query.get(flag);
    if (!text) return;
    Module.preRun.push(() => {
      addRunDependency("rolvena-" + flag);
      const url = ownFile(text);
      if (!url) {
        // The game does not start: the link asked for something else than what it may.
        refuse("?" + flag + "=" + text + " refused: only files of this site are fetched");
        return;
      }
      fetch(url.href, { mode: "same-origin", credentials: "same-origin" })
        .then((response) => (response.ok ? boundedBytes(response, kFetched[flag].maxBytes) : Promise.reject(new Error("HTTP " + response.status))))
        .then((bytes) => {
          FS.writeFile(kFetched[flag].path, bytes);
          removeRunDependency("rolvena-" + flag);
        })
        .catch((error) => refuse("?" + flag + "=" + text + " not fetched: " + (error && error.message ? error.message : error)));
    });
  });

  /// The game's flag for a query parameter; null when the page handles it itself.
  function argument(name, value) {
    if (name === "ghost-setting" || name === "ranking") return null;  // ranking.js reads ?ranking=
    if (kFetched[name]) value = kFetched[name].path;
    return value === "" ? "--" + name : "--" + name + "=" + value;
  }

  /// ?ghost-setting=on|off asks; the player's tap keeps it.
  function askGhostSetting() {
    const wanted = query.get("ghost-setting");
    if (wanted !== "on" && wanted !== "off") return;
    const box = document.createElement("div");
    box.className = "overlay";
    box.id = "ask-ghost";
    box.style.top = "30%";
    box.style.textAlign = "center";
    box.textContent = "This link would turn the ghost " + wanted + " for every visit.";
    const choices = document.createElement("div");
    [["keep", "Turn it " + wanted], ["skip", "Leave it"]].forEach((choice) => {
      const button = document.createElement("button");
      button.id = "ghost-" + choice[0];
      button.textContent = choice[1];
      button.style.margin = "8px";
      button.addEventListener("click", () => {
        if (choice[0] === "keep") Module._rolvena_keep_ghost(wanted === "on" ? 1 : 0);
        box.remove();
      });
      choices.appendChild(button);
    });
    box.appendChild(choices);
    document.body.appendChild(box);
  }

  Module.rolvenaLinks = { argument: argument, launched: askGhostSetting };
})();
