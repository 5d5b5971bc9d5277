// The page side of a program page (NAME.html): the canvas, the keyboard and the pointer, the
// console, the seed and a replay, the program's end and a new start. The program itself (NAME.js,
// NAME.wasm) reaches this through Module.gfx (common/backends/web/canvas.cpp, console.cpp).
//
// NAME.html?seed=N          the seed every seed_random gets, as GFX_SEED does on the desktop
// NAME.html?replay=URL      plays a recording made with GFX_RECORD instead of the page's input,
//                           at its recorded pace (replay.js)
// NAME.html?replay=URL&continue   the same, and where the recording ends the program goes on
//                           with the page's input, in the same run; the page records the whole
//                           run (gfxPage.recorders) as ?record does
// NAME.html?texts=en        the program's own texts (caption, messages, console) in English, as
//                           GFX_LANG=en on the desktop, or in any language the build compiled
//                           (gfxI18n.programLanguages); ?texts=ro, or the choice kept under
//                           localStorage's gfx-texts otherwise (an address's code the page does
//                           not list is no choice). A replay shows its recording's.
//
// A recording reaches the program as the bytes it holds, whatever brought it (an address, a file,
// a link), so that the program's own reader judges it as on the desktop; none is read past the
// reader's limit.
//
// The page's other features are modules of their own, loaded after this one in the order of
// web/page_scripts.txt (replay.js: a replay's pace and its controls; bench.js: the bench mode;
// lesson.js: record, open and share a lesson; capture.js: save a picture or a video;
// fullscreen.js; touch_keys.js; offline.js). They reach the page through window.gfxPage, below,
// and register their hooks before the program starts: it starts once every script of the page
// has run. values.js, loaded before it, keeps the panel of the program's values.
"use strict";

(function () {
  const canvas = document.getElementById("screen");
  const page = document.body;
  const consoleOut = document.getElementById("console");
  const consoleIn = document.getElementById("console-input");
  const restart = document.getElementById("restart");
  const status = document.getElementById("status");
  const params = new URLSearchParams(location.search);
  const program = page.dataset.program;

  // The most a recording may hold: the programs' reader takes no more (kMaxScriptBytes,
  // common/run/run_settings.hpp). A file, an address or a link that holds more is refused as soon
  // as that is known, and never read whole.
  const RECORDING_LIMIT = 64 * 1024 * 1024;
  function tooLarge() {
    const e = new Error(_("it holds more than 64 MiB, the most a recording may hold"));
    e.tooLarge = true;
    return e;
  }
  // The bytes of a stream (a fetch's body, a file, a link as it is inflated), up to the limit:
  // past it the stream is cancelled, so that nothing more is read or inflated. `size`, when known,
  // refuses before any reading. A failed read rejects with the stream's own error.
  async function readRecording(stream, size) {
    if (size > RECORDING_LIMIT) throw tooLarge();
    const reader = stream.getReader();
    const chunks = [];
    let total = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      total += value.length;
      if (total > RECORDING_LIMIT) {
        reader.cancel().catch(() => {});
        throw tooLarge();
      }
      chunks.push(value);
    }
    const bytes = new Uint8Array(total);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

  // What the modules see of the page, and where they hook in.
  const gfxPage = {
    program: program,
    canvas: canvas,
    params: params,
    push: null,  // push(line): an event line into the program's queue (dom_input.hpp)
    keyLine: null,  // keyLine(code, key, {alt, ctrl, shift, numLock}): the line of a keydown
    note: null,  // note(text): the status line
    replay: null,  // the state of a replay (replay.js): paused, speed, frames
    // Called in order before the program is loaded: each may return a promise the start waits
    // for (offline.js gives the program its embedded parts there).
    beforeStart: [],
    // Each may return a promise of {label, bytes}: a recording to replay instead of the page's
    // input (?replay=URL, below; lesson.js: a shared link, a file opened from the computer;
    // bench.js: a bench script, with `bench` set; with `live` set, the start of a recording that
    // grows as its session goes on, its text brought by Module.gfx.replayAppend). The first wins;
    // a rejected promise refuses the replay with its message.
    replaySources: [],
    readRecording: readRecording,  // readRecording(stream, size): its bytes, up to the limit
    // fetchBytes(url): a recording's bytes from its address; offline.js answers from what the page
    // carries. A failure says what the user can check: the address, or the size.
    fetchBytes: async (url) => {
      const unread = (status) => new Error(status ? _("it cannot be read from that address (%s)", status)
                                                  : _("it cannot be read from that address"));
      let r;
      try {
        r = await fetch(url);
      } catch (e) {
        throw unread(null);  // no answer, or a host that does not share it with this page
      }
      if (!r.ok) throw unread((r.status + " " + r.statusText).trim());
      return readRecording(r.body).catch((e) => {
        throw e.tooLarge ? e : unread(null);
      });
    },
    fetchRecording: null,  // fetchRecording(url): a promise of {label, bytes} (through fetchBytes)
    // f({label, bytes, text}) when a replay starts (text: the bytes as UTF-8)
    onReplay: [],
    onContinue: [],  // f() when a replay that continues has ended and the program is the user's
    onShown: [],  // f() once the program has shown something: its first frame or console output
    onEnd: [],  // f(code) when the program has ended
    // {write(text), hold(text)}: each gets the session the page records (lesson.js keeps it for
    // a file or a link, hub.js streams it to a class hub), whole lines and the held run.
    recorders: [],
    // While true the program takes no input from the page (the teacher paused the class).
    paused: false,
  };
  window.gfxPage = gfxPage;

  // --- Input: events wait in a queue until the program yields and takes them.
  const events = [];
  let waiters = [];
  function push(line) {
    if (gfxPage.paused) return;
    events.push(line);
    const w = waiters;
    waiters = [];
    w.forEach((wake) => wake());
  }
  gfxPage.push = push;
  const bit = (b) => (b ? "1" : "0");

  // The line of a keydown: its KeyboardEvent code and key, and whether Alt, Ctrl, Shift and Num
  // Lock were on. The on-screen keys (touch_keys.js) send theirs through it too.
  function keyLine(code, key, {alt = false, ctrl = false, shift = false, numLock = false} = {}) {
    return ["k", code, key, bit(alt) + bit(ctrl) + bit(shift) + bit(numLock)].join("\t");
  }
  gfxPage.keyLine = keyLine;

  canvas.addEventListener("keydown", (e) => {
    // AltGr (Ctrl+Alt on some systems) types a character; it is no Alt or Ctrl combination.
    const altGr = e.getModifierState("AltGraph");
    push(keyLine(e.code, e.key, {alt: e.altKey && !altGr, ctrl: e.ctrlKey && !altGr,
                                 shift: e.shiftKey, numLock: e.getModifierState("NumLock")}));
    // The keys are the program's, as in its window: no browser shortcut (Backspace, F1, Alt+D).
    e.preventDefault();
  });

  // Pointer positions in the canvas's device pixels, with its size: the layer maps them to page
  // pixels by the same rule as a scaled window.
  function pointer(e) {
    const r = canvas.getBoundingClientRect();
    const d = window.devicePixelRatio || 1;
    push(["p", Math.round((e.clientX - r.left) * d), Math.round((e.clientY - r.top) * d),
          Math.max(1, Math.round(r.width * d)), Math.max(1, Math.round(r.height * d)),
          e.buttons, bit(e.shiftKey) + bit(e.ctrlKey)].join("\t"));
  }
  canvas.addEventListener("pointerdown", (e) => {
    // Capture: a drag past the canvas's edge keeps reporting, as in a window.
    canvas.setPointerCapture(e.pointerId);
    canvas.focus();
    pointer(e);
    e.preventDefault();
  });
  canvas.addEventListener("pointermove", pointer);
  canvas.addEventListener("pointerup", pointer);
  canvas.addEventListener("pointercancel", pointer);
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  // The page's buttons around the canvas keep the keyboard with the program: a click on one
  // does not take the focus (Space would press the button again instead of reaching the
  // program). Tab still reaches them.
  for (const group of document.querySelectorAll(".bar, .keys, #replay-controls")) {
    group.addEventListener("mousedown", (e) => {
      if (e.target.closest("button")) e.preventDefault();
    });
  }

  // --- Output of the program: standard output byte by byte as it is flushed, so a prompt
  // without a newline shows at once.
  const decoder = new TextDecoder();
  function shown() {
    const f = gfxPage.onShown;
    gfxPage.onShown = [];
    f.forEach((g) => g());
  }
  function write(byte) {
    if (!consoleOut) return;
    if (canvas.dataset.firstOutputMs === undefined) {
      canvas.dataset.firstOutputMs = String(Math.round(performance.now()));
      shown();
    }
    consoleOut.textContent += decoder.decode(new Uint8Array([byte]), {stream: true});
    consoleOut.scrollTop = consoleOut.scrollHeight;
  }
  function note(text) {
    if (status) status.textContent = text;
  }
  gfxPage.note = note;

  // --- The console's input: whole lines, typed into the field and sent with Enter.
  const encoder = new TextEncoder();
  let pending = new Uint8Array(0);  // bytes typed and not read yet
  let lineWaiters = [];
  if (consoleIn) {
    consoleIn.addEventListener("keydown", (e) => {
      if (e.key !== "Enter") return;
      e.preventDefault();
      const line = consoleIn.value;
      consoleIn.value = "";
      if (consoleOut) {
        consoleOut.textContent += line + "\n";  // the answer as typed, as a terminal echoes it
        consoleOut.scrollTop = consoleOut.scrollHeight;
      }
      const bytes = encoder.encode(line + "\n");
      const all = new Uint8Array(pending.length + bytes.length);
      all.set(pending);
      all.set(bytes, pending.length);
      pending = all;
      const w = lineWaiters;
      lineWaiters = [];
      w.forEach((wake) => wake());
    });
  }

  // --- A live replay's text as it arrives (replayAppend, replayHold, replayEnd), in order, until
  // the program takes it (common/backends/web/canvas.cpp): where the program has played all it
  // has, it waits for more without spinning.
  const liveItems = [];
  let liveWaiters = [];
  function liveItem(kind, text) {
    const bytes = typeof text === "string" ? encoder.encode(text) : new Uint8Array(text);
    liveItems.push({kind: kind, bytes: bytes});
    const w = liveWaiters;
    liveWaiters = [];
    w.forEach((wake) => wake());
  }

  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  // A yield that lets the browser run its events and paint, without the 4 ms of a nested timer.
  const channel = new MessageChannel();
  let breathers = [];
  channel.port1.onmessage = () => {
    const b = breathers;
    breathers = [];
    b.forEach((wake) => wake());
  };

  window.Module = {
    canvas: canvas,
    stdin: () => null,  // console reads go through the page's field (readConsole)
    stdout: write,
    stderr: (byte) => {
      write(byte);
    },
    print: (text) => {
      for (const b of encoder.encode(text + "\n")) write(b);
    },
    printErr: (text) => {
      for (const b of encoder.encode(text + "\n")) write(b);
      console.warn(text);
    },
    locateFile: (path) => path,
    preRun: [],
    onExit: (code) => ended(code),
    onAbort: (what) => {
      canvas.dataset.abort = String(what);
      ended(-1);
    },
    gfx: {
      program: program,
      context: canvas.getContext("2d"),
      nextFrame: frame,
      nextInput: (ms) => new Promise((resolve) => {
        if (events.length > 0) return resolve();
        let timer = 0;
        const wake = () => {
          clearTimeout(timer);
          resolve();
        };
        timer = setTimeout(() => {
          waiters = waiters.filter((w) => w !== wake);
          resolve();
        }, ms);
        waiters.push(wake);
      }),
      breathe: () => new Promise((resolve) => {
        breathers.push(resolve);
        channel.port2.postMessage(0);
      }),
      takeEvent: () => (events.length > 0 ? events.shift() : null),
      firstFrame: () => {
        canvas.dataset.firstFrameMs = String(Math.round(performance.now()));
        shown();
      },
      replayFrame: async () => {},  // a replay's pace (replay.js)
      // A replay that continues (&continue) has played its recording, or the user took it over
      // (`taken`): the input is the page's.
      replayContinued: (taken) => {
        page.dataset.replay = "continued";
        note(taken ? _("You took over the replay: the program is yours from here.") :
                     _("The recording has ended: the program is yours from here."));
        canvas.focus();
        gfxPage.onContinue.forEach((f) => f());
      },
      // A live replay: more of its text (a string or bytes; a line is played once its line break
      // has come); the line of the run of equal frames its session is still counting; its end,
      // after which a used-up recording ends the program as a whole one does.
      replayAppend: (text) => liveItem(0, text),
      replayHold: (line) => liveItem(1, line),
      replayEnd: () => liveItem(2, ""),
      replayMore: () => new Promise((resolve) => {
        if (liveItems.length > 0) resolve();
        else liveWaiters.push(resolve);
      }),
      replayPeek: () => (liveItems.length > 0 ? liveItems[0] : null),
      replayShift: () => liveItems.shift(),
      // The values the program publishes, for the panel beside the canvas (values.js).
      values: (text) => {
        if (window.gfxValues) window.gfxValues.show(text);
      },
      // A bench run notes when each frame starts and when pixels are put on the canvas (bench.js).
      benchFrame: () => {},
      canvasPut: () => {},
      // A session recorded in the page (gfxPage.recorders): whole lines, and the line of a run of
      // equal frames still being counted.
      recordingWrite: (text) => gfxPage.recorders.forEach((r) => r.write(text)),
      recordingHold: (text) => gfxPage.recorders.forEach((r) => r.hold(text)),
      opened: () => {
        page.dataset.windowOpen = "1";
        canvas.focus();
      },
      // A line a replay gives the program's console, shown as if typed (a terminal echoes it).
      echoConsole: (text) => {
        if (!consoleOut) return;
        consoleOut.textContent += text;
        consoleOut.scrollTop = consoleOut.scrollHeight;
      },
      // Up to `size` bytes of what was typed, once a line is there.
      readConsole: async (size) => {
        if (consoleIn && pending.length === 0) consoleIn.focus();
        while (pending.length === 0) await new Promise((resolve) => lineWaiters.push(resolve));
        const bytes = pending.slice(0, size);
        pending = pending.slice(bytes.length);
        return bytes;
      },
    },
  };

  function ended(code) {
    if (canvas.dataset.exitCode !== undefined) return;
    canvas.dataset.exitCode = String(code);
    if (code === 3 && page.dataset.replay === "1") {
      note(_("The recording ends here."));  // a session stopped before its program ended
    } else {
      note(code === 0 ? _("The program has ended.") : _("The program has ended with exit code %s.", code));
    }
    if (restart) {
      restart.hidden = false;
      restart.focus();
    }
    gfxPage.onEnd.forEach((f) => f(code));
  }
  if (restart) restart.addEventListener("click", () => location.reload());

  // --- The start: the seed, a recording or a bench script are the environment the desktop
  // build reads (GFX_SEED, GFX_SCRIPT; bench.js adds GFX_BENCH).
  const seed = params.get("seed");
  // The programs' texts: the address's choice, else the one kept, of the languages the page
  // lists (i18n.js), as its switch shows it; a code it does not list is not passed on, since
  // GFX_LANG would take a locale's name for its language.
  const texts = gfxI18n.programTexts();
  Module.preRun.push(() => {
    if (seed !== null) Module.ENV.GFX_SEED = seed;
    if (texts !== "ro") Module.ENV.GFX_LANG = texts;
  });
  function load(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error(_("cannot load %s", src)));
      document.body.appendChild(script);
    });
  }
  gfxPage.load = load;
  // The modules' preparations, then the fonts (they add their loading to the program's start),
  // then the program. Only the programs that write text load the fonts.
  function start() {
    gfxPage.beforeStart.reduce((ready, f) => ready.then(() => f()), Promise.resolve())
      .then(() => (page.dataset.fonts === "1" ? load("fonts.js") : null))
      .then(() => load(program + ".js"))
      .catch((e) => note(_("Cannot start: %s", e.message)));
  }
  // A label as the status line shows it: an address of any length stays a part of one line.
  function shortLabel(label) {
    return label.length <= 120 ? label : label.slice(0, 80) + "…" + label.slice(-30);
  }
  function refuse(label, why) {
    note(_("Cannot replay %1$s: %2$s.", shortLabel(label), why));
    page.dataset.replayRefused = "1";
  }
  function startScript(source) {
    source.then((rec) => {
        Module.noInitialRun = true;
        Module.preRun.push(() => {
          Module.FS.writeFile("/script.txt", rec.bytes);
          Module.ENV.GFX_SCRIPT = "/script.txt";
          if (rec.live) Module.ENV.GFX_LIVE = "1";
          if (params.has("continue") && !rec.live && !rec.bench) Module.ENV.GFX_CONTINUE = "1";
        });
        // The program's own reader says whether it can play the file (a recording names the
        // program it was made with: another's is refused), before anything starts.
        Module.onRuntimeInitialized = () => {
          const problem = Module.ccall("gfx_check_recording", "string", ["string"], [program]);
          if (problem) {
            refuse(rec.label, problem);
            return;
          }
          page.dataset.replay = rec.bench ? "bench" : "1";
          if (!rec.bench) {
            rec.text = new TextDecoder().decode(rec.bytes);
            gfxPage.onReplay.forEach((f) => f(rec));
          }
          Module.startMain();
        };
        start();
      })
      .catch((e) => refuse(e.label || _("the recording"), e.message));
  }
  // A recording from its address; a failure names the address.
  function fetchRecording(url) {
    return gfxPage.fetchBytes(url).then((bytes) => ({label: url, bytes: bytes}), (e) => {
      e.label = url;
      throw e;
    });
  }
  gfxPage.fetchRecording = fetchRecording;
  const replayUrl = params.get("replay");
  gfxPage.replaySources.push(() => (replayUrl !== null ? fetchRecording(replayUrl) : null));
  function begin() {
    canvas.focus();
    for (const source of gfxPage.replaySources) {
      const rec = source();
      if (rec) return startScript(rec);
    }
    start();
  }
  // Once every script of the page has run, so that the modules' hooks are in place.
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", begin);
  } else {
    begin();
  }
})();
