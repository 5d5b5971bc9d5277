// The class hub, on the student's side. A page opened as NAME.html?class=CODE&name=NAME (the join
// link, or "Join a class" here and on the index) streams its session to the hub that serves it:
// the recording the page writes anyway (common/backends/web/canvas.cpp, through the desktop's
// writer), line by line, in the same format. The hub acknowledges what it has stored; the page
// keeps every line until then, in memory and in the tab's session storage, and sends again what
// a lost connection left unacknowledged. While the hub's database is away the hub says so
// (store-down) and takes no lines: the page keeps them and sends them again when told it is back
// (store-up), or after a while on its own. The teacher can pause the class (the page then takes no
// input) and start a program on every student's page.
//
// The messages are the hub's protocol (hub/protocol.hpp); a typed text travels quoted as a
// recording quotes a console line.
"use strict";

(function () {
  const byId = (id) => document.getElementById(id);

  // --- A text quoted as the hub reads it: printable ASCII as it is, \" and \\, every other
  // byte of its UTF-8 as \xNN.
  function quote(text) {
    let out = "\"";
    for (const b of new TextEncoder().encode(text)) {
      if (b === 0x22 || b === 0x5c) {
        out += "\\" + String.fromCharCode(b);
      } else if (b >= 0x20 && b < 0x7f) {
        out += String.fromCharCode(b);
      } else {
        out += "\\x" + b.toString(16).padStart(2, "0");
      }
    }
    return out + "\"";
  }
  // The quoted text at the start of `s`: {text, rest}, or null when it is none.
  function unquote(s) {
    if (!s.startsWith("\"")) return null;
    const bytes = [];
    const raw = new TextEncoder().encode(s);
    let i = 1;
    while (i < raw.length && raw[i] !== 0x22) {
      if (raw[i] !== 0x5c) {
        bytes.push(raw[i++]);
      } else if (raw[i + 1] === 0x22 || raw[i + 1] === 0x5c) {
        bytes.push(raw[i + 1]);
        i += 2;
      } else if (raw[i + 1] === 0x78 && i + 3 < raw.length) {
        const hex = String.fromCharCode(raw[i + 2], raw[i + 3]);
        if (!/^[0-9a-fA-F]{2}$/.test(hex)) return null;
        bytes.push(parseInt(hex, 16));
        i += 4;
      } else {
        return null;
      }
    }
    if (i >= raw.length) return null;
    return {text: new TextDecoder().decode(new Uint8Array(bytes)),
            rest: new TextDecoder().decode(raw.subarray(i + 1))};
  }

  // A class code as typed: six symbols of the hub's alphabet, any case, with or without the dash
  // or spaces; null when it is none.
  const CODE_ALPHABET = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  function normaliseCode(typed) {
    const code = typed.toUpperCase().replace(/[-\s]/g, "");
    if (code.length !== 6 || [...code].some((c) => !CODE_ALPHABET.includes(c))) return null;
    return code;
  }
  const showCode = (code) => code.slice(0, 3) + "-" + code.slice(3);
  // The teacher's page (class.js) quotes and reads texts by the same rules.
  window.gfxHubText = {quote: quote, unquote: unquote};
  const NAME_LIMIT = 40;

  // The address of PROGRAM's page in the class.
  function classPage(program, code, name, extra) {
    const q = new URLSearchParams({class: showCode(code), name: name});
    for (const [k, v] of Object.entries(extra || {})) q.set(k, v);
    return program + ".html?" + q.toString();
  }

  // --- "Join a class": a code and a name (on the index also the program). The pages allow no
  // form submission of their own (form-action 'none'): the page goes to the class's address.
  function joinForm(form, program, prefill) {
    if (!form) return;
    const code = form.querySelector("[name=code]");
    const name = form.querySelector("[name=name]");
    const choice = form.querySelector("[name=program]");
    const problem = form.querySelector(".join-problem");
    if (prefill) {
      if (prefill.code) code.value = prefill.code;
      if (prefill.name) name.value = prefill.name;
    }
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      const c = normaliseCode(code.value);
      const n = name.value.trim();
      let why = "";
      if (c === null) {
        why = _("A class code has six letters and digits, as the teacher shows it (K7Q-2MD).");
      } else if (n === "") {
        why = _("Type your name, as the teacher should see it.");
      } else if ([...n].length > NAME_LIMIT) {
        why = _("A name may have at most %s characters.", NAME_LIMIT);
      }
      if (problem) problem.textContent = why;
      if (why) return;
      location.assign(classPage(choice ? choice.value : program, c, n));
    });
  }

  // A page opened from a folder (the offline copy) has no hub to join.
  if (location.protocol === "file:") {
    for (const id of ["join", "join-class"]) {
      if (byId(id)) byId(id).hidden = true;
    }
    return;
  }
  const api = window.gfxPage;
  if (!api) {  // the index and join.html (a class's join link, ?class=CODE): the form only
    const q = new URLSearchParams(location.search);
    const form = byId("join");
    joinForm(form, null, {code: q.get("class") || "", name: q.get("name") || ""});
    if (form && q.get("class")) form.querySelector("[name=name]").focus();
    return;
  }
  const program = api.program;
  const params = api.params;
  const joinButton = byId("join-class");
  const joinPanel = byId("join");
  const classBar = byId("class-bar");
  const classNote = byId("class-note");
  const showJoin = (prefill) => {
    joinPanel.hidden = false;
    joinForm(joinPanel, program, prefill);
    joinPanel.querySelector(prefill && prefill.code ? "[name=name]" : "[name=code]").focus();
  };
  joinButton.addEventListener("click", () => showJoin(null), {once: true});

  const typedCode = params.get("class");
  if (typedCode === null) return;
  const code = normaliseCode(typedCode);
  const name = (params.get("name") || "").trim();
  if (code === null || name === "" || [...name].length > NAME_LIMIT) {
    // A join link without a name (or with a damaged code): the form, and no program meanwhile.
    api.note(code === null ? _("The class code in this address is not one: check it.") :
                             _("Type your name to join the class."));
    showJoin({code: code === null ? typedCode : showCode(code), name: name});
    api.beforeStart.push(() => new Promise(() => {}));
    return;
  }
  // A recording the teacher sent is a starting point: the page plays it and the program is the
  // student's from its end (&continue), and the whole run is streamed. Any other replay in a class
  // page is watched, not streamed.
  const continues = params.has("replay") && params.has("continue");
  if ((params.has("replay") && !continues) || params.has("open") || params.has("bench") ||
      location.hash.startsWith("#rec=")) {
    return;
  }

  joinButton.hidden = true;
  classBar.hidden = false;
  document.body.dataset.classCode = showCode(code);
  const say = (text) => {
    classNote.textContent = text;
  };
  say(_("In class %1$s as %2$s.", showCode(code), name));

  // The message limits of the hub (hub/limits.hpp): a message's bytes and lines, the lines a
  // connection may leave unacknowledged, and the pace of lines a student may send.
  const MESSAGE_BYTES = 64 * 1024;
  const MESSAGE_LINES = 4096;
  const UNACKED_LINES = 4096;
  const SEND_MS = 50;
  const WATCHED_MS = 25;
  const LINE_RATE = 180;
  const PICTURE_MS = 1000;
  const PICTURE_BYTES = 256 * 1024;
  const utf8Length = (s) => {
    let n = s.length;
    for (let i = 0; i < s.length; ++i) {
      const c = s.charCodeAt(i);
      if (c >= 0x80) n += c >= 0x800 && (c < 0xd800 || c > 0xdfff) ? 2 : 1;
    }
    return n;
  };

  // --- What is kept: each session's numbered lines not yet acknowledged. `first` is the number
  // of unacked[0]; the hub numbers nothing, the page does (1 is the recording's first line).
  const storeKey = "gfx-hub:" + code + ":" + program;
  const session = {sid: 0, token: "", first: 1, unacked: [], hold: "", ended: false};
  let earlier = [];  // sessions of earlier loads of this page, still being delivered
  let held = "";  // the run of equal frames being counted, as the writer holds it
  let dirty = false;  // something new to keep in the session storage
  let changed = true;  // the picture, since the tile last got it
  let valuesChanged = false;
  let current = null;  // the connection of this load's session
  let watched = false;  // a teacher follows this student: lines go at once
  function keep() {
    dirty = false;
    document.body.dataset.classUnacked = String(session.unacked.length);
    try {
      sessionStorage.setItem(storeKey, JSON.stringify(earlier.concat([session])));
    } catch (e) {
      // Past the storage's few megabytes the lines stay in memory only, sent when the hub is back.
    }
  }

  // --- The recording, as the program writes it: whole lines, and the held run (a comment with
  // its time and the frame line) replaced as it counts.
  function addLines(text) {
    const lines = text.split("\n");
    lines.pop();  // what follows the last line break: nothing, the writer writes whole lines
    session.unacked.push(...lines);
    dirty = true;
    changed = true;
    if (watched) soon();
  }
  api.recorders.push({
    write: (text) => {
      addLines(held + text);
      held = "";
      session.hold = "";
    },
    hold: (text) => {
      held = text;
      const lines = text.split("\n").filter((l) => l !== "" && !l.startsWith("#"));
      session.hold = lines.length > 0 ? lines[lines.length - 1] : "";
      changed = true;
      if (watched) soon();
    },
  });
  Module.preRun.push(() => {
    Module.ENV.GFX_RECORD = "page";
  });

  // --- The panel's values and the picture, for the teacher's tiles: at most once a second,
  // when they changed.
  const showValues = Module.gfx.values;
  Module.gfx.values = (text) => {
    showValues(text);
    valuesChanged = true;
  };

  // What the page says while the hub's database is away.
  const KEPT_HERE = _("The class hub cannot keep your work just now: it is kept here and will be " +
                      "sent.");
  // Without a store-up, lines go again after this long (the hub answers store-down again while
  // its database is still away).
  const STORE_RETRY_MS = 10000;

  // --- The connection. `link` is the session it carries; `finishing`: an earlier session, to be
  // delivered and ended. `storeDown`: the hub's database is away, nothing is sent.
  function socketAddress() {
    return (location.protocol === "https:" ? "wss:" : "ws:") + "//" + location.host + "/hub";
  }
  function connect(link, finishing) {
    const conn = {link: link, ws: null, welcomed: false, sent: 0, finishing: finishing,
                  retry: 500, storeDown: false, storeRetry: 0};
    const open = () => {
      let ws;
      try {
        ws = new WebSocket(socketAddress());
      } catch (e) {
        return lost();
      }
      conn.ws = ws;
      conn.welcomed = false;
      conn.storeDown = false;  // until this connection's hub says otherwise
      ws.binaryType = "arraybuffer";
      ws.onopen = () => {
        ws.send(link.sid ? "rejoin " + showCode(code) + " " + link.sid + " " + link.token
                         : "join " + showCode(code) + " " + program + " " + quote(name));
      };
      ws.onmessage = (e) => {
        if (typeof e.data === "string") receive(conn, e.data);
      };
      ws.onclose = () => {
        conn.ws = null;
        if (!conn.done) lost();
      };
    };
    const lost = () => {
      const moving = conn.moving;
      conn.moving = false;
      if (!conn.finishing && !moving) {
        // A connection the hub closed because its database is away: the same words as before.
        say(conn.storeDown ? KEPT_HERE :
            _("Offline: the class hub cannot be reached; your work is kept and will be sent."));
        document.body.dataset.classOnline = "0";
      }
      // Again after a while, longer each time up to 5 s, with jitter so that a lab's pages do not
      // all come back in the same instant.
      const wait = conn.retry * (0.75 + Math.random() * 0.5);
      conn.retry = Math.min(conn.retry * 2, 5000);
      setTimeout(open, wait);
    };
    conn.open = open;
    if (!finishing) current = conn;
    open();
    return conn;
  }

  function receive(conn, text) {
    const link = conn.link;
    const nl = text.indexOf("\n");
    const first = nl < 0 ? text : text.slice(0, nl);
    const [verb, ...fields] = first.split(" ");
    if (verb === "welcome") {
      const [sid, token, last] = fields;
      if (!link.sid) {
        link.sid = Number(sid);
        link.token = token;
      }
      dropAcked(link, Number(last));
      conn.welcomed = true;
      conn.sent = link.first - 1;  // everything after the hub's last durable line goes again
      conn.budget = undefined;  // a new connection's count starts afresh at the hub
      conn.retry = 500;
      link.holdSent = "";
      if (!conn.finishing) {
        say(_("In class %1$s as %2$s.", showCode(code), name));
        document.body.dataset.classOnline = "1";
        document.body.dataset.classSession = String(link.sid);
      }
      keep();
      flush(conn);
      finish(conn);
    } else if (verb === "ack") {
      dropAcked(link, Number(fields[0]));
      finish(conn);
    } else if (verb === "watched") {
      watched = fields[0] === "1";
      if (watched) flush(conn);
    } else if (verb === "pause") {
      const reason = unquote(first.slice("pause ".length));
      pause(reason ? reason.text : "");
    } else if (verb === "resume") {
      pause(null);
    } else if (verb === "start") {
      const [name2, kind, value] = fields;
      if (!/^[a-z0-9_]+$/.test(name2 || "")) return;
      const extra = kind === "seed" ? {seed: value} : {replay: "/r/" + value + ".rec", continue: ""};
      conn.done = true;
      location.assign(classPage(name2, code, name, extra));
    } else if (verb === "store-down") {
      // Nothing sent is taken now: it goes again, from the first line not acknowledged.
      conn.storeDown = true;
      conn.sent = link.first - 1;
      link.holdSent = "";
      clearTimeout(conn.storeRetry);
      conn.storeRetry = setTimeout(() => {
        conn.storeDown = false;
        flush(conn);
      }, STORE_RETRY_MS);
      if (!conn.finishing) {
        say(KEPT_HERE);
        document.body.dataset.classStore = "down";
      }
    } else if (verb === "store-up") {
      clearTimeout(conn.storeRetry);
      conn.storeDown = false;
      conn.sent = link.first - 1;
      link.holdSent = "";
      if (!conn.finishing) {
        say(_("In class %1$s as %2$s.", showCode(code), name));
        document.body.dataset.classStore = "up";
      }
      flush(conn);
    } else if (verb === "move") {
      // The node stops: the page connects again (to another node) after a short random wait,
      // so that its pages do not all arrive at once.
      conn.moving = true;
      conn.retry = 250 + Math.random() * 1000;
      if (conn.ws) conn.ws.close();
    } else if (verb === "refused") {
      const reason = unquote(first.slice("refused ".length));
      // After store-down the refusal is for now only (a join while the database is away): the
      // page keeps its lines and connects again.
      if (conn.storeDown) return;
      conn.done = true;
      if (conn.finishing) return;
      say(_("The class hub refused this session: %s.", reason ? gfxI18n.received(reason.text) : first));
      document.body.dataset.classRefused = reason ? reason.text : first;
    }
  }

  function dropAcked(link, seq) {
    const n = Math.min(Math.max(0, seq - link.first + 1), link.unacked.length);
    if (n <= 0) return;
    link.unacked.splice(0, n);
    link.first += n;
    dirty = true;
  }

  // A session whose program has ended (or an earlier load's) ends at the hub once all its lines
  // are stored there.
  function finish(conn) {
    const link = conn.link;
    if (!conn.finishing || link.unacked.length > 0 || conn.done) return;
    conn.done = true;
    conn.ws.send("end");
    conn.ws.close();
    earlier = earlier.filter((l) => l !== link);
    dirty = true;
  }

  // While a teacher watches, what a frame wrote goes at once, but no more often than every
  // WATCHED_MS: a frame writes lines and a held line, two messages, and the hub takes at most
  // 100 messages a second from a student.
  let flushTimer = 0;
  let lastFlush = 0;
  function soon() {
    if (flushTimer) return;
    flushTimer = setTimeout(() => {
      flushTimer = 0;
      flush(current);
    }, Math.max(0, lastFlush + WATCHED_MS - performance.now()));
  }

  // The lines a connection may send now, as the hub counts them: a resend of up to
  // MESSAGE_LINES at once, then LINE_RATE a second (a little under the hub's 200, whose clock
  // sees the messages arrive unevenly).
  function lineBudget(conn) {
    const now = performance.now();
    conn.budget = Math.min(MESSAGE_LINES, (conn.budget === undefined ? MESSAGE_LINES : conn.budget) +
                           (now - (conn.budgetAt || now)) * LINE_RATE / 1000);
    conn.budgetAt = now;
    return Math.floor(conn.budget);
  }

  // Sends what the connection has not sent yet, in messages within the hub's limits, no further
  // than the unacknowledged limit and no faster than the hub takes lines.
  function flush(conn) {
    if (!conn || !conn.ws || !conn.welcomed || conn.ws.readyState !== WebSocket.OPEN) return;
    if (conn.storeDown) return;
    if (conn === current) lastFlush = performance.now();
    const link = conn.link;
    // An ack may pass what this connection counts as sent: one that comes after store-down (which
    // overtakes the acks the hub had queued) acknowledges lines sent before it. Those are gone
    // from `unacked`; the next to send is the first after them.
    conn.sent = Math.max(conn.sent, link.first - 1);
    for (;;) {
      const from = conn.sent + 1;
      const at = from - link.first;
      const room = Math.min(MESSAGE_LINES, UNACKED_LINES - (conn.sent - (link.first - 1)),
                            lineBudget(conn));
      if (at >= link.unacked.length || room <= 0) break;
      let text = "lines " + from + "\n";
      let bytes = text.length;
      let count = 0;
      while (at + count < link.unacked.length && count < room) {
        const line = link.unacked[at + count];
        const size = utf8Length(line) + 1;
        if (count > 0 && bytes + size > MESSAGE_BYTES) break;
        text += line + "\n";
        bytes += size;
        ++count;
      }
      conn.ws.send(text);
      conn.sent += count;
      conn.budget -= count;
    }
    if (!conn.finishing && link.hold !== link.holdSent) {
      if (link.hold) conn.ws.send("hold " + link.hold);
      link.holdSent = link.hold;
    }
  }

  setInterval(() => {
    flush(current);
    if (dirty) keep();
  }, SEND_MS);

  // The tile: the values and the picture, once a second when they changed.
  let pictureBusy = false;  // a picture being encoded or read
  let pictureSent = -Infinity;
  setInterval(() => {
    const conn = current;
    if (!conn || !conn.ws || !conn.welcomed || conn.ws.readyState !== WebSocket.OPEN) return;
    if (valuesChanged && window.gfxValues && !conn.storeDown) {
      valuesChanged = false;
      const rows = window.gfxValues.tsv();
      if (utf8Length(rows) < MESSAGE_BYTES - 16) conn.ws.send("values\n" + rows);
    }
    // One picture at a time, sent PICTURE_MS after the last at the soonest: on a busy page the
    // pictures of several ticks can be ready at once, and the hub refuses a burst of them.
    if (!changed || pictureBusy) return;
    changed = false;
    pictureBusy = true;
    api.canvas.toBlob((blob) => {
      if (!blob || blob.size > PICTURE_BYTES) {
        pictureBusy = false;
        return;
      }
      blob.arrayBuffer().then((bytes) => {
        if (performance.now() - pictureSent < PICTURE_MS) {
          changed = true;  // the next tick sends the picture of then
        } else if (conn.ws && conn.ws.readyState === WebSocket.OPEN) {
          conn.ws.send(bytes);
          pictureSent = performance.now();
        }
      }).finally(() => {
        pictureBusy = false;
      });
    }, "image/png");
  }, PICTURE_MS);

  // --- A pause: the program takes no input until the teacher resumes.
  function pause(reason) {
    api.paused = reason !== null;
    document.body.dataset.classPaused = api.paused ? "1" : "0";
    document.body.classList.toggle("paused", api.paused);
    const consoleIn = byId("console-input");
    if (consoleIn) consoleIn.disabled = api.paused;
    if (api.paused) {
      say(reason ? _("The teacher has paused the class: %s.", _(reason))
                 : _("The teacher has paused the class."));
    } else {
      say(_("In class %1$s as %2$s.", showCode(code), name));
    }
  }

  // The program's end ends the session once its last lines are stored.
  api.onEnd.push(() => {
    session.ended = true;
    current.finishing = true;
    flush(current);
    keep();
    if (current.ws && current.welcomed) finish(current);
  });
  // Leaving the page: what was written goes out now; the rest is kept for the next load.
  window.addEventListener("pagehide", () => {
    flush(current);
    keep();
  });

  // Sessions of an earlier load of this page (a reload starts the program anew, so a new
  // session) whose last lines never reached the hub: each sent on a connection of its own, then
  // ended.
  try {
    const kept = JSON.parse(sessionStorage.getItem(storeKey) || "[]");
    earlier = Array.isArray(kept) ? kept.filter((l) => l && l.sid && Array.isArray(l.unacked)) : [];
  } catch (e) {
    earlier = [];
  }
  for (const link of earlier) {
    link.ended = true;
    connect(link, true);
  }
  keep();
  connect(session, false);
})();
