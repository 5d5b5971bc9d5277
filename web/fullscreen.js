// Full screen, for a projector: the canvas fills the screen at the largest whole-number scale of
// the page's 800 x 600 (every page pixel an even block of screen pixels), or, on a screen too
// small for that, at the largest size that keeps its shape. The pointer is mapped back by the
// layer's view rule from the canvas's displayed size, as in a scaled window. Esc stays the
// program's where the browser can lock the keyboard (only a long press of Esc then leaves full
// screen); elsewhere the page says how to leave.
"use strict";

(function () {
  const api = window.gfxPage;
  if (!api) return;
  const canvas = api.canvas;
  const stage = document.getElementById("stage-screen");
  const button = document.getElementById("fullscreen");
  const hint = document.getElementById("fullscreen-hint");
  if (!stage || !button) return;
  if (!document.fullscreenEnabled) {
    button.hidden = true;
    return;
  }

  // The canvas's size in CSS pixels for a screen of W x H CSS pixels at `ratio` device pixels
  // each: whole multiples of 800 x 600 device pixels where one fits.
  function fit(w, h, ratio) {
    const dw = Math.floor(w * ratio);
    const dh = Math.floor(h * ratio);
    const k = Math.min(Math.floor(dw / canvas.width), Math.floor(dh / canvas.height));
    if (k >= 1) return [canvas.width * k / ratio, canvas.height * k / ratio];
    const s = Math.min(dw / canvas.width, dh / canvas.height);
    return [Math.floor(canvas.width * s) / ratio, Math.floor(canvas.height * s) / ratio];
  }
  function layout() {
    if (document.fullscreenElement !== stage) {
      canvas.style.width = "";
      canvas.style.height = "";
      return;
    }
    const [w, h] = fit(stage.clientWidth, stage.clientHeight, window.devicePixelRatio || 1);
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
  }
  const locks = navigator.keyboard && typeof navigator.keyboard.lock === "function";
  document.addEventListener("fullscreenchange", () => {
    const on = document.fullscreenElement === stage;
    document.body.dataset.fullscreen = on ? "1" : "0";
    layout();
    if (on) {
      canvas.focus();
      if (locks) {
        navigator.keyboard.lock(["Escape"]).catch(() => {});
      }
      hint.textContent = locks ? _("Hold Esc to leave full screen.")
                               : _("Esc leaves full screen here; press it again for the program.");
      hint.hidden = false;
      setTimeout(() => {
        hint.hidden = true;
      }, 4000);
    } else {
      if (locks) navigator.keyboard.unlock();
      hint.hidden = true;
    }
  });
  window.addEventListener("resize", layout);
  button.addEventListener("click", () => {
    stage.requestFullscreen({navigationUI: "hide"})
      .catch((e) => api.note(_("Cannot go full screen: %s.", e.message)));
  });
  button.title = locks ? _("Full screen: hold Esc to leave it") :
                         _("Full screen: Esc leaves it (a second Esc reaches the program)");
})();
