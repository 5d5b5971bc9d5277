// The teacher's page (class.html): starts a class on the hub that serves it, shows its code, join
// link and QR code, a live tile per student, and one student's program large: the student's own
// session replayed in this page as it arrives, so it shows the student's exact pixels, and rewound
// to any time of the session (the lines are kept here, so a rewind asks the hub nothing). It pauses
// the class, sends every student the same starting point, and downloads the class.
//
// The class's teacher key is held by this browser only (local storage); the teacher link,
// class.html#key=ID.KEY, carries it to another device of the teacher's (a fragment never reaches a
// server's log). Messages are the hub's protocol (hub/protocol.hpp).
"use strict";

(function () {
  const byId = (id) => document.getElementById(id);
  const startButton = byId("start-class");
  const status = byId("class-status");
  const list = byId("students");
  const screen = byId("student-screen");
  const frame = byId("student-frame");
  const storeKey = "gfx-class";

  // The hub's quoting of a typed text (hub.js, loaded before this page's script).
  const {quote, unquote} = window.gfxHubText;
  const say = (text) => {
    status.textContent = text;
  };

  // --- The class this browser teaches: from the teacher link, or kept from before.
  function keptClass() {
    const m = /^#key=(\d+)\.([A-Za-z0-9_-]{43})$/.exec(location.hash);
    if (m) {
      const c = {id: Number(m[1]), key: m[2], code: ""};
      history.replaceState(null, "", location.pathname);  // the key off the address bar
      return c;
    }
    try {
      const c = JSON.parse(localStorage.getItem(storeKey) || "null");
      return c && c.id && c.key ? c : null;
    } catch (e) {
      return null;
    }
  }
  let klass = keptClass();
  function keep() {
    try {
      localStorage.setItem(storeKey, JSON.stringify(klass));
    } catch (e) {
      say(_("This browser keeps nothing for this page: keep the teacher link to come back."));
    }
  }

  // --- The connection, again after a loss (with a growing, jittered wait).
  let ws = null;
  let retry = 500;
  let wanted = klass ? "teach" : null;  // what to ask once connected
  function send(text) {
    if (ws && ws.readyState === WebSocket.OPEN) ws.send(text);
  }
  function connect() {
    ws = new WebSocket((location.protocol === "https:" ? "wss:" : "ws:") + "//" + location.host +
                       "/hub");
    ws.binaryType = "arraybuffer";
    ws.onopen = () => {
      retry = 500;
      if (wanted === "create") send("create");
      if (wanted === "teach") send("teach " + klass.id + " " + klass.key);
    };
    ws.onmessage = (e) => (typeof e.data === "string" ? receive(e.data) : picture(e.data));
    ws.onclose = () => {
      ws = null;
      if (wanted === null) return;
      say(_("The class hub cannot be reached; trying again."));
      document.body.dataset.hubOnline = "0";
      setTimeout(connect, retry * (0.75 + Math.random() * 0.5));
      retry = Math.min(retry * 2, 5000);
    };
  }

  startButton.addEventListener("click", () => {
    wanted = "create";
    startButton.disabled = true;
    if (ws && ws.readyState === WebSocket.OPEN) {
      send("create");
    } else if (!ws) {
      connect();
    }
  });

  // --- Students, by session id.
  const students = new Map();  // sid -> {sid, name, program, state, lastSeq, lastInputMs, tile}
  function tile(sid) {
    let s = students.get(sid);
    if (s) return s;
    const li = document.createElement("li");
    li.className = "student";
    li.tabIndex = 0;
    li.dataset.sid = String(sid);
    const img = document.createElement("img");
    img.alt = "";
    const who = document.createElement("div");
    who.className = "who";
    const program = document.createElement("div");
    program.className = "program";
    const state = document.createElement("div");
    state.className = "state";
    li.append(img, who, program, state);
    s = {sid: sid, li: li, img: img, who: who, programEl: program, stateEl: state, url: null};
    students.set(sid, s);
    list.appendChild(li);
    li.addEventListener("click", () => openScreen(s));
    li.addEventListener("keydown", (e) => {
      if (e.key === "Enter" || e.key === " ") openScreen(s);
    });
    return s;
  }
  function ago(ms) {
    if (!ms) return _("no input yet");
    const seconds = Math.max(0, Math.round((Date.now() - ms) / 1000));
    if (seconds < 60) return _("last input %s s ago", seconds);
    return _("last input %s min ago", Math.floor(seconds / 60));
  }
  const STATES = {connected: N_("connected"), offline: N_("offline"), ended: N_("ended")};
  function showStudent(s) {
    s.li.dataset.name = s.name;  // as text: a name is never HTML
    s.li.dataset.program = s.program;
    s.li.dataset.state = s.state;
    s.li.classList.toggle("offline", s.state !== "connected");
    if (s.who.textContent !== s.name) s.who.textContent = s.name;
    s.programEl.textContent = s.program;
    s.stateEl.textContent = _("%1$s, %2$s", _(STATES[s.state]), ago(s.lastInputMs));
  }
  setInterval(() => students.forEach(showStudent), 1000);

  // A tile's picture: the session id, 8 bytes little-endian, then the PNG.
  function picture(data) {
    if (data.byteLength < 9) return;
    const sid = Number(new DataView(data).getBigUint64(0, true));
    const s = students.get(sid);
    if (!s) return;
    if (s.url) URL.revokeObjectURL(s.url);
    s.url = URL.createObjectURL(new Blob([data.slice(8)], {type: "image/png"}));
    s.img.src = s.url;
    s.li.dataset.pictures = String(Number(s.li.dataset.pictures || 0) + 1);
  }

  // --- One student's program, large: the page of the program in a frame, following the lines.
  // `open`: the student shown, the lines had so far (`next`: the next one's number; `lines`: their
  // text; `hold`: the held run line after them; `newest`: the latest time they give), whether the
  // frame follows live, and `view`: the frame's page ({page, ready: it takes lines, seek: the time
  // it goes to, {to, playOn}, or null to follow live}).
  let open = null;
  let waiting = [];  // what came for the frame before its page was ready
  let views = 0;
  function follower() {
    const w = frame.contentWindow;
    return open && open.view.ready && w && w.gfxPage && w.gfxPage.follow ? w.gfxPage.follow : null;
  }
  function feed(kind, text) {
    const f = follower();
    if (f) {
      f[kind](text);
    } else {
      waiting.push([kind, text]);
    }
  }
  // The frame's page is ready once its follow hook is there; until then (and while the frame
  // still holds the page shown before) lines wait here. It is told where to go before it has
  // any line, so that no frame plays before.
  frame.addEventListener("load", () => {
    const at = open && open.view;
    if (!at) return;
    // The page reloaded itself (its program's new start): it starts again from the first line.
    if (at.ready) return restart(at.seek);
    const poll = setInterval(() => {
      if (!open || open.view !== at) return clearInterval(poll);
      const w = frame.contentWindow;
      if (!w || !w.gfxPage || !w.gfxPage.follow || !w.location.href.includes(at.page)) return;
      clearInterval(poll);
      at.ready = true;
      const f = w.gfxPage.follow;
      if (at.seek) {
        f.seek(at.seek.to, at.seek.playOn);
      } else {
        f.live();
      }
      const items = waiting;
      waiting = [];
      for (const [k, t] of items) f[k](t);
    }, 50);
  });
  // The program again in the frame from the session's first line, fed the lines kept here.
  function restart(seek) {
    const page = open.s.program + ".html?follow" + (seek ? "=again" : "") + "&view=" + ++views;
    open.view = {page: page, ready: false, seek: seek};
    waiting = [];
    if (open.lines.length > 0) waiting.push(["append", open.lines.join("")]);
    if (open.hold !== null) waiting.push(["hold", open.hold]);
    frame.src = page;
  }
  // Live: caught up at once to the present, and on with it. Clicking the student shown goes live.
  function openScreen(s) {
    screen.hidden = false;
    screen.scrollIntoView({block: "nearest"});
    if (open && open.s === s) return goLive();
    if (open) send("unwatch " + open.s.sid);
    open = {s: s, next: 1, lines: [], hold: null, newest: 0, live: true, view: null};
    byId("student-screen-name").textContent = s.name;
    screen.dataset.sid = String(s.sid);
    restart(null);
    send("watch " + s.sid + " 1");
    showMode();
  }
  function showMode() {
    byId("follow-live").hidden = open.live;
    screen.dataset.live = open.live ? "1" : "0";
    showPosition();
  }
  function goLive() {
    if (!open) return;
    open.live = true;
    const f = follower();
    if (f) {
      f.live();
    } else {
      open.view.seek = null;
    }
    showMode();
  }
  // To the time `to` (ms): paused there, or playing on at the recorded pace. A frame whose
  // replay is past it already starts again; one not started yet takes it as its start.
  function seekTo(to, playOn) {
    if (!open) return;
    open.live = false;
    const seek = {to: to, playOn: playOn};
    const f = follower();
    if (!open.view.ready) {
      open.view.seek = seek;
    } else if (f && f.seek(to, playOn)) {
      open.view.seek = seek;
    } else {
      restart(seek);
    }
    showMode();
  }
  byId("play-again").addEventListener("click", () => seekTo(0, true));
  byId("follow-live").addEventListener("click", goLive);

  // The position slider: over the session's whole time, in whole seconds (the arrow keys step
  // one); its end, a step past the newest whole second, is the present. A time shown there
  // would take no End key nor drag to it, and so never go live.
  const seekBar = byId("screen-seek");
  const clock = byId("screen-time");
  const playOn = byId("seek-play-on");
  const SEEK_STEP = 1000;
  const clockText = (ms) => {
    const s = Math.floor(Math.max(0, ms) / 1000);
    return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
  };
  let dragging = false;
  let seekTimer = 0;
  function showPosition() {
    if (!open) return;
    const total = open.newest;
    const end = (Math.floor(total / SEEK_STEP) + 1) * SEEK_STEP;
    if (seekBar.max !== String(end)) seekBar.max = String(end);
    let at = total;
    if (!open.live) {
      const f = follower();
      at = Math.min(total, f ? f.position() : open.view.seek.to);
    }
    if (dragging) at = Number(seekBar.value);  // the time being chosen
    else seekBar.value = String(open.live ? end : Math.floor(at / SEEK_STEP) * SEEK_STEP);
    const text = clockText(at) + " / " + clockText(total);
    if (clock.textContent !== text) {
      clock.textContent = text;
      seekBar.setAttribute("aria-valuetext", text);
    }
  }
  setInterval(showPosition, 250);
  function choose() {
    clearTimeout(seekTimer);
    if (!open) return;
    const to = Number(seekBar.value);
    if (to >= Number(seekBar.max)) {
      goLive();
    } else {
      seekTo(to, playOn.checked);
    }
  }
  seekBar.addEventListener("pointerdown", () => (dragging = true));
  window.addEventListener("pointerup", () => (dragging = false));
  window.addEventListener("pointercancel", () => (dragging = false));
  // A drag shows where it stands once it rests a moment; the release (or a key) chooses.
  seekBar.addEventListener("input", () => {
    dragging = true;
    showPosition();
    clearTimeout(seekTimer);
    seekTimer = setTimeout(choose, 300);
  });
  seekBar.addEventListener("change", () => {
    dragging = false;
    choose();
  });
  byId("close-screen").addEventListener("click", () => {
    if (open) send("unwatch " + open.s.sid);
    open = null;
    screen.hidden = true;
    frame.src = "about:blank";
  });
  byId("projector").addEventListener("click", () => {
    screen.requestFullscreen().catch(() => say(_("The browser did not allow full screen here.")));
  });
  byId("hide-name").addEventListener("change", (e) => {
    screen.classList.toggle("name-hidden", e.target.checked);
  });

  // --- The class's controls.
  const pauseButton = byId("pause-class");
  const resumeButton = byId("resume-class");
  pauseButton.addEventListener("click", () => {
    // The students' pages translate it (hub.js): the words sent are the catalog's English.
    send("pause " + quote(N_("Look at the board")));
    pauseButton.hidden = true;
    resumeButton.hidden = false;
    document.body.dataset.classPaused = "1";
  });
  resumeButton.addEventListener("click", () => {
    send("resume");
    pauseButton.hidden = false;
    resumeButton.hidden = true;
    document.body.dataset.classPaused = "0";
  });
  byId("send-class").addEventListener("click", () => {
    const typed = byId("send-seed").value.trim();
    let seed = typed === "" ? crypto.getRandomValues(new Uint32Array(1))[0] : Number(typed);
    if (!Number.isInteger(seed) || seed < 0 || seed > 4294967295) {
      say(_("A seed is a whole number from 0 to 4294967295."));
      return;
    }
    send("send " + byId("send-program").value + " seed " + seed);
    say(_("Sent %1$s with seed %2$s to the class.", byId("send-program").value, seed));
  });
  // A recorded lesson for every student's page: kept on the hub as a short link (POST /r, which
  // refuses what the programs would not replay), then sent by its id.
  const recordingInput = byId("send-recording-file");
  byId("send-recording").addEventListener("click", () => recordingInput.click());
  recordingInput.addEventListener("change", async () => {
    const file = recordingInput.files[0];
    recordingInput.value = "";
    if (!file) return;
    try {
      const text = await file.text();
      const program = /^(?:\uFEFF)?# recorded session of ([a-z0-9_]+) /.exec(text);
      if (!program) throw new Error(_("it is no recording of one of the programs"));
      const r = await fetch("/r", {method: "POST", body: text,
                                   headers: {"Content-Type": "text/plain; charset=utf-8"}});
      const answer = (await r.text()).trim();
      if (r.status !== 201) throw new Error(answer);
      const id = answer.split("/r/")[1];
      send("send " + program[1] + " link " + id);
      say(_("Sent %1$s (%2$s) to the class.", file.name, program[1]));
      document.body.dataset.sentLink = id;
    } catch (e) {
      say(_("Cannot send %1$s: %2$s", file.name, e.message));
    }
  });
  byId("end-class").addEventListener("click", () => {
    if (!confirm(_("End the class? Students can no longer join; its sessions are kept for " +
                   "download until the hub deletes them."))) {
      return;
    }
    send("end-class");
  });
  byId("download-class").addEventListener("click", async () => {
    say(_("Preparing the class's download."));
    try {
      const r = await fetch("/api/classes/" + klass.id + "/export.zip",
                            {headers: {Authorization: "Bearer " + klass.key}});
      if (!r.ok) {
        const why = (await r.text()).trim();
        throw new Error(why ? gfxI18n.received(why) : r.status + " " + r.statusText);
      }
      const blob = await r.blob();
      const a = byId("download-link");
      if (a.href) URL.revokeObjectURL(a.href);
      a.href = URL.createObjectURL(blob);
      a.download = "class-" + klass.code + ".zip";
      a.click();
      say(_("The class is downloaded as %s.", a.download));
    } catch (e) {
      say(_("Cannot download the class: %s", e.message));
    }
  });

  // The join link, with its QR code: at the hub's address the page is open at, unless no
  // student could type that one (localhost), then at the first the hub lists.
  let bases = null;
  async function hubAddress() {
    if (bases === null) {
      try {
        const r = await fetch("/api/addresses");
        bases = r.ok ? (await r.text()).split("\n").filter((l) => l !== "") : [];
      } catch (e) {
        bases = [];
      }
    }
    const here = location.origin + "/";
    // A name other than this machine's own (the school's name for the hub, behind nginx) is
    // what the students type too; localhost is for the teacher alone.
    const loopback = /^(localhost|127\.\d+\.\d+\.\d+|\[::1\])$/i.test(location.hostname);
    return !loopback || bases.includes(here) || bases.length === 0 ? here : bases[0];
  }
  async function showJoin() {
    // join.html asks the name and the program; "Send to the class" brings all to one program.
    const url = (await hubAddress()) + "join.html?class=" + klass.code;
    const link = byId("join-link");
    link.href = url;
    link.textContent = url;
    byId("join-qr").src = "/api/qr.svg?text=" + encodeURIComponent(url);
    byId("teacher-link").value = location.origin + location.pathname + "#key=" + klass.id + "." +
                                 klass.key;
  }

  // --- What the hub says.
  function receive(text) {
    const nl = text.indexOf("\n");
    const first = nl < 0 ? text : text.slice(0, nl);
    const body = nl < 0 ? "" : text.slice(nl + 1);
    const [verb, ...fields] = first.split(" ");
    if (verb === "class") {
      const [code, key, id] = fields;
      klass = {id: Number(id), key: key !== "-" ? key : klass.key, code: code};
      wanted = "teach";
      keep();
      byId("class-code").textContent = code;
      document.body.dataset.classCode = code;
      byId("class-start").hidden = true;
      byId("class-head").hidden = false;
      byId("class-controls").hidden = false;
      document.body.dataset.hubOnline = "1";
      showJoin();
      // A connection that created the class teaches it already; a reconnection says `teach`.
      if (open) send("watch " + open.s.sid + " " + open.next);
    } else if (verb === "student") {
      const sid = Number(fields[0]);
      const q = unquote(first.slice(("student " + fields[0] + " ").length));
      if (!q) return;
      const [program, state, lastSeq, lastInput] = q.rest.trim().split(" ");
      const s = tile(sid);
      Object.assign(s, {name: q.text, program: program, state: state, lastSeq: Number(lastSeq),
                        lastInputMs: Number(lastInput)});
      showStudent(s);
    } else if (verb === "student-lines") {
      const sid = Number(fields[0]);
      const from = Number(fields[1]);
      if (!open || open.s.sid !== sid) return;
      const lines = body.split("\n");
      lines.pop();
      // Lines the frame has had already (a watch again after a lag) are skipped.
      const skip = Math.max(0, open.next - from);
      if (from > open.next) return;  // a gap: never, the hub sends in order from the store
      const fresh = lines.slice(skip);
      if (fresh.length === 0) return;
      open.next += fresh.length;
      const text = fresh.map((l) => l + "\n").join("");
      open.lines.push(text);
      open.hold = null;  // the held run is written before them
      for (const l of fresh) {
        if (l.startsWith("# t=")) open.newest = Math.max(open.newest, Number(l.slice(4)) || 0);
      }
      feed("append", text);
      showPosition();
    } else if (verb === "student-hold") {
      if (!open || open.s.sid !== Number(fields[0])) return;
      open.hold = first.slice(("student-hold " + fields[0] + " ").length);
      feed("hold", open.hold);
    } else if (verb === "move") {
      retry = 250 + Math.random() * 1000;  // the node stops: again soon, at another node
      if (ws) ws.close();
    } else if (verb === "delayed") {
      // Students on the hub's other nodes: their live lines come late while its bus is away.
      document.body.dataset.liveDelayed = fields[0];
      say(fields[0] === "1" ? _("The live view of some students is delayed; nothing is lost.")
                            : _("The live view is on time again."));
    } else if (verb === "lagging") {
      if (open) send("watch " + open.s.sid + " " + open.next);
    } else if (verb === "refused") {
      const q = unquote(first.slice("refused ".length));
      say(_("The class hub refused: %s.", q ? gfxI18n.received(q.text) : first));
      document.body.dataset.refused = q ? q.text : first;
      if (wanted === "teach" && byId("class-head").hidden) {
        // A kept class the hub no longer knows (ended and deleted): start anew.
        klass = null;
        localStorage.removeItem(storeKey);
      }
      wanted = null;
      startButton.disabled = false;
    }
  }

  if (klass) {
    say(_("Opening the class."));
    connect();
  }
})();
