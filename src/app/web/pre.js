// The page's half of the browser host (compiled into kerbside.js ahead of the game): the start
// options from the address, the saves in IndexedDB, messages on the page, sound and tilt
// unlocked by the first touch or key, the back gesture, and the `window.kerbside` probe.
"use strict";

(function () {
  // Stamps of the start, in the page's own clock (performance.mark, "kerb:" and a stage), for
  // the benchmark's breakdown and the browser's own profiler.
  function mark(stage) { if (window.performance && performance.mark) performance.mark("kerb:" + stage); }
  Module.kerbMark = mark;
  mark("script");
  var page = document.getElementById("messages");
  var stopped = false;
  var probe = {
    // Each read asks the game, so the values are those of the last frame drawn.
    get ready() { return runtimeReady() && Module._kerb_web_ready() !== 0; },
    get frames() { return runtimeReady() ? Module._kerb_web_frames() : 0; },
    get scene() { return runtimeReady() ? UTF8ToString(Module._kerb_web_scene()) : ""; },
    /** Every message the page has shown the player, oldest first. */
    messages: [],
    /** Saves that reached IndexedDB since the page opened. */
    savesStored: 0,
    /** The page stopped running the game (it quit, or could not start). */
    get stopped() { return stopped; },
    /** {x, y, w, h} in CSS pixels of the UI object at `path`, or null. */
    rect: function (path) {
      if (!runtimeReady()) return null;
      var p = withString(path, Module._kerb_web_rect);
      if (!p) return null;
      var f = p >> 2;
      return { x: HEAPF32[f], y: HEAPF32[f + 1], w: HEAPF32[f + 2], h: HEAPF32[f + 3] };
    },
    /** The stored value of a preference key as a string, or null. */
    pref: function (key) {
      if (!runtimeReady()) return null;
      var p = withString(key, Module._kerb_web_pref);
      return p ? UTF8ToString(p) : null;
    },
    /** {count, meanMs, p95Ms} of the frame function's own time since the last call. */
    frameStats: function () {
      if (!runtimeReady()) return { count: 0, meanMs: 0, p95Ms: 0 };
      var d = Module._kerb_web_frame_stats() >> 3;
      return { count: HEAPF64[d], meanMs: HEAPF64[d + 1], p95Ms: HEAPF64[d + 2] };
    },
  };
  window.kerbside = probe;

  function runtimeReady() { return typeof runtimeInitialized !== "undefined" && runtimeInitialized && !ABORT; }

  // Calls fn with `text` as a C string on the stack; returns what fn returns.
  function withString(text, fn) {
    var top = stackSave();
    try {
      var bytes = lengthBytesUTF8(String(text)) + 1;
      var s = stackAlloc(bytes);
      stringToUTF8(String(text), s, bytes);
      return fn(s);
    } finally {
      stackRestore(top);
    }
  }

  // `action`, when given, is {label, run}: a button after the text that does it.
  function showMessage(text, action) {
    probe.messages.push(text);
    if (page) {
      var line = document.createElement("p");
      line.textContent = text;  // plain text: a message never becomes markup
      if (action) {
        var button = document.createElement("button");
        button.type = "button";
        button.textContent = action.label;
        button.addEventListener("click", action.run);
        line.appendChild(button);
      }
      page.appendChild(line);
      page.hidden = false;
    }
  }
  Module.kerbShowMessage = showMessage;
  Module.kerbStopped = function () { stopped = true; };

  // ---- start options from the address ----
  var query = new URLSearchParams(location.search);
  var args = [];
  if (query.get("scene")) args.push("--scene", query.get("scene"));
  if (query.get("accepted") === "1") args.push("--accepted");
  if (query.get("nosplashwait") === "1") args.push("--no-splash-wait");
  Module.arguments = args;
  Module.canvas = document.getElementById("canvas");
  Module.print = function (text) { console.log(text); };
  Module.printErr = function (text) { console.warn(text); };
  Module.setStatus = function () {};
  Module.onAbort = function (what) {
    stopped = true;
    showMessage("The game stopped: " + (what || "an error it could not recover from") + ". Reload the page to try again.");
  };
  // Before the game runs, a failure is the page's files themselves (one missing or cut short).
  window.addEventListener("error", function (e) {
    if (runtimeReady() || stopped) return;
    stopped = true;
    showMessage("The game's files could not be loaded (" + (e.message || "unknown error") + "). Check the connection and reload the page.");
  });
  // A canvas whose WebGL context is lost (the GPU reset, too many pages) cannot draw again:
  // the game's textures and shaders went with it. What is not saved yet is saved now, and a
  // reload (progress kept) is offered.
  var contextLost = false;
  Module.canvas.addEventListener("webglcontextlost", function (e) {
    e.preventDefault();
    if (contextLost) return;
    contextLost = true;
    flush();
    showMessage("The browser took the game's drawing away (its WebGL context was lost). Your progress is saved; reload the page to go on.",
      { label: "Reload", run: function () { location.reload(); } });
  });

  // ---- the drawing context ----
  // Made on the game's own canvas as soon as this script has set the wasm compiling and the
  // data downloading (preInit), so that the first context of the page, slow to make in a
  // software renderer (50 to 500 ms), is made while they go on; the game then takes it
  // (GL_PREINITIALIZED_CONTEXT) instead of making one of its own after them. The attributes
  // are those the game's window asks for (SDL's EGL choice: no alpha, a depth buffer, no
  // stencil, no antialiasing). Without WebGL 2 the page says so and the game does not start.
  Module.preInit = [].concat(Module.preInit || [], function () {
    var gl = null;
    try {
      gl = Module.canvas.getContext("webgl2", { alpha: false, depth: true, stencil: false, antialias: false });
    } catch (e) {
      gl = null;
    }
    if (gl) {
      Module.preinitializedWebGLContext = gl;
      return;
    }
    stopped = true;
    addRunDependency("kerbside-webgl2");  // never met: the game is not run
    showMessage("This browser cannot show Kerbside: it needs WebGL 2, which is missing or turned off here. Try an up-to-date Chrome, Firefox or Safari.");
    ["canvas", "loading"].forEach(function (id) { var e = document.getElementById(id); if (e) e.remove(); });
  });

  // ---- saves in IndexedDB ----
  // One record holds the whole save file: see web_main.cpp for why a save can never be torn.
  var kDb = "kerbside", kStore = "saves", kKey = "prefs.dat";
  var db = null;
  var failing = false;

  function openDb(done) {
    var req;
    try {
      req = indexedDB.open(kDb, 1);
    } catch (e) {
      return done(null, e);
    }
    req.onupgradeneeded = function () { req.result.createObjectStore(kStore); };
    req.onsuccess = function () { done(req.result, null); };
    req.onerror = function (e) { e.preventDefault(); done(null, req.error); };
    req.onblocked = function () { done(null, new Error("another tab holds an old version of the save")); };
  }

  function saveFailed(error) {
    if (failing) return;  // said once per run of failures
    failing = true;
    var quota = error && error.name === "QuotaExceededError";
    showMessage(quota
      ? "Your progress could not be saved: the browser's storage for this site is full. Play goes on; it is saved again once there is room."
      : "Your progress could not be saved (" + (error ? error.name || error.message || error : "unknown error") + "). Play goes on.");
  }

  Module.kerbStoreSave = function (file) {
    if (!db) return;
    var bytes;
    try {
      bytes = FS.readFile(file);  // a copy of the complete file, as the store just renamed it
    } catch (e) {
      return saveFailed(e);
    }
    var tx;
    try {
      tx = db.transaction(kStore, "readwrite");
      tx.objectStore(kStore).put(bytes, kKey);
    } catch (e) {
      return saveFailed(e);
    }
    tx.oncomplete = function () {
      probe.savesStored++;
      failing = false;
    };
    // A full quota aborts the transaction; the record keeps the previous save.
    tx.onabort = function () { saveFailed(tx.error); };
    tx.onerror = function (e) { e.preventDefault(); };
  };

  // The saved record is read as soon as this script runs, beside the download and compiling
  // of the game (which preRun waits for), not after them: opening IndexedDB in a new profile
  // takes a while of its own. preRun hands the bytes (or the reason there are none) over.
  var saveRead = null;      // {bytes, message} once the read has ended
  var onSaveRead = null;    // preRun's continuation, while it waits
  function readEnded(bytes, message) {
    mark("saveRead");
    saveRead = { bytes: bytes, message: message };
    if (onSaveRead) onSaveRead();
  }
  openDb(function (opened, error) {
    if (!opened) {
      return readEnded(null, "This browser keeps no saves for the page (" + (error ? error.name || error.message : "no IndexedDB") +
        "): progress lasts until the page is closed.");
    }
    db = opened;
    var req;
    try {
      req = db.transaction(kStore, "readonly").objectStore(kStore).get(kKey);
    } catch (e) {
      return readEnded(null, "The saved progress could not be read (" + e.name + "); starting afresh.");
    }
    req.onsuccess = function () { readEnded(req.result instanceof Uint8Array ? req.result : null, null); };
    req.onerror = function (e) {
      e.preventDefault();
      readEnded(null, "The saved progress could not be read (" + (req.error ? req.error.name : "error") + "); starting afresh.");
    };
  });

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    mark("preRun");
    FS.mkdir("/save");
    var handOver = function () {
      if (saveRead.message) showMessage(saveRead.message);
      if (saveRead.bytes) FS.writeFile("/save/prefs.dat", saveRead.bytes);
    };
    if (saveRead) return handOver();
    addRunDependency("kerbside-save");
    onSaveRead = function () { handOver(); removeRunDependency("kerbside-save"); };
  });

  // ---- what a page must do for the game ----
  function flush() { if (runtimeReady() && !stopped) Module._kerb_web_flush(); }
  document.addEventListener("visibilitychange", function () { if (document.visibilityState === "hidden") flush(); });
  window.addEventListener("pagehide", flush);

  // Browsers start sound, and iOS gives motion, only after a touch or a key.
  var motionAsked = false;
  function unlock() {
    pushOnGesture();
    // The game opens its sound at the first press; made here, inside the press's handler,
    // the browser's audio context starts at once.
    if (runtimeReady() && !stopped) Module._kerb_web_open_sound();
    var sdl = Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state !== "running") sdl.audioContext.resume();
    if (!motionAsked && typeof DeviceMotionEvent !== "undefined" && typeof DeviceMotionEvent.requestPermission === "function") {
      motionAsked = true;
      DeviceMotionEvent.requestPermission().catch(function () {});
    }
  }
  ["pointerdown", "touchstart", "keydown"].forEach(function (type) {
    window.addEventListener(type, unlock, { capture: true, passive: true });
  });

  // The back gesture is the phone's back key: a history entry of the page's own takes it, and
  // is put back each time so that the next one is caught too. Chrome skips, on the way back,
  // an entry pushed before the player touched the page, so it is pushed again at the first
  // touch or key (unlock, above).
  var pushedOnGesture = false;
  function pushEntry() { history.pushState({ kerbside: true }, ""); }
  pushEntry();
  function pushOnGesture() {
    if (pushedOnGesture) return;
    pushedOnGesture = true;
    pushEntry();
  }
  window.addEventListener("popstate", function () {
    pushEntry();
    if (runtimeReady() && !stopped) Module._kerb_web_back();
  });
})();
