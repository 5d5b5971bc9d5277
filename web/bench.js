// The bench mode of a program page (scripts/bench_web.sh, bench/browser_bench.py):
//
// NAME.html?bench=URL       runs a script as fast as it goes without showing it, timing its
//                           frames; with &show=1 every flip is shown on the canvas and yields to
//                           the browser, without waiting for the display, and the time each part
//                           of the canvas was put is noted too
//
// The bench reads the times from the page: window.gfxBenchTimes, when each frame started;
// gfxBenchPuts, when pixels were put on the canvas; gfxBenchYields, when the program yielded to
// the browser, which then paints them (a pass's first drawn pixels on the screen).
"use strict";

(function () {
  const api = window.gfxPage;
  if (!api) return;
  const times = [];
  window.gfxBenchTimes = times;
  const puts = [];
  window.gfxBenchPuts = puts;
  const yields = [];
  window.gfxBenchYields = yields;
  const url = api.params.get("bench");
  if (url === null) return;

  Module.gfx.benchFrame = () => {
    times.push(performance.now());
  };
  Module.gfx.canvasPut = () => {
    puts.push(performance.now());
  };
  const breathe = Module.gfx.breathe;
  Module.gfx.breathe = () => {
    yields.push(performance.now());
    return breathe();
  };
  // The script in place of the page's input, before any other source (a replay or a lesson in
  // the same address), and the environment the program's bench mode reads.
  api.replaySources.unshift(() => api.fetchRecording(url).then((rec) => {
    Module.preRun.push(() => {
      Module.ENV.GFX_BENCH = api.params.get("show") === "1" ? "show" : "1";
    });
    return Object.assign(rec, {bench: true});
  }));
})();
