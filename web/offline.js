// Working without a network. Two ways, one per output of the build:
//
// - The hosted site (build/web/site) is an installable web app: its manifest names the icons, and
//   its service worker (sw.js, written by cmake/make_offline.py with the list of every file of
//   the site) keeps a copy of every page and what it needs after one visit, so a lab without a
//   network still has the whole suite.
// - The offline folder (build/web/offline, and the zip of it) opens from a folder or a USB stick
//   by double-click: over file:// a page may load scripts but fetch nothing, so the folder
//   carries each program's WebAssembly, the fonts, the picture writer and the recordings inside
//   scripts (NAME.wasm.js, fonts.data.js, picture.wasm.js, recordings.js: base64 in the Map
//   window.gfxEmbedded, by their paths in the folder), and the page hands them to the runtime
//   instead of fetching them.
"use strict";

(function () {
  if (document.body.dataset.offline !== "1") {
    if (!("serviceWorker" in navigator) || !/^https?:$/.test(location.protocol)) return;
    // Keeping the site downloads all of it: only once the page's own program has shown itself,
    // so that the two do not share the first load, and never while a page measures its speed.
    const keep = () => navigator.serviceWorker.register("sw.js").catch(() => {});
    const api = window.gfxPage;
    if (!api) {
      window.addEventListener("load", keep);
    } else if (!api.params.has("bench")) {
      api.onShown.push(keep);
    }
    return;
  }

  const api = window.gfxPage;
  if (!api) return;  // the index: its links and pictures need nothing more
  const embedded = () => window.gfxEmbedded || new Map();
  function bytes(name) {
    const s = atob(embedded().get(name));
    const b = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) b[i] = s.charCodeAt(i);
    return b;
  }
  const once = {};
  const loadOnce = (src) => (once[src] = once[src] || api.load(src));

  api.beforeStart.push(async () => {
    await loadOnce(api.program + ".wasm.js");
    Module.wasmBinary = bytes(api.program + ".wasm");
    if (document.body.dataset.fonts === "1") {
      await loadOnce("fonts.data.js");
      // The fonts' loader (emscripten's file packager) asks for its package here before it
      // would fetch it.
      Module.getPreloadedPackage = (name) => bytes("fonts.data").buffer;
    }
  });
  // The path in the folder of an address a page was given (?replay=recordings/a%2Bb.rec is the
  // file recordings/a+b.rec), or null for one outside the folder.
  function folderPath(url) {
    try {
      const folder = new URL(".", location.href).href;
      const target = new URL(url, location.href);
      target.search = target.hash = "";
      return target.href.startsWith(folder) ? decodeURIComponent(target.href.slice(folder.length))
                                            : null;
    } catch (e) {
      return null;  // no address, or a malformed %-escape
    }
  }
  api.fetchBytes = async (url) => {
    await loadOnce("recordings.js");
    const name = folderPath(url);
    if (name === null || !embedded().has(name)) {
      throw new Error(_("a page opened from a folder can replay only the recordings it carries, " +
                        "a link or a file"));
    }
    return bytes(name);
  };
  api.pictureOptions = async () => {
    await loadOnce("picture.wasm.js");
    return {wasmBinary: bytes("picture.wasm")};
  };
})();
