// Keeping what is on the screen: "Save picture" downloads the canvas as the PNG file the desktop
// writes for the same page (GFX_PNG_DIR), through the same writer built for the browser
// (picture.js, common/backends/web/picture.cpp); "Save video" plays a replay again at its
// recorded pace and records the canvas with the browser's MediaRecorder, every page pixel a
// sharp block at 1x or 2x before the (lossy) encoder: WebM where the browser makes it, MP4 where
// it makes only that (Safari). A browser that makes neither is told so, and offers pictures.
//
// NAME.html?...&video=1|2   the replay in the address, recorded as a video at that scale
"use strict";

(function () {
  const api = window.gfxPage;
  if (!api) return;
  const byId = (id) => document.getElementById(id);
  const canvas = api.canvas;
  const pictureButton = byId("save-picture");
  const videoButton = byId("save-video");
  const videoScale = byId("video-scale");
  const videoBox = byId("video-controls");

  function stamp() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, "0");
    return d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + "-" + two(d.getHours()) +
           two(d.getMinutes());
  }
  function save(blob, file) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = file;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  // --- The picture. The writer is a module of its own, loaded once, when first asked for.
  let pictureModule = null;
  function pictureWriter() {
    if (!pictureModule) {
      const options = api.pictureOptions ? api.pictureOptions() : Promise.resolve({});
      pictureModule = Promise.all([options, api.load("picture.js")])
        .then(([o]) => makePictureModule(o));
    }
    return pictureModule;
  }
  async function picturePng() {
    const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const m = await pictureWriter();
    const at = m._malloc(pixels.length);
    try {
      m.HEAPU8.set(pixels, at);
      const problem = m.ccall("gfx_picture_png", "string", ["number", "string"],
                              [at, "/picture.png"]);
      if (problem) throw new Error(problem);
      const png = m.FS.readFile("/picture.png");
      m.FS.unlink("/picture.png");
      return png;
    } finally {
      m._free(at);
    }
  }
  api.picturePng = picturePng;
  pictureButton.addEventListener("click", () => {
    picturePng().then((png) => save(new Blob([png], {type: "image/png"}),
                                    api.program + "-" + stamp() + ".png"))
      .catch((e) => api.note(_("Cannot save the picture: %s.", e.message)));
  });

  // --- The video: a replay in the address, played again with the recorder on.
  // What the browser's recorder may make, best first: WebM where it can (Chromium, Firefox),
  // MP4 where only that exists (Safari, every browser on an iPad).
  const FORMATS = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm",
                   "video/mp4;codecs=avc1", "video/mp4"];
  function videoFormat() {
    if (typeof MediaRecorder === "undefined" || typeof canvas.captureStream !== "function") {
      return null;
    }
    return FORMATS.find((t) => {
      try {
        return MediaRecorder.isTypeSupported(t);
      } catch (e) {
        return false;
      }
    }) || null;
  }
  // The file's extension by what the recorder says it made, else by what was asked of it.
  function extension(made, asked) {
    for (const type of [made, asked]) {
      if (/^video\/mp4\b/i.test(type || "")) return "mp4";
      if (/^video\/webm\b/i.test(type || "")) return "webm";
    }
    return "webm";
  }
  // A video that cannot be made, or failed: said when it happens, in one line, and again at the
  // replay's end, whose line would replace it.
  let videoProblem = null;
  let endLine = null;  // the program's last words, once it has ended
  function videoFailed(line, state) {
    videoProblem = line;
    document.body.dataset.video = state || "failed";
    api.note(endLine ? endLine + " " + line : line);
  }
  const NO_VIDEO = _("this browser records neither WebM nor MP4 videos; Save picture keeps the " +
                     "page's picture instead.");
  const format = videoFormat();
  const scale = Number(api.params.get("video"));
  api.onReplay.push(() => {
    if (format === null) {
      videoFailed(scale === 1 || scale === 2 ? _("No video was saved: %s", NO_VIDEO)
                                             : _("No Save video for this replay: %s", NO_VIDEO),
                  "unavailable");
      return;
    }
    videoBox.hidden = false;
    if (scale === 1 || scale === 2) startVideo(scale, format);
  });
  api.onEnd.push(() => {
    const status = byId("status");
    endLine = status ? status.textContent : "";
    if (videoProblem) api.note(endLine + " " + videoProblem);
  });
  videoButton.addEventListener("click", () => {
    const url = new URL(location.href);
    url.searchParams.set("video", videoScale.value);
    location.assign(url.href);
  });

  // The recorder's own words for a failure, its name and message, in one line.
  function reason(e) {
    const error = e && e.error !== undefined ? e.error : e;
    const text = error ? [error.name, error.message].filter(Boolean).join(": ") : "";
    const line = text.replace(/\s+/g, " ").trim() || _("no reason given");
    return line.length <= 160 ? line : line.slice(0, 157) + "...";
  }

  function startVideo(k, type) {
    // TRANSLATORS: %s is what the recorder did: "refused to record", "failed" ...
    const failure = (what, e) => (e === undefined
      ? _("No video was saved: the browser's recorder %s; the replay plays on without it.", what)
      : _("No video was saved: the browser's recorder %1$s (%2$s); the replay plays on without it.",
          what, reason(e)));
    // The canvas copied at k times its size without smoothing: page pixels stay sharp blocks.
    const copy = document.createElement("canvas");
    copy.width = canvas.width * k;
    copy.height = canvas.height * k;
    const g = copy.getContext("2d");
    g.imageSmoothingEnabled = false;
    const draw = () => {
      g.fillRect(0, 0, copy.width, copy.height);  // black where the program has drawn nothing yet
      g.drawImage(canvas, 0, 0, copy.width, copy.height);
    };
    draw();
    let recorder;
    try {
      recorder = new MediaRecorder(copy.captureStream(60),
                                   {mimeType: type, videoBitsPerSecond: 8000000 * k});
    } catch (e) {
      videoFailed(failure(_("refused to record"), e));
      return;
    }
    const speed = byId("replay-speed");
    const step = byId("replay-step");
    let failed = false;
    let started = false;
    let running = true;
    let openGate = null;  // lets the replay's first frame go
    const chunks = [];
    // Given up: no file, the replay goes on and may be steered again.
    const fail = (line) => {
      if (failed) return;
      failed = true;
      running = false;
      chunks.length = 0;
      if (speed) speed.disabled = false;
      if (step) step.disabled = false;
      videoFailed(line);
      if (openGate) openGate();
      try {
        if (recorder.state !== "inactive") recorder.stop();
      } catch (e) {
        // stopped already
      }
    };
    recorder.ondataavailable = (e) => {
      if (!failed && e.data.size > 0) chunks.push(e.data);
    };
    recorder.onerror = (e) => fail(failure(_("failed"), e));
    recorder.onstop = () => {
      if (failed) return;
      running = false;
      // Named and typed by what the recorder made (Safari makes MP4 whatever one hopes for).
      const made = recorder.mimeType || type;
      const video = new Blob(chunks, {type: made});
      document.body.dataset.videoBytes = String(video.size);
      document.body.dataset.videoType = made;
      document.body.dataset.video = "done";
      if (video.size === 0) {
        api.note(_("Cannot save the video: the browser recorded nothing."));
        return;
      }
      save(video, api.program + "-" + stamp() + "." + extension(recorder.mimeType, type));
      api.note(_("The video is saved."));
    };
    // The recorded pace: 1x, and the recorder holds while the replay is paused. The replay's
    // first frame waits until the recorder runs, so that the video begins with it; a recorder
    // that refuses to start, fails or never starts lets it go on without a video.
    const replay = api.replay;
    const START_WAIT = 10000;
    replay.gate = () => new Promise((resolve) => {
      openGate = resolve;
      recorder.onstart = () => {
        if (failed) return;
        started = true;
        resolve();
      };
      setTimeout(() => {
        if (!started) fail(failure(_("did not start")));
      }, START_WAIT);
      try {
        recorder.start(1000);
      } catch (e) {
        fail(failure(_("refused to start"), e));
        return;
      }
      if (failed) return;  // an error event at once
      document.body.dataset.video = "recording";
      requestAnimationFrame(tick);
    });
    replay.speed = 1;
    if (speed) {
      speed.value = "1";
      speed.disabled = true;
    }
    if (step) step.disabled = true;
    const tick = () => {
      if (!running) return;
      try {
        if (replay.paused && recorder.state === "recording") recorder.pause();
        if (!replay.paused && recorder.state === "paused") recorder.resume();
      } catch (e) {
        fail(failure("failed", e));
        return;
      }
      draw();
      requestAnimationFrame(tick);
    };
    api.note(_("Recording the video at %s\u00d7: it is saved when the replay ends.", k));
    api.onEnd.push(() => {
      draw();
      // The last picture in the video for a moment, then the end.
      if (!started || failed) return;  // the program ended before the replay's first frame
      setTimeout(() => {
        if (failed) return;
        running = false;
        try {
          recorder.stop();
        } catch (e) {
          fail(failure(_("failed at the end"), e));
        }
      }, 500);
    });
  }
})();
