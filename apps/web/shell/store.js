// The page's settings file (the records and settings of the game's SQLite store). The game works on
// a copy in memory; after each commit the whole file goes to IndexedDB. Tabs of the page share the
// stored file: one tab stores at a time (Web Locks), and a tab whose copy is older than the stored
// file takes that file and makes its own unstored commits again on it before it stores: no tab
// overwrites another's records. Runs inside the module, before the game starts.
(function () {
  const state = (window.rolvena = window.rolvena || {});
  const kDir = "/data";
  const kName = "settings.sqlite";
  const kPath = kDir + "/" + kName;
  const kDatabase = "rolvena-store";  // IndexedDB: the store "files", one entry a file name
  const kFiles = "files";
  const kLock = "rolvena-store";
  // Where earlier versions of the page kept the file (emscripten's IDBFS, with a write-ahead log).
  const kEarlierDatabase = "/data";
  const kEarlierFiles = "FILE_DATA";

  // A link that rides, replays or checks, or changes the rules, gets a store of its own in memory;
  // ?verify-best checks a copy of the visitor's records and stores nothing.
  const kOwnStore = ["autopilot", "replay", "verify", "no-rocks", "piece"];
  const query = new URLSearchParams(location.search);
  const mode = kOwnStore.some((flag) => query.has(flag)) ? "own" : query.has("verify-best") ? "copy" : "visitor";

  let db = null;
  let version = 0;  // of the stored file this tab's copy started from
  let takenOver = false;  // the file came from an earlier version of the page
  let mustStore = false;  // the file differs from the stored one without a commit of this tab
  const storedBroken = {};
  const channel = openChannel();
  state.persisted = 0;  // stores that reached IndexedDB
  state.store = { mode: mode, error: "" };

  // Refused with a SecurityError where the browser keeps no storage for the page (cookies blocked).
  function openChannel() {
    try {
      return typeof BroadcastChannel === "function" ? new BroadcastChannel(kLock) : null;
    } catch (error) {
      return null;
    }
  }

  function request(req) {
    return new Promise((resolve, reject) => {
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
  }

  /// The database `name`; with `create`, made when missing, else null when missing (and not made).
  function openDatabase(name, create) {
    return new Promise((resolve, reject) => {
      const req = create ? indexedDB.open(name, 1) : indexedDB.open(name);
      req.onupgradeneeded = (event) => {
        if (create) req.result.createObjectStore(kFiles);
        else event.target.transaction.abort();
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => (create ? reject(req.error) : resolve(null));
    });
  }

  // One piece of work at a time in this tab, and across tabs under the lock where there is one.
  // Without Web Locks (an insecure context) the stores still compare versions in one transaction.
  let chain = Promise.resolve();
  function exclusive(work) {
    const run = () => (navigator.locks ? navigator.locks.request(kLock, work) : work());
    const next = chain.then(run, run);
    chain = next.catch(() => {});
    return next;
  }

  function readEntry() {
    return request(db.transaction(kFiles, "readonly").objectStore(kFiles).get(kName));
  }

  /// The file and its log as an earlier version of the page kept them, as an entry of version 0.
  function earlierEntry() {
    return openDatabase(kEarlierDatabase, false).then((earlier) => {
      if (!earlier || !earlier.objectStoreNames.contains(kEarlierFiles)) return null;
      const files = earlier.transaction(kEarlierFiles, "readonly").objectStore(kEarlierFiles);
      return Promise.all([request(files.get(kPath)), request(files.get(kPath + "-wal"))]).then((found) => {
        earlier.close();
        if (!found[0] || !found[0].contents) return null;
        return { version: 0, bytes: found[0].contents, wal: found[1] && found[1].contents };
      });
    });
  }

  /// Stores `bytes` as the version after `base` when the stored file is still `base`, in one
  /// transaction; else hands back the newer entry.
  function compareAndStore(base, bytes) {
    return new Promise((resolve, reject) => {
      const tx = db.transaction(kFiles, "readwrite");
      const files = tx.objectStore(kFiles);
      let result = null;
      const read = files.get(kName);
      read.onsuccess = () => {
        const entry = read.result;
        if (entry && entry.version !== base) {
          result = { stored: false, entry: entry };
          return;
        }
        files.put({ version: base + 1, bytes: bytes }, kName);
        result = { stored: true, version: base + 1 };
      };
      tx.oncomplete = () => resolve(result);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error("the store was aborted"));
    });
  }

  /// Puts another tab's newer file in place of this tab's copy; the game opens it again and makes
  /// its unstored commits again on it. False while the game has a transaction open.
  function takeNewer(entry) {
    if (Module._rolvena_store_unsynced() < 0) return false;
    FS.writeFile(kPath, entry.bytes);
    version = entry.version;
    Module._rolvena_store_reload();
    return true;
  }

  /// Files the game moved aside as damaged, kept beside the records as the desktop keeps them.
  function storeBroken() {
    const names = FS.readdir(kDir).filter((name) => name.indexOf(kName + ".broken-") === 0 && !storedBroken[name]);
    if (names.length === 0) return Promise.resolve();
    const tx = db.transaction(kFiles, "readwrite");
    const files = tx.objectStore(kFiles);
    names.forEach((name) => {
      files.put({ bytes: FS.readFile(kDir + "/" + name) }, name);
      storedBroken[name] = true;
    });
    return new Promise((resolve, reject) => {
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
  }

  /// Under the lock: this tab's file to IndexedDB, on top of whatever another tab stored first.
  function store() {
    const commits = Module._rolvena_store_unsynced();
    if (commits < 0) return Promise.resolve();  // the commit that closes the transaction stores again
    if (commits === 0 && !mustStore) return Promise.resolve();
    return compareAndStore(version, FS.readFile(kPath)).then((result) => {
      if (result.stored) {
        version = result.version;
        mustStore = false;
        Module._rolvena_store_synced(commits);
        state.persisted += 1;
        Module.rolvenaHost.recordsKept(true);
        if (channel) channel.postMessage({ version: version });
        return storeBroken();
      }
      // Another tab's file replaces one taken over or moved aside: that was stored already.
      mustStore = false;
      if (!takeNewer(result.entry) || commits === 0) return undefined;
      return store();
    });
  }

  let storing = false;
  let storeAgain = false;
  let failing = false;  // one line when storing starts to fail, one when it works again
  function persist() {
    if (!db || mode !== "visitor") return;
    if (storing) {
      storeAgain = true;
      return;
    }
    storing = true;
    exclusive(store)
      .then(
        () => {
          if (failing) console.log("rolvena: settings saved to IndexedDB again");
          failing = false;
        },
        (error) => {
          // The commits stay in the game's copy: the next store takes them all.
          if (!failing) console.error("rolvena: settings not saved to IndexedDB (kept in this page until they are): " + error);
          failing = true;
          Module.rolvenaHost.recordsKept(false);
        },
      )
      .then(() => {
        storing = false;
        if (storeAgain) {
          storeAgain = false;
          persist();
        }
      });
  }

  /// Another tab stored a newer file: take it now, so that this tab's next commit starts from it.
  function refresh() {
    if (!db || mode !== "visitor") return;
    exclusive(() =>
      readEntry().then((entry) => {
        if (!entry || entry.version <= version) return undefined;
        const commits = Module._rolvena_store_unsynced();
        if (commits === 0) takeNewer(entry);
        else if (commits > 0) return store();
        return undefined;
      }),
    ).catch((error) => console.error("rolvena: settings not read from IndexedDB: " + error));
  }

  Module.rolvenaStore = {
    mode: mode,
    persist: persist,
    // Once the game has opened the file: a file it took over or moved aside is stored at once.
    launched() {
      const broken = FS.readdir(kDir).some((name) => name.indexOf(kName + ".broken-") === 0);
      mustStore = takenOver || broken;
      if (mustStore) persist();
    },
  };

  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    FS.mkdir(kDir);
    if (mode === "own") return;
    addRunDependency("rolvena-store");
    openDatabase(kDatabase, true)
      .then((opened) => {
        db = opened;
        return exclusive(() =>
          readEntry()
            .then((entry) => entry || earlierEntry())
            .then((entry) => {
              if (!entry) return;
              FS.writeFile(kPath, entry.bytes);
              if (entry.wal) FS.writeFile(kPath + "-wal", entry.wal);
              version = entry.version;
              takenOver = entry.version === 0;
            }),
        );
      })
      .catch((error) => {
        db = null;
        state.store.error = String(error);
        console.error("rolvena: settings not read from IndexedDB, kept in this page only: " + error);
        Module.rolvenaHost.recordsKept(false);
      })
      .then(() => removeRunDependency("rolvena-store"));
  });
  if (channel) {
    channel.onmessage = (event) => {
      if (Module.calledRun && event.data && event.data.version > version) refresh();
    };
  }
  document.addEventListener("visibilitychange", () => {
    if (Module.calledRun && document.visibilityState === "visible") refresh();
  });
  window.addEventListener("pagehide", () => {
    if (Module.calledRun) persist();
  });
})();
