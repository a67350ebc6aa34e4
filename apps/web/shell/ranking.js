// The world ranking of the page: the ranking server the page was served with, on its own origin
// (/v1/..., or under the same-origin path of ?ranking=/PATH). Before the game starts the page asks
// the server for its health; with no answer the page has no world ranking and plays as without a
// server. The game's ranking channel asks for tickets and sends runs through request(); the board
// is an overlay of its own here, which fetches the board, keeps the player's name and races an
// entry's ghost. Names are other players' input: they go in as text, never as markup. Runs inside
// the module, before the game starts.
(function () {
  const state = (window.rolvena = window.rolvena || {});
  const kHealthMs = 3000;  // a server that has not answered by then is not there
  const kTopPlaces = 10;
  const query = new URLSearchParams(location.search);
  const bodies = {};  // answers' bodies by request id, until the game takes them
  let base = "";      // the API's origin and path; "" when the page has no ranking
  let on = false;
  let askedName = "";
  let shown = null;   // the board's request as the game last made it
  // What tests read: whether the ranking is on, tickets and runs answered, the board's state.
  state.ranking = { on: false, tickets: 0, runs: 0, board: "" };

  /// A line over the page that stays: ?ranking= asked for something the page may not use.
  function refuse(text) {
    console.error("rolvena: " + text);
    const line = document.createElement("div");
    line.className = "overlay";
    line.id = "ranking-refused";
    line.setAttribute("role", "alert");
    line.style.top = "8%";
    line.textContent = text;
    document.body.appendChild(line);
  }

  /// The API's base URL: the page's origin, or a path of it from ?ranking=; null when refused.
  function apiBase() {
    const asked = query.get("ranking");
    if (asked === null) return location.origin;
    let url = null;
    try {
      url = new URL(asked, location.href);
    } catch (e) {
      url = null;
    }
    // A path ("/api"), never a URL of its own: "//host", "/\host" and the like name other origins.
    const path = url && asked.startsWith("/") && !asked.startsWith("//") && !asked.includes("\\") &&
      url.origin === location.origin && !url.search && !url.hash;
    if (!path) {
      refuse("?ranking=" + asked + " refused: only a path of this site can be the ranking");
      return null;
    }
    return location.origin + url.pathname.replace(/\/+$/, "");
  }

  function call(method, path, body) {
    const init = { method: method, credentials: "same-origin", cache: "no-store", headers: {} };
    if (method === "POST") {
      init.body = body;
      init.headers["Content-Type"] = "application/json";
    }
    return fetch(base + path, init);
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    // A link that rides, checks or changes the rules plays on a store of its own: its runs are not
    // the visitor's to send.
    if (state.store && state.store.mode !== "visitor") return;
    const found = apiBase();
    // With no network there is no server to find: the page plays on its own, as without one.
    if (found === null || navigator.onLine === false) return;
    addRunDependency("rolvena-ranking");
    const abort = typeof AbortController === "function" ? new AbortController() : null;
    const timer = setTimeout(() => abort && abort.abort(), kHealthMs);
    fetch(found + "/v1/health", { credentials: "same-origin", cache: "no-store", signal: abort ? abort.signal : undefined })
      .then((response) => (response.ok ? response.json() : null))
      .then((health) => {
        on = !!health && health.status === "ok";
      }, () => {
        on = false;
      })
      .then(() => {
        clearTimeout(timer);
        base = on ? found : "";
        state.ranking.on = on;
        if (!on) console.log("ranking: no ranking server at " + found + "/v1: runs stay on this device");
        removeRunDependency("rolvena-ranking");
      });
  });

  // --- the game's transport ---

  function request(id, method, path, body) {
    const done = (status, text) => {
      bodies[id] = text;
      if (path === "/v1/tickets" && status >= 200 && status < 300) state.ranking.tickets++;
      if (path === "/v1/runs" && status !== 0) state.ranking.runs++;
      Module._rolvena_ranking_answered(id, status);
    };
    call(method, path, body)
      .then((response) => response.text().then((text) => done(response.status, text)))
      .catch(() => done(0, ""));
  }

  function take(id) {
    const text = bodies[id] || "";
    delete bodies[id];
    return text;
  }

  // --- the board ---

  function element(tag, id, text) {
    const node = document.createElement(tag);
    if (id) node.id = id;
    if (text) node.textContent = text;
    return node;
  }

  let overlay = null;
  function board() {
    if (overlay) return overlay;
    const style = document.createElement("style");
    style.textContent = [
      "#world { top: 3%; width: min(86vw, 420px); max-height: 90vh; overflow-y: auto; text-align: center; font-size: 14px;",
      "  line-height: 1.3; touch-action: pan-y; background: rgba(20, 20, 30, 0.94); }",
      "#world ol { margin: 6px 0; padding-left: 2.6em; text-align: left; }",
      "#world li[data-run] { cursor: pointer; }",
      "#world li.own { color: #ffd75a; font-weight: bold; }",
      "#world .gap { list-style: none; }",
      "#world input { font: inherit; width: 11em; }",
      "#world button { font: inherit; margin: 4px; }",
      "#world-line, #world-name-line { color: #ffb0a0; }",
    ].join("\n");
    document.head.appendChild(style);
    overlay = element("div", "world");
    overlay.className = "overlay";
    overlay.setAttribute("role", "dialog");
    overlay.setAttribute("aria-label", "World ranking");
    overlay.hidden = true;
    const name = element("input", "world-name");
    name.maxLength = 20;
    name.setAttribute("aria-label", "Your name on the board");
    name.autocomplete = "nickname";
    const keep = element("button", "world-name-keep", "Keep");
    keep.type = "button";
    const close = element("button", "world-close", "Close");
    close.type = "button";
    const form = element("div");
    form.append("Your name ", name, keep);
    overlay.append(element("div", "", "World ranking"), element("div", "world-line"), element("ol", "world-top"),
      element("div", "world-hint", "Tap a rider to race the ghost"), form, element("div", "world-name-line"),
      element("div", "", "Your best distances"), element("ol", "world-local"), close);
    document.body.appendChild(overlay);

    // Keys typed into the name are the page's, not the game's; a long board scrolls under the
    // finger (the page stops every other touchmove).
    ["keydown", "keypress", "keyup"].forEach((type) => overlay.addEventListener(type, (e) => e.stopPropagation()));
    overlay.addEventListener("touchmove", (e) => e.stopPropagation(), { passive: true });
    keep.addEventListener("click", keepName);
    name.addEventListener("keydown", (e) => {
      if (e.key === "Enter") keepName();
    });
    close.addEventListener("click", hide);
    overlay.addEventListener("click", (e) => {
      const entry = e.target.closest("li[data-run]");
      if (entry) race(Number(entry.dataset.run));
    });
    return overlay;
  }

  function hide() {
    if (overlay) overlay.hidden = true;
  }

  function keepName() {
    const input = document.getElementById("world-name");
    const line = document.getElementById("world-name-line");
    askedName = input.value.trim();
    if (Module._rolvena_ranking_set_name()) {
      shown.name = askedName;
      line.textContent = "Your next runs are sent as " + askedName;
    } else {
      line.textContent = "Not kept: 1 to 20 characters, with no control, invisible or direction-changing ones";
    }
  }

  function race(run) {
    hide();
    Module._rolvena_ranking_race(run);
  }

  function entryItem(entry, own) {
    const item = element("li");
    item.value = entry.place;
    item.dataset.run = String(entry.run);
    item.textContent = entry.name + "  " + entry.metres + "m";
    if (own) item.className = "own";
    return item;
  }

  function isEntry(entry) {
    return entry && Number.isInteger(entry.place) && typeof entry.name === "string" && Number.isInteger(entry.metres) &&
      Number.isInteger(entry.run);
  }

  function fill(answer) {
    const list = document.getElementById("world-top");
    list.textContent = "";
    const top = (Array.isArray(answer.top) ? answer.top : []).filter(isEntry).slice(0, kTopPlaces);
    const around = (Array.isArray(answer.around) ? answer.around : []).filter(isEntry);
    // The player's own entry is among its neighbours, under the player's name.
    const own = (entry) => around.some((a) => a.run === entry.run) && entry.name === shown.name;
    top.forEach((entry) => list.appendChild(entryItem(entry, own(entry))));
    const below = around.filter((entry) => !top.some((t) => t.run === entry.run));
    if (below.length) {
      list.appendChild(element("li", "", "...")).className = "gap";
      below.forEach((entry) => list.appendChild(entryItem(entry, own(entry))));
    }
    document.getElementById("world-line").textContent = top.length ? "" : "No runs ranked yet";
    document.getElementById("world-hint").hidden = !top.length;
  }

  function showBoard(key, name, localBest) {
    const box = board();
    shown = { key: key, name: name };
    document.getElementById("world-name").value = name;
    document.getElementById("world-name-line").textContent = "";
    const local = document.getElementById("world-local");
    local.textContent = "";
    localBest.forEach((m) => local.appendChild(element("li", "", m > 0 ? m + "m" : "-")));
    document.getElementById("world-top").textContent = "";
    document.getElementById("world-hint").hidden = true;
    const line = document.getElementById("world-line");
    line.textContent = "Loading the world board";
    state.ranking.board = "loading";
    box.hidden = false;
    call("GET", "/v1/board?limit=" + kTopPlaces + (key ? "&around=" + encodeURIComponent(key) : ""))
      .then((response) => (response.ok ? response.json() : Promise.reject(new Error("HTTP " + response.status))))
      .then((answer) => {
        fill(answer);
        state.ranking.board = "shown";
      })
      .catch(() => {
        line.textContent = "The world board cannot be reached: your best distances here";
        state.ranking.board = "unreachable";
      });
  }

  Module.rolvenaRanking = {
    on: () => on,
    request: request,
    take: take,
    nameAsked: () => askedName,
    showBoard: showBoard,
  };
})();
