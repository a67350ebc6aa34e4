// The browser host: what the phone's host application does, done with the page's own means.
(function () {
  const kNoticeMs = 2500;
  // Pages the game asks for by key; anything else is not opened.
  const kPages = { quelto_appinfo: "apps.html" };

  // A short line over the game; with a picture, a link to save it.
  function notice(text, picture) {
    const box = document.getElementById("notice");
    if (!box) return;
    box.textContent = text;
    if (picture) {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(picture);
      link.download = "rolvena.png";
      link.textContent = "Save the picture";
      box.append(" ", link);
    }
    box.hidden = false;
    clearTimeout(notice.timer);
    notice.timer = setTimeout(() => (box.hidden = true), kNoticeMs * (picture ? 2 : 1));
  }

  function copyText(text, picture) {
    const done = () => notice("Copied to the clipboard", picture);
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).then(done, () => copyWithSelection(text) && done());
    } else if (copyWithSelection(text)) {
      done();
    }
  }

  // For pages without the asynchronous clipboard (plain http on a phone).
  function copyWithSelection(text) {
    const area = document.createElement("textarea");
    area.value = text;
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    let copied = false;
    try {
      copied = document.execCommand("copy");
    } catch (e) {
      copied = false;
    }
    area.remove();
    return copied;
  }

  // The picture and the text to the clipboard together where the browser allows it; else the
  // text, with the picture to save.
  function copyPicture(text, picture) {
    if (navigator.clipboard && navigator.clipboard.write && window.ClipboardItem) {
      const item = new ClipboardItem({ "image/png": picture, "text/plain": new Blob([text], { type: "text/plain" }) });
      navigator.clipboard.write([item]).then(
        () => notice("Picture and text copied to the clipboard"),
        () => copyText(text, picture));
    } else {
      copyText(text, picture);
    }
  }

  function showRanking(metres) {
    const board = document.getElementById("ranking");
    if (!board) return;
    const list = board.querySelector("ol");
    list.textContent = "";
    for (const m of metres) {
      const item = document.createElement("li");
      item.textContent = m > 0 ? m + "m" : "-";
      list.appendChild(item);
    }
    board.hidden = false;
  }

  Module.rolvenaHost = {
    shareText(text) {
      if (navigator.share) navigator.share({ text: text }).catch(() => {});
      else copyText(text);
    },
    shareImage(text, path) {
      let bytes;
      try {
        bytes = FS.readFile(path);
      } catch (e) {
        Module.rolvenaHost.shareText(text);
        return;
      }
      const blob = new Blob([bytes], { type: "image/png" });
      const file = new File([blob], "rolvena.png", { type: "image/png" });
      if (navigator.canShare && navigator.canShare({ files: [file] })) {
        navigator.share({ text: text, files: [file] }).catch(() => {});
      } else {
        copyPicture(text, blob);
      }
    },
    openPage(key) {
      const page = kPages[key];
      if (page) window.open(page, "_blank", "noopener");
    },
    showRanking: showRanking,
  };
})();

// Sound starts with the player's first touch, click or key. A browser lets an AudioContext run only
// after a user activation, which the HTML standard grants at touchend, pointerup, click and keydown,
// not at touchstart (all that emscripten resumes on besides mousedown, and a phone sends no mousedown
// for a touch that the game cancels). Every such gesture resumes a context that is not running (a
// phone may also interrupt it, for a call); the first time it runs is logged once.
//
// The game's sound device (SDL's AudioContext) opens only once it may sound: its opening is a long
// task of the page, for a device that would stay silent until then. It opens in the first gesture,
// or as soon as the game has launched its sound where the browser plays audio without a gesture
// (as it may for an installed app, or by the player's settings): a short silent clip tells, where
// the browser cannot say it itself.
(function () {
  const kGestures = ["touchstart", "touchend", "pointerup", "click", "keydown", "mousedown"];
  // 64 samples of silence, 8 kHz.
  const kSilence = "data:audio/wav;base64," +
    "UklGRmQAAABXQVZFZm10IBAAAAABAAEAQB8AAEAfAAABAAgAZGF0YUAAAACAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICA";
  let announced = false;
  let allowed = false;  // the page may sound
  let waiting = false;  // the game's sound waits for its device

  function context() {
    return Module.SDL2 && Module.SDL2.audioContext;
  }

  function announce(audio) {
    if (announced || audio.state !== "running") return;
    announced = true;
    console.log("page: sound started");
  }

  // Until the device opens there is no context to watch.
  function watch() {
    const audio = context();
    if (!audio) {
      requestAnimationFrame(watch);
      return;
    }
    audio.addEventListener("statechange", () => announce(audio));
    announce(audio);
  }

  function allow() {
    if (allowed) return;
    allowed = true;
    if (waiting) Module._rolvena_open_sound();
  }

  /// Asked once by the game as it sets up its sound: whether its device is to wait (else it opens now).
  Module.rolvenaHost.soundDeviceWaits = () => {
    waiting = !allowed;
    return waiting;
  };

  function resume() {
    allow();
    const audio = context();
    if (audio && audio.state !== "running") audio.resume().catch(() => {});
  }

  function mayPlayUnasked() {
    if (navigator.getAutoplayPolicy) return Promise.resolve(navigator.getAutoplayPolicy("audiocontext") === "allowed");
    const probe = new Audio(kSilence);
    return probe.play().then(() => {
      probe.pause();
      return true;
    }, () => false);
  }

  for (const type of kGestures) window.addEventListener(type, resume, { capture: true, passive: true });
  mayPlayUnasked().then((yes) => yes && allow());
  watch();
})();

// Records that the browser does not keep (IndexedDB refused, as in some private modes, or a write
// refused for want of space): the game plays on from memory, as the desktop does on a full disk,
// and the title and the result say so in one line while it lasts. Once a record has been kept,
// the page asks the browser to keep its storage instead of clearing it when space runs short.
(function () {
  const kNoteScenes = [1, 2];  // the title and the result
  const kResult = 2;
  let kept = true;
  let scene = -1;
  let askedToKeep = false;

  function update() {
    const note = document.getElementById("storage-note");
    if (note) note.hidden = kept || !kNoteScenes.includes(scene);
  }

  function askToKeep() {
    if (askedToKeep || !navigator.storage || !navigator.storage.persist) return;
    askedToKeep = true;
    navigator.storage.persisted()
      .then((already) => already || navigator.storage.persist())
      .then((granted) => console.log("page: storage kept by the browser: " + granted), () => {});
  }

  /// After each attempt to read or write the records: whether it reached the browser's storage.
  Module.rolvenaHost.recordsKept = (ok) => {
    if (ok === kept) return;
    kept = ok;
    console.warn(ok ? "page: records are kept again" : "page: records are not kept in this browser mode");
    update();
  };
  Module.rolvenaHost.sceneEntered = (code) => {
    scene = code;
    update();
    if (code === kResult && kept) askToKeep();
  };
})();
