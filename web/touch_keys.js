// Keys on a screen without a keyboard: on a phone or a tablet a drag works, but no key can be
// pressed. Where the device has touch and no keyboard has been used, the row of on-screen keys
// under the canvas shows. Its buttons are written with the page (cmake/touch_keys.py takes them
// from the program's end keys and its legend); each puts into the program's queue the very event
// line a keydown of that key would (program.js's keyLine), so the same translation turns it into
// the same bytes (common/backends/web/dom_input.cpp).
"use strict";

(function () {
  const api = window.gfxPage;
  if (!api) return;
  const row = document.getElementById("touch-keys");
  if (!row) return;
  const touch = navigator.maxTouchPoints > 0 || window.matchMedia("(any-pointer: coarse)").matches;
  let typed = false;
  function show() {
    row.hidden = !touch || typed || row.children.length === 0;
  }
  // A keyboard in use: its keys are the program's, the row only takes room. Only a key pressed
  // on the canvas counts: a phone's own keyboard types into a text field (the console), never
  // there.
  api.canvas.addEventListener("keydown", (e) => {
    if (e.isTrusted && !typed) {
      typed = true;
      show();
    }
  }, true);
  for (const key of row.querySelectorAll("button[data-code]")) {
    key.addEventListener("click", () => {
      api.push(api.keyLine(key.dataset.code, key.dataset.key, {alt: "alt" in key.dataset}));
      api.canvas.focus({preventScroll: true});
    });
  }
  show();
})();
