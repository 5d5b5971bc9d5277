// The teacher's page (class.html): starts a class on the hub that serves it, shows its code, join
// link and QR code, a live tile per student, and one student's program large: the student's own
// session replayed in this page as it arrives, so it shows the student's exact pixels. It pauses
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
      say("This browser keeps nothing for this page: keep the teacher link to come back.");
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
      say("The class hub cannot be reached; trying again.");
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
    li.addEventListener("click", () => openScreen(s, false));
    li.addEventListener("keydown", (e) => {
      if (e.key === "Enter" || e.key === " ") openScreen(s, false);
    });
    return s;
  }
  function ago(ms) {
    if (!ms) return "no input yet";
    const seconds = Math.max(0, Math.round((Date.now() - ms) / 1000));
    if (seconds < 60) return "last input " + seconds + " s ago";
    return "last input " + Math.floor(seconds / 60) + " min ago";
  }
  const STATES = {connected: "connected", offline: "offline", ended: "ended"};
  function showStudent(s) {
    s.li.dataset.name = s.name;  // as text: a name is never HTML
    s.li.dataset.program = s.program;
    s.li.dataset.state = s.state;
    s.li.classList.toggle("offline", s.state !== "connected");
    if (s.who.textContent !== s.name) s.who.textContent = s.name;
    s.programEl.textContent = s.program;
    s.stateEl.textContent = STATES[s.state] + ", " + ago(s.lastInputMs);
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
  let open = null;  // {s, next: the next line's number, ready: the frame's page takes lines}
  let waiting = [];  // what came for the frame before its page was ready
  function follower() {
    const w = frame.contentWindow;
    return open && open.ready && w && w.gfxPage && w.gfxPage.follow ? w.gfxPage.follow : null;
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
  // still holds the page of the student opened before) lines wait here.
  frame.addEventListener("load", () => {
    const at = open;
    if (!at) return;
    const poll = setInterval(() => {
      if (open !== at) return clearInterval(poll);
      const w = frame.contentWindow;
      if (!w || !w.gfxPage || !w.gfxPage.follow || !w.location.href.includes(at.page)) return;
      clearInterval(poll);
      at.ready = true;
      const items = waiting;
      waiting = [];
      for (const [k, t] of items) w.gfxPage.follow[k](t);
    }, 50);
  });
  // `again`: from the session's start at its recorded pace (the frame's replay controls pause
  // it, step it, make it faster); else live, caught up at once to the present.
  function openScreen(s, again) {
    if (open && open.s !== s) send("unwatch " + open.s.sid);
    const page = s.program + ".html?follow" + (again ? "=again" : "");
    open = {s: s, next: 1, ready: false, page: page};
    waiting = [];
    byId("student-screen-name").textContent = s.name;
    byId("play-again").hidden = Boolean(again);
    byId("follow-live").hidden = !again;
    screen.hidden = false;
    screen.dataset.sid = String(s.sid);
    frame.src = page;
    send("watch " + s.sid + " 1");
    screen.scrollIntoView({block: "nearest"});
  }
  byId("play-again").addEventListener("click", () => open && openScreen(open.s, true));
  byId("follow-live").addEventListener("click", () => open && openScreen(open.s, false));
  byId("close-screen").addEventListener("click", () => {
    if (open) send("unwatch " + open.s.sid);
    open = null;
    screen.hidden = true;
    frame.src = "about:blank";
  });
  byId("projector").addEventListener("click", () => {
    screen.requestFullscreen().catch(() => say("The browser did not allow full screen here."));
  });
  byId("hide-name").addEventListener("change", (e) => {
    screen.classList.toggle("name-hidden", e.target.checked);
  });

  // --- The class's controls.
  const pauseButton = byId("pause-class");
  const resumeButton = byId("resume-class");
  pauseButton.addEventListener("click", () => {
    send("pause " + quote("Look at the board"));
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
      say("A seed is a whole number from 0 to 4294967295.");
      return;
    }
    send("send " + byId("send-program").value + " seed " + seed);
    say("Sent " + byId("send-program").value + " with seed " + seed + " to the class.");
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
      if (!program) throw new Error("it is no recording of one of the programs");
      const r = await fetch("/r", {method: "POST", body: text,
                                   headers: {"Content-Type": "text/plain; charset=utf-8"}});
      const answer = (await r.text()).trim();
      if (r.status !== 201) throw new Error(answer);
      const id = answer.split("/r/")[1];
      send("send " + program[1] + " link " + id);
      say("Sent " + file.name + " (" + program[1] + ") to the class.");
      document.body.dataset.sentLink = id;
    } catch (e) {
      say("Cannot send " + file.name + ": " + e.message);
    }
  });
  byId("end-class").addEventListener("click", () => {
    if (!confirm("End the class? Students can no longer join; its sessions are kept for " +
                 "download until the hub deletes them.")) {
      return;
    }
    send("end-class");
  });
  byId("download-class").addEventListener("click", async () => {
    say("Preparing the class's download.");
    try {
      const r = await fetch("/api/classes/" + klass.id + "/export.zip",
                            {headers: {Authorization: "Bearer " + klass.key}});
      if (!r.ok) throw new Error((await r.text()).trim() || r.status + " " + r.statusText);
      const blob = await r.blob();
      const a = byId("download-link");
      if (a.href) URL.revokeObjectURL(a.href);
      a.href = URL.createObjectURL(blob);
      a.download = "class-" + klass.code + ".zip";
      a.click();
      say("The class is downloaded as " + a.download + ".");
    } catch (e) {
      say("Cannot download the class: " + e.message);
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
    return bases.includes(here) || bases.length === 0 ? here : bases[0];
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
      feed("append", fresh.map((l) => l + "\n").join(""));
    } else if (verb === "student-hold") {
      if (!open || open.s.sid !== Number(fields[0])) return;
      feed("hold", first.slice(("student-hold " + fields[0] + " ").length));
    } else if (verb === "move") {
      retry = 250 + Math.random() * 1000;  // the node stops: again soon, at another node
      if (ws) ws.close();
    } else if (verb === "delayed") {
      // Students on the hub's other nodes: their live lines come late while its bus is away.
      document.body.dataset.liveDelayed = fields[0];
      say(fields[0] === "1" ? "The live view of some students is delayed; nothing is lost."
                            : "The live view is on time again.");
    } else if (verb === "lagging") {
      if (open) send("watch " + open.s.sid + " " + open.next);
    } else if (verb === "refused") {
      const q = unquote(first.slice("refused ".length));
      say("The class hub refused: " + (q ? q.text : first) + ".");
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
    say("Opening the class.");
    connect();
  }
})();
