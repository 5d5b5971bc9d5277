// Keeping what is on the screen: "Save picture" downloads the canvas as the PNG file the desktop
// writes for the same page (GFX_PNG_DIR), through the same writer built for the browser
// (picture.js, common/backends/web/picture.cpp); "Save video" plays a replay again at its
// recorded pace and records the canvas with the browser's MediaRecorder, every page pixel a
// sharp block at 1x or 2x before the (lossy) encoder.
//
// NAME.html?...&video=1|2   the replay in the address, recorded as a WebM video at that scale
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
      .catch((e) => api.note("Cannot save the picture: " + e.message + "."));
  });

  // --- The video: a replay in the address, played again with the recorder on.
  const scale = Number(api.params.get("video"));
  api.onReplay.push(() => {
    if (typeof MediaRecorder === "undefined") return;
    videoBox.hidden = false;
    if (scale === 1 || scale === 2) startVideo(scale);
  });
  videoButton.addEventListener("click", () => {
    const url = new URL(location.href);
    url.searchParams.set("video", videoScale.value);
    location.assign(url.href);
  });

  function startVideo(k) {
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
    const stream = copy.captureStream(60);
    const type = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"]
      .find((t) => MediaRecorder.isTypeSupported(t));
    const recorder = new MediaRecorder(stream, {mimeType: type, videoBitsPerSecond: 8000000 * k});
    const chunks = [];
    recorder.ondataavailable = (e) => {
      if (e.data.size > 0) chunks.push(e.data);
    };
    recorder.onstop = () => {
      const video = new Blob(chunks, {type: "video/webm"});
      document.body.dataset.videoBytes = String(video.size);
      document.body.dataset.video = "done";
      if (video.size === 0) {
        api.note("Cannot save the video: the browser recorded nothing.");
        return;
      }
      save(video, api.program + "-" + stamp() + ".webm");
      api.note("The video is saved.");
    };
    // The recorded pace: 1x, and the recorder holds while the replay is paused. The replay's
    // first frame waits until the recorder runs, so that the video begins with it.
    const replay = api.replay;
    let started = null;
    replay.gate = () => {
      started = new Promise((resolve) => {
        recorder.onstart = resolve;
      });
      recorder.start(1000);
      document.body.dataset.video = "recording";
      requestAnimationFrame(tick);
      return started;
    };
    replay.speed = 1;
    const speed = byId("replay-speed");
    if (speed) {
      speed.value = "1";
      speed.disabled = true;
    }
    const step = byId("replay-step");
    if (step) step.disabled = true;
    let running = true;
    const tick = () => {
      if (!running) return;
      if (replay.paused && recorder.state === "recording") recorder.pause();
      if (!replay.paused && recorder.state === "paused") recorder.resume();
      draw();
      requestAnimationFrame(tick);
    };
    api.note("Recording the video at " + k + "\u00d7: it is saved when the replay ends.");
    api.onEnd.push(() => {
      draw();
      // The last picture in the video for a moment, then the end.
      if (!started) return;  // the program ended before the replay's first frame
      started.then(() => setTimeout(() => {
        running = false;
        recorder.stop();
      }, 500));
    });
  }
})();
