// A lesson in the page: record a session, open a recording from the computer, share one as a
// link. The recording is the program's own (common/backends/web/canvas.cpp writes it with the
// desktop's writer, line by line, to Module.gfx.recordingWrite and recordingHold); this keeps
// the text, offers it as a file and puts it in a link.
//
// NAME.html?record           starts the program anew and records the session
// NAME.html?replay=URL&continue   records the whole run: the replayed part, then the user's own
// NAME.html?open=FILE.rec    replays a file opened here (dropped on the page or picked), kept in
//                            the tab's session storage so that a reload plays it again
// NAME.html#rec=DATA         replays the recording in the address: deflate (the browser's own
//                            CompressionStream), then base64url
// /r/ID                      in a class: a lesson of any length kept on the class hub
"use strict";

(function () {
  const api = window.gfxPage;
  if (!api) return;
  const program = api.program;
  const params = api.params;
  const byId = (id) => document.getElementById(id);
  const recordButton = byId("record");
  const stopButton = byId("record-stop");
  const openButton = byId("open-file");
  const openInput = byId("open-file-input");
  const linkButton = byId("copy-link");
  const panel = byId("lesson");
  const panelNote = byId("lesson-note");
  const download = byId("lesson-download");
  const linkField = byId("lesson-link");

  // The longest link the page offers, in characters: what Telegram keeps in one message (4,096),
  // as WhatsApp does; Microsoft Teams (about 28 KB), Slack (40,000) and the browsers (Chromium
  // 2 MB) keep far more. Narrower: Discord, 2,000 characters a message, and in mail Outlook,
  // seen to cut links at 1,024. docs/lessons.md gives the sources and what a link holds:
  // about a minute and a half of a lesson (points placed, short drags, talk), but only ten
  // seconds of a drag that never rests.
  const LINK_LIMIT = 4096;
  const CHAT_LINK = 2000;
  const MAIL_LINK = 1024;
  const HOLDS = _("A link holds about a minute and a half of a lesson with short drags, or ten " +
                  "seconds of dragging without a rest.");
  const count = (n) => n.toLocaleString(gfxI18n.lang);

  // --- The codec of a link: deflate, then base64url (no padding).
  async function pipeThrough(bytes, stream) {
    const out = new Blob([bytes]).stream().pipeThrough(stream);
    return new Uint8Array(await new Response(out).arrayBuffer());
  }
  async function encode(text) {
    return encodeBytes(new TextEncoder().encode(text));
  }
  async function encodeBytes(data) {
    const bytes = await pipeThrough(data, new CompressionStream("deflate"));
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }
  // The recording's bytes, inflated no further than the limit of a recording: the deflated bytes
  // go in a piece at a time as the output is read (a byte inflates to at most about a thousand),
  // so that a link that would expand past the limit stops there.
  async function decode(data) {
    try {
      const b64 = data.replace(/-/g, "+").replace(/_/g, "/");
      const s = atob(b64 + "===".slice((b64.length + 3) % 4));
      const bytes = Uint8Array.from(s, (c) => c.charCodeAt(0));
      const inflate = new DecompressionStream("deflate");
      const writer = inflate.writable.getWriter();
      (async () => {
        for (let i = 0; i < bytes.length; i += 4096) {
          await writer.write(bytes.subarray(i, i + 4096));
        }
        await writer.close();
      })().catch(() => {});  // stopped at the limit, or damaged: the reading says which
      return await api.readRecording(inflate.readable);
    } catch (e) {
      throw e.tooLarge ? e : new Error(_("it is damaged or cut short"));
    }
  }
  api.encodeLesson = encode;
  api.decodeLesson = (data) => decode(data).then((bytes) => new TextDecoder().decode(bytes));

  // The page's address without its query and fragment; a fixed seed stays with a lesson, and a
  // page in a class stays in it (Record starts the program anew, as a new session of the class).
  function pageAddress(query, inClass) {
    const base = location.href.split("#")[0].split("?")[0];
    const q = new URLSearchParams(query);
    if (params.get("seed") !== null) q.set("seed", params.get("seed"));
    for (const k of inClass ? ["class", "name"] : []) {
      if (params.get(k) !== null) q.set(k, params.get(k));
    }
    const qs = q.toString();
    return base + (qs ? "?" + qs : "");
  }

  function stamp(date) {
    const two = (n) => String(n).padStart(2, "0");
    return date.getFullYear() + two(date.getMonth() + 1) + two(date.getDate()) + "-" +
           two(date.getHours()) + two(date.getMinutes());
  }

  // --- What the page can offer: the lesson at hand (recorded here, or replayed).
  let lesson = null;  // {text, file}
  let downloadUrl = null;
  function offer(text, file, what) {
    lesson = {text: text, file: file};
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = URL.createObjectURL(new Blob([text], {type: "text/plain"}));
    download.href = downloadUrl;
    download.download = file;
    download.textContent = _("Download %s", file);
    panelNote.textContent = what;
    linkField.hidden = true;
    panel.hidden = false;
    linkButton.hidden = false;
    document.body.dataset.lesson = "1";
  }

  // Where a link of N characters arrives whole.
  function reach(n) {
    if (n <= MAIL_LINK) return _("short enough for chat and mail programs to keep whole.");
    if (n <= CHAT_LINK) {
      return _("short enough for chat programs; some mail programs (Outlook) cut links over " +
               "%s characters, so by mail send the file.", count(MAIL_LINK));
    }
    return _("short enough for Telegram, WhatsApp, Teams and Slack, but not for Discord (%s) or " +
             "some mail programs: there, send the file.", count(CHAT_LINK));
  }

  // The link is made asynchronously (the browser's compression), but a browser lets a page
  // write to the clipboard only within the click (WebKit forgets the click at the first await):
  // the clipboard is handed the promise of the text there, where it takes one (ClipboardItem),
  // and is written after the await only where it does not. A link that cannot be copied is left
  // selected in its field, to be copied by hand.
  // In a class (a page the class hub serves: NAME.html?class=CODE) a lesson of any length gets a
  // short link, /r/ID, kept on the hub (POST /r); elsewhere (a web server of files, a folder)
  // the lesson goes in the link itself. The page asks nothing of a server to find out which: a
  // server of files would answer with errors.
  async function shortLink(text) {
    if (params.get("class") === null || location.protocol === "file:") return null;
    const r = await fetch("/r", {method: "POST", body: text,
                                 headers: {"Content-Type": "text/plain; charset=utf-8"}});
    const answer = (await r.text()).trim();
    if (r.status !== 201) {
      throw new Error(_("the class hub did not keep it: %s", gfxI18n.received(answer)));
    }
    return location.origin + answer;
  }
  function copyLink() {
    if (!lesson) return Promise.resolve();
    const text = lesson.text;
    const made = shortLink(text).then((link) => link || encode(text).then(
        (data) => pageAddress({}) + "#rec=" + data));
    let writing = null;
    if (typeof ClipboardItem === "function" && navigator.clipboard && navigator.clipboard.write) {
      try {
        const text = made.then((link) => (link.length > LINK_LIMIT
          ? Promise.reject(new Error(_("too long for a link")))
          : new Blob([link], {type: "text/plain"})));
        text.catch(() => {});  // a link too long is said below, not as an uncaught error
        writing = navigator.clipboard.write([new ClipboardItem({"text/plain": text})]);
      } catch (e) {
        writing = null;  // a ClipboardItem that takes no promise: written after the await
      }
    }
    if (writing) writing.catch(() => {});  // judged below, once the link is known
    return made.then((link) => showLink(link, writing));
  }
  async function showLink(link, writing) {
    document.body.dataset.linkLength = String(link.length);
    if (link.length > LINK_LIMIT) {
      linkField.hidden = true;
      linkField.value = "";
      panelNote.textContent = _("This lesson is too long for a link: it would be %1$s characters, " +
                                "and chat programs keep links of up to %2$s whole. Send the file " +
                                "instead.", count(link.length), count(LINK_LIMIT)) + " " + HOLDS;
      return;
    }
    linkField.value = link;
    linkField.hidden = false;
    let copied = false;
    try {
      if (writing) {
        await writing;
      } else {
        await navigator.clipboard.writeText(link);
      }
      copied = true;
    } catch (e) {
      if (writing) {
        try {
          await navigator.clipboard.writeText(link);
          copied = true;
        } catch (e2) {
          copied = false;
        }
      }
    }
    if (!copied) {
      // No clipboard here (a page opened from a folder), or the browser refused it: the link
      // stays in the field, selected, for the older way or the user's own Ctrl+C.
      linkField.focus();
      linkField.select();
      try {
        copied = Boolean(document.execCommand && document.execCommand("copy"));
      } catch (e) {
        copied = false;
      }
    }
    const size = _("%1$s characters, %2$s", count(link.length), reach(link.length));
    document.body.dataset.linkCopied = copied ? "yes" : "no";
    if (copied) {
      panelNote.textContent = _("Link copied: %s", size);
      return;
    }
    panelNote.textContent = _("The browser did not let the page copy the link: it is selected " +
                              "below, to copy by hand (Ctrl+C, or \u2318C on a Mac). The link: %s",
                              size);
  }
  linkButton.addEventListener("click", () => {
    copyLink().catch((e) => api.note(_("Cannot make the link: %s.", e.message)));
  });

  // --- Recording a session. A recording starts with the program, so Record starts it anew.
  const replaying = params.has("replay") || params.has("bench") || params.has("open") ||
                    location.hash.startsWith("#rec=");
  // A replay that continues (&continue) is recorded whole: the recording's part, then the user's.
  const continuing = params.has("replay") && params.has("continue") && !params.has("bench");
  const recording = (params.has("record") && !replaying) || continuing;
  recordButton.addEventListener("click", () => location.assign(pageAddress({record: ""}, true)));
  if (recording) {
    const started = new Date();
    let written = "";
    let held = "";
    let stopped = false;
    api.recorders.push({
      write: (text) => {
        if (stopped) return;
        written += held + text;
        held = "";
      },
      hold: (line) => {
        if (!stopped) held = line;
      },
    });
    Module.preRun.push(() => {
      Module.ENV.GFX_RECORD = "page";
    });
    const stop = (why) => {
      if (stopped) return;
      stopped = true;
      stopButton.hidden = true;
      recordButton.hidden = false;
      recordButton.textContent = _("Record again");
      document.body.dataset.recording = "done";
      offer(written + held, program + "-" + stamp(started) + ".rec", why);
    };
    recordButton.hidden = !continuing;  // a continued replay can still start anew and record
    stopButton.hidden = false;
    document.body.dataset.recording = "1";
    stopButton.addEventListener("click", () =>
      stop(_("Recording stopped. Keep it as a file, or copy a link to it.")));
    api.onEnd.push(() => stop(_("The program has ended: the recording is complete. Keep it as a " +
                                "file, or copy a link to it.")));
  }

  // --- Replaying a lesson: from a link, or from a file opened here.
  api.onReplay.push((rec) => {
    const file = rec.label.endsWith(".rec") ? rec.label.split("/").pop()
                                            : program + "-lesson.rec";
    offer(rec.text, file, _("Replaying %s.", rec.label));
  });
  api.replaySources.push(() => {
    if (!location.hash.startsWith("#rec=")) return null;
    return decode(location.hash.slice(5)).then((bytes) => ({label: _("the link"), bytes: bytes}),
                                                (e) => {
                                                  e.label = _("the link");
                                                  throw e;
                                                });
  });
  const storeKey = "gfx-open";
  api.replaySources.push(() => {
    const name = params.get("open");
    if (name === null) return null;
    let kept = null;
    try {
      kept = JSON.parse(sessionStorage.getItem(storeKey) || "null");
    } catch (e) {
      kept = null;
    }
    if (!kept || kept.name !== name) {
      const e = new Error(_("the file is no longer at hand here; open it again"));
      e.label = name;
      return Promise.reject(e);
    }
    return decode(kept.data).then((bytes) => ({label: name, bytes: bytes}));
  });
  // Kept compressed: a long session fits the session storage's few megabytes. The file's bytes
  // as they are, so that the program's reader judges them as the desktop's does.
  async function openFile(file) {
    const bytes = await api.readRecording(file.stream(), file.size).catch((e) => {
      if (e.tooLarge) throw e;
      throw new Error(_("it cannot be read: check that it is still there and may be read"));
    });
    const data = await encodeBytes(bytes);
    try {
      sessionStorage.setItem(storeKey, JSON.stringify({name: file.name, data: data}));
    } catch (e) {
      api.note(_("Cannot open %s: it is too large to keep in this page.", file.name));
      return;
    }
    location.assign(pageAddress({open: file.name}));
  }
  const open = (file) => openFile(file).catch((e) => api.note(_("Cannot open %1$s: %2$s.",
                                                               file.name, e.message)));
  openButton.addEventListener("click", () => openInput.click());
  openInput.addEventListener("change", () => {
    if (openInput.files.length > 0) open(openInput.files[0]);
  });
  // A file dropped anywhere on the page.
  document.addEventListener("dragover", (e) => {
    if (!e.dataTransfer || ![...e.dataTransfer.types].includes("Files")) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", (e) => {
    if (e.relatedTarget === null) document.body.classList.remove("dropping");
  });
  document.addEventListener("drop", (e) => {
    document.body.classList.remove("dropping");
    if (!e.dataTransfer || e.dataTransfer.files.length === 0) return;
    e.preventDefault();
    open(e.dataTransfer.files[0]);
  });
  // Another lesson pasted into the address of this page: a fragment change does not reload.
  window.addEventListener("hashchange", () => {
    if (location.hash.startsWith("#rec=")) location.reload();
  });
})();
